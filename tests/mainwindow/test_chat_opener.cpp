// TChatOpener on real directory trees without the main window: which window a directory
// entry opens, that an open one is brought forward instead of a second, and where the
// chat's unread lines go (the new window, or the preview's display).
#include "conversations/w_meetingtalk.h"
#include "conversations/w_othertalk.h"
#include "core/DataModule.h"
#include "core/GlobalParameter.h"
#include "core/QvDb.h"
#include "mainwindow/ChatOpener.h"
#include "mainwindow/DirectoryBars.h"
#include "mainwindow/uUCGroupBar.h"
#include "platform/MessageBox.h"
#include "session/Conversations.h"
#include "session/MessageTypes.h"
#include "tests/conversations/ChatSession.h"
#include "tests/mainwindow/groupbar_fixture.h"
#include "tests/support/client/TestDatabase.h"

#include <QCoreApplication>
#include <QSignalSpy>
#include <QTextBrowser>
#include <QTextEdit>
#include <gtest/gtest.h>

namespace {

const QString OwnId = QStringLiteral("10000009");

// Each test gets a fresh account database, a signed-in chat client and a directory of real group
// bars, all owned by a hidden widget that the chat windows are parented to.
class ChatOpenerTest : public ModelTesterReports, protected clienttest::TAccountDb {
protected:
    std::unique_ptr<TDataModule1> module;
    QWidget owner;
    TChatSession signedIn{OwnId, QStringLiteral("我")};
    // The bars are parented to owner, so the windows the opener creates can be found under owner
    // along with them.
    TDirectoryBars bars = CreateDirectoryBars(&owner, nullptr, nullptr);
    TBarNode* research = nullptr; // 研发部: 张三, 李四
    TBarNode* zhang = nullptr;
    TBarNode* meeting = nullptr; // 周会 with 张三 and 李四

    // The user database is opened before the data module is made and before the account points at
    // it; then each message box is answered with mrOk so no dialog waits for input.
    void SetUp() override
    {
        ModelTesterReports::SetUp();
        ASSERT_TRUE(Prepare(QStringLiteral("me")));
        CurrentAccount().UserDir = AppPaths().ProgramDir + QStringLiteral("me/");
        ASSERT_TRUE(db->OpenUser());
        module = std::make_unique<TDataModule1>();
        CurrentAccount().Database = db.get();
        CurrentAccount().Client = &signedIn.client;
        Conversations().Clear();
        TSkinMessage::SetResponder([](TMessageKind, const QString&) { return mrOk; });

        TUCGroupBar* c = bars.ColleagueBar;
        research = c->AddGroup(QStringLiteral("研发部"));
        // A department's chat key joins the caption and this id, giving "研发部2".
        c->SetNodeID(research, QStringLiteral("2"));
        zhang = Colleague(research, "10000001", "张三");
        Colleague(research, "10000002", "李四");

        TBarNode* rooms = bars.MeetingBar->AddGroup(QStringLiteral("会议室"));
        meeting = bars.MeetingBar->AddMember(rooms, QStringLiteral("周会"));
        bars.MeetingBar->SetNodeID(meeting, QStringLiteral("m-1"));
        auto data = std::make_shared<TMeetingData>();
        data->Name = QStringLiteral("m-1");
        data->Title = QStringLiteral("周会");
        // FirstId becomes the meeting window's creator, 10000001, and the trailing comma in IdList
        // counts the last id as well.
        data->FirstId = QStringLiteral("10000001");
        data->IdList = QStringLiteral("10000001,10000002,");
        // The node is marked as a meeting room in the meeting-rooms list so the opener treats it
        // as a meeting and not as a colleague.
        meeting->Data.ItemKind = itemkind::MeetingRoom;
        meeting->Data.ItemData = data;
        meeting->ListKind = listkind::MeetingRooms;
    }
    void TearDown() override
    {
        // Only top-level windows directly under owner are deleted, before the conversations and
        // account pointers they may use are reset.
        for (QWidget* window : owner.findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
            if (window->isWindow())
                delete window;
        Conversations().Clear();
        TSkinMessage::SetResponder(nullptr);
        CurrentAccount().Client = nullptr;
        CurrentAccount().Database = nullptr;
        module.reset();
        ModelTesterReports::TearDown();
    }

    // Gives the member node its id and colleague data so that id lookups and the chat members find
    // it.
    TBarNode* Colleague(TBarNode* group, const char* id, const char* name)
    {
        TBarNode* n = bars.ColleagueBar->AddMember(group, QString::fromUtf8(name));
        bars.ColleagueBar->SetNodeID(n, QString::fromLatin1(id));
        MakeColleague(n, QString::fromUtf8(name), 0, QStringLiteral("true"));
        return n;
    }
    // Counts only visible windows, so a window that was closed but not yet deleted is not taken
    // for an open one.
    template <typename Window> QList<Window*> Open() const
    {
        QList<Window*> open;
        for (Window* w : owner.findChildren<Window*>())
            if (w->isVisible())
                open << w;
        return open;
    }
    // Each line has the same fixed time and is a plain chat line unless another type is given.
    static TChatLine Line(qint64 sender, const char* name, const char* text, quint8 type = msgtype::Chat)
    {
        TChatLine line;
        line.SenderId = sender;
        line.SenderName = QString::fromUtf8(name);
        line.Time = QDateTime(QDate(2026, 3, 1), QTime(9, 30));
        line.MsgType = type;
        line.Content = QByteArray(text);
        return line;
    }
};

} // namespace

TEST_F(ChatOpenerTest, AColleaguesChatOpensOnceWithItsUnreadLines)
{
    TChatOpener opener(bars, &owner);
    QSignalSpy cleared(&opener, &TChatOpener::pendingCleared);
    const QString key = TConversations::ColleagueKey(QStringLiteral("10000001"));
    Conversations().Add(key, Line(10000001, "张三", "early"));
    ASSERT_EQ(Conversations().UnreadCount(key), 1);

    // Opening the chat moves the one unread line into the new window, leaves the unread count at
    // zero and reports pendingCleared once.
    opener.OpenFriendTalk(bars.ColleagueBar, zhang);
    ASSERT_EQ(Open<TForm_othertalk>().size(), 1);
    TForm_othertalk* window = Open<TForm_othertalk>().first();
    EXPECT_EQ(window->Members.Ids(), QStringList{"10000001"});
    EXPECT_EQ(Conversations().UnreadCount(key), 0); // the window took the line
    EXPECT_TRUE(window->Memo2->toPlainText().contains(QStringLiteral("early")));
    EXPECT_EQ(cleared.size(), 1);
    EXPECT_TRUE(opener.FocusTalkWindow(QStringLiteral("10000001")));

    // Again, from the selection this time: the open window comes forward, no second one.
    bars.ColleagueBar->ClearSelection();
    bars.ColleagueBar->SelectNode(zhang, true);
    // Passing no bar and no node opens from the selection; a second open and a double-click both
    // bring the existing window forward.
    opener.OpenFriendTalk(nullptr, nullptr);
    opener.DirectoryNodeDblClick(bars.ColleagueBar, zhang);
    EXPECT_EQ(Open<TForm_othertalk>().size(), 1);
}

TEST_F(ChatOpenerTest, ADepartmentsChatHoldsItsMembersAndOpensOnce)
{
    TChatOpener opener(bars, &owner);
    // A department's window holds every colleague under the group, in tree order, keyed by caption
    // plus id.
    opener.OpenFriendTalk(bars.ColleagueBar, research);
    ASSERT_EQ(Open<TForm_othertalk>().size(), 1);
    TForm_othertalk* window = Open<TForm_othertalk>().first();
    EXPECT_EQ(window->DepartmentKey, QStringLiteral("研发部2"));
    EXPECT_EQ(window->Members.Ids(), (QStringList{"10000001", "10000002"}));
    opener.OpenFriendTalk(bars.ColleagueBar, research);
    EXPECT_EQ(Open<TForm_othertalk>().size(), 1);

    // A department without colleagues opens nothing.
    TBarNode* empty = bars.ColleagueBar->AddGroup(QStringLiteral("空部门"));
    // A group with no members opens no window, so the count stays at one.
    opener.OpenFriendTalk(bars.ColleagueBar, empty);
    EXPECT_EQ(Open<TForm_othertalk>().size(), 1);
}

TEST_F(ChatOpenerTest, AMeetingOpensOnceWithTheMembersTheColleagueDirectoryKnows)
{
    TChatOpener opener(bars, &owner);
    // The creator, members and title come from the TMeetingData on the node, with the member ids
    // checked against the colleague bar.
    opener.OpenMeetingTalkEx(bars.MeetingBar, meeting, nullptr);
    ASSERT_EQ(Open<TForm_meetingtalk>().size(), 1);
    TForm_meetingtalk* window = Open<TForm_meetingtalk>().first();
    EXPECT_EQ(window->MeetingId, QStringLiteral("m-1"));
    EXPECT_EQ(window->MeetingTitle, QStringLiteral("周会"));
    EXPECT_EQ(window->CreatorId, 10000001);
    EXPECT_EQ(window->MeetingKind, 0);
    EXPECT_EQ(window->Members.Ids(), (QStringList{"10000001", "10000002"}));
    opener.OpenMeetingTalkEx(bars.MeetingBar, meeting, nullptr);
    opener.DirectoryNodeDblClick(bars.MeetingBar, meeting);
    EXPECT_EQ(Open<TForm_meetingtalk>().size(), 1);
}

TEST_F(ChatOpenerTest, ThePreviewTakesTheLinesAndOpensTheChatForOfflineNotices)
{
    TChatOpener opener(bars, &owner);
    QTextEdit preview;
    const QString key = TConversations::ColleagueKey(QStringLiteral("10000001"));
    Conversations().Add(key, Line(10000001, "张三", "first"));
    TChatLine notice = Line(10000001, "张三", "a.txt");
    notice.Kind = TLineKind::OfflineNotice;
    Conversations().Add(key, notice);
    Conversations().Add(key, Line(10000001, "张三", "second"));

    // Of the three unread lines, only the two chat lines are replayed in order into the preview;
    // the offline notice opens the colleague's chat and goes there, so the count is 2 and nothing
    // stays unread.
    EXPECT_EQ(opener.ReplayPendingMessages(zhang, &preview), 2);
    const QString shown = preview.toPlainText();
    EXPECT_TRUE(shown.contains(QStringLiteral("张三")));
    EXPECT_LT(shown.indexOf(QStringLiteral("first")), shown.indexOf(QStringLiteral("second")));
    // The notice goes to the colleague's chat, which opens with it: its link works there.
    EXPECT_EQ(Conversations().UnreadCount(key), 0);
    ASSERT_EQ(Open<TForm_othertalk>().size(), 1);
    EXPECT_TRUE(Open<TForm_othertalk>().first()->Memo2->toPlainText().contains(QStringLiteral("a.txt")))
        << Open<TForm_othertalk>().first()->Memo2->toPlainText().toStdString();
    EXPECT_FALSE(shown.contains(QStringLiteral("a.txt")));
    // Closing the chat here keeps it from being counted when the meeting part checks its windows.
    for (TForm_othertalk* window : Open<TForm_othertalk>())
        window->close();

    // The meeting's lines in the preview: its window is not kept when the preview showed them.
    const QString meetingKey = TConversations::MeetingKey(QStringLiteral("m-1"));
    Conversations().Add(meetingKey, Line(10000002, "李四", "agenda", msgtype::MeetingChat));
    // The meeting line shows in the preview as the room's caption, the meeting title in brackets,
    // and then the sender.
    EXPECT_EQ(opener.ReplayPendingMessages(meeting, &preview), 1);
    EXPECT_TRUE(preview.toPlainText().contains(QStringLiteral("会议室(周会)李四")));
    EXPECT_EQ(Conversations().UnreadCount(meetingKey), 0);
    // Posted deferred deletions are handled first, so a meeting window that was only created to
    // take the lines is gone before the check.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(Open<TForm_meetingtalk>().isEmpty());
}
