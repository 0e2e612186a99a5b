// The history viewer's chat page and the chat windows' history pane against a log
// database: the contact tree, pages and their buttons, the search and its cancel, and
// clearing a contact.
#include "HistoryFixture.h"
#include "conversations/LinkDispatcher.h"
#include "conversations/TalkHistoryPane.h"
#include "conversations/w_meetingtalk.h"
#include "conversations/w_showtalklog.h"
#include "platform/MessageBox.h"
#include "tests/support/client/DesktopOpens.h"
#include "tests/support/client/FakeColleagueDirectory.h"

#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextCursor>
#include <QToolButton>
#include <QTreeWidget>

namespace {

// The id holds a quote, so the meeting queries must handle quoting; the clearing test checks that
// the meeting "m" survives.
const QString MeetingId = QStringLiteral("m'1");

// Fixture that records prompts like the log tests and supplies the viewer's contact tree through a
// fake colleague directory.
class HistoryViewer : public HistoryDb {
protected:
    void SetUp() override
    {
        HistoryDb::SetUp();
        TSkinMessage::SetResponder([this](TMessageKind, const QString& text) {
            messages << text;
            return mrYes;
        });
    }
    void TearDown() override
    {
        TSkinMessage::SetResponder(nullptr);
        HistoryDb::TearDown();
    }
    // Builds a viewer whose tree lists 张三 (key 7) twice, once in 研发部 and once in its subgroup 测试组,
    // along with 李四 (key 8). It also lists one meeting under 会议室 and an empty 多人会话 group.
    // ContactKey is set before show, so the first selection follows it.
    std::unique_ptr<Tform_showtalklog> Open(const QString& key)
    {
        auto window = std::make_unique<Tform_showtalklog>(nullptr);
        window->setAttribute(Qt::WA_DeleteOnClose, false);
        window->SetDatabase(&db, conn);
        THistoryDirectory directory;
        THistoryGroup dept{
            QStringLiteral("研发部"),
            {{QStringLiteral("张三"), QStringLiteral("7")}, {QStringLiteral("李四"), QStringLiteral("8")}},
            {THistoryGroup{QStringLiteral("测试组"), {{QStringLiteral("张三"), QStringLiteral("7")}}, {}}}};
        directory.colleagueGroups = {dept};
        directory.meetingGroups = {
            THistoryGroup{QStringLiteral("会议室"), {{QStringLiteral("周会"), MeetingId}}, {}},
            THistoryGroup{QStringLiteral("多人会话"), {}, {}}};
        // The lambda holds its own copy of the directory, so it stays valid after Open returns.
        colleagues.HistoryDirectory = [directory] { return directory; };
        window->ContactKey = key;
        window->show();
        return window;
    }
    static QStringList Pages(const Tform_showtalklog& w)
    {
        QStringList pages;
        for (int i = 0; i < w.ComboBox_page->count(); ++i)
            pages << w.ComboBox_page->itemText(i);
        return pages;
    }
    // One character per button, first/prev/next/last, '1' when enabled. For example, "0011" means
    // the first page.
    static QString Buttons(const Tform_showtalklog& w)
    {
        QString s;
        for (QPushButton* b : {w.Button_first, w.Button_prev, w.Button_next, w.Button_last})
            s += b->isEnabled() ? QLatin1Char('1') : QLatin1Char('0');
        return s;
    }
    QStringList messages;
    clienttest::TFakeColleagueDirectory colleagues;
};

TEST_F(HistoryViewer, ContactKeySelectsTheLastMatchingLeafAndPagesItsRows)
{
    // 45 rows for colleague 7: "msg 1" to "msg 45".
    AddColleagueRows(QStringLiteral("7"), 45);
    auto w = Open(QStringLiteral("7"));
    // The colleague is listed twice; the leaf of the subgroup comes last and stays chosen.
    ASSERT_NE(w->TreeView1->currentItem(), nullptr);
    // Both leaves carry key 7. The subgroup's leaf is matched later, so it is the one left
    // selected.
    EXPECT_EQ(w->TreeView1->currentItem()->parent()->text(0), QStringLiteral("测试组"));
    EXPECT_EQ(w->ComboBox_scope->currentText(), QStringLiteral("当前联系人"));
    // 45 rows at 20 per page give pages of 20, 20 and 5, so three entries.
    EXPECT_EQ(Pages(*w), (QStringList{"1", "2", "3"}));
    ASSERT_EQ(w->PageItems().size(), 20u);
    // Pages run newest first, so page 1 starts with msg 45.
    EXPECT_EQ(StoredMessageText(w->PageItems().front().Content), QStringLiteral("msg 45"));
    EXPECT_EQ(w->ListView1->topLevelItem(0)->text(1), QStringLiteral("2026-12-01 08:45:00"));
    EXPECT_EQ(w->RichEdit1->toPlainText().trimmed(), QStringLiteral("msg 45"));
    // On page 1, first and prev are off and next and last are on.
    EXPECT_EQ(Buttons(*w), QStringLiteral("0011"));

    w->Button_last->click();
    // The last page holds the remaining 5 rows, msg 5 down to msg 1.
    ASSERT_EQ(w->PageItems().size(), 5u);
    EXPECT_EQ(StoredMessageText(w->PageItems().back().Content), QStringLiteral("msg 1"));
    EXPECT_EQ(Buttons(*w), QStringLiteral("1100"));
    // From page 3 back to page 2, which starts 20 rows after msg 45, at msg 25.
    w->Button_prev->click();
    EXPECT_EQ(StoredMessageText(w->PageItems().front().Content), QStringLiteral("msg 25"));

    // A colleague without messages: no pages and every page button off.
    w->TreeView1->setCurrentItem(w->TreeView1->topLevelItem(0)->child(1));
    EXPECT_TRUE(Pages(*w).isEmpty());
    EXPECT_TRUE(w->PageItems().empty());
    EXPECT_EQ(w->ListView1->topLevelItemCount(), 0);
    EXPECT_EQ(Buttons(*w), QStringLiteral("0000"));
}

TEST_F(HistoryViewer, SearchRefusesBlanksAndPagesItsHits)
{
    AddColleagueRows(QStringLiteral("7"), 25);
    AddChat(QStringLiteral("9"), MeetingId, QStringLiteral("王五"), QStringLiteral("2026-12-05 09:00:00"),
            QStringLiteral("msg in meeting"));
    // Key "0" matches no leaf, so the viewer starts without a selected contact.
    auto w = Open(QStringLiteral("0"));
    // Text of only spaces counts as blank: the search is refused and never starts.
    w->Edit_search->setText(QStringLiteral("   "));
    w->SearchClick();
    EXPECT_EQ(messages, QStringList{QStringLiteral("请输入查找内容.")});
    EXPECT_FALSE(w->Searching());

    // One contact without a chosen leaf is refused.
    messages.clear();
    w->Edit_search->setText(QStringLiteral("msg"));
    // Index 1 is the one-contact scope. With no leaf chosen, it is refused before any search.
    w->ComboBox_scope->setCurrentIndex(1);
    w->SearchClick();
    EXPECT_EQ(messages, QStringList{QStringLiteral("请在左边树型中选择需要查询的对象.")});

    // "全部" over every period covers colleague and meeting rows.
    w->ComboBox_scope->setCurrentIndex(0);
    w->ComboBox_range->setCurrentIndex(3);
    // The search runs asynchronously and signals searchEnded, so the test waits on the spy instead
    // of checking right after the click.
    QSignalSpy ended(w.get(), &Tform_showtalklog::searchEnded);
    w->SearchClick();
    ASSERT_TRUE(WaitUntil([&] { return ended.count() == 1; }));
    // When the search ends, the button label returns and the tree is usable again.
    EXPECT_EQ(w->Button_search->text(), QStringLiteral("立即查找"));
    EXPECT_TRUE(w->TreeView1->isEnabled());
    EXPECT_EQ(w->Mode(), Tform_showtalklog::SearchMode);
    // 26 = 25 colleague rows + 1 meeting row. At 20 per page, that gives pages of 20 and 6.
    EXPECT_EQ(w->SearchResults().size(), 26u);
    EXPECT_EQ(Pages(*w), (QStringList{"1", "2"}));
    // The meeting row (12-05) is the newest, so it heads the first page.
    EXPECT_EQ(w->PageItems().front().Speaker, QStringLiteral("王五"));
    w->Button_next->click();
    EXPECT_EQ(w->PageItems().size(), 6u);

    // A search with no hits leaves the page box empty.
    w->Edit_search->setText(QStringLiteral("nowhere"));
    // A second search on the same window; the spy count moves from 1 to 2.
    w->SearchClick();
    ASSERT_TRUE(WaitUntil([&] { return ended.count() == 2; }));
    EXPECT_TRUE(Pages(*w).isEmpty());
    EXPECT_EQ(Buttons(*w), QStringLiteral("0000"));
}

TEST_F(HistoryViewer, CancelLeavesTheListEmptyAndAFailingSearchEndsWithAMessage)
{
    // 4000 rows keep the search running while the immediate second click cancels it.
    AddColleagueRows(QStringLiteral("7"), 4000);
    auto w = Open(QStringLiteral("7"));
    w->ComboBox_range->setCurrentIndex(3);
    w->Edit_search->setText(QStringLiteral("msg"));
    w->SearchClick();
    // While a search runs, the button reads 取消 and the tree is disabled, so the selection cannot
    // change under it.
    EXPECT_EQ(w->Button_search->text(), QStringLiteral("取消"));
    EXPECT_FALSE(w->TreeView1->isEnabled());
    // The cancel takes effect before SearchClick returns: Searching is false and the button and
    // tree are restored at once.
    w->SearchClick(); // "取消"
    EXPECT_FALSE(w->Searching());
    EXPECT_EQ(w->Button_search->text(), QStringLiteral("立即查找"));
    EXPECT_TRUE(w->TreeView1->isEnabled());
    // Delivers anything already queued by the cancelled search. None of it may reach the list or
    // the results.
    QCoreApplication::processEvents();
    EXPECT_EQ(w->ListView1->topLevelItemCount(), 0);
    EXPECT_TRUE(w->SearchResults().empty());

    // Without the chat table, the search fails. It is reported with exactly one prompt, and the
    // window is out of search mode by the time SearchClick returns.
    ASSERT_GE(db.ExecSQL(conn, QStringLiteral("drop table 聊天记录")), 0);
    messages.clear();
    w->SearchClick();
    EXPECT_FALSE(w->Searching());
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].startsWith(QStringLiteral("查找失败"))) << messages[0].toStdString();
    EXPECT_EQ(w->Button_search->text(), QStringLiteral("立即查找"));
}

TEST_F(HistoryViewer, ClearingAMeetingLeafDeletesOnlyThatMeeting)
{
    // Four rows in all: one for MeetingId, one for meeting "m" and two for colleague 7.
    AddChat(QStringLiteral("9"), MeetingId, QStringLiteral("王五"), QStringLiteral("2026-12-05 09:00:00"),
            QStringLiteral("one"));
    AddChat(QStringLiteral("9"), QStringLiteral("m"), QStringLiteral("王五"),
            QStringLiteral("2026-12-05 09:00:00"), QStringLiteral("two"));
    AddColleagueRows(QStringLiteral("7"), 2);
    // Opening on the meeting id selects the meeting leaf and puts the viewer in meeting mode.
    auto w = Open(MeetingId);
    EXPECT_EQ(w->Mode(), Tform_showtalklog::MeetingMode);
    ASSERT_EQ(w->PageItems().size(), 1u);
    // Clearing shows no prompt here. It empties the list and pages, and deletes only this
    // meeting's row, so 3 of 4 rows remain.
    w->Button_clear->click();
    EXPECT_TRUE(messages.isEmpty());
    EXPECT_EQ(w->ListView1->topLevelItemCount(), 0);
    EXPECT_TRUE(Pages(*w).isEmpty());
    EXPECT_EQ(CountWhere({}), 3);
    EXPECT_EQ(CountWhere(QStringLiteral("会议ID='m'")), 1);
}

// A line whose sending failed is marked in both views; a log database of an earlier build
// (no 未送达 column) gets the column and keeps its rows.
TEST_F(HistoryViewer, UndeliveredLinesAreMarkedInBothViews)
{
    // Removing the 未送达 column makes the table look like one from an earlier build.
    ASSERT_TRUE(db.Exec(conn, QStringLiteral("alter table 聊天记录 drop column 未送达")).ok);
    AddChat(QStringLiteral("8"), QStringLiteral("0"), QStringLiteral("我"),
            QStringLiteral("2026-12-02 08:00:00"), QStringLiteral("送到了"));
    const qint64 failed = AddChat(QStringLiteral("8"), QStringLiteral("0"), QStringLiteral("我"),
                                  QStringLiteral("2026-12-02 08:01:00"), QStringLiteral("没送到"));
    TTalkHistoryPane pane(nullptr);
    pane.SetDatabase(&db, conn);
    pane.Open(THistoryScope::colleague(QStringLiteral("8")));
    // Both rows stay readable, and neither is marked while no row has the flag set.
    EXPECT_EQ(pane.RowCount(), 2);
    EXPECT_FALSE(pane.TaskList->toPlainText().contains(talkhistory::UndeliveredMark));
    // The update touches one row, so the column was added back when the pane opened the database.
    ASSERT_EQ(db.Exec(conn, QStringLiteral("update 聊天记录 set 未送达=1 where ID=?"), {failed}).rows, 1);

    pane.Open(THistoryScope::colleague(QStringLiteral("8")));
    const QString shown = pane.TaskList->toPlainText();
    // Exactly one mark, placed after the delivered line and before the failed line's text.
    EXPECT_EQ(shown.count(talkhistory::UndeliveredMark), 1);
    EXPECT_LT(shown.indexOf(QStringLiteral("送到了")), shown.indexOf(talkhistory::UndeliveredMark));
    EXPECT_LT(shown.indexOf(talkhistory::UndeliveredMark), shown.indexOf(QStringLiteral("没送到")));

    auto w = Open(QStringLiteral("8"));
    ASSERT_EQ(w->ListView1->topLevelItemCount(), 2);
    // The viewer lists newest first, and the mark ends the failed row's time cell.
    EXPECT_TRUE(
        w->ListView1->topLevelItem(0)->text(1).endsWith(talkhistory::UndeliveredMark)); // newest first
    EXPECT_EQ(w->ListView1->topLevelItem(1)->text(1), QStringLiteral("2026-12-02 08:00:00"));
}

TEST_F(HistoryViewer, PaneShowsPagesOldestFirstAndSearchesNewestFirst)
{
    // 45 messages plus one transfer note at 12-02, so 46 rows. The last AddChat argument stores it
    // as a note.
    AddColleagueRows(QStringLiteral("7"), 45);
    AddChat(QStringLiteral("7"), QStringLiteral("0"), QStringLiteral("我"),
            QStringLiteral("2026-12-02 08:00:00"), QStringLiteral("[a.txt]传输完毕 /tmp/a.txt"), true);
    TTalkHistoryPane pane(nullptr);
    pane.SetDatabase(&db, conn);
    pane.Open(THistoryScope::colleague(QStringLiteral("7")));
    EXPECT_EQ(pane.RowCount(), 46);
    // The pane opens on its newest page. 46 rows make three pages, so the newest is page 3.
    EXPECT_EQ(pane.PageNum->text(), QStringLiteral("3"));
    const QString newest = pane.TaskList->toPlainText();
    // Within a page, lines run oldest first. The newest page holds msg 27 to msg 45 plus the note,
    // with short date headers.
    EXPECT_LT(newest.indexOf(QStringLiteral("msg 27")), newest.indexOf(QStringLiteral("msg 45")));
    EXPECT_TRUE(newest.contains(QStringLiteral("张三 12-01 08:27:00")));
    EXPECT_TRUE(newest.contains(QStringLiteral("------------------------")));
    // The path of the transfer note is a link (it opens the file; see test_chat_entries).
    const QTextCursor note = pane.TaskList->document()->find(QStringLiteral("/tmp/a.txt"));
    ASSERT_FALSE(note.isNull());
    EXPECT_TRUE(note.charFormat().isAnchor());

    // PageStart counts rows from the newest, starting at 1. Page n starts at 1 + 20 × (3 − n), so
    // page 1 starts at 41 and holds msg 6 down to msg 1.
    pane.spSkinSpeedButton2->click(); // "<<"
    EXPECT_EQ(pane.PageStart(), 41);
    EXPECT_EQ(pane.PageNum->text(), QStringLiteral("1"));
    EXPECT_TRUE(pane.TaskList->toPlainText().contains(QStringLiteral("msg 1\n")));
    pane.spSkinSpeedButton3->click(); // "<" stays on the oldest
    EXPECT_EQ(pane.PageStart(), 41);
    // Page 0 is out of range and is ignored, so the page does not change.
    pane.PageNum->setText(QStringLiteral("0"));
    emit pane.PageNum->returnPressed();
    EXPECT_EQ(pane.PageStart(), 41);
    pane.PageNum->setText(QStringLiteral("3"));
    emit pane.PageNum->returnPressed();
    EXPECT_EQ(pane.PageStart(), 1);

    pane.spSkinEdit1->clear();
    // An empty search text is refused and returns false.
    EXPECT_FALSE(pane.SearchHistory());
    pane.spSkinEdit1->setText(QStringLiteral("msg 4"));
    pane.ComboBox1->setCurrentIndex(0);
    QSignalSpy ended(&pane, &TTalkHistoryPane::searchEnded);
    ASSERT_TRUE(pane.SearchHistory());
    ASSERT_TRUE(WaitUntil([&] { return ended.count() == 1; }));
    EXPECT_TRUE(pane.spSkinSpeedButton2->isEnabled());
    // Hits are msg 4 and msg 40 to msg 45, listed newest first with full dates. msg 39 does not
    // contain "msg 4".
    const QString hits = pane.TaskList->toPlainText();
    EXPECT_LT(hits.indexOf(QStringLiteral("msg 45")), hits.indexOf(QStringLiteral("msg 4\n")));
    EXPECT_TRUE(hits.contains(QStringLiteral("张三 2026-12-01 08:45:00")));
    EXPECT_FALSE(hits.contains(QStringLiteral("msg 39")));
}

TEST_F(HistoryViewer, MeetingWindowsHistoryButtonTogglesItsHistory)
{
    for (int i = 0; i < 3; ++i)
        AddChat(QStringLiteral("9"), MeetingId, QStringLiteral("王五"), QStringLiteral("2026-12-05 09:00:00"),
                QStringLiteral("line %1").arg(i));
    QWidget owner;
    // The window is parented to owner, which deletes it at the end of the test.
    auto* window = new TForm_meetingtalk(&owner);
    window->MeetingId = MeetingId;
    window->Members.AddMember(QStringLiteral("2001"));
    window->Members.AddMember(QStringLiteral("2002"));
    window->HistoryPane->SetDatabase(&db, conn);
    window->show();
    // The history button switches the right panel to mode 2 and loads the meeting's three rows. A
    // second click returns it to mode 1.
    window->HistoryButton->click();
    EXPECT_EQ(window->RightPanelMode(), 2);
    EXPECT_EQ(window->HistoryPane->RowCount(), 3);
    EXPECT_TRUE(window->TaskList->toPlainText().contains(QStringLiteral("line 2")));
    window->HistoryButton->click();
    EXPECT_EQ(window->RightPanelMode(), 1);
}

} // namespace

// In the pane, the path of a stored transfer note opens its file; a message with the same
// words links nothing, and the links of a stored message open only web and mail addresses,
// whatever they name.
TEST_F(HistoryViewer, PaneOpensTransferPathsAndOnlyWebLinksOfMessages)
{
    // The file must exist, because the test expects the pane to open its path.
    QTemporaryDir files;
    const QString sent = files.filePath(QStringLiteral("a.txt"));
    QFile file(sent);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    // The same words are stored twice, once as a note (last argument true) and once as a plain
    // message. Only the note's path becomes a link.
    AddChat(QStringLiteral("7"), QStringLiteral("0"), QStringLiteral("我"),
            QStringLiteral("2026-12-02 08:00:00"), QStringLiteral("[a.txt]传输完毕 ") + sent, true);
    AddChat(QStringLiteral("7"), QStringLiteral("0"), QStringLiteral("张三"),
            QStringLiteral("2026-12-02 08:00:30"), QStringLiteral("[b.txt]传输完毕 ") + sent);
    MessageContent message;
    TextStyle link;
    link.link = true;
    message.appendText(QStringLiteral("看 "));
    message.appendText(QUrl::fromLocalFile(sent).toString(), link);
    message.appendText(QStringLiteral(" 和 "));
    message.appendText(QStringLiteral("https://example.org/"), link);
    // A stored message with two links: a local file URL and a web address.
    ASSERT_TRUE(db.Exec(conn,
                        QStringLiteral("insert into 聊天记录(好友ID, 好友姓名, 聊天时间, 聊天内容, 会议ID) "
                                       "values(?,?,?,?,?)"),
                        {QStringLiteral("7"), QStringLiteral("张三"), QStringLiteral("2026-12-02 08:01:00"),
                         WriteRtf(message), QStringLiteral("0")})
                    .ok);
    // TDesktopOpens records the URLs the pane asks to open.
    clienttest::TDesktopOpens desktop;
    TTalkHistoryPane pane(nullptr);
    pane.SetDatabase(&db, conn);
    pane.Open(THistoryScope::colleague(QStringLiteral("7")));
    int links = 0;
    // Clicks every anchor in the pane's document, in document order.
    for (QTextBlock block = pane.TaskList->document()->begin(); block.isValid(); block = block.next())
        for (auto it = block.begin(); !it.atEnd(); ++it)
            if (it.fragment().charFormat().isAnchor()) {
                ++links;
                emit pane.TaskList->anchorClicked(QUrl(it.fragment().charFormat().anchorHref()));
            }
    // Three anchors: the note's path and the message's two links.
    EXPECT_EQ(links, 3);
    QStringList opened;
    for (const QUrl& url : std::as_const(desktop.Opened))
        opened << url.toString();
    // Only two URLs are opened: the note's file and the web address. The message's file link is
    // never opened.
    EXPECT_EQ(
        opened.join(u'\n').toStdString(),
        (QUrl::fromLocalFile(sent).toString() + QStringLiteral("\nhttps://example.org/")).toStdString());
}

// A stored transfer note is the notice, the byte 0xFF and the received file's path (nothing
// after it for a sent file): both views show the byte as a space, or not at all at the end.
TEST_F(HistoryViewer, TransferNotesShowNoSeparatorByte)
{
    const QChar separator(0xFF);
    // The sent file's note ends at the separator. The received and cut notes carry a path after
    // it.
    AddChat(QStringLiteral("7"), QStringLiteral("0"), QStringLiteral("我"),
            QStringLiteral("2026-12-02 08:00:00"),
            QStringLiteral("与张三文件[ sent.txt ]传输完毕") + separator, true);
    AddChat(QStringLiteral("7"), QStringLiteral("0"), QStringLiteral("张三"),
            QStringLiteral("2026-12-02 08:01:00"),
            QStringLiteral("与张三文件[ got.txt ]传输完毕") + separator + QStringLiteral("/tmp/got.txt"),
            true);
    // A transfer that ended before the whole file came.
    AddChat(QStringLiteral("7"), QStringLiteral("0"), QStringLiteral("张三"),
            QStringLiteral("2026-12-02 08:02:00"),
            QStringLiteral("与张三文件[ cut.bin ]传输结束") + separator + QStringLiteral("/tmp/cut.bin"),
            true);
    auto w = Open(QStringLiteral("7"));
    ASSERT_EQ(w->ListView1->topLevelItemCount(), 3);
    QStringList shown;
    for (int i = 0; i < 3; ++i) {
        w->ListView1->setCurrentItem(w->ListView1->topLevelItem(i));
        shown << w->RichEdit1->toPlainText().trimmed();
    }
    // The viewer lists newest first. The separator shows as a space before a path, and nothing at
    // the end of the sent note.
    EXPECT_EQ(shown, (QStringList{QStringLiteral("与张三文件[ cut.bin ]传输结束 /tmp/cut.bin"),
                                  QStringLiteral("与张三文件[ got.txt ]传输完毕 /tmp/got.txt"),
                                  QStringLiteral("与张三文件[ sent.txt ]传输完毕")}));

    TTalkHistoryPane pane(nullptr);
    pane.SetDatabase(&db, conn);
    pane.Open(THistoryScope::colleague(QStringLiteral("7")));
    const QString paneText = pane.TaskList->toPlainText();
    // The pane shows none of the separators, and each path follows its notice after a space.
    EXPECT_FALSE(paneText.contains(separator)) << paneText.toStdString();
    EXPECT_TRUE(paneText.contains(QStringLiteral("传输完毕 /tmp/got.txt")));
    EXPECT_TRUE(paneText.contains(QStringLiteral("传输结束 /tmp/cut.bin")));
}
