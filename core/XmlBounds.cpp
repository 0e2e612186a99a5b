#include "core/XmlBounds.h"

#include "platform/Gbk.h"

#include <QString>
#include <QStringDecoder>
#include <QXmlStreamReader>
#include <optional>

namespace {

QString DtdIn(QStringView text)
{
    const qsizetype n = text.size();
    const auto startsAt = [&](qsizetype i, QLatin1StringView word) {
        return text.sliced(i).startsWith(word);
    };
    // Past the end of the first `close` at or after i; n when there is none.
    const auto skipTo = [&](qsizetype i, QLatin1StringView close) {
        const qsizetype at = text.indexOf(close, i);
        return at < 0 ? n : at + close.size();
    };
    for (qsizetype i = text.indexOf(QLatin1Char('<')); i >= 0 && i < n;
         i = text.indexOf(QLatin1Char('<'), i)) {
        if (startsAt(i, QLatin1StringView("<!--"))) {
            i = skipTo(i + 4, QLatin1StringView("-->"));
        } else if (startsAt(i, QLatin1StringView("<![CDATA["))) {
            i = skipTo(i + 9, QLatin1StringView("]]>"));
        } else if (startsAt(i, QLatin1StringView("<?"))) {
            i = skipTo(i + 2, QLatin1StringView("?>"));
        } else if (startsAt(i, QLatin1StringView("<!DOCTYPE"))) {
            // The declaration runs to its '>'; a '[' before it (outside the quoted
            // identifiers) opens its own declarations.
            char16_t quote = 0;
            for (i += 9; i < n; ++i) {
                const char16_t c = text.at(i).unicode();
                if (quote) {
                    if (c == quote)
                        quote = 0;
                } else if (c == u'"' || c == u'\'') {
                    quote = c;
                } else if (c == u'[') {
                    return QStringLiteral(
                        "XML declares a document type of its own (entities are not accepted)");
                } else if (c == u'>') {
                    break;
                }
            }
        } else {
            ++i;
        }
    }
    return {};
}

bool IsXmlSpace(char16_t c)
{
    return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n';
}

// The encoding the XML declaration at the start of text names: empty when there is no
// declaration or it names none; nullopt when the declaration cannot be read. Its parts are
// read as XML reads them: a name, '=' with any white space around it, and a quoted value.
// View is QStringView, or QLatin1StringView for bytes before they are decoded (a declaration
// is ASCII in every encoding taken here; any other byte in it makes it unreadable).
template <typename View> std::optional<QString> DeclaredEncoding(View text)
{
    if (!text.startsWith(QLatin1StringView("<?xml")) || text.size() < 6 || !IsXmlSpace(text.at(5).unicode()))
        return QString();
    QString encoding;
    qsizetype i = 5;
    const auto skipSpace = [&] {
        while (i < text.size() && IsXmlSpace(text.at(i).unicode()))
            ++i;
    };
    for (;;) {
        skipSpace();
        if (text.sliced(i).startsWith(QLatin1StringView("?>")))
            return encoding;
        const qsizetype nameAt = i;
        while (i < text.size() &&
               ((text.at(i) >= u'a' && text.at(i) <= u'z') || (text.at(i) >= u'A' && text.at(i) <= u'Z')))
            ++i;
        const View name = text.sliced(nameAt, i - nameAt);
        skipSpace();
        if (name.isEmpty() || i >= text.size() || text.at(i) != u'=')
            return std::nullopt;
        ++i;
        skipSpace();
        if (i >= text.size() || (text.at(i) != u'"' && text.at(i) != u'\''))
            return std::nullopt;
        const qsizetype close = text.indexOf(text.at(i), i + 1);
        if (close < 0)
            return std::nullopt;
        const View value = text.sliced(i + 1, close - i - 1);
        for (qsizetype k = 0; k < value.size(); ++k)
            if (value.at(k).unicode() < 0x20 || value.at(k).unicode() > 0x7E)
                return std::nullopt;
        if (name == QLatin1StringView("encoding"))
            encoding = value.toString();
        i = close + 1;
    }
}

bool IsNamed(const QString& name, std::initializer_list<const char*> names)
{
    for (const char* n : names)
        if (name.compare(QLatin1StringView(n), Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

std::optional<QString> DecodeStrict(QStringConverter::Encoding encoding, QByteArrayView bytes)
{
    QStringDecoder decoder(encoding, QStringConverter::Flag::Stateless);
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

std::optional<QString> Refuse(QString* refused, const QString& why)
{
    if (refused)
        *refused = why;
    return std::nullopt;
}

// The text of the bytes in the encoding their mark or declaration gives, before the check of
// its document type.
std::optional<QString> DecodeBytes(QByteArrayView bytes, QString* refused)
{
    const auto cannotRead = [&] {
        return Refuse(refused, QStringLiteral("the XML declaration cannot be read"));
    };
    const auto notValid = [&](const char* encoding) {
        return Refuse(refused, QStringLiteral("the XML is not valid %1").arg(QLatin1StringView(encoding)));
    };
    const auto notTaken = [&](const QString& encoding) {
        return Refuse(refused, QStringLiteral("the XML encoding %1 is not accepted").arg(encoding));
    };
    if (bytes.startsWith(QByteArrayView("\xFF\xFE\x00\x00", 4)) ||
        bytes.startsWith(QByteArrayView("\x00\x00\xFE\xFF", 4)))
        return notTaken(QStringLiteral("UTF-32"));
    for (const auto& [mark, encoding] : {std::pair{QByteArrayView("\xFF\xFE"), QStringConverter::Utf16LE},
                                         std::pair{QByteArrayView("\xFE\xFF"), QStringConverter::Utf16BE}}) {
        if (!bytes.startsWith(mark))
            continue;
        std::optional<QString> text = DecodeStrict(encoding, bytes.sliced(2));
        if (!text)
            return notValid("UTF-16");
        const std::optional<QString> named = DeclaredEncoding(QStringView(*text));
        if (!named)
            return cannotRead();
        if (!named->isEmpty() && !IsNamed(*named, {"UTF-16", "UTF-16LE", "UTF-16BE"}))
            return notTaken(*named);
        return text;
    }
    const bool utf8Mark = bytes.startsWith(QByteArrayView("\xEF\xBB\xBF"));
    const QByteArrayView body = utf8Mark ? bytes.sliced(3) : bytes;
    // Without a mark the markup must be ASCII: a NUL among the first characters is UTF-16 or
    // UTF-32, which XML marks.
    if (body.first(std::min<qsizetype>(body.size(), 4)).contains('\0'))
        return notTaken(QStringLiteral("UTF-16 or UTF-32 without a byte order mark"));
    const std::optional<QString> named = DeclaredEncoding(QLatin1StringView(body.data(), body.size()));
    if (!named)
        return cannotRead();
    if (named->isEmpty() || IsNamed(*named, {"UTF-8", "UTF8"})) {
        std::optional<QString> text = DecodeStrict(QStringConverter::Utf8, body);
        return text ? text : notValid("UTF-8");
    }
    if (!utf8Mark && IsNamed(*named, {"GBK", "GB2312", "CP936"}))
        return gbk::decode(body.toByteArray());
    return notTaken(*named);
}

} // namespace

QString XmlDtdViolation(QStringView text)
{
    return DtdIn(text);
}

std::optional<QString> DecodeXml(QByteArrayView bytes, QString* refused)
{
    std::optional<QString> text = DecodeBytes(bytes, refused);
    if (!text)
        return std::nullopt;
    if (QString dtd = DtdIn(QStringView(*text)); !dtd.isEmpty())
        return Refuse(refused, dtd);
    return text;
}

QString XmlBoundsViolation(const QString& text, int maxDepth, qsizetype maxChars)
{
    if (text.size() > maxChars)
        return QStringLiteral("XML of %1 characters exceeds the limit of %2").arg(text.size()).arg(maxChars);
    if (QString refused = XmlDtdViolation(QStringView(text)); !refused.isEmpty())
        return refused;
    QXmlStreamReader xml(text);
    int depth = 0;
    while (!xml.atEnd()) {
        switch (xml.readNext()) {
        case QXmlStreamReader::StartElement:
            if (++depth > maxDepth)
                return QStringLiteral("XML nested deeper than %1 elements (line %2)")
                    .arg(maxDepth)
                    .arg(xml.lineNumber());
            break;
        case QXmlStreamReader::EndElement:
            --depth;
            break;
        default:
            break;
        }
    }
    return {};
}
