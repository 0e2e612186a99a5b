// The viewer's send, call and video-meeting logs: date ranges, send kinds, totals,
// ticking, delete, and the .xlsx export read back by an independent reader.
#include "HistoryFixture.h"
#include "conversations/TalkLogs.h"
#include "conversations/w_showtalklog.h"
#include "platform/MessageBox.h"

#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QProcess>
#include <QTabWidget>
#include <QTreeWidget>

namespace {

// Fixture over the HistoryDb database: each test starts with four send rows placed around the day
// 2026-12-01, and a message responder that records every prompt's text.
class HistoryLogs : public HistoryDb {
protected:
    void SetUp() override
    {
        HistoryDb::SetUp();
        // Each prompt's text is kept in messages and answered mrYes, so a delete confirmation goes
        // ahead and a test can check the last prompt with takeLast.
        TSkinMessage::SetResponder([this](TMessageKind, const QString& text) {
            messages << text;
            return mrYes;
        });
        // The rows sit on the edges of 2026-12-01: its own midnight, its 23:59:59, the next
        // midnight and the previous 23:59:59. They use kinds "101" and "72" and different counts,
        // so each range bound and kind filter shows in both the listed rows and the totals.
        AddSend(QStringLiteral("2026-12-01 00:00:00"), QStringLiteral("101"), 2, 1,
                QStringLiteral("0755123"));
        AddSend(QStringLiteral("2026-12-01 23:59:59"), QStringLiteral("72"), 3, 0, QStringLiteral("fax"));
        AddSend(QStringLiteral("2026-12-02 00:00:00"), QStringLiteral("72"), 5, 5,
                QStringLiteral("next day"));
        AddSend(QStringLiteral("2026-11-30 23:59:59"), QStringLiteral("101"), 7, 7,
                QStringLiteral("day before"));
    }
    void TearDown() override
    {
        // Clears the responder so no later prompt writes into the list of a fixture that no longer
        // exists.
        TSkinMessage::SetResponder(nullptr);
        HistoryDb::TearDown();
    }
    // Inserts one row into 发送明细表 with the given counts, a fixed success number that has a leading
    // zero and a fixed failed number. ASSERT_TRUE in a void helper returns only from the helper,
    // not from the test.
    void AddSend(const QString& time, const QString& kind, int ok, int failed, const QString& content)
    {
        ASSERT_TRUE(
            db.Exec(
                  conn,
                  QStringLiteral("insert into 发送明细表(content, SuccessMobileCount, SuccessMobile, "
                                 "FalureMobileCount, FalureMobile, sendtime, MsgType) values(?,?,?,?,?,?,?)"),
                  {content, ok, QStringLiteral("013800000001"), failed, QStringLiteral("0139"), time, kind})
                .ok);
    }
    // Builds a shown viewer on the test database with all four date edits set to 2026-12-01, so
    // every send or call find covers that one day.
    std::unique_ptr<Tform_showtalklog> Open()
    {
        auto window = std::make_unique<Tform_showtalklog>(nullptr);
        // With WA_DeleteOnClose on, closing would delete the widget while the unique_ptr still
        // owns it.
        window->setAttribute(Qt::WA_DeleteOnClose, false);
        window->SetDatabase(&db, conn);
        window->show();
        for (QDateEdit* d : {window->SendFrom, window->SendTo, window->CallFrom, window->CallTo})
            d->setDate(QDate(2026, 12, 1));
        return window;
    }
    // Returns one column's text for each top-level row, in list order, so tests can compare a
    // whole column with one expected list.
    static QStringList Column(QTreeWidget* list, int column)
    {
        QStringList texts;
        for (int i = 0; i < list->topLevelItemCount(); ++i)
            texts << list->topLevelItem(i)->text(column);
        return texts;
    }
    QStringList messages;
};

TEST_F(HistoryLogs, RangesAndKindsFilterTheSendLog)
{
    QString refusal;
    // A start after the end is refused: the result is falsy and the reason is written through the
    // pointer.
    EXPECT_FALSE(talklogs::DayRange(QDate(2026, 12, 2), QDate(2026, 12, 1), &refusal));
    EXPECT_EQ(refusal, QStringLiteral("起始时间不能大于结束时间."));

    const TTalkLogs logs(&db, conn);
    const auto day = talklogs::DayRange(QDate(2026, 12, 1), QDate(2026, 12, 1), nullptr);
    ASSERT_TRUE(day);
    struct Case {
        int kind;
        std::vector<const char*> contents;
        const char* totals;
    };
    // The day runs up to and including the next day's midnight.
    const Case cases[] = {
        {0, {"next day", "fax", "0755123"}, "合计信息: 共发送号码:16 (成功:10/失败:6)  "},
        {5, {"next day", "fax"}, "合计信息: 共发送号码:13 (成功:8/失败:5)  "},
        {1, {"0755123"}, "合计信息: 共发送号码:3 (成功:2/失败:1)  "},
        {3, {}, "合计信息: 共发送号码:0 (成功:0/失败:0)  "},
    };
    // Worked totals: kind 0 lists all three in-range rows, newest first, with success 5+3+2=10 and
    // failed 5+0+1=6, so 16 numbers. Kind 5 lists the two "72" rows, 8 and 5, so 13. Kind 1 lists
    // the "101" row, 2 and 1, so 3. Kind 3 matches nothing and gives zeros. The 2026-11-30 row
    // never appears.
    for (const Case& c : cases) {
        const TSendLog log = logs.LoadSendLog(*day, c.kind);
        ASSERT_TRUE(log.ok);
        QStringList contents;
        for (const TMobileItem& item : log.items)
            contents << item.Content;
        QStringList expected;
        for (const char* text : c.contents)
            expected << QString::fromUtf8(text);
        EXPECT_EQ(contents, expected) << c.kind;
        EXPECT_EQ(log.TotalsText(), QString::fromUtf8(c.totals));
    }
}

TEST_F(HistoryLogs, ViewerTicksDeletesAndRefusesAReversedRange)
{
    auto w = Open();
    w->SendFindClick();
    // Three rows: the day's two rows plus the next midnight, but not the previous evening.
    ASSERT_EQ(w->ListView_send->topLevelItemCount(), 3);
    EXPECT_EQ(w->Label_totals->text(), QStringLiteral("合计信息: 共发送号码:16 (成功:10/失败:6)  "));
    // The leading zero of a number survives.
    EXPECT_EQ(w->ListView_send->topLevelItem(0)->text(2), QStringLiteral("013800000001"));

    // With nothing ticked, delete only prompts and removes nothing.
    w->SendDeleteClick();
    EXPECT_EQ(messages.takeLast(), QStringLiteral("请选择删除的项."));
    // Inverting twice first ticks all three rows, then unticks them all again.
    Tform_showtalklog::InvertTicks(w->ListView_send);
    EXPECT_EQ(Tform_showtalklog::TickedIds(w->ListView_send).size(), 3u);
    Tform_showtalklog::InvertTicks(w->ListView_send);
    EXPECT_TRUE(Tform_showtalklog::TickedIds(w->ListView_send).empty());

    // Ticks the second row ("fax"). The confirmation is answered yes, so it leaves both the list
    // and the table.
    w->ListView_send->topLevelItem(1)->setCheckState(0, Qt::Checked);
    w->SendDeleteClick();
    EXPECT_EQ(messages.takeLast(), QStringLiteral("确定要删除选中的历史记录?"));
    EXPECT_EQ(Column(w->ListView_send, 5), (QStringList{"next day", "0755123"}));
    // 3 = four inserted rows minus the deleted one; the 2026-11-30 row was never listed, so it
    // stays.
    EXPECT_EQ(db.LookupValue(conn, QStringLiteral("发送明细表"), -1, {}, QStringLiteral("count(*)")), 3);

    // A failing delete is reported and the ticked rows stay listed.
    w->ListView_send->topLevelItem(0)->setCheckState(0, Qt::Checked);
    // Dropping the table makes the next delete fail in the database.
    ASSERT_GE(db.ExecSQL(conn, QStringLiteral("drop table 发送明细表")), 0);
    w->SendDeleteClick();
    EXPECT_TRUE(messages.takeLast().startsWith(QStringLiteral("删除失败")));
    EXPECT_EQ(w->ListView_send->topLevelItemCount(), 2);

    // A start of 12-03 after an end of 12-01 is refused. Messages is cleared first, so the refusal
    // must be the only prompt.
    w->SendFrom->setDate(QDate(2026, 12, 3));
    messages.clear();
    w->SendFindClick();
    EXPECT_EQ(messages, QStringList{QStringLiteral("起始时间不能大于结束时间.")});
}

TEST_F(HistoryLogs, CallLogShowsEmptyCellsForAnOpenCallAndDeletesTicked)
{
    ASSERT_TRUE(db.Exec(conn,
                        QStringLiteral(
                            "insert into 电话通话记录(电话, 开始时间, 结束时间, 通话时长) values(?,?,?,?)"),
                        {QStringLiteral("0755"), QStringLiteral("2026-12-01 10:00:00"),
                         QStringLiteral("2026-12-01 10:01:00"), 60})
                    .ok);
    // A call with no end and no duration, stored as nulls.
    ASSERT_TRUE(
        db.Exec(
              conn,
              QStringLiteral("insert into 电话通话记录(电话, 开始时间, 结束时间, 通话时长) values(?,?,?,?)"),
              {QStringLiteral("0756"), QStringLiteral("2026-12-01 11:00:00"), QVariant(), QVariant()})
            .ok);
    auto w = Open();
    w->CallFindClick();
    ASSERT_EQ(w->ListView_call->topLevelItemCount(), 2);
    // Newest start first: the 11:00 call is listed above the 10:00 one.
    EXPECT_EQ(Column(w->ListView_call, 0), (QStringList{"0756", "0755"}));
    // Null end and duration cells show as empty text, not as "0" or a date.
    EXPECT_EQ(w->ListView_call->topLevelItem(0)->text(2), QString());
    EXPECT_EQ(w->ListView_call->topLevelItem(0)->text(3), QString());
    EXPECT_EQ(w->ListView_call->topLevelItem(1)->text(3), QStringLiteral("60"));
    // Ticks every row. The generic delete then takes the list and its table name, and empties both
    // after the yes answer.
    Tform_showtalklog::TickAll(w->ListView_call, true);
    w->LogDeleteClick(w->ListView_call, QStringLiteral("电话通话记录"));
    EXPECT_EQ(w->ListView_call->topLevelItemCount(), 0);
    EXPECT_EQ(db.LookupValue(conn, QStringLiteral("电话通话记录"), -1, {}, QStringLiteral("count(*)")), 0);
}

TEST_F(HistoryLogs, ExportWritesTickedRowsThatAnotherReaderReadsBack)
{
    auto w = Open();
    w->SendFindClick();
    ASSERT_EQ(w->ListView_send->topLevelItemCount(), 3);
    const QString file = dir.filePath(QStringLiteral("导出.xlsx"));
    // Exporting with nothing ticked only prompts. The third export finds the file, so the file is
    // written by the second export.
    w->ExportTo(file);
    EXPECT_EQ(messages.takeLast(), QStringLiteral("请选择要操作的项."));
    // Ticks the first and third rows ("next day" and "0755123"), leaving "fax" out.
    w->ListView_send->topLevelItem(0)->setCheckState(0, Qt::Checked);
    w->ListView_send->topLevelItem(2)->setCheckState(0, Qt::Checked);
    w->ExportTo(file);
    EXPECT_EQ(messages.takeLast(), QStringLiteral("导出完成. 2条数已经成功导出到文件%1.").arg(file));
    // Exporting to an existing path is refused rather than overwriting the file.
    w->ExportTo(file);
    EXPECT_EQ(messages.takeLast(), QStringLiteral("文件已经存在,请使用其它文件名."));

    // openpyxl reads the workbook independently of the exporting code. The script prints the
    // active sheet's title, then each row with its cells joined by '|'.
    QProcess reader;
    reader.start(QStringLiteral("/usr/bin/python3"),
                 {QStringLiteral("-c"),
                  QStringLiteral("import sys, openpyxl\n"
                                 "ws = openpyxl.load_workbook(sys.argv[1]).active\n"
                                 "print(ws.title)\n"
                                 "for row in ws.iter_rows(values_only=True):\n"
                                 "    print('|'.join(str(v) for v in row))\n"),
                  file});
    // Python with openpyxl takes seconds to start on a busy machine: wait for its end (the
    // test's own time limit ends a reader that hangs).
    ASSERT_TRUE(reader.waitForFinished(-1));
    // On failure, the reader's stderr (for example, a missing module) goes into the message.
    ASSERT_EQ(reader.exitCode(), 0) << reader.readAllStandardError().toStdString();
    // SkipEmptyParts drops the empty piece after the final newline.
    const QStringList lines =
        QString::fromUtf8(reader.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // Expected: a header row, then only the ticked rows in list order. The counts come back as
    // plain numbers, and the success number keeps its leading zero, so it must be stored as text.
    EXPECT_EQ(lines, (QStringList{QStringLiteral("Sheet1"),
                                  QStringLiteral("发送时间|成功数|成功手机|失败数|失败手机|发送内容"),
                                  QStringLiteral("2026-12-02 00:00:00|5|013800000001|5|0139|next day"),
                                  QStringLiteral("2026-12-01 00:00:00|2|013800000001|1|0139|0755123")}));
}

TEST_F(HistoryLogs, ChangingTabLoadsOnlyOnceShown)
{
    auto window = std::make_unique<Tform_showtalklog>(nullptr);
    window->setAttribute(Qt::WA_DeleteOnClose, false);
    window->SetDatabase(&db, conn);
    // Changing the page before show loads nothing.
    window->PageControl->setCurrentIndex(1);
    EXPECT_EQ(window->ListView_send->topLevelItemCount(), 0);
    window->show();
    window->PageControl->setCurrentIndex(0);
    window->SendFrom->setDate(QDate(2026, 11, 1));
    // After show, going back to page 1 loads the send list with the new start date, which also
    // takes in the 2026-11-30 row. GE is used because only the start date is set here.
    window->PageControl->setCurrentIndex(1);
    EXPECT_GE(window->ListView_send->topLevelItemCount(), 3);
}

} // namespace
