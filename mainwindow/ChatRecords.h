#pragma once
// What the main window keeps of conversations in the account's log database: received chat
// lines (聊天记录), inbox notices (收件表) and the recent contacts (最近联系人表 and the
// "最近联系人" group of the recent-contacts directory). Every statement binds its values.
#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>

class TQvDatabase;
class TUCGroupBar;
class TBarNode;

inline const QString RecentGroupCaption = QStringLiteral("最近联系人");
constexpr int ChatNameLimit = 20; // characters of 好友姓名
constexpr int RecentLoadLimit = 50;

// Stores a received chat line; false when it could not be stored (no database, an error, a
// row with the same delivery identity). An empty identity stores none.
bool SaveChatRecord(TQvDatabase* db, const QString& senderName, const QByteArray& content,
                    const QString& meetingId, const QDateTime& time, qint64 senderId,
                    const QString& deliveryId = {});
// Whether a chat line with this delivery identity is stored (in this run or an earlier one).
bool ChatRecordDelivered(TQvDatabase* db, const QString& deliveryId);

// Marks the newest stored line of each peer (会议ID meetingId, "0" one-to-one) with this
// content as not delivered (未送达 = 1). Returns the rows marked.
int MarkChatRecordUndelivered(TQvDatabase* db, const QStringList& peerIds, const QString& meetingId,
                              const QByteArray& content);

// A row of 收件表: a system notice (reading mark 0, time "yyyy-MM-dd hh:mm:ss").
bool StoreInboxNotice(TQvDatabase* db, const QString& content, const QDateTime& now);
// A row of 收件表 for a text received from a telephone number (time "yyMMddhhmmss" + "00").
bool StoreInboxFromNumber(TQvDatabase* db, const QString& number, const QString& content,
                          const QDateTime& now);

// The session clean-up: the multi-person chats (ids) created more than `days` days before now
// (the date in the id's last twelve characters, "yymmddhhnnss") without a chat line in the
// last `days` days. Each id is followed by ",". ok is false when a count failed (the check
// then stops).
QString FindInactiveChats(TQvDatabase* db, const QStringList& chatIds, int days, const QDateTime& now,
                          bool* ok = nullptr);

// The recent contacts: nodes of the recent-contacts directory standing for colleagues and
// meetings, newest first, and their table.
class TRecentContacts {
public:
    TRecentContacts(TUCGroupBar* recentBar, TUCGroupBar* colleagueBar, TUCGroupBar* meetingBar)
        : m_recent(recentBar), m_colleagues(colleagueBar), m_meetings(meetingBar)
    {
    }
    // The group "最近联系人" (compared without regard to case), nullptr when missing.
    TBarNode* Group() const;
    // Puts the contact of the id (a colleague, else a meeting) first in the group (nullptr:
    // the "最近联系人" group); with store, the table gets the id as its newest row. An id
    // that is neither a colleague nor a meeting changes nothing.
    void Add(TBarNode* group, const QString& id, bool store, TQvDatabase* db);
    // Once per run: makes the group and fills it with the newest rows of the table, the
    // newest contact at the top. False when the group already existed.
    bool Load(TQvDatabase* db);
    // Empties the table and the group.
    void Clear(TQvDatabase* db);
    // Ids of the group's entries, top first (without the brackets).
    QStringList Ids() const;

private:
    TUCGroupBar* m_recent;
    TUCGroupBar* m_colleagues;
    TUCGroupBar* m_meetings;
    // The id of the table's newest row as this object last wrote it: storing it again
    // would change nothing, so a run of messages from one contact writes the table once.
    QString m_newestStored;
};
