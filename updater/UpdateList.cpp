/*
 * Reads items of the update list from its INI file and writes the per-item flags straight back,
 * each item's section name built from its number by section(). SafeJoin is separate: it checks a
 * path taken from the list before joining it to a folder.
 */
#include "updater/UpdateList.h"

#include <QFileInfo>
#include <algorithm>

namespace {
QString section(int number)
{
    return QStringLiteral("Item") + QString::number(number);
}
} // namespace

TUpdateList::TUpdateList(const QString& path) : m_ini(path) {}

bool TUpdateList::Exists() const
{
    return QFileInfo(m_ini.FileName()).isFile();
}

int TUpdateList::Count() const
{
    // A missing, malformed or negative Count gives 0, and a huge one is cut down: 20000 becomes
    // 10000.
    return std::clamp(m_ini.ReadInteger(QStringLiteral("list"), QStringLiteral("Count"), 0), 0, MaxItems);
}

TUpdateItem TUpdateList::Item(int number) const
{
    const TIniFile& ini = m_ini;
    const QString s = section(number);
    TUpdateItem item;
    item.Number = number;
    item.Src = ini.ReadString(s, QStringLiteral("Src")).trimmed();
    item.Dst = ini.ReadString(s, QStringLiteral("Dst")).trimmed();
    item.Type = ini.ReadInteger(s, QStringLiteral("Type"), 0);
    item.Downloaded = ini.ReadInteger(s, QStringLiteral("Downloaded"), 0);
    item.Updated = ini.ReadInteger(s, QStringLiteral("Updated"), 0);
    item.NeedExecuteAfterUpdate = ini.ReadInteger(s, QStringLiteral("NeedExecuteAfterUpdate"), 0);
    item.Description = ini.ReadString(s, QStringLiteral("Description"));
    // Trimmed and lowered, so case and surrounding spaces in the list's hash do not matter.
    item.Sha256 = ini.ReadString(s, QStringLiteral("SHA256")).trimmed().toLower();
    return item;
}

bool TUpdateList::WriteUpdated(int number, int value)
{
    return m_ini.WriteInteger(section(number), QStringLiteral("Updated"), value);
}

bool TUpdateList::WriteNeedExecute(int number, int value)
{
    return m_ini.WriteInteger(section(number), QStringLiteral("NeedExecuteAfterUpdate"), value);
}

QString SafeJoin(const QString& folder, const QString& relative)
{
    QString rel = relative;
    rel.replace(u'\\', u'/');
    // Backslashes are already '/', so "\\x" is rejected here as absolute. ':' rejects drive forms
    // such as "C:/x", and a NUL character is refused outright.
    if (rel.isEmpty() || rel.startsWith(u'/') || rel.contains(u':') || rel.contains(QChar(0)))
        return {};
    // Empty parts are dropped, so "sub//a.dll" and "sub\\a.dll" both give "sub/a.dll". A path made
    // only of separators leaves no parts and is rejected.
    const QStringList parts = rel.split(u'/', Qt::SkipEmptyParts);
    if (parts.isEmpty())
        return {};
    for (const QString& part : parts)
        if (part == QLatin1String(".."))
            return {};
    // No separator is added, so the folder must already end with '/'.
    return folder + parts.join(u'/');
}
