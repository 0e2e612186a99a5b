#pragma once
// Where the installation lies: the folder of the running program, or TAVIMO_HOME
// when set. Paths use '/' and folders end with '/'.
#include <QString>

namespace programfolder {

// The program folder, ending with '/'.
QString Path();
// Resolves a path relative to the program folder (or an absolute one) the way Windows
// would: every component that does not exist with that exact case is matched against
// the existing names without regard to case. Backslashes count as separators.
// Components that exist under no case are kept as given.
QString Resolve(const QString& path);

} // namespace programfolder
