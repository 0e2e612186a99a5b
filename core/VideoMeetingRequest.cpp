#include "core/VideoMeetingRequest.h"

#include "core/u_XMLPost.h"

QString XmlElement(const QString& name, const QString& value)
{
    return QStringLiteral("<%1>%2</%1>").arg(name, XmlEscape(value));
}

QString MeetingServiceRequest(const QString& action, const TMeetingServiceSettings& s, const QString& bodyXml)
{
    QString text = QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-8\"?><Message><header>");
    text += XmlElement("action", action);
    text += XmlElement("service", "meeting");
    text += XmlElement("siteName", s.SiteName);
    text += XmlElement("version", "20");
    text += XmlElement("type", "XML");
    text += XmlElement("userName", s.UserName);
    text += XmlElement("password", s.Password);
    text += XmlElement("account", s.Account);
    text += XmlElement("ticket", s.Ticket);
    text += QStringLiteral("</header><body>");
    text += bodyXml;
    text += QStringLiteral("</body></Message>");
    return text;
}

QString ListMeetingsRequest(const TMeetingServiceSettings& settings, const QDate& today, int daysAhead)
{
    const QString isoDay = QStringLiteral("yyyy-MM-dd");
    QString body;
    body += XmlElement("startFrom", "0");
    body += XmlElement("maximumNum", "100");
    body += XmlElement("startDateStart", today.toString(isoDay) + "T00:00:00");
    body += XmlElement("startDateEnd", today.addDays(daysAhead).toString(isoDay) + "T23:59:59");
    body += XmlElement("timeZoneId", "45");
    body += XmlElement("subject", QString());
    body += QStringLiteral("<orders>") + XmlElement("orderBy", "STARTTIME") + XmlElement("orderAD", "DESC") +
            QStringLiteral("</orders>");
    return MeetingServiceRequest("ListSummaryPrivateMeeting", settings, body);
}

QString DeleteMeetingRequest(const TMeetingServiceSettings& settings, const QString& confId)
{
    return MeetingServiceRequest("deleteMeeting", settings, XmlElement("confID", confId));
}

QString NormalizeMeetingReply(QString text)
{
    text.remove(QStringLiteral("standalone=\"yes\""));
    text.replace(QStringLiteral("UTF-8"), QStringLiteral("GB2312"));
    return text;
}
