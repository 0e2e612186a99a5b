/*
 * Helpers that pull single elements out of a body by plain text search, plus two helpers for
 * bodies that are parsed as XML documents.
 */
#include "session/commands/BodyFields.h"

#include "core/DisplayBounds.h"
#include "core/u_Utils.h"
#include "platform/Gbk.h"

#include <QXmlStreamReader>

namespace command::body {

QString Text(const QString& body, const char* name)
{
    return GetXmlTagText(body, QString::fromUtf8(name));
}

bool Has(const QString& body, const char* name)
{
    // Only the opening tag is searched, so a body cut off before the closing tag still counts as
    // having the element.
    return body.contains(u'<' + QString::fromUtf8(name) + u'>');
}

std::optional<QString> Element(const QString& body, const char* name)
{
    const QString tag = QString::fromUtf8(name);
    const QString open = u'<' + tag + u'>';
    const qsizetype a = body.indexOf(open);
    const qsizetype b = body.indexOf(QStringLiteral("</") + tag + u'>');
    // The first closing tag anywhere in the body is used. If it is missing, or starts before the
    // opening tag ends, the result is nothing.
    if (a < 0 || b < a + open.size())
        return std::nullopt;
    return GetXmlTagText(body, tag);
}

int Number(const QString& body, const char* name)
{
    // toInt gives 0 for text that is not a number, as well as for a missing element.
    return Text(body, name).trimmed().toInt();
}

QString Text64(const QString& body, const char* name)
{
    return gbk::decode(QByteArray::fromBase64(Text(body, name).trimmed().toLatin1()));
}

QString Shown(const QString& text)
{
    return displaybounds::Bounded(text, displaybounds::WholeChars);
}

QString XmlError(const QXmlStreamReader& xml)
{
    return QStringLiteral("XML %1 (line %2, column %3)")
        .arg(xml.errorString())
        .arg(xml.lineNumber())
        .arg(xml.columnNumber());
}

bool IsName(QStringView name, QLatin1String wanted)
{
    return name.compare(wanted, Qt::CaseInsensitive) == 0;
}

} // namespace command::body
