#pragma once
// The rules of the create-or-change window without the window: the checks of a
// confirmation in their order, the member texts sent to the communication server and the
// SMS invitation. Times are compared as date-times.
#include "core/VideoMeetingItem.h"

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QTime>

namespace video {

// The meeting limit when the server parameters give none or no number.
constexpr int DefaultMemberLimit = 10;
// A new meeting starts at least this many minutes from now.
constexpr int MinutesAhead = 5;

// What a confirmation is checked on.
struct TCreateForm {
    int Mode = 0; // 0 a new meeting, 1 a change of its members
    QString Name;
    QDate Day;
    QTime Start;
    QTime End;
    int MemberCount = 0;
    QString Limit;       // the company's limit as the server parameters give it
    bool Online = false; // the user is signed in and not offline
};

struct TCheckResult {
    QString Refusal;        // empty: the confirmation goes on
    bool FocusName = false; // the name field should get the focus
};

// The first rule the form breaks, in order: the member limit (both modes); for a new
// meeting the name, the day (today up to two days ahead), a start at least MinutesAhead
// minutes after now, an end after the start and a start inside a listed meeting; then
// an empty member list and being offline.
TCheckResult CheckCreate(const TCreateForm& form, const QDateTime& now,
                         const QList<TVideoMeetingItem>& listed);

// The limit as a number (DefaultMemberLimit when it is not one).
int MemberLimit(const QString& limit);
// A listed meeting's "yyMMdd HH:mm" text as a date-time (invalid when it does not read).
QDateTime ListTime(const QString& text);

// Each member id followed by CR LF.
QString IdLines(const QStringList& ids);
// Each mobile number of at least 10 characters followed by ",".
QString InvitationNumbers(const QStringList& mobiles);
// True when the numbers text is long enough for an invitation.
bool InvitationDue(const QString& numbers);
// "主持人：" + host + "邀请您参加" + "yy-MM-dd HH:mm" + "会议，会议主题：" + subject.
QString InvitationText(const QString& host, const QDateTime& start, const QString& subject);

} // namespace video
