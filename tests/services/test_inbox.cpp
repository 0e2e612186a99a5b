// The inbox window over a real log database on the fake clock: rows grouped under 今日, 昨日
// and 往日 (old reply times converted at start-up), the pages, ticking by a day's header,
// marking read and deleting with the unread count reported, the query with its wildcards
// taken literally, opening a row, and the export.
#include "core/DataModule.h"
#include "core/GlobalParameter.h"
#include "core/QvDb.h"
#include "platform/Clock.h"
#include "services/sms/w_RecvLog.h"
#include "session/ChatLog.h"
#include "tests/support/client/MessageRecorder.h"
#include "tests/support/client/TestDatabase.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <gtest/gtest.h>

namespace {

// The fixed moment the manual clock starts at; day grouping is measured from it, so rows dated
// 2026-03-02 fall under 今日, 2026-03-01 under 昨日 and anything earlier under 往日.
const QDateTime kNow(QDate(2026, 3, 2), QTime(10, 0));

class InboxTest : public ::testing::Test, protected clienttest::TAccountDb {
protected:
    void SetUp() override
    {
        // The clock is installed before the database and form exist so every time they read comes
        // from the fixed moment; TearDown clears it again because the clock is a fixture member
        // destroyed with the test.
        SetAppClock(&clock);
        ASSERT_TRUE(Prepare(QStringLiteral("li")));
        CurrentAccount().UserDir = AppPaths().ProgramDir + QStringLiteral("li/");
        ASSERT_TRUE(db->OpenUser());
        ASSERT_TRUE(EnsureInboxIndex(db.get()));
        ASSERT_TRUE(EnsureInboxIndex(db.get())); // once made, kept
    }
    void TearDown() override { SetAppClock(nullptr); }

    // Inserts straight into 收件表, with the read flag and state defaulting to 0, and returns the new
    // row id; it uses EXPECT rather than ASSERT because gtest's ASSERT macros only work in
    // functions returning void.
    qint64 add(const QString& time, const QString& content, int read = 0, int state = 0,
               const QString& number = {})
    {
        const TDbExecResult r =
            db->Exec(db->LogConnection,
                     QStringLiteral("insert into 收件表(号码,内容,时间,阅读标志,状态) values(?,?,?,?,?)"),
                     {number, content, time, read, state});
        EXPECT_TRUE(r.ok) << r.error.toStdString();
        return r.lastInsertId;
    }
    // Each form gets its own TInbox over the shared database, and every unread count it reports is
    // appended to reported, so tests can check the exact sequence of reports.
    std::unique_ptr<TForm_RecvLog> open()
    {
        auto w = std::make_unique<TForm_RecvLog>(TInbox(db.get()));
        w->UnreadChanged = [this](int n) { reported << n; };
        return w;
    }
    // Collects column 3, the message content, of each row under one day header, in display order.
    static QStringList texts(const QTreeWidgetItem* header)
    {
        QStringList out;
        for (int i = 0; i < header->childCount(); ++i)
            out << header->child(i)->text(3);
        return out;
    }

    TManualClock clock{kNow};
    QList<int> reported;
    // Texts of message boxes raised during a test land in boxes.texts, which the tests compare.
    clienttest::TMessageRecorder boxes;
};

TEST_F(InboxTest, RowsFallUnderTheirDayOnEveryPage)
{
    add(QStringLiteral("2026-03-02 09:00:00"), QStringLiteral("今早通知"));
    add(QStringLiteral("2026-03-02 09:30:00"), QStringLiteral("今早已读"), 1);
    add(QStringLiteral("2026-03-01 23:59:59"), QStringLiteral("昨晚"));
    add(QStringLiteral("2026-02-27 08:00:00"), QStringLiteral("上周"));
    // State 1 keeps this row off every page: on page 2 the 今日 header holds three rows (今早通知, 今早已读,
    // 客户回复), not four.
    add(QStringLiteral("2026-03-02 09:10:00"), QStringLiteral("隐藏"), 0, 1);
    // A customer's reply as earlier builds wrote it: converted when the account opens.
    add(QStringLiteral("26030209450000"), QStringLiteral("客户回复"), 0, 0, QStringLiteral("13800000000"));
    // Only the row in the compact format is rewritten, hence a count of 1; its 26030209450000
    // becomes 2026-03-02 09:45:00, which makes it the newest unread row below.
    EXPECT_EQ(ConvertInboxTimes(db.get()), 1);
    EXPECT_EQ(db->Query(db->LogConnection, QStringLiteral("select 时间 from 收件表 where 号码='13800000000'"))
                  .rows.front()
                  .value(0)
                  .toString(),
              QStringLiteral("2026-03-02 09:45:00"));

    auto w = open();
    // All three headers exist even when a day has no rows.
    ASSERT_EQ(w->mListView->topLevelItemCount(), 3);
    EXPECT_EQ(w->Header(TInboxDay::Today)->text(0), QStringLiteral("今日"));
    EXPECT_EQ(w->Header(TInboxDay::Earlier)->text(0), QStringLiteral("往日"));
    // The mark-read button shows on the unread page (index 0) and is hidden on the read page
    // (index 1).
    EXPECT_TRUE(w->Bt_MaskAsReaded->isVisibleTo(w.get()));
    // Unread, newest first; the reply shows its sender's number.
    EXPECT_EQ(texts(w->Header(TInboxDay::Today)),
              (QStringList{QStringLiteral("客户回复"), QStringLiteral("今早通知")}));
    EXPECT_EQ(w->Header(TInboxDay::Today)->child(0)->text(4), QStringLiteral("13800000000"));
    EXPECT_EQ(texts(w->Header(TInboxDay::Yesterday)), QStringList{QStringLiteral("昨晚")});
    EXPECT_EQ(texts(w->Header(TInboxDay::Earlier)), QStringList{QStringLiteral("上周")});

    // Page 1 lists only read rows and page 2 every row not hidden; the shared Panel1 moves into
    // whichever page is current.
    w->PageControl1->setCurrentIndex(1);
    EXPECT_FALSE(w->Bt_MaskAsReaded->isVisibleTo(w.get()));
    EXPECT_EQ(texts(w->Header(TInboxDay::Today)), QStringList{QStringLiteral("今早已读")});
    w->PageControl1->setCurrentIndex(2);
    EXPECT_EQ(texts(w->Header(TInboxDay::Today)).size(), 3);
    EXPECT_EQ(w->Panel1->parentWidget(), w->PageControl1->widget(2));

    // The day moves on: yesterday's rows are older now.
    clock.advance(24LL * 3600 * 1000);
    // After 24 hours the clock reads 2026-03-03 10:00, so the three rows of 2026-03-02 become 昨日
    // and 昨晚 joins 上周 under 往日, newest first.
    w->ReLoadReceiveMessages();
    EXPECT_EQ(texts(w->Header(TInboxDay::Yesterday)).size(), 3);
    EXPECT_EQ(texts(w->Header(TInboxDay::Earlier)),
              (QStringList{QStringLiteral("昨晚"), QStringLiteral("上周")}));
}

TEST_F(InboxTest, HeaderTicksItsDayAndMarkingOrDeletingReportsTheUnread)
{
    add(QStringLiteral("2026-03-02 09:00:00"), QStringLiteral("甲"));
    add(QStringLiteral("2026-03-02 09:01:00"), QStringLiteral("乙"));
    add(QStringLiteral("2026-03-01 09:00:00"), QStringLiteral("丙"));
    add(QStringLiteral("2025-12-31 09:00:00"), QStringLiteral("丁"));
    auto w = open();

    // With nothing ticked, both buttons only raise a message box and report no unread count.
    w->Bt_MaskAsReaded->click();
    w->Button2->click();
    EXPECT_EQ(boxes.texts,
              (QStringList{QStringLiteral("请选择需要设置的项."), QStringLiteral("请选择需要删除的项目.")}));
    EXPECT_TRUE(reported.isEmpty());

    // Ticking a header ticks its children, so the two 今日 rows are selected.
    w->Header(TInboxDay::Today)->setCheckState(0, Qt::Checked);
    EXPECT_EQ(w->Selected().size(), 2u);
    // The reported 2 is what stays unread (丙 and 丁); the marked rows leave the unread page,
    // emptying 今日.
    w->Bt_MaskAsReaded->click();
    EXPECT_EQ(reported, QList<int>{2});
    EXPECT_EQ(w->Header(TInboxDay::Today)->childCount(), 0);

    w->CheckBox2->click(); // 反选: every remaining row
    EXPECT_EQ(w->Selected().size(), 2u);
    // Unticking 丁 leaves only 丙 to delete, so the reported count drops to 1 and the table keeps
    // three of its four rows.
    w->Header(TInboxDay::Earlier)->child(0)->setCheckState(0, Qt::Unchecked);
    w->Button2->click();
    EXPECT_EQ(reported, (QList<int>{2, 1}));
    EXPECT_EQ(texts(w->Header(TInboxDay::Earlier)), QStringList{QStringLiteral("丁")});
    EXPECT_EQ(TInbox(db.get()).Load({}).size(), 3u);
}

TEST_F(InboxTest, QueryTakesWildcardsLiterallyAndNeedsBothDates)
{
    add(QStringLiteral("2026-02-10 09:00:00"), QStringLiteral("打折100%_全场"));
    add(QStringLiteral("2026-02-11 09:00:00"), QStringLiteral("打折100元"), 1);
    add(QStringLiteral("2026-02-20 09:00:00"), QStringLiteral("打折100%_过期"));
    // The quotes and SQL text are stored as plain content; the count of 4 at the end shows the
    // table kept every row through the queries.
    add(QStringLiteral("2026-02-12 09:00:00"), QStringLiteral("他说\"好\"'); delete from 收件表; --"));
    auto w = open();
    // Page 3 is the query page and starts empty until a query runs.
    w->PageControl1->setCurrentIndex(3);
    EXPECT_EQ(w->Selected().size(), 0u);
    auto all = [&] {
        QStringList out;
        for (int h = 0; h < 3; ++h)
            out += texts(w->mListView->topLevelItem(h));
        return out;
    };
    EXPECT_TRUE(all().isEmpty());

    struct Case {
        const char* content;
        const char* from;
        const char* to;
        int state;
        QStringList expected;
    };
    // The first case shows the literal wildcards: as SQL wildcards "100%_" would also match
    // 打折100元, but only 打折100%_全场 matches, while 打折100%_过期 falls after the 2026-02-15 bound. Dates
    // accept padding spaces and unpadded months, a one-day range includes that whole day, state
    // index 2 keeps read rows and index 1 unread rows.
    const Case cases[] = {
        {"100%_", " 2026-2-1 ", "2026-02-15", 0, {QStringLiteral("打折100%_全场")}},
        {"打折",
         "2026-2-1",
         "2026-02-28",
         0,
         {QStringLiteral("打折100%_过期"), QStringLiteral("打折100元"), QStringLiteral("打折100%_全场")}},
        {"打折", "2026-02-01", "2026-02-28", 2, {QStringLiteral("打折100元")}},
        {"", "2026-02-11", "2026-02-11", 0, {QStringLiteral("打折100元")}},
        {"'); delete",
         "2026-02-01",
         "2026-02-28",
         1,
         {QStringLiteral("他说\"好\"'); delete from 收件表; --")}},
    };
    for (const Case& c : cases) {
        w->RecvMsg->setText(QString::fromUtf8(c.content));
        w->Edit1->setText(QString::fromUtf8(c.from));
        w->Edit2->setText(QString::fromUtf8(c.to));
        w->RecvStateItems->setCurrentIndex(c.state);
        w->Button1->click();
        EXPECT_EQ(all(), c.expected) << c.content;
    }
    // Without both dates nothing runs: the last result stays.
    w->RecvMsg->setText(QStringLiteral("打折"));
    w->Edit1->clear();
    w->Button1->click();
    EXPECT_EQ(all(), cases[4].expected);
    EXPECT_EQ(TInbox(db.get()).Load({}).size(), 4u);
}

TEST_F(InboxTest, OpeningARowMarksItReadExceptOnTheReadPage)
{
    add(QStringLiteral("2026-03-02 09:00:00"), QStringLiteral("未读的"));
    add(QStringLiteral("2026-03-02 08:00:00"), QStringLiteral("读过的"), 1);
    auto w = open();
    // On page 2, the page with every row, opening an unread row still marks it read, so 0 is
    // reported.
    w->PageControl1->setCurrentIndex(2);
    QTreeWidgetItem* unread = w->Header(TInboxDay::Today)->child(0);
    // The message box shows the content and date, and its whole text is copied to the clipboard.
    w->OpenMessage(unread);
    ASSERT_EQ(boxes.texts.size(), 1);
    EXPECT_TRUE(boxes.texts[0].contains(QStringLiteral(" ◆ 信息内容:未读的")));
    EXPECT_TRUE(boxes.texts[0].contains(QStringLiteral(" ◆ 发送日期:2026-03-02 09:00:00")));
    EXPECT_EQ(QApplication::clipboard()->text(), boxes.texts[0]);
    EXPECT_EQ(reported, QList<int>{0});
    EXPECT_EQ(TInbox(db.get()).UnreadCount(), 0);

    w->OpenMessage(w->Header(TInboxDay::Today)); // a header opens nothing
    EXPECT_EQ(boxes.texts.size(), 1);
    // 3/5 fits a count over headers and rows together: 今日, 未读的, 读过的 is third, out of three headers
    // plus two rows.
    w->mListView->setCurrentItem(w->Header(TInboxDay::Today)->child(1));
    EXPECT_EQ(w->Panel5->text(), QStringLiteral("当前行3/5"));
    // N1Click copies only the current row's content, not the full box text.
    w->N1Click();
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("读过的"));
}

TEST_F(InboxTest, ExportWritesTheTickedRowsThatPassThePage)
{
    for (int i = 0; i < 3; ++i)
        add(QStringLiteral("2026-03-02 09:0%1:00").arg(i), QStringLiteral("行%1").arg(i));
    auto w = open();
    QTemporaryDir dir;
    // The file name carries quotes and SQL text; the table still holding 3 rows afterwards shows
    // it was used only as a path.
    const QString file = dir.filePath(QStringLiteral("收件'; drop table 收件表; --.xlsx"));
    // The form gets its target path from this hook, so no dialog opens.
    w->AskExportFile = [&] { return file; };
    w->Button5->click(); // nothing ticked: nothing asked, nothing written
    EXPECT_FALSE(QFileInfo::exists(file));

    w->Header(TInboxDay::Today)->setCheckState(0, Qt::Checked);
    // One of them is read meanwhile (another window): the unread page no longer exports it.
    TInbox(db.get()).MarkRead({w->Selected().front()});
    w->Button5->click();
    EXPECT_EQ(boxes.texts.last(), QStringLiteral("共导出2条资料。"));
    EXPECT_GT(QFileInfo(file).size(), 0);
    EXPECT_EQ(TInbox(db.get()).Load({}).size(), 3u);

    // A path inside directories that don't exist makes the write fail and the message begin with
    // 导出失败.
    w->AskExportFile = [&] { return dir.filePath(QStringLiteral("missing/sub/x.xlsx")); };
    w->Button5->click();
    EXPECT_TRUE(boxes.texts.last().startsWith(QStringLiteral("导出失败")));
}

TEST_F(InboxTest, RowsComeAPageAtATimeAndTickingAllTakesEveryRow)
{
    // The inserts run in one transaction; the commit must succeed before the form reads them.
    TDbTransaction tx(*db, db->LogConnection);
    // Two full pages plus seven rows, so the third page is partial.
    const int rows = TForm_RecvLog::PageSize * 2 + 7;
    for (int i = 0; i < rows; ++i)
        add(kNow.addSecs(-3600LL * i).toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")),
            QStringLiteral("第%1条").arg(i));
    ASSERT_TRUE(tx.commit());
    auto w = open();
    auto listed = [&] {
        int n = 0;
        for (int h = 0; h < 3; ++h)
            n += w->mListView->topLevelItem(h)->childCount();
        return n;
    };
    // Only the first page is loaded at first; FetchMore adds the second, leaving seven rows
    // unloaded, so Complete stays false.
    EXPECT_EQ(listed(), TForm_RecvLog::PageSize);
    EXPECT_EQ(w->Header(TInboxDay::Today)->child(0)->text(3), QStringLiteral("第0条"));
    w->FetchMore();
    EXPECT_EQ(listed(), TForm_RecvLog::PageSize * 2);
    EXPECT_FALSE(w->Complete());
    // Ticking all loads the remaining page before ticking, so every row, not just those shown, is
    // selected.
    w->CheckBox1->click();
    EXPECT_TRUE(w->Complete());
    EXPECT_EQ(int(w->Selected().size()), rows);
    // The last row is the oldest, with no gap or repeat at the pages' seams.
    EXPECT_EQ(w->Header(TInboxDay::Earlier)->child(w->Header(TInboxDay::Earlier)->childCount() - 1)->text(3),
              QStringLiteral("第%1条").arg(rows - 1));
    // With every row ticked, marking read leaves no unread rows and reports 0.
    w->Bt_MaskAsReaded->click();
    EXPECT_EQ(reported, QList<int>{0});
}

} // namespace
