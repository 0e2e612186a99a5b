#include "core/XmlBounds.h"

#include <QXmlStreamReader>

QString XmlBoundsViolation(const QString& text, int maxDepth, qsizetype maxChars)
{
    if (text.size() > maxChars)
        return QStringLiteral("XML of %1 characters exceeds the limit of %2").arg(text.size()).arg(maxChars);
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
