// Text routines of u_Utils: scrambler, splitting, XML tag text, dates, Chinese names.
#include "core/u_Utils.h"

#include "core/GlobalParameter.h"
#include "core/WriteLog.h"
#include "platform/Gbk.h"
#include "platform/IniFile.h"

#include <QDate>
#include <QIODevice>
#include <QRegularExpression>

namespace {

// Sixteen bytes, which is what the 32 hexadecimal digits of the ScrambleKey setting decode to.
constexpr int kKeyLength = 16;

// Control bytes only, none of them tab, LF, VT, FF or CR: XOR with a byte of 0x20 or
// more stays at 0x20 or more, so scrambled text of printable or double-byte
// characters holds no line break and no NUL.
constexpr unsigned char kDefaultKey[kKeyLength] = {0x13, 0x05, 0x1B, 0x02, 0x17, 0x0E, 0x1C, 0x06,
                                                   0x11, 0x1F, 0x04, 0x18, 0x0F, 0x03, 0x1A, 0x07};

// The section and entry of the global configuration file that may replace the default key.
const QString kSettingsSection = QStringLiteral("CurrentConfig");
const QString kKeySetting = QStringLiteral("ScrambleKey");

bool isBlankOrControl(QChar c)
{
    // Treats space and every C0 control character as blank; characters above 0x20, such as DEL,
    // are kept.
    return c.unicode() <= 0x20;
}

// Strips leading and trailing characters of 0x20 or below; the inner text is left as it is.
QString trimBlanks(const QString& text)
{
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end && isBlankOrControl(text[start]))
        ++start;
    while (end > start && isBlankOrControl(text[end - 1]))
        --end;
    return text.mid(start, end - start);
}

// Surnames in the order of the name recogniser's tables, each between "[" and "]".
const QByteArray& singleSurnames()
{
    // Each surname is wrapped in brackets and the list is encoded as GBK, so inList can search for
    // the GBK bytes of a name.
    static const QByteArray list = [] {
        const QString names = QStringLiteral("白毕卞蔡曹岑常车陈成程池邓丁范樊费冯符傅甘高葛龚古关郭韩何贺洪"
                                             "侯胡华黄霍姬简江姜蒋金康柯孔赖郎乐雷黎"
                                             "李连廉梁廖林凌刘柳龙卢鲁陆路吕罗骆马梅孟莫母穆倪宁欧区潘彭蒲皮"
                                             "齐戚钱强秦丘邱饶任沈盛施石时史苏孙谭汤唐"
                                             "陶田童涂王危韦卫魏温文翁巫邬吴伍武席夏萧谢辛邢徐许薛严颜杨叶易"
                                             "殷尤于余俞虞元袁岳云曾詹张章赵郑钟周邹朱"
                                             "褚庄卓方杜宋阳舒聂肖段郝苗邵向靳焦毛迟姚牛沙晁万");
        QString bracketed;
        for (QChar c : names)
            bracketed += u'[' + QString(c) + u']';
        return gbk::encode(bracketed);
    }();
    return list;
}

const QByteArray& compoundSurnames()
{
    static const QByteArray list =
        gbk::encode(QStringLiteral("[司徒][刘付][独孤][西门][令狐][尉迟][诸葛][欧阳][端木]"));
    return list;
}

bool inList(const QByteArray& list, const QByteArray& surname)
{
    // Looks for the bracketed form, so a match must fill a whole entry between "[" and "]".
    return list.contains('[' + surname + ']');
}

// Marks the second byte of every double-byte character of code page 936 text.
std::vector<bool> trailingBytes(const QByteArray& bytes)
{
    // A byte of 0x81 or more starts a double-byte character and its successor is marked. A lead
    // byte at the very end, with nothing after it, marks nothing.
    std::vector<bool> trailing(size_t(bytes.size()), false);
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        if (uchar(bytes[i]) >= 0x81 && i + 1 < bytes.size()) {
            trailing[size_t(i + 1)] = true;
            ++i;
        }
    }
    return trailing;
}

// One try with a surname of a bytes. Positions count from 1 as in the tables.
bool tryName(const QByteArray& bytes, const QByteArray& list, int a, QByteArray& name, QByteArray& rest)
{
    // Example with a single surname (a = 2) and "王小明 123", where each character is two bytes with
    // a lead byte above 0xA1: bytes 3 and 5 are skipped as trailing bytes. The space at index 6
    // stops the scan with p = 7. The name becomes bytes.left(6), "王小明", and rest becomes mid(7),
    // "123".
    if (!inList(list, bytes.left(a)))
        return false;
    const int len = int(bytes.size());
    const std::vector<bool> trailing = trailingBytes(bytes);
    int p = a + 1;
    while (p < len) {
        ++p;
        if (trailing[size_t(p - 1)])
            continue; // never stop inside a double-byte character
        const uchar b = uchar(bytes[p - 1]);
        // The scan stops on an ASCII byte, a lead byte below 0xA0 or the 0xA1 punctuation lead
        // byte, but only once at least one character follows the surname.
        if ((b < 0xA0 || b == 0xA1) && p > a + 2)
            break;
    }
    // This allows at most two characters after the surname. With a single surname and three given
    // characters, p reaches 8 and the try fails.
    if (p > a + 5)
        return false;
    // When no stop byte was found, p equals len, and the extra step makes the name the whole text
    // with an empty rest.
    if (p == len)
        ++p;
    name = bytes.left(p - 1);
    // The rest starts after the character that ended the name, all of it when that
    // character has two bytes.
    const bool stopIsDoubleByte = p < len && trailing[size_t(p)];
    rest = bytes.mid(stopIsDoubleByte ? p + 1 : p);
    return true;
}

} // namespace

QByteArray DefaultScrambleKey()
{
    return QByteArray(reinterpret_cast<const char*>(kDefaultKey), kKeyLength);
}

// Reads the configuration file on every call. The default key is used when there is no
// configuration path, when the setting is empty, or when the setting is not exactly 32 hexadecimal
// digits (that last case is logged).
QByteArray ScrambleKey()
{
    if (AppPaths().GlobalConfigPath.isEmpty())
        return DefaultScrambleKey();
    const QString text =
        TIniFile(AppPaths().GlobalConfigPath).ReadString(kSettingsSection, kKeySetting).trimmed();
    if (text.isEmpty())
        return DefaultScrambleKey();
    static const QRegularExpression hex(QStringLiteral("^[0-9A-Fa-f]{32}$"));
    if (!hex.match(text).hasMatch()) {
        AppLog().Add(QStringLiteral("ScrambleKey setting ignored: 32 hexadecimal digits expected"));
        return DefaultScrambleKey();
    }
    return QByteArray::fromHex(text.toLatin1());
}

// XORs each byte with the key, repeating the key, so byte 16 uses key[0] again with a 16-byte key.
// Applying it twice with the same key gives back the input. An empty key returns the text
// unchanged.
QByteArray ScrambleText(const QByteArray& text, const QByteArray& key)
{
    if (key.isEmpty())
        return text;
    QByteArray out(text);
    for (qsizetype i = 0; i < out.size(); ++i)
        out[i] = char(out[i] ^ key[i % key.size()]);
    return out;
}

QByteArray ScrambleText(const QByteArray& text)
{
    return ScrambleText(text, ScrambleKey());
}

QString QuoteSqlText(const QString& text)
{
    // Doubles every single quote, so "O'Neil" becomes "O''Neil"; nothing else is escaped.
    QString out(text);
    return out.replace(u'\'', QStringLiteral("''"));
}

// An empty delimiter gives the whole text as one element. Example: "a,,b" with "," gives "a", ""
// and "b", a count of 3, and "a," gives "a" and "" (a count of 2). list is always cleared first.
int SplitString(const QString& text, const QString& delimiter, QStringList& list)
{
    list.clear();
    if (delimiter.isEmpty()) {
        list.append(text);
        return 1;
    }
    qsizetype from = 0;
    for (;;) {
        const qsizetype at = text.indexOf(delimiter, from);
        if (at < 0)
            break;
        list.append(trimBlanks(text.mid(from, at - from)));
        from = at + delimiter.size();
    }
    list.append(text.mid(from));
    return int(list.size());
}

QStringList SplitString(const QString& text, const QString& delimiter)
{
    QStringList list;
    SplitString(text, delimiter, list);
    return list;
}

// Uses the first "<tag>" and the first "</tag>" in xml. An opening tag carrying attributes does
// not match. The result is empty when either tag is missing or the close comes before the open's
// end. Example: "<a>x</a>" with tag "a" gives "x".
QString GetXmlTagText(const QString& xml, const QString& tag)
{
    const QString open = u'<' + tag + u'>';
    const QString close = QStringLiteral("</") + tag + u'>';
    const qsizetype start = xml.indexOf(open);
    const qsizetype end = xml.indexOf(close);
    if (start < 0 || end < 0)
        return {};
    const qsizetype from = start + open.size();
    if (end < from)
        return {};
    return xml.mid(from, end - from);
}

QString StreamToString(QIODevice& stream)
{
    // Seeks back to the start, so the whole content is read whatever the current position is. A
    // closed device, or one that cannot seek there, gives an empty string.
    if (!stream.isOpen() || !stream.seek(0))
        return {};
    return gbk::decode(stream.readAll());
}

bool IsValidDateText(const QString& text)
{
    // Requires four digits for the year and one or two digits each for the month and the day.
    // QDate then rejects impossible values, such as a day past the month's end.
    static const QRegularExpression form(QStringLiteral("^(\\d{4})-(\\d{1,2})-(\\d{1,2})$"));
    const QRegularExpressionMatch m = form.match(text);
    if (!m.hasMatch())
        return false;
    return QDate(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt()).isValid();
}

int VariantToIntDef(const QVariant& value, int def)
{
    // Gives def for an invalid or null variant, and for one that does not convert to int.
    if (!value.isValid() || value.isNull())
        return def;
    bool ok = false;
    const int n = value.toInt(&ok);
    return ok ? n : def;
}

// Works on the GBK bytes. The compound surnames are tried first, so "欧阳…" takes 欧阳 as its surname
// even though 欧 is also in the single list. When nothing matches, name is empty and rest holds the
// whole text.
bool SplitChineseName(const QString& text, QString& name, QString& rest)
{
    name.clear();
    rest.clear();
    const QByteArray bytes = gbk::encode(text);
    QByteArray n;
    QByteArray r;
    bool found = false;
    if (bytes.size() < 2) {
        found = false;
    } else if (bytes.size() <= 3) {
        found = inList(singleSurnames(), bytes.left(2));
        if (found)
            n = bytes;
    } else {
        found = tryName(bytes, compoundSurnames(), 4, n, r) || tryName(bytes, singleSurnames(), 2, n, r);
    }
    if (!found) {
        rest = text;
        return false;
    }
    name = gbk::decode(n);
    rest = gbk::decode(r);
    return true;
}
