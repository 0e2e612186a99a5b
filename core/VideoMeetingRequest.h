#pragma once
// The XML texts exchanged with the web-conferencing service. Every value is escaped, so
// a password or subject holding & < > " ' cannot break the request.
#include <QDate>
#include <QString>

// What the client knows about the service (from the server parameters). The password
// and ticket are secrets: never log them.
struct TMeetingServiceSettings {
    bool Enabled = false; // video meetings are allowed for this company
    QString Server;       // address of the service's XML interface
    QString SiteName;
    QString UserName;
    QString Password;
    QString Account;
    QString Ticket;
};

// "<?xml ...?><Message><header>...</header><body>" + bodyXml + "</body></Message>" in one
// line; bodyXml is inserted as given (build it with XmlEscape'd values).
QString MeetingServiceRequest(const QString& action, const TMeetingServiceSettings& settings,
                              const QString& bodyXml);
// One body element with its value escaped: "<name>value</name>".
QString XmlElement(const QString& name, const QString& value);

// The private meetings starting from today 00:00:00 to today + daysAhead 23:59:59.
QString ListMeetingsRequest(const TMeetingServiceSettings& settings, const QDate& today, int daysAhead);
// Deletes one meeting.
QString DeleteMeetingRequest(const TMeetingServiceSettings& settings, const QString& confId);

// The service's answer prepared for loading: every standalone="yes" removed and every
// "UTF-8" (exact case) replaced by "GB2312".
QString NormalizeMeetingReply(QString text);
