/*
 * Small text helpers for the transfer code: splitting fields, 1-based search, number checks, path
 * and size formatting, and checks that a received name is usable as a file name.
 */
#include "filetransfer/ULibFun.h"

namespace transfer {

bool SplitFields(const QString& text, QStringList& list, int expected, QChar sep)
{
    list.clear();
    if (!text.isEmpty())
        list = text.split(sep);
    // Empty text gives an empty list, so with expected 0 it returns false.
    return expected == 0 ? !list.isEmpty() : list.size() == expected;
}

int PosEx(const QString& part, const QString& text, int from)
{
    if (part.isEmpty() || text.isEmpty() || from < 1)
        return 0;
    // Example: PosEx("b", "abc", 1) finds index 1 and returns 2; a miss gives -1 + 1, which is 0.
    return int(text.indexOf(part, from - 1)) + 1;
}

bool IsNumber(const QString& text, bool asFloat)
{
    bool ok = false;
    if (asFloat)
        text.trimmed().toDouble(&ok);
    else
        text.trimmed().toLongLong(&ok);
    return ok;
}

QString IncludeBackslash(const QString& path)
{
    if (path.endsWith(u'/') || path.endsWith(u'\\'))
        return path;
    return path + u'/';
}

QString SizeText(quint64 bytes, const QString& unit)
{
    // Thousandths of a unit of 1024, rounded. Example: 1536 bytes gives 1536512 / 1024 = 1500,
    // shown as "1.500".
    const quint64 thousandths = (bytes * 1000 + 512) / 1024;
    QString whole = QString::number(thousandths / 1000);
    // Commas every three digits from the right: "1234567" becomes "1,234,567".
    for (qsizetype i = whole.size() - 3; i > 0; i -= 3)
        whole.insert(i, u',');
    return whole + u'.' + QStringLiteral("%1").arg(thousandths % 1000, 3, 10, QChar(u'0')) + unit;
}

QString LastComponent(const QString& path)
{
    // Cuts after the last '/', '\\' or ':'; with none, cut is -1 and the whole path is returned.
    const qsizetype cut = qMax(path.lastIndexOf(u'/'), qMax(path.lastIndexOf(u'\\'), path.lastIndexOf(u':')));
    return path.mid(cut + 1);
}

bool IsDirectionControl(QChar c)
{
    // The marks and the embeddings, overrides and isolates that reorder the text around them
    // ("photo\u202Egpj.exe" shows as "photoexe.jpg").
    const char16_t u = c.unicode();
    return u == 0x061C || u == 0x200E || u == 0x200F || (u >= 0x202A && u <= 0x202E) ||
           (u >= 0x2066 && u <= 0x2069);
}

bool IsSafeName(const QString& name)
{
    // A name of blanks alone names nothing a user could find: refused like "." and "..".
    const QString trimmed = name.trimmed();
    if (trimmed.isEmpty() || trimmed == u"." || trimmed == u"..")
        return false;
    // The characters are checked in the untrimmed name, so blanks around it are allowed but a
    // control character anywhere is not.
    for (QChar c : name)
        if (c == u'/' || c == u'\\' || c == u':' || c.category() == QChar::Other_Control ||
            IsDirectionControl(c))
            return false;
    return true;
}

} // namespace transfer
