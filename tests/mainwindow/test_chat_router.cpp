// The chat router's decisions on decoded messages, without a window or a server: what waits
// for the colleague list, what a system message becomes, where a line goes and what the main
// window is told about it.
#include "mainwindow/ChatWindowForms.h"
#include "mainwindow/DirectoryBars.h"
#include "session/ChatRouter.h"
#include "session/Conversations.h"
#include "session/UserSettings.h"
#include "session/directory/PendingMessages.h"
#include "tests/mainwindow/groupbar_fixture.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

namespace {

TIncomingMessage Message(qint64 sender, quint8 type, const QString& meetingId = {})
{
    TIncomingMessage m;
    m.SenderId = sender;
    m.Type = type;
    m.TimeText = QStringLiteral("2026-12-01 10:00:00");
    m.SendTime = QDateTime(QDate(2026, 12, 1), QTime(10, 0));
    m.TimeValid = true;
    m.Content = QByteArrayLiteral("hello");
    m.MeetingId = meetingId;
    return m;
}

class ChatRouterTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Conversations().Clear();
        saved = CurrentAccount().Prefs;
        bars.ColleagueBar = &colleagues;
        bars.MeetingBar = &meetings;
        bars.RecentBar = &recent;
    }
    void TearDown() override
    {
        CurrentAccount().Prefs = saved;
        Conversations().Clear();
    }
    void LoadColleagues()
    {
        const TBarResult loaded = colleagues.Model()->LoadList(
            QStringLiteral("<root><group name=\"研发部\" id=\"2\">%1</group></root>")
                .arg(UserXml(QStringLiteral("1001"), QStringLiteral("张伟"))),
            listkind::Organisation);
        ASSERT_TRUE(loaded) << loaded.error.toStdString();
    }

    TUserPreferences saved;
    TUCGroupBar colleagues, meetings, recent;
    TDirectoryBars bars;
    TChatForms forms;
    TChatRouter router{*colleagues.Model(), *meetings.Model(), forms};
    // The nodes on the pending list of the conversations, in order.
    QList<TBarNode*> Pending() { return TPendingMessages(*colleagues.Model(), *meetings.Model()).Nodes(); }
    QSignalSpy opened{&router, &TChatRouter::openDue};
    QSignalSpy sounds{&router, &TChatRouter::soundDue};
};

} // namespace

TEST_F(ChatRouterTest, MessagesBeforeTheColleagueListWaitForItInOrder)
{
    router.Receive(29, Message(1001, msgtype::Chat));
    router.Receive(30, Message(1001, msgtype::MeetingChat, QStringLiteral("m1")));
    EXPECT_EQ(router.HeldCount(), 2);
    EXPECT_EQ(Pending().count() + sounds.count(), 0);

    LoadColleagues();
    router.ColleaguesLoaded();
    EXPECT_EQ(router.HeldCount(), 0);
    // The line to the user is unread with its node on the pending list; the meeting line
    // waits for its meeting's node.
    EXPECT_EQ(sounds.count(), 2);
    ASSERT_EQ(Pending().count(), 1);
    EXPECT_EQ(Pending().at(0), colleagues.FindMemberNode(QStringLiteral("1001")));
    EXPECT_EQ(Conversations().UnreadCount(TConversations::ColleagueKey(QStringLiteral("1001"))), 1);
    EXPECT_EQ(router.HeldMeetingCount(), 1);

    TBarNode* group = meetings.AddGroup(QStringLiteral("多人会话"));
    TBarNode* chat = meetings.AddMember(group, QStringLiteral("讨论"));
    chat->Data.ItemKind = itemkind::Chat;
    meetings.SetNodeID(chat, QStringLiteral("m1"));
    router.ReleaseHeldMeetingRecords();
    EXPECT_EQ(router.HeldMeetingCount(), 0);
    EXPECT_EQ(Conversations().UnreadCount(TConversations::MeetingKey(QStringLiteral("m1"))), 1);
    ASSERT_EQ(Pending().count(), 2);
    EXPECT_EQ(Pending().at(1), chat);
}

TEST_F(ChatRouterTest, TheHeldListHasACap)
{
    for (int i = 0; i < TChatRouter::MaxHeldMessages + 5; ++i) {
        TIncomingMessage m = Message(1001, msgtype::Chat);
        m.Content = QByteArray::number(i);
        router.Receive(29, m);
    }
    EXPECT_EQ(router.HeldCount(), TChatRouter::MaxHeldMessages);
}

TEST_F(ChatRouterTest, SystemMessagesAndShakesBecomeTheirNotices)
{
    LoadColleagues();
    QSignalSpy offline(&router, &TChatRouter::forcedOffline);
    QSignalSpy toasts(&router, &TChatRouter::toastDue);
    QSignalSpy shakes(&router, &TChatRouter::shakeReceived);
    struct Case {
        qint64 sender;
        quint8 type;
        int offline, toasts, shakes;
    };
    const Case cases[] = {
        {0, msgtype::ForcedOffline, 1, 0, 0}, {0, msgtype::SignedInElsewhere, 1, 1, 0},
        {0, msgtype::Reminder, 0, 1, 0},      {0, msgtype::NewTask, 0, 1, 0},
        {1001, msgtype::Shake, 0, 0, 1},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.type));
        offline.clear();
        toasts.clear();
        shakes.clear();
        TIncomingMessage m = Message(c.sender, c.type);
        m.Content = QByteArray::number(++n); // each its own message
        router.Receive(29, m);
        EXPECT_EQ(offline.count(), c.offline);
        EXPECT_EQ(toasts.count(), c.toasts);
        EXPECT_EQ(shakes.count(), c.shakes);
    }
    EXPECT_EQ(Pending().count() + opened.count() + sounds.count(), 0);
    EXPECT_EQ(Conversations().UnreadTotal(), 0);
}

// A line from a sender the colleague list does not hold waits unread under the sender's id
// and its chat is asked to open (no node to flash or to list); other types from that sender
// are only logged.
TEST_F(ChatRouterTest, AnUnlistedSendersLineOpensItsChat)
{
    LoadColleagues();
    QSignalSpy unlisted(&router, &TChatRouter::unlistedChatDue);
    router.Receive(29, Message(4242, msgtype::Chat));
    ASSERT_EQ(unlisted.count(), 1);
    EXPECT_EQ(unlisted.at(0).at(0).toString(), QStringLiteral("4242"));
    EXPECT_EQ(Conversations().UnreadCount(TConversations::ColleagueKey(QStringLiteral("4242"))), 1);
    const QList<TChatLine> lines =
        Conversations().Lines(TConversations::ColleagueKey(QStringLiteral("4242")));
    ASSERT_EQ(lines.size(), 1);
    EXPECT_EQ(lines[0].SenderName, QStringLiteral("4242"));
    EXPECT_EQ(sounds.count(), 1);
    EXPECT_TRUE(Pending().isEmpty());
    TIncomingMessage offer = Message(4242, msgtype::FileOffer);
    offer.Content = "offer";
    router.Receive(29, offer);
    EXPECT_EQ(unlisted.count(), 1);
    EXPECT_EQ(Conversations().UnreadTotal(), 1);
}

TEST_F(ChatRouterTest, AnUnreadLineOpensItsChatWhenTheUserAskedForThat)
{
    LoadColleagues();
    CurrentAccount().Prefs.AutoOpenTalkOther = true;
    router.Receive(29, Message(1001, msgtype::Chat));
    ASSERT_EQ(opened.count(), 1);
    EXPECT_EQ(opened.at(0).at(0).toString(), QStringLiteral("1:1001"));
    EXPECT_EQ(opened.at(0).at(1).toInt(), 1);
    EXPECT_EQ(Pending().count(), 0);
    // A transfer's offer never opens the chat by itself.
    TChatLine offer;
    offer.MsgType = msgtype::FileOffer;
    offer.Kind = TLineKind::FileOffer;
    router.DeliverLine(QStringLiteral("1:1001"), offer, colleagues.FindMemberNode(QStringLiteral("1001")),
                       false, false);
    EXPECT_EQ(opened.count(), 1);
    EXPECT_EQ(Pending().count(), 1);
    EXPECT_EQ(Conversations().UnreadCount(QStringLiteral("1:1001")), 2);
}
