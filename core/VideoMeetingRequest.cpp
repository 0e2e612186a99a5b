/*
 * Builds the XML request texts for the web-conferencing service. MeetingServiceRequest writes the
 * shared frame: the declaration, then Message with a header of fixed and settings fields, then a
 * body. The list, create and delete builders only pass a callback that writes their own body
 * fields through WriteFields. The file also makes meeting passwords and prepares answers for
 * parsing.
 */
#include "core/VideoMeetingRequest.h"

#include <QRandomGenerator>
#include <QXmlStreamWriter>

namespace {

// One <Name>Value</Name> element; Name is a Latin-1 literal from the call site.
struct TField {
    const char* Name;
    QString Value;
};

// Writes the fields in list order, and writes the element even when its value is empty.
void WriteFields(QXmlStreamWriter& xml, std::initializer_list<TField> fields)
{
    for (const TField& f : fields)
        xml.writeTextElement(QString::fromLatin1(f.Name), f.Value);
}

} // namespace

QString MeetingServiceRequest(const QString& action, const TMeetingServiceSettings& s,
                              const std::function<void(QXmlStreamWriter& body)>& writeBody)
{
    // The declaration is placed in the string by hand, and the writer appends to that same
    // QString, so writeStartDocument is not used.
    QString text = QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-8\"?>");
    QXmlStreamWriter xml(&text);
    // With no formatting, the whole request stays on one line with no whitespace between elements.
    xml.setAutoFormatting(false);
    xml.writeStartElement(QStringLiteral("Message"));
    xml.writeStartElement(QStringLiteral("header"));
    WriteFields(xml, {{"action", action},
                      {"service", "meeting"},
                      {"siteName", s.SiteName},
                      {"version", "20"},
                      {"type", "XML"},
                      {"userName", s.UserName},
                      {"password", s.Password},
                      {"account", s.Account},
                      {"ticket", s.Ticket}});
    // Closes header; the two closes below end body and then Message, so the text is complete on
    // return.
    xml.writeEndElement();
    xml.writeStartElement(QStringLiteral("body"));
    // An empty writeBody leaves an empty body element.
    if (writeBody)
        writeBody(xml);
    xml.writeEndElement();
    xml.writeEndElement();
    return text;
}

QString ListMeetingsRequest(const TMeetingServiceSettings& settings, const QDate& today, int daysAhead)
{
    // With daysAhead 7 the range covers eight calendar days: from today's first second to the last
    // second of the seventh day after.
    const QString isoDay = QStringLiteral("yyyy-MM-dd");
    return MeetingServiceRequest("ListSummaryPrivateMeeting", settings, [&](QXmlStreamWriter& xml) {
        // Asks for at most 100 entries starting at index 0, and the orders element below sorts
        // them by start time, newest first.
        WriteFields(xml, {{"startFrom", "0"},
                          {"maximumNum", "100"},
                          {"startDateStart", today.toString(isoDay) + "T00:00:00"},
                          {"startDateEnd", today.addDays(daysAhead).toString(isoDay) + "T23:59:59"},
                          {"timeZoneId", "45"},
                          {"subject", QString()}});
        xml.writeStartElement(QStringLiteral("orders"));
        WriteFields(xml, {{"orderBy", "STARTTIME"}, {"orderAD", "DESC"}});
        xml.writeEndElement();
    });
}

QString CreateMeetingRequest(const TMeetingServiceSettings& settings, const TNewVideoMeeting& m)
{
    return MeetingServiceRequest("createMeeting", settings, [&](QXmlStreamWriter& xml) {
        WriteFields(xml, {{"openType", "0"},
                          {"passwd", m.Password},
                          {"subject", m.Subject},
                          {"startDate", m.Start.toString(QStringLiteral("yyyy-MM-ddTHH:mm:00"))},
                          {"duringTime", QString::number(m.Minutes)},
                          {"timeZoneId", "45"},
                          {"agenda", QString()},
                          {"beforehandTime", "30"},
                          {"maxAmount", "100"},
                          {"mailSendType", "7"},
                          {"hostMailSendType", "7"},
                          {"options", "12582912"},
                          {"confRights", "98304"},
                          {"videoMaximum", "1"},
                          {"needLogin", "false"},
                          {"mailTemplateLocal", "zh_CN"}});
    });
}

QString DeleteMeetingRequest(const TMeetingServiceSettings& settings, const QString& confId)
{
    return MeetingServiceRequest("deleteMeeting", settings, [&](QXmlStreamWriter& xml) {
        // The body holds only the confID, escaped like every other value.
        WriteFields(xml, {{"confID", confId}});
    });
}

QString NewMeetingPassword()
{
    // bounded(1000000) gives 0 to 999999, and zero-padding keeps six digits: 4217 becomes
    // "004217".
    return QStringLiteral("%1").arg(QRandomGenerator::system()->bounded(1000000), 6, 10, QLatin1Char('0'));
}

QString NormalizeMeetingReply(QString text)
{
    // The text is taken by value, so these edits work on a copy and leave the caller's string
    // unchanged.
    text.remove(QStringLiteral("standalone=\"yes\""));
    text.replace(QStringLiteral("UTF-8"), QStringLiteral("GB2312"));
    return text;
}
