#include "session/commands/MeetingList.h"

#include "core/XmlBounds.h"
#include "session/commands/BodyFields.h"

#include <QXmlStreamReader>

namespace command {

namespace {

bool ReadRoot(QXmlStreamReader& xml)
{
    while (!xml.atEnd()) {
        if (xml.readNext() == QXmlStreamReader::StartElement)
            return true;
    }
    return false;
}

void ReadToEnd(QXmlStreamReader& xml)
{
    while (!xml.atEnd())
        xml.readNext();
}

void ReadIds(QXmlStreamReader& xml, QStringList& ids)
{
    while (xml.readNextStartElement()) {
        if (xml.name() == QLatin1String("id"))
            ids.append(xml.readElementText(QXmlStreamReader::IncludeChildElements));
        else
            xml.skipCurrentElement();
    }
}

TListRecord ReadListGroup(QXmlStreamReader& xml, bool votes)
{
    TListRecord e;
    const QXmlStreamAttributes attrs = xml.attributes();
    e.Name = attrs.value(QLatin1String("name")).toString();
    e.View = attrs.value(QLatin1String("view")).toString();
    e.HasFix = attrs.hasAttribute(QLatin1String("fix"));
    e.Fix = attrs.value(QLatin1String("fix")).toString();
    e.HasSingle = attrs.hasAttribute(QLatin1String("single"));
    e.Single = attrs.value(QLatin1String("single")).toString();
    e.Content = attrs.value(QLatin1String("content")).toString();
    bool seenAll = false, seenDescribe = false;
    while (xml.readNextStartElement()) {
        const auto name = xml.name();
        if (!votes && name == QLatin1String("id")) {
            e.Ids.append(xml.readElementText(QXmlStreamReader::IncludeChildElements));
        } else if (votes && name == QLatin1String("all") && !seenAll) {
            seenAll = true;
            ReadIds(xml, e.Ids);
        } else if (votes && name == QLatin1String("describe") && !seenDescribe) {
            seenDescribe = true;
            e.Describe = xml.readElementText(QXmlStreamReader::IncludeChildElements);
        } else if (votes && name == QLatin1String("nopassed") && !e.HasNoPassed) {
            e.HasNoPassed = true;
            e.NoPassed = xml.readElementText(QXmlStreamReader::IncludeChildElements);
        } else {
            xml.skipCurrentElement();
        }
    }
    return e;
}

std::optional<TMeetingList> DecodeList(const QString& text, bool votes, QString* refusal)
{
    const auto refuse = [refusal](const QString& reason) -> std::optional<TMeetingList> {
        if (refusal)
            *refusal = reason;
        return std::nullopt;
    };
    TMeetingList out;
    if (const QString refused = XmlBoundsViolation(text); !refused.isEmpty())
        return refuse(refused);
    QXmlStreamReader xml(text);
    if (!ReadRoot(xml)) {
        if (xml.hasError() && xml.error() != QXmlStreamReader::PrematureEndOfDocumentError)
            return refuse(body::XmlError(xml));
        return out;
    }
    if (!body::IsName(xml.name(), QLatin1String("root"))) {
        ReadToEnd(xml);
        if (xml.hasError())
            return refuse(body::XmlError(xml));
        return out;
    }
    out.HasRoot = true;
    while (xml.readNextStartElement()) {
        if (xml.name() == QLatin1String("group"))
            out.Records.push_back(ReadListGroup(xml, votes));
        else
            xml.skipCurrentElement();
    }
    ReadToEnd(xml);
    if (xml.hasError())
        return refuse(body::XmlError(xml));
    return out;
}

} // namespace

std::optional<TMeetingList> DecodeMeetingList(const QString& body, QString* refusal)
{
    return DecodeList(body, false, refusal);
}

std::optional<TMeetingList> DecodeVoteList(const QString& body, QString* refusal)
{
    return DecodeList(body, true, refusal);
}

} // namespace command
