/*
 * Picks the first installed desktop file-search program from a fixed table in order of preference
 * and launches it as a detached process, optionally pointed at a folder. Find walks the table,
 * looks each name up on the PATH, and builds a TTool whose arguments depend on how that entry
 * accepts a folder. Start only runs what Find built, and KnownNames and MissingText report the
 * same table to the user.
 */
#include "platform/FileSearch.h"

#include <QProcess>
#include <QStandardPaths>

namespace filesearch {

namespace {

struct TKnown {
    const char* Name;
    // How the folder to search in is given: as an option prefix, as the only argument, or
    // not at all (the tool asks).
    const char* FolderOption;
    bool FolderArgument;
};

// An entry with neither a folder option nor a folder argument is started with no arguments, and
// the tool asks for the folder itself.
const TKnown kKnown[] = {
    {"catfish", "--path=", false},          {"kfind", nullptr, true},
    {"mate-search-tool", "--path=", false}, {"gnome-search-tool", "--path=", false},
    {"searchmonkey", nullptr, false},
};

} // namespace

QStringList KnownNames()
{
    QStringList names;
    for (const TKnown& k : kKnown)
        names << QString::fromLatin1(k.Name);
    return names;
}

std::optional<TTool> Find(const QString& folder)
{
    for (const TKnown& k : kKnown) {
        const QString name = QString::fromLatin1(k.Name);
        const QString program = QStandardPaths::findExecutable(name);
        if (program.isEmpty())
            continue;
        TTool tool{name, program, {}};
        // An empty folder gives an empty argument list for every tool. A folder option takes
        // precedence over the bare-argument form.
        if (!folder.isEmpty()) {
            if (k.FolderOption)
                tool.Arguments << QString::fromLatin1(k.FolderOption) + folder;
            else if (k.FolderArgument)
                tool.Arguments << folder;
        }
        return tool;
    }
    return std::nullopt;
}

bool Start(const TTool& tool)
{
    return QProcess::startDetached(tool.Program, tool.Arguments);
}

QString MissingText()
{
    // The message lists every known name in table order, whether or not it is installed.
    return QStringLiteral("没有找到本机的文件搜索工具（%1），请先安装其中之一")
        .arg(KnownNames().join(QStringLiteral("、")));
}

} // namespace filesearch
