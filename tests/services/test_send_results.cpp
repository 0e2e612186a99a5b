// Answers 106: the send log row, tasks of several requests, single answers, and the
// send-result window's rows.
#include "core/QvDbCatalog.h"
#include "core/QvStatuCodes.h"
#include "services/sms/SendResults.h"
#include "services/sms/w_TaskViewe.h"
#include "session/commands/SendResult.h"
#include "tests/support/client/CommandPrinters.h"
#include "tests/support/client/TestDatabase.h"

#include <QPlainTextEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <gtest/gtest.h>

namespace {

// The answer body is the id zero-padded to ten digits, then the kind padded to three, then the XML
// lists. For example, id 7 with kind 101 starts "0000000007101<?xml". The last arg fills %3 and %4
// together.
command::TSendResult Answer(qint64 id, const QString& ok, const QString& failed, int kind = 101)
{
    const QString body =
        QStringLiteral("%1%2<?xml version=\"1.0\" encoding=\"GB2312\"?><root><成功列表>%3</成功列表>"
                       "<失败列表>%4</失败列表></root>")
            .arg(id, 10, 10, QLatin1Char('0'))
            .arg(kind, 3, 10, QLatin1Char('0'))
            .arg(ok, failed);
    // A body the decoder rejects fails the test here and yields an empty result, so the caller
    // still runs on.
    const auto decoded = command::DecodeSendResult(body);
    EXPECT_TRUE(decoded.has_value());
    return decoded.value_or(command::TSendResult{});
}

// Each test gets a fresh database file holding only the send-detail table, built from its catalog
// definition, and a TSendResults wired to the fixture's own containers. A test sets up state by
// filling pending, ids and taskResults, then reads the effects back from shown, notified and the
// table rows.
class SendResultsTest : public ::testing::Test, protected clienttest::TDbFile {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Create(QStringLiteral("log.mdb")));
        const TQvTableDef* def = FindQvTable(QStringLiteral("发送明细表"));
        ASSERT_NE(def, nullptr);
        db.CreateTable(conn, def->name, def->columns);
        // TStores takes pointers into the fixture. results is declared after the containers it
        // points into, so it is destroyed before them.
        results =
            std::make_unique<TSendResults>(TSendResults::TStores{&db, conn, &pending, &ids, &taskResults});
        // Both callbacks only record what they receive, so no window opens and each call can be
        // counted.
        results->ShowResult = [this](const TSendOutcome& o) { shown << o; };
        results->NotifyTaskWindow = [this](qint64 id, int answered) { notified << qMakePair(id, answered); };
    }
    QHash<QString, QString> pending;
    QStringList ids, taskResults;
    std::unique_ptr<TSendResults> results;
    QList<TSendOutcome> shown;
    QList<QPair<qint64, int>> notified;
};

} // namespace

// A ten-character id made of letters, and a body shorter than the id and kind prefix, both decode
// to nothing.
TEST(SendResultDecoder, Forms)
{
    EXPECT_FALSE(command::DecodeSendResult(QStringLiteral("12345abcde101<root/>")).has_value());
    EXPECT_FALSE(command::DecodeSendResult(QStringLiteral("123")).has_value());
    // A failure without a code reads as code 0.
    const command::TSendResult expected{
        11,
        101,
        QStringLiteral("13800000001,13800000002"),
        {QStringLiteral("13800000001"), QStringLiteral("13800000002")},
        {{QStringLiteral("13800000003"), 3}, {QStringLiteral("13800000004"), 0}}};
    // The success text is kept raw and also split on commas. Each failure entry "number:code"
    // becomes a pair, and "13800000004" with no code becomes {…04, 0}.
    EXPECT_EQ(
        Answer(11, QStringLiteral("13800000001,13800000002"), QStringLiteral("13800000003:3,13800000004")),
        expected);
}

TEST_F(SendResultsTest, SingleAnswerLogsBoundRowAndShows)
{
    // The pending value is the content followed by the three-digit kind. The content holds quotes
    // and SQL-like text, to show it is stored as a value.
    pending.insert(QStringLiteral("7"), QStringLiteral("他说\"你好\"'); drop table 发送明细表;--101"));
    results->Handle(Answer(7, QStringLiteral("13800000001,13800000002"), QStringLiteral("13800000003:3")));
    EXPECT_TRUE(pending.isEmpty());
    ASSERT_EQ(shown.size(), 1);
    // The last three characters ("101") are cut off as the kind, and they land in MsgType below.
    EXPECT_EQ(shown[0].Content, QStringLiteral("他说\"你好\"'); drop table 发送明细表;--"));
    EXPECT_EQ(shown[0].Successes, u"13800000001,13800000002");
    EXPECT_EQ(shown[0].FailureDetails, QStringLiteral("13800000003:") + GetSendFailureText(3) + u',');
    const TDbRows rows =
        db.Query(conn, QStringLiteral("select content,SuccessMobileCount,SuccessMobile,"
                                      "FalureMobileCount,FalureMobile,MsgType from 发送明细表"));
    ASSERT_TRUE(rows.ok) << rows.error.toStdString();
    ASSERT_EQ(rows.rows.size(), 1u);
    const QVariantList& row = rows.rows[0];
    EXPECT_EQ(row.value(0).toString(), shown[0].Content); // quotes kept, nothing executed
    EXPECT_EQ(row.value(1).toInt(), 2);
    EXPECT_EQ(row.value(2).toString(), u"13800000001,13800000002");
    EXPECT_EQ(row.value(3).toInt(), 1);
    // The failure column keeps only the numbers, each followed by ",". The shown FailureDetails
    // also adds the failure text.
    EXPECT_EQ(row.value(4).toString(), u"13800000003,");
    EXPECT_EQ(row.value(5).toString(), u"101");
    EXPECT_TRUE(notified.isEmpty());
}

TEST_F(SendResultsTest, TaskOfThreeShowsOnceAtTheEnd)
{
    // A task's ids are one comma-wrapped string. Each answer removes its own id, which is why
    // ",12," is left after 11 and 13 answer.
    ids << QStringLiteral(",11,12,13,");
    taskResults << QString();
    results->Handle(Answer(11, QStringLiteral("13800000001,"), {}));
    results->Handle(Answer(13, {}, QStringLiteral("13800000003:3")));
    EXPECT_TRUE(shown.isEmpty());
    EXPECT_EQ(ids, QStringList{QStringLiteral(",12,")});
    results->Handle(Answer(12, QStringLiteral("13800000002,"), {}));
    ASSERT_EQ(shown.size(), 1);
    // Successes are joined in the order the answers arrived, and the task is shown only once its
    // last id answers.
    EXPECT_EQ(shown[0].Successes, u"13800000001,13800000002,");
    EXPECT_EQ(shown[0].FailureDetails, QStringLiteral("13800000003:") + GetSendFailureText(3) + u',');
    EXPECT_TRUE(ids.isEmpty());
    EXPECT_TRUE(taskResults.isEmpty());
    // Each of the three answers notifies the task window, and the second notice is for id 13.
    EXPECT_EQ(notified.size(), 3);
    EXPECT_EQ(notified[1], qMakePair(qint64(13), 1));
}

// A service that lists the numbers without a trailing "," must not glue two answers' numbers.
TEST_F(SendResultsTest, AnswersWithoutTrailingCommaStayApart)
{
    // The answers arrive 22 first, then 21. A comma has to be put between "…04" and "…01" when the
    // lists have no trailing comma.
    ids << QStringLiteral(",21,22,");
    taskResults << QString();
    results->Handle(Answer(22, QStringLiteral("13800000003,13800000004"), {}));
    results->Handle(Answer(21, QStringLiteral("13800000001"), {}));
    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(shown[0].Successes, u"13800000003,13800000004,13800000001");
}

TEST_F(SendResultsTest, FailedLogWriteStillShows)
{
    // With the table dropped, the log insert fails, but ShowResult must still be called.
    db.ExecSQL(conn, QStringLiteral("drop table 发送明细表"));
    pending.insert(QStringLiteral("5"), QStringLiteral("短信101"));
    results->Handle(Answer(5, QStringLiteral("13800000001"), {}));
    EXPECT_EQ(shown.size(), 1);
}

// An answer to no job of this client (pushed unasked, or its job forgotten) is dropped:
// nothing shown, no row; the answers to the jobs still come through.
TEST_F(SendResultsTest, AnswerToNoJobIsDropped)
{
    pending.insert(QStringLiteral("8"), QStringLiteral("你好101"));
    ids << QStringLiteral(",31,");
    taskResults << QString();
    // The id 1 is a digit of 31, and 300 and 32 share digits with it too. Matching must therefore
    // be on whole comma-delimited entries and on exact pending keys.
    for (qint64 id : {1, 9, 32, 300})
        results->Handle(Answer(id, QStringLiteral("13800000001,"), {}));
    EXPECT_TRUE(shown.isEmpty());
    EXPECT_TRUE(notified.isEmpty());
    results->Handle(Answer(8, QStringLiteral("13800000001,"), {}));
    results->Handle(Answer(31, QStringLiteral("13800000002,"), {}));
    EXPECT_EQ(shown.size(), 2);
    const TDbRows rows = db.Query(conn, QStringLiteral("select count(*) as n from 发送明细表"));
    ASSERT_TRUE(rows.ok);
    // The single answer (8) and the task answer (31) each write one row.
    EXPECT_EQ(rows.value(0, QStringLiteral("n")).toInt(), 2);
}

TEST(TaskViewe, RowsAndResendButton)
{
    auto* window = new TForm_TaskViewe;
    window->SuccessList = QStringLiteral("13800000001,13800000002");
    // A failure entry is "number:reason,", and SentList lists all three numbers.
    window->FailureList = QStringLiteral("13800000003:号码错误,");
    window->Content->setPlainText(QStringLiteral("你好"));
    window->show();
    ASSERT_EQ(window->SentList->topLevelItemCount(), 3);
    ASSERT_EQ(window->ListView1->topLevelItemCount(), 2);
    ASSERT_EQ(window->ListView2->topLevelItemCount(), 1);
    EXPECT_EQ(window->ListView1->topLevelItem(1)->text(2), u"发送成功");
    EXPECT_EQ(window->ListView2->topLevelItem(0)->text(0), u"3");
    EXPECT_EQ(window->ListView2->topLevelItem(0)->text(2), u"号码错误");
    EXPECT_FALSE(window->ResendBtn->isHidden());
    // FailedNumbers keeps the part of each failure entry before the colon.
    EXPECT_EQ(window->FailedNumbers(), QStringList{QStringLiteral("13800000003")});
    window->close();

    // This window has no lists and its content is "传真", and it shows no resend button and no
    // failure rows.
    auto* fax = new TForm_TaskViewe;
    fax->Content->setPlainText(QStringLiteral("传真"));
    fax->show();
    EXPECT_TRUE(fax->ResendBtn->isHidden());
    EXPECT_EQ(fax->ListView2->topLevelItemCount(), 0);
    fax->close();
}
