/*
 * Decodes the meeting, chat and vote lists, whose elements are XML documents. Each text is first
 * checked by XmlBoundsViolation, then read with QXmlStreamReader: the first element must be a root
 * (any case), and its direct group children become records. For vote lists, a group's ids come
 * from an all element; for the other lists they are direct id children. DecodeMeetingLists cuts
 * the three lists out of one body and wraps each in a header and root element before decoding it.
 */
#include "session/commands/MeetingList.h"

#include "core/WriteLog.h"
#include "core/XmlBounds.h"
#include "session/commands/BodyFields.h"

#include <QXmlStreamReader>

namespace command {

namespace {

bool ReadRoot(QXmlStreamReader& xml)
{
    // Stops at the first start element; false when the text ends or breaks before one.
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
    // Non-id children of all are skipped whole, along with anything nested in them.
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
    // Has-flags tell a missing attribute from one that is present but empty.
    e.HasFix = attrs.hasAttribute(QLatin1String("fix"));
    e.Fix = attrs.value(QLatin1String("fix")).toString();
    e.HasSingle = attrs.hasAttribute(QLatin1String("single"));
    e.Single = attrs.value(QLatin1String("single")).toString();
    e.Content = attrs.value(QLatin1String("content")).toString();
    bool seenAll = false, seenDescribe = false;
    // Only direct children are visited; of all, describe and nopassed, only the first one counts
    // and repeats are skipped.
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
    // A refusal returns nothing and hands the reason to the caller when asked.
    const auto refuse = [refusal](const QString& reason) -> std::optional<TMeetingList> {
        if (refusal)
            *refusal = reason;
        return std::nullopt;
    };
    TMeetingList out;
    out.Text = text;
    // Text over the bounds is refused before any parsing.
    if (const QString refused = XmlBoundsViolation(text); !refused.isEmpty())
        return refuse(refused);
    QXmlStreamReader xml(text);
    if (!ReadRoot(xml)) {
        // An empty or elementless text is not an error: it decodes as a list with no root and no
        // records.
        if (xml.hasError() && xml.error() != QXmlStreamReader::PrematureEndOfDocumentError)
            return refuse(body::XmlError(xml));
        return out;
    }
    // A document with another root element is still read to its end, so a broken one is refused
    // while a well-formed one gives an empty list.
    if (!body::IsName(xml.name(), QLatin1String("root"))) {
        ReadToEnd(xml);
        if (xml.hasError())
            return refuse(body::XmlError(xml));
        return out;
    }
    out.HasRoot = true;
    while (xml.readNextStartElement()) {
        // Group is matched case-sensitively, unlike root.
        if (xml.name() == QLatin1String("group"))
            out.Records.push_back(ReadListGroup(xml, votes));
        else
            xml.skipCurrentElement();
    }
    // Reading on past the root catches errors in trailing content.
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

std::optional<TMeetingLists> DecodeMeetingLists(const QString& body)
{
    static const QString head = QStringLiteral("<?xml version=\"1.0\" encoding=\"GB2312\"?><root>");
    static const QString tail = QStringLiteral("</root>");
    const auto read = [&body](const char* name, bool votes) -> std::optional<TMeetingList> {
        QString refusal;
        // The section text is wrapped in its own root, so a section holding only groups forms one
        // document.
        std::optional<TMeetingList> list = DecodeList(head + body::Text(body, name) + tail, votes, &refusal);
        if (!list)
            AppLog().Add(QStringLiteral("丢弃%1: %2").arg(QString::fromUtf8(name), refusal));
        return list;
    };
    TMeetingLists lists;
    lists.Rooms = read("会议员工列表", false);
    // A refused room list drops the whole reply.
    if (!lists.Rooms)
        return std::nullopt;
    lists.Chats = read("多人聊天列表", false);
    // The vote list is only read when the chat list decoded; otherwise both stay empty while the
    // rooms are still returned.
    if (lists.Chats)
        lists.Votes = read("投票列表", true);
    return lists;
}

} // namespace command
