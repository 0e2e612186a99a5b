#include "core/XmlBounds.h"

#include <QString>
#include <QStringDecoder>
#include <QXmlStreamReader>
#include <optional>

namespace {

// The scan of XmlDtdViolation over a view of characters (QStringView, or QLatin1StringView
// for bytes whose markup is ASCII).
template <typename View> QString DtdIn(View text)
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

// The encoding a text's XML declaration names, empty when it names none.
template <typename View> QByteArray DeclaredEncoding(View text)
{
    if (!text.startsWith(QLatin1StringView("<?xml")))
        return {};
    const qsizetype end = text.indexOf(QLatin1StringView("?>"));
    const View declaration = end < 0 ? text : text.first(end);
    qsizetype i = declaration.indexOf(QLatin1StringView("encoding"));
    if (i < 0)
        return {};
    for (i += 8; i < declaration.size() && (declaration.at(i) == u' ' || declaration.at(i) == u'='); ++i) {
    }
    if (i >= declaration.size() || (declaration.at(i) != u'"' && declaration.at(i) != u'\''))
        return {};
    const qsizetype close = declaration.indexOf(declaration.at(i), i + 1);
    return close < 0 ? QByteArray() : declaration.sliced(i + 1, close - i - 1).toString().toLatin1();
}

// The scan of one reading of the bytes, then of the reading their declaration names.
template <typename View> QString DtdInReading(View reading, const QByteArray& bytes)
{
    if (QString refused = DtdIn(reading); !refused.isEmpty())
        return refused;
    const QByteArray named = DeclaredEncoding(reading);
    if (named.isEmpty())
        return {};
    QStringDecoder decoder(named.constData());
    if (!decoder.isValid())
        return {}; // the reader refuses an encoding it does not know
    const QString text = decoder.decode(bytes);
    return DtdIn(QStringView(text));
}

} // namespace

QString XmlDtdViolation(QStringView text)
{
    return DtdIn(text);
}

QString XmlDtdViolation(const QByteArray& bytes)
{
    // The reader takes bytes as UTF-8 unless their first bytes show UTF-16 or UTF-32, and
    // reads them again in the encoding their declaration names. ASCII markup stands as it is
    // in UTF-8 and in every encoding a declaration read as ASCII can name.
    if (QString refused = DtdInReading(QLatin1StringView(bytes.constData(), bytes.size()), bytes);
        !refused.isEmpty())
        return refused;
    const std::optional<QStringConverter::Encoding> detected = QStringConverter::encodingForData(bytes, u'<');
    if (!detected || *detected == QStringConverter::Utf8 || *detected == QStringConverter::Latin1)
        return {};
    QStringDecoder decoder(*detected);
    const QString text = decoder.decode(bytes);
    return DtdInReading(QStringView(text), bytes);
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
