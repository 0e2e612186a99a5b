#pragma once
// One row of the chat table 聊天记录 of the account's log database. Every writer of the
// table (received lines, own messages, transfer notes) goes through here.
#include <QByteArray>
#include <QDateTime>
#include <QString>

class TQvDatabase;

// Writes 好友ID, 好友姓名, 聊天内容 (one blob), 聊天时间 and 会议ID with bound values; the
// database gives the ID. False when nothing was stored (no log database, an error, which
// is logged).
bool StoreChatRow(TQvDatabase* db, const QString& friendId, const QString& name, const QByteArray& content,
                  const QDateTime& time, const QString& meetingId);
