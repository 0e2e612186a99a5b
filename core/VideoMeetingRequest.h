#pragma once
// The XML texts exchanged with the web-conferencing service, written by QXmlStreamWriter:
// every value is escaped, so a password or subject holding & < > " cannot break the request.
#include <QDate>
#include <QDateTime>
#include <QString>
#include <functional>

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

// A meeting to create on the service.
struct TNewVideoMeeting {
    QString Subject;
    QDateTime Start;  // seconds are written as 00
    int Minutes = 0;  // how long it lasts
    QString Password; // the meeting's own password (NewMeetingPassword)
};

class QXmlStreamWriter;

// The request in one line: the declaration, then Message with the header (action,
// service, the site and account of settings) and a body that writeBody fills.
QString MeetingServiceRequest(const QString& action, const TMeetingServiceSettings& settings,
                              const std::function<void(QXmlStreamWriter& body)>& writeBody);

// The private meetings starting from today 00:00:00 to today + daysAhead 23:59:59.
QString ListMeetingsRequest(const TMeetingServiceSettings& settings, const QDate& today, int daysAhead);
// Creates one meeting.
QString CreateMeetingRequest(const TMeetingServiceSettings& settings, const TNewVideoMeeting& meeting);
// Deletes one meeting.
QString DeleteMeetingRequest(const TMeetingServiceSettings& settings, const QString& confId);

// A fresh six-digit password for one meeting, from the system's random source: no
// meeting shares a fixed password that anyone reading the program could know.
QString NewMeetingPassword();

// The service's answer prepared for loading: every standalone="yes" removed and every
// "UTF-8" (exact case) replaced by "GB2312".
QString NormalizeMeetingReply(QString text);
