/*
 * Reads reply 133 with a stream reader: each <group> directly under <root> becomes one entry
 * through ReadGroup, other elements are skipped whole, and a document past the XML bounds or not
 * well-formed is refused with a log line.
 */
#include "session/commands/VideoMeetingMembers.h"

#include "core/WriteLog.h"
#include "core/XmlBounds.h"
#include "session/commands/BodyFields.h"

#include <QXmlStreamReader>

namespace command {

namespace {

TVideoMeetingMembers ReadGroup(QXmlStreamReader& xml)
{
    TVideoMeetingMembers group;
    group.ConfId = xml.attributes().value(QLatin1String("name")).toString();
    // readNextStartElement returns false at the group's end tag, which leaves the reader there for
    // the caller's loop to go on.
    while (xml.readNextStartElement()) {
        if (xml.name() == QLatin1String("id")) {
            // The text of nested elements is taken too; ids "5", "" and "7" give "5,0,7,".
            const QString id = xml.readElementText(QXmlStreamReader::IncludeChildElements);
            group.Members += (id.isEmpty() ? QStringLiteral("0") : id) + QLatin1Char(',');
        } else {
            xml.skipCurrentElement();
        }
    }
    return group;
}

} // namespace

std::optional<TVideoMeetingGroups> DecodeVideoMeetingGroups(const QString& body)
{
    const auto refuse = [](const QString& reason) -> std::optional<TVideoMeetingGroups> {
        AppLog().Add(QStringLiteral("video meeting members: reply refused (%1)").arg(reason));
        return std::nullopt;
    };
    if (const QString refused = XmlBoundsViolation(body); !refused.isEmpty())
        return refuse(refused);
    TVideoMeetingGroups out;
    QXmlStreamReader xml(body);
    if (xml.readNextStartElement()) {
        // Another root element is not refused: the reader still runs to the end, so the document
        // is checked and no groups result.
        if (body::IsName(xml.name(), QLatin1String("root"))) {
            while (xml.readNextStartElement()) {
                if (xml.name() == QLatin1String("group"))
                    out.Groups.push_back(ReadGroup(xml));
                else
                    xml.skipCurrentElement();
            }
        }
        // Reading on to the end makes errors after the root element, such as a second root, show
        // up in hasError.
        while (!xml.atEnd())
            xml.readNext();
    }
    if (xml.hasError())
        return refuse(body::XmlError(xml));
    return out;
}

} // namespace command
