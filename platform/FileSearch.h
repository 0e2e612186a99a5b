#pragma once
// The desktop's file search: the first search tool installed on the PATH, started as a
// program of its own with an argument list (never through a shell).
#include <QString>
#include <QStringList>
#include <optional>

namespace filesearch {

struct TTool {
    QString Name;    // the program's name as the user knows it
    QString Program; // its absolute path
    QStringList Arguments;
};

// The tools looked for, in order of preference.
QStringList KnownNames();

// The first known tool found in the folders of the PATH, set to search under folder.
std::optional<TTool> Find(const QString& folder);

// Starts the tool detached; false when it could not be started.
bool Start(const TTool& tool);

// What the user is told when no tool is installed.
QString MissingText();

} // namespace filesearch
