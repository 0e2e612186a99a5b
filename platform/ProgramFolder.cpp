/*
 * Finds the installation folder and maps paths onto it the way a case-insensitive file system
 * would, walking each path one component at a time from the root.
 */
#include "platform/ProgramFolder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace programfolder {

QString Path()
{
    QString dir = qEnvironmentVariable("TAVIMO_HOME");
    if (dir.isEmpty())
        dir = QCoreApplication::applicationDirPath();
    // cleanPath drops '.', '..' and doubled separators as well as a trailing slash, so the slash
    // is added back afterwards.
    dir = QDir::fromNativeSeparators(QDir::cleanPath(QDir(dir).absolutePath()));
    if (!dir.endsWith(u'/'))
        dir += u'/';
    return dir;
}

QString Resolve(const QString& path)
{
    QString p = path;
    p.replace(u'\\', u'/');
    const bool trailing = p.endsWith(u'/');
    if (QDir::isRelativePath(p))
        p = Path() + p;
    const QStringList parts = QDir::cleanPath(p).split(u'/', Qt::SkipEmptyParts);
    QString current = QStringLiteral("/");
    bool exists = true;
    for (const QString& part : parts) {
        QString chosen = part;
        // Only a component missing under its exact case is looked up in its folder's listing.
        if (exists && !QFileInfo::exists(current + part)) {
            const QStringList names = QDir(current).entryList(QDir::AllEntries | QDir::Hidden | QDir::System |
                                                              QDir::NoDotAndDotDot);
            for (const QString& name : names) {
                // When several names differ only by case, the first in listing order wins.
                if (name.compare(part, Qt::CaseInsensitive) == 0) {
                    chosen = name;
                    break;
                }
            }
        }
        current += chosen;
        // Once a component matches nothing, nothing below it can exist, so later components are
        // kept as given without listing.
        exists = exists && QFileInfo::exists(current);
        current += u'/';
    }
    // A trailing separator in the input is kept; the root alone stays "/".
    if (!trailing && current.size() > 1)
        current.chop(1);
    return current;
}

} // namespace programfolder
