// The directory commands, cards and vote notices on real directory trees without the main
// window: which nodes a command addresses and what it hands on.
#include "core/ContactRecords.h"
#include "mainwindow/DirectoryCards.h"
#include "mainwindow/DirectoryCommands.h"
#include "mainwindow/HoverCard.h"
#include "mainwindow/ReminderBar.h"
#include "mainwindow/uUCGroupBar.h"
#include "platform/MessageBox.h"
#include "tests/mainwindow/groupbar_fixture.h"

#include <QMenu>
#include <QWidget>
#include <gtest/gtest.h>

namespace {

// Records what the commands ask of the rest of the program.
class TFakeActions : public IDirectoryActions {
public:
    // Each request in the order it was made, as a kind and the node's caption joined by a colon;
    // tests compare the whole list, so an extra or missing call fails them.
    QStringList calls;
    // Handed out by CurrentMeetingTree; SetUp points it at the fixture's own meeting bar.
    TUCGroupBar* meetingTree = nullptr;

    // Each override below records one entry and does nothing else, so a command's effect is seen
    // only through calls.
    void OpenFriendTalk(TUCGroupBar*, TBarNode* node) override { calls << "talk:" + caption(node); }
    void OpenMeetingTalk(TUCGroupBar*, TBarNode* node) override { calls << "meeting:" + caption(node); }
    void OpenTalkHistory(TUCGroupBar*, TBarNode* node) override { calls << "history:" + caption(node); }
    void ViewFriendDetails(TBarNode* node) override { calls << "details:" + caption(node); }
    void SendFileToFriend(TBarNode* node) override { calls << "file:" + caption(node); }
    TUCGroupBar* CurrentMeetingTree() const override { return meetingTree; }
    void LeaveMeeting(TBarNode* node) override { calls << "leave:" + caption(node); }
    void DeleteVote(TBarNode* node) override { calls << "delete:" + caption(node); }
    void StartVote() override { calls << "vote"; }
    // Records the number of colleagues handed on, e.g. "vote:4" for the fixture's four; the
    // large-list test strips the five characters of "vote:" to read it.
    void StartVote(const TMemberList& colleagues) override
    {
        calls << QStringLiteral("vote:%1").arg(colleagues.size());
    }
    void ClearRecentContacts() override { calls << "clear"; }

private:
    // A null node records "-", so a command that hands on no node still leaves a visible entry.
    static QString caption(TBarNode* node) { return node ? node->Data.Caption : QStringLiteral("-"); }
};

// Fixture with a colleague tree of two departments and a subgroup, a scripted answer to every
// message box, and the fake actions; SetUp and TearDown call the base fixture's first and last.
class DirectoryCommandsTest : public ModelTesterReports {
protected:
    // Parent of the bars and of every menu. It is declared before bars so that it exists when
    // CreateDirectoryBars runs, and by member order it is destroyed after them.
    QWidget owner;
    TDirectoryBars bars = CreateDirectoryBars(&owner, nullptr, nullptr);
    TFakeActions actions;
    // Text of every message box the code under test shows, collected by the responder; a test that
    // expects no question checks that it is empty.
    QStringList asked;
    // What every message box returns; mrNo by default, so a question stops the command unless a
    // test sets mrYes.
    int answer = mrNo;
    TBarNode* research = nullptr; // 研发部: 张三, 李四 and the subgroup 测试组 (王五)
    TBarNode* testing = nullptr;
    TBarNode* sales = nullptr; // 销售部: 赵六 alone

    void SetUp() override
    {
        ModelTesterReports::SetUp();
        // The responder captures this, so TearDown removes it before the fixture goes.
        TSkinMessage::SetResponder([this](TMessageKind, const QString& text) {
            asked << text;
            return answer;
        });
        // Members get the ids 10000001 to 10000004 in the order 张三, 李四, 王五, 赵六; the tests look
        // them up by these ids.
        TUCGroupBar* c = bars.ColleagueBar;
        research = c->AddGroup(QStringLiteral("研发部"));
        add(research, "10000001", "张三");
        add(research, "10000002", "李四");
        testing = c->AddSubGroup(QStringLiteral("测试组"), nullptr, research);
        add(testing, "10000003", "王五");
        sales = c->AddGroup(QStringLiteral("销售部"));
        add(sales, "10000004", "赵六");
        actions.meetingTree = bars.MeetingBar;
    }
    void TearDown() override
    {
        TSkinMessage::SetResponder({});
        ModelTesterReports::TearDown();
    }

    // Adds a member captioned with the name under the group, gives it the id and makes it a
    // colleague record with the same name; the large-list test also calls it after SetUp.
    TBarNode* add(TBarNode* group, const char* id, const char* name)
    {
        TBarNode* n = bars.ColleagueBar->AddMember(group, QString::fromUtf8(name));
        bars.ColleagueBar->SetNodeID(n, QString::fromLatin1(id));
        MakeColleague(n, QString::fromUtf8(name), 0, QStringLiteral("true"));
        return n;
    }
    // Clears first, so the selection is exactly the given nodes; passing true keeps the nodes
    // selected before, which the two-node case relies on.
    void select(TUCGroupBar* bar, std::initializer_list<TBarNode*> nodes)
    {
        bar->ClearSelection();
        for (TBarNode* n : nodes)
            bar->SelectNode(n, true);
    }
};

} // namespace

// AttachMenus makes the four menus in a fixed order, each a named child of owner, so they can be
// found by name.
TEST_F(DirectoryCommandsTest, MenusAreNamedAndSetOnTheTrees)
{
    TDirectoryCommands commands(&owner, bars, actions);
    commands.AttachMenus();
    QStringList names;
    for (QMenu* menu : commands.Menus())
        names << menu->objectName();
    EXPECT_EQ(names, (QStringList{"PopupMenu10", "PopupMenu5", "PopupMenumeetingtitle", "PopupMenu6"}));
    EXPECT_EQ(owner.findChild<QMenu*>(QStringLiteral("PopupMenu5")), commands.ColleagueMemberMenu());
    ASSERT_TRUE(commands.ColleagueMemberMenu()->findChild<QAction*>(QStringLiteral("N15")));
}

TEST_F(DirectoryCommandsTest, DepartmentMessageGoesToTheGroupsOwnMembers)
{
    TDirectoryCommands commands(&owner, bars, actions);
    TUCGroupBar* c = bars.ColleagueBar;
    // The group, a member of it (its group), and a group of one member (that member).
    select(c, {research});
    commands.N41Click();
    select(c, {c->FindMemberNode(QStringLiteral("10000002"))});
    commands.N41Click();
    select(c, {sales});
    commands.N41Click();
    c->ClearSelection();
    commands.N41Click(); // nothing selected: nothing opens
    // The one-member group 销售部 hands on its member 赵六 instead of the group, and the empty
    // selection adds no entry.
    EXPECT_EQ(actions.calls, (QStringList{"talk:研发部", "talk:研发部", "talk:赵六"}));
    EXPECT_TRUE(asked.isEmpty()) << asked.join('|').toStdString();
}

// The ids helper sorts and drops duplicates, so order does not matter; the size check on the empty
// selection is what proves nobody is counted twice.
TEST_F(DirectoryCommandsTest, SelectedColleaguesFollowTheSelectionRule)
{
    TDirectoryCommands commands(&owner, bars, actions);
    TUCGroupBar* c = bars.ColleagueBar;
    const auto ids = [](const TMemberList& list) {
        QStringList out;
        for (const TMemberEntry& e : list)
            out << e.ID;
        out.sort();
        out.removeDuplicates();
        return out;
    };
    bool confirmed = false;
    select(c, {c->FindMemberNode(QStringLiteral("10000001"))}); // one node: its group's direct members
    // 张三 gives himself and 李四 but not 王五, who sits in the subgroup.
    EXPECT_EQ(ids(commands.SelectedColleagues(&confirmed)), (QStringList{"10000001", "10000002"}));
    EXPECT_TRUE(confirmed);
    select(c, {testing, c->FindMemberNode(QStringLiteral("10000004"))}); // several: groups expanded
    // 测试组 stands for 王五, and the member 赵六 stands for himself.
    EXPECT_EQ(ids(commands.SelectedColleagues(&confirmed)), (QStringList{"10000003", "10000004"}));
    c->ClearSelection(); // none: every colleague once (王五 of the subgroup too), without asking while they
                         // are few
    const TMemberList everyone = commands.SelectedColleagues(&confirmed);
    EXPECT_EQ(everyone.size(), 4);
    EXPECT_EQ(ids(everyone), (QStringList{"10000001", "10000002", "10000003", "10000004"}));
    EXPECT_TRUE(confirmed);
    EXPECT_TRUE(asked.isEmpty());

    // Many colleagues and nothing selected: the vote asks first and stops on "No".
    for (int i = 0; i < dirmenu::LargeRecipientCount; ++i)
        add(sales, QByteArray::number(20000000 + i).constData(), "同事");
    // With answer still mrNo, the command asks exactly once and hands on nothing.
    commands.ColleagueGroupCommand(QStringLiteral("N14"));
    EXPECT_EQ(asked.size(), 1);
    EXPECT_TRUE(actions.calls.isEmpty());
    answer = mrYes;
    // With mrYes, the same command hands on the whole directory: the fixture's four plus every
    // added colleague.
    commands.ColleagueGroupCommand(QStringLiteral("N14"));
    ASSERT_EQ(actions.calls.size(), 1);
    // mid(5) drops "vote:", leaving the count of colleagues passed to StartVote.
    EXPECT_GE(actions.calls[0].mid(5).toInt(), 104);
}

// With 李四 selected, the member command N17 opens his history, and the meeting group commands N1
// and N8 clear the recent contacts and start a vote without a list; N17 with nothing selected adds
// no entry.
TEST_F(DirectoryCommandsTest, MemberAndMeetingGroupCommandsHandOnTheSelection)
{
    TDirectoryCommands commands(&owner, bars, actions);
    TUCGroupBar* c = bars.ColleagueBar;
    select(c, {c->FindMemberNode(QStringLiteral("10000002"))});
    commands.ColleagueMemberCommand(QStringLiteral("N17"));
    commands.MeetingGroupCommand(QStringLiteral("N1"));
    commands.MeetingGroupCommand(QStringLiteral("N8"));
    c->ClearSelection();
    commands.ColleagueMemberCommand(QStringLiteral("N17")); // no colleague selected: nothing

    EXPECT_EQ(actions.calls, (QStringList{"history:李四", "clear", "vote"}));
    EXPECT_TRUE(asked.isEmpty());
}

TEST_F(DirectoryCommandsTest, RecentEntriesShowTheCardOfWhatTheyName)
{
    // The id of a recent entry holds the colleague id in brackets; hovering it shows the colleague
    // tree's node with that id, not the recent entry itself.
    TDirectoryCards cards(&owner, bars, actions);
    TBarNode* recentGroup = bars.RecentBar->AddGroup(QStringLiteral("最近联系人"));
    TBarNode* entry = bars.RecentBar->AddMember(recentGroup, QStringLiteral("李四"));
    bars.RecentBar->SetNodeID(entry, QStringLiteral("[10000002]"));
    // The kind marks the entry as naming a colleague of the organisation.
    entry->ListKind = listkind::Organisation;
    cards.NodeHover(bars.RecentBar, entry);
    EXPECT_EQ(cards.HoverCard()->ShownNode(), bars.ColleagueBar->FindMemberNode(QStringLiteral("10000002")));

    // An entry whose colleague left the directory shows nothing new.
    TBarNode* gone = bars.RecentBar->AddMember(recentGroup, QStringLiteral("离职"));
    bars.RecentBar->SetNodeID(gone, QStringLiteral("[10000099]"));
    gone->ListKind = listkind::Organisation;
    cards.NodeHover(bars.RecentBar, gone);
    // The card still shows 李四's node, so an id with no colleague leaves the card as it was.
    EXPECT_EQ(cards.HoverCard()->ShownNode(), bars.ColleagueBar->FindMemberNode(QStringLiteral("10000002")));
}

// Only a vote whose NoPassed is "false" gets a queued notice; "TRUE" does not, and neither does a
// member of the rooms group.
TEST_F(DirectoryCommandsTest, OnlyOpenVotesGetANotice)
{
    TUCGroupBar* m = bars.MeetingBar;
    TBarNode* votes = m->AddGroup(QStringLiteral("投票"));
    // Adds a vote under 投票 with a shared ticket record in which only NoPassed is set, from the
    // given text.
    const auto vote = [&](const char* title, const char* noPassed) {
        TBarNode* n = m->AddMember(votes, QString::fromUtf8(title));
        auto ticket = std::make_shared<TTicketData>();
        ticket->NoPassed = QString::fromLatin1(noPassed);
        n->Data.ItemData = ticket;
        return n;
    };
    TBarNode* open = vote("开放", "false");
    TBarNode* passed = vote("已过", "TRUE");
    TBarNode* rooms = m->AddGroup(QStringLiteral("会议室"));
    TBarNode* room = m->AddMember(rooms, QStringLiteral("例会"));
    RemindOpenVotes(*m);
    EXPECT_EQ(m->Model()->QueuedCount(open), 1);
    EXPECT_EQ(m->Model()->QueuedCount(passed), 0);
    EXPECT_EQ(m->Model()->QueuedCount(room), 0);
}
