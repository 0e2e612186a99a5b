/*
 * Inserts one chat row with bound parameters into the log database's connection and reports
 * whether exactly one row went in.
 */
#include "core/ChatLog.h"

#include "core/QvDb.h"
#include "core/WriteLog.h"

bool StoreChatRow(TQvDatabase* db, const QString& friendId, const QString& name, const QByteArray& content,
                  const QDateTime& time, const QString& meetingId)
{
    // No database, or one without a log connection, stores nothing and logs nothing.
    if (!db || db->LogConnection.isEmpty())
        return false;
    QString error;
    const int rows =
        db->ExecSQL(db->LogConnection,
                    QStringLiteral("insert into 聊天记录(好友ID, 好友姓名, 聊天内容, 聊天时间, 会议ID) "
                                   "values(?, ?, ?, ?, ?)"),
                    {friendId, name, content, time, meetingId}, &error);
    // Any count other than one, including an error count, is logged with the database's error
    // text.
    if (rows != 1) {
        AppLog().Add(QStringLiteral("聊天记录保存失败: ") + error);
        return false;
    }
    return true;
}
