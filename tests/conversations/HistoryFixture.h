#pragma once
// A log database in a temporary folder with the tables of the chat history and the
// logs, and helpers that add rows to them.
#include "conversations/RtfWriter.h"
#include "core/QvDb.h"
#include "tests/support/client/TestDatabase.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>

class HistoryDb : public ::testing::Test, protected clienttest::TDbFile {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Create(QStringLiteral("log.mdb")));
        for (const char* table : {"聊天记录", "发送明细表", "电话通话记录", "视频会议记录"}) {
            const TQvTableDef* def = FindQvTable(QString::fromUtf8(table));
            ASSERT_NE(def, nullptr);
            db.CreateTable(conn, def->name, def->columns);
        }
    }

    // Adds a chat row with the text as its stored rich content; returns its ID.
    qint64 AddChat(const QString& friendId, const QString& meetingId, const QString& name,
                   const QString& time, const QString& text, bool note = false)
    {
        MessageContent content;
        content.appendText(text);
        const TDbExecResult r = db.Exec(
            conn,
            QStringLiteral("insert into 聊天记录(好友ID, 好友姓名, 聊天时间, 聊天内容, 会议ID, 记录类型) "
                           "values(?,?,?,?,?,?)"),
            {friendId, name, time, WriteRtf(content), meetingId, note ? 1 : 0});
        EXPECT_TRUE(r.ok) << r.error.toStdString();
        return r.lastInsertId;
    }
    // n rows of one colleague, one a minute from 2026-12-01 08:00, text "msg <i>".
    void AddColleagueRows(const QString& id, int n)
    {
        db.BeginTransaction(conn);
        for (int i = 1; i <= n; ++i)
            AddChat(id, QStringLiteral("0"), QStringLiteral("张三"),
                    QDateTime(QDate(2026, 12, 1), QTime(8, 0))
                        .addSecs(60 * i)
                        .toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")),
                    QStringLiteral("msg %1").arg(i));
        db.Commit(conn);
    }
    int CountWhere(const QString& condition)
    {
        return db.LookupValue(conn, QStringLiteral("聊天记录"), -1, condition, QStringLiteral("count(*)"));
    }
};

// Processes events until the condition holds or the deadline passes.
inline bool WaitUntil(const std::function<bool()>& done, int ms = 30000)
{
    QDeadlineTimer deadline(ms);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}
