#pragma once
// The member lists of meeting-change requests (command 26) and the names and ids of new
// meetings. Every list is built from whole ids ("id," each), never by editing text, so
// the creator 12 and the member 3125 never touch each other.
#include <QDateTime>
#include <QString>
#include <QStringList>

struct TMeetingChange {
    quint8 Command = 0; // 0 create, 1 members changed, 2 delete
    QString Added;
    QString Removed;
    QString Final;
};

namespace meetingmembers {

// A new meeting of the chosen ids (the chooser's mode 0): added = final = every id.
TMeetingChange CreateLists(const QStringList& chosen);
// Members changed through the chooser (mode 1). The final list is the chosen members as
// they are: a member other than the creator who changes the members keeps the creator in
// it (each id once).
TMeetingChange ChangeLists(const QStringList& previous, const QStringList& chosen);
// Colleagues dragged into the member list: the ids not yet members are added; nothing
// to send (empty Added) when every one already was. The final list keeps every member.
TMeetingChange DragInLists(const QStringList& members, const QStringList& collected);
// Members dragged out by the creator: command 2 (delete) when the creator is among them.
TMeetingChange DragOutLists(const QStringList& members, const QStringList& removed, const QString& creator);

// The name of a chat named after its members: "和A的会议" for one, "和A/B多人聊天" for more.
QString AutoName(const QStringList& names);

// Ids of new meetings: the last eight characters of the user's number (all of a shorter
// one) and the time as "yyMMddhhmmss". A second id in the same second gets the suffix
// "_2", a third "_3", and so on, so two meetings made at once never share an id.
class TMeetingIdMaker {
public:
    QString Make(const QString& ownId, const QDateTime& now);

private:
    QString m_lastBase;
    int m_sameSecond = 0;
};

// The one maker of the process.
QString NewMeetingId(const QString& ownId);

} // namespace meetingmembers

// Asks the server for a meeting change (command 26) through the current session, its
// acceptance reported to the session's listeners: the meeting (id, type 0 room or 1
// multi-person chat, name shown, creator) and its member lists. With a failure text its
// failure is reported too, with that text. Nothing without a session.
void PostMeetingChange(const TMeetingChange& change, quint8 meetingType, const QString& name,
                       const QString& meetingId, qint64 creatorId, const QString& failText = {});
