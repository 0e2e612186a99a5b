#pragma once
// The profile fragment of a change of the user's own profile (the elements of command
// 24): what may be passed on to colleagues.
#include <QString>

namespace profilefragment {

// The fragment without any <密码> element: the password never goes to a colleague.
QString WithoutPassword(const QString& fragment);
// True when the fragment holds an element other than <id> (something worth passing on).
bool HasChange(const QString& fragment);

} // namespace profilefragment
