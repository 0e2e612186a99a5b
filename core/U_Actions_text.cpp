#include "core/U_Actions_text.h"

#include "platform/Gbk.h"

namespace qvbody {

QByteArray Base64Lines(const QByteArray& bytes)
{
    static constexpr int LineLength = 76;
    const QByteArray plain = bytes.toBase64();
    QByteArray out;
    out.reserve(plain.size() + (plain.size() / LineLength + 1) * 2);
    for (qsizetype at = 0; at < plain.size(); at += LineLength) {
        const QByteArray line = plain.mid(at, LineLength);
        out += line;
        if (line.size() == LineLength)
            out += "\r\n";
    }
    return out;
}

QString Base64Text(const QString& text)
{
    return QString::fromLatin1(Base64Lines(gbk::encode(text)));
}

QString EscapeXml(const QString& text)
{
    QString out;
    out.reserve(text.size() + text.size() / 8);
    for (const QChar c : text) {
        switch (c.unicode()) {
        case '&':
            out += QLatin1String("&amp;");
            break;
        case '<':
            out += QLatin1String("&lt;");
            break;
        case '>':
            out += QLatin1String("&gt;");
            break;
        case '"':
            out += QLatin1String("&quot;");
            break;
        default:
            out += c;
        }
    }
    return out;
}

QString FormatTime(const QDateTime& time)
{
    return time.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
}

QString Element(const QString& tag, const QString& value)
{
    return QLatin1Char('<') + tag + QLatin1Char('>') + value + QLatin1String("</") + tag + QLatin1Char('>');
}

} // namespace qvbody
