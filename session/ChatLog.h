#pragma once
// The account's log database as the conversations keep it: chat lines (聊天记录), inbox
// notices (收件表) and the clean-up of quiet multi-person chats. Every statement binds its
// values; nothing here needs a window.
#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>

class TQvDatabase;

constexpr int ChatNameLimit = 20; // characters of 好友姓名

// Adds the columns of 聊天记录 that a log database of an earlier build lacks (未送达,
// 投递标识, 记录类型).
void EnsureChatColumns(TQvDatabase* db, const QString& connection);

// Stores a chat line; false when it could not be stored (no database, an error, a row with
// the same delivery identity). An empty identity stores none. A note is a line the program
// wrote itself (a file transfer's end with its path): only notes may link to local files.
// error := why it could not be stored.
bool SaveChatRecord(TQvDatabase* db, const QString& senderName, const QByteArray& content,
                    const QString& meetingId, const QDateTime& time, qint64 senderId,
                    const QString& deliveryId = {}, bool note = false, QString* error = nullptr);
// Whether a chat line or an inbox row with this delivery identity is stored (in this run or
// an earlier one).
bool ChatRecordDelivered(TQvDatabase* db, const QString& deliveryId);

// Marks the newest stored line of each peer (会议ID meetingId, "0" one-to-one) with this
// content as not delivered (未送达 = 1); with undelivered false the newest one marked so
// loses the mark (it was sent again). Returns the rows marked.
int MarkChatRecordUndelivered(TQvDatabase* db, const QStringList& peerIds, const QString& meetingId,
                              const QByteArray& content, bool undelivered = true);

// A row of 收件表: a system notice (reading mark 0, time "yyyy-MM-dd hh:mm:ss") with its
// delivery identity (none when empty; false for a row with the same identity, as for chat
// lines).
bool StoreInboxNotice(TQvDatabase* db, const QString& content, const QDateTime& now,
                      const QString& deliveryId = {}, QString* error = nullptr);
// A row of 收件表 for a text received from a telephone number (the same time form as a
// notice's, so that the inbox sorts and groups both alike).
bool StoreInboxFromNumber(TQvDatabase* db, const QString& number, const QString& content,
                          const QDateTime& now, const QString& deliveryId = {}, QString* error = nullptr);
// What the user is told when the log database takes no rows (error: the database's answer to
// the row that failed): that received lines are not kept, and why.
QString UnsavedHistoryText(const TQvDatabase* db, const QString& error);
// Rewrites the inbox times that earlier builds wrote as "yyMMddhhmmss" + "00" in the one
// form of today, in one transaction. Returns the rows rewritten, -1 on an error.
int ConvertInboxTimes(TQvDatabase* db);
// The index the inbox reads its pages by (newest first); false when it cannot be made.
bool EnsureInboxIndex(TQvDatabase* db);

// The session clean-up: the multi-person chats (ids) created more than `days` days before now
// (the date in the id's last twelve characters, "yymmddhhnnss") without a chat line in the
// last `days` days. Each id is followed by ",". ok is false when a count failed (the check
// then stops).
QString FindInactiveChats(TQvDatabase* db, const QStringList& chatIds, int days, const QDateTime& now,
                          bool* ok = nullptr);
