// The conversation store: lines per chat, the unread count and its order, the memory cap, and
// the log database behind it.
#include "core/GlobalParameter.h"
#include "core/QvDb.h"
#include "session/Conversations.h"
#include "tests/support/client/TestDatabase.h"

#include <gtest/gtest.h>
#include <memory>

namespace {

const QDateTime kTime(QDate(2026, 3, 2), QTime(9, 58, 1));

TChatLine Line(const QString& text, TLineState state = TLineState::Unread, qint64 sender = 10000002)
{
    TChatLine line;
    line.SenderId = sender;
    line.SenderName = QStringLiteral("李四");
    line.Time = kTime;
    line.Content = text.toUtf8();
    line.State = state;
    return line;
}

QStringList Texts(const QList<TChatLine>& lines)
{
    QStringList texts;
    for (const TChatLine& line : lines)
        texts << QString::fromUtf8(line.Content);
    return texts;
}

} // namespace

TEST(Conversations, KeysNameTheChatAndItsKind)
{
    EXPECT_EQ(TConversations::ColleagueKey("10000002"), "1:10000002");
    EXPECT_EQ(TConversations::MeetingKey("m-9"), "2:m-9");
    EXPECT_TRUE(TConversations::IsMeetingKey("2:m-9"));
    EXPECT_FALSE(TConversations::IsMeetingKey("1:m-9"));
    EXPECT_EQ(TConversations::IdOf("2:m-9"), "m-9");
}

// Observers hear every line; only lines nobody showed count as unread, per chat and in the
// order their newest unread line came; a display takes what it can show and the rest waits.
TEST(Conversations, UnreadLinesWaitInOrderUntilTaken)
{
    TConversations store;
    QStringList added;
    QList<QPair<QString, int>> unread;
    QObject::connect(&store, &TConversations::LineAdded, [&](const QString& key, const TChatLine& line) {
        added << key + u'=' + QString::fromUtf8(line.Content);
    });
    QObject::connect(&store, &TConversations::UnreadChanged, [&](const QString& key, int count) {
        unread.append({key, count});
    });
    const QString a = TConversations::ColleagueKey("1"), m = TConversations::MeetingKey("m");

    store.Add(a, Line("a1"));
    store.Add(m, Line("m1"));
    store.Add(a, Line("a2", TLineState::Window));
    TChatLine notice = Line("a3");
    notice.Kind = TLineKind::OfflineNotice;
    store.Add(a, notice);
    store.Add("1:", Line("no id")); // no chat: nothing
    TChatLine offer = Line("offer");
    offer.Kind = TLineKind::FileOffer;
    store.Add(m, offer);

    EXPECT_EQ(added, QStringList({"1:1=a1", "2:m=m1", "1:1=a2", "1:1=a3", "2:m=offer"}));
    EXPECT_EQ(store.UnreadCount(a), 2);
    EXPECT_EQ(store.UnreadTotal(), 4);
    EXPECT_EQ(store.UnreadChats(), QStringList({a, m})) << "m's newest unread line came last";
    EXPECT_EQ(unread.size(), 4);
    EXPECT_EQ(Texts(store.PendingOffers(m)), QStringList({"offer"}));
    EXPECT_TRUE(store.PendingOffers(a).isEmpty());

    const QList<TChatLine> shown =
        store.TakeUnread(a, [](const TChatLine& line) { return line.Kind != TLineKind::OfflineNotice; });
    EXPECT_EQ(Texts(shown), QStringList({"a1"}));
    EXPECT_EQ(store.UnreadCount(a), 1);
    EXPECT_EQ(unread.last(), qMakePair(a, 1));
    EXPECT_EQ(Texts(store.TakeUnread(a)), QStringList({"a3"}));
    EXPECT_TRUE(store.TakeUnread(a).isEmpty());
    EXPECT_EQ(store.UnreadChats(), QStringList({m}));
    EXPECT_EQ(Texts(store.TakeUnread(m)), QStringList({"m1", "offer"}));
    EXPECT_TRUE(store.PendingOffers(m).isEmpty());
    store.Add(m, Line("m2"));
    EXPECT_EQ(Texts(store.Lines(a)), QStringList({"a1", "a2", "a3"}));

    store.Clear();
    EXPECT_EQ(store.UnreadTotal(), 0);
    EXPECT_TRUE(store.Lines(m).isEmpty());
    EXPECT_EQ(unread.last(), qMakePair(m, 0));
}

// The pending list keeps one entry per notice, the newest last; entries leave by key or by
// test, and observers hear every change.
TEST(Conversations, PendingListKeepsArrivalOrderApartFromUnreadLines)
{
    TConversations store;
    int changes = 0;
    QObject::connect(&store, &TConversations::PendingChanged, [&] { ++changes; });
    store.Add("1:a", Line("a1"));
    store.AddPending("1:a", 4);
    store.AddPending("2:v", 7); // a vote: an entry without lines
    store.AddPending("1:a", 4);
    store.AddPending("1:", 1); // no id: nothing
    QStringList keys;
    for (const TConversations::TPending& p : store.Pending())
        keys << p.Key + u'/' + QString::number(p.ImageIndex);
    EXPECT_EQ(keys, QStringList({"1:a/4", "2:v/7", "1:a/4"}));
    EXPECT_EQ(store.RemovePending("1:a"), 2);
    EXPECT_EQ(store.UnreadCount("1:a"), 1) << "dismissed from the list, still unread";
    EXPECT_EQ(store.RemovePendingIf([](const TConversations::TPending& p) { return p.Key == "2:v"; }), 1);
    EXPECT_EQ(store.RemovePending("2:v"), 0);
    EXPECT_EQ(changes, 5);
    store.AddPending("2:v", 7);
    store.Clear();
    EXPECT_TRUE(store.Pending().isEmpty());
    EXPECT_EQ(changes, 7);
}

// Memory keeps the newest read lines up to the cap; unread lines stay whatever their number.
TEST(Conversations, CapDropsTheOldestReadLinesOnly)
{
    TConversations store;
    store.SetLineCap(3);
    const QString a = TConversations::ColleagueKey("1");
    store.Add(a, Line("u1"));
    for (int i = 1; i <= 5; ++i)
        store.Add(a, Line(QStringLiteral("r%1").arg(i), TLineState::Window));
    store.Add(a, Line("u2"));
    EXPECT_EQ(Texts(store.Lines(a)), QStringList({"u1", "r3", "r4", "r5", "u2"}));
    EXPECT_EQ(Texts(store.TakeUnread(a)), QStringList({"u1", "u2"}));
    EXPECT_EQ(Texts(store.Lines(a)), QStringList({"r4", "r5", "u2"}));
    store.SetLineCap(1);
    EXPECT_EQ(Texts(store.Lines(a)), QStringList({"u2"}));
}

class ConversationsLog : public ::testing::Test, protected clienttest::TAccountDb {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Prepare(QStringLiteral("li")));
        CurrentAccount().UserDir = AppPaths().ProgramDir + QStringLiteral("li/");
        ASSERT_TRUE(db->OpenUser());
        store.SetDatabase(db.get());
    }
    TDbRows Rows()
    {
        return db->Query(db->LogConnection,
                         QStringLiteral("select 好友ID, 好友姓名, 聊天内容, 聊天时间, 会议ID, 未送达 from "
                                        "聊天记录 order by ID"));
    }
    TConversations store;
};

// Received and own lines go to the log as rows of their chat and come back whole; a delivery
// identity is stored once; a failed own line is marked in memory and in its row.
TEST_F(ConversationsLog, LinesRoundTripThroughTheLog)
{
    const QString a = TConversations::ColleagueKey("10000002"), m = TConversations::MeetingKey("m-9");
    QByteArray rich(3000, '\0');
    for (int i = 0; i < rich.size(); ++i)
        rich[i] = char(i * 7);
    TChatLine received = Line({});
    received.Content = rich;
    received.SenderName = QString(30, u'名');
    ASSERT_TRUE(store.Log(a, received, QStringLiteral("k:1")));
    EXPECT_FALSE(store.Log(a, received, QStringLiteral("k:1"))) << "the same delivery again";
    EXPECT_TRUE(store.Delivered(QStringLiteral("k:1")));
    EXPECT_FALSE(store.Delivered(QStringLiteral("k:2")));
    ASSERT_TRUE(store.Log(m, Line("in meeting", TLineState::Window, 10000003)));

    TChatLine own = Line("mine", TLineState::Unread, 3125);
    own.SenderName = QStringLiteral("张三");
    store.AddOwn(QStringLiteral("10000002"), QStringLiteral("0"), own);
    store.AddOwn(QStringLiteral("3125"), QStringLiteral("m-9"), own);
    EXPECT_EQ(store.UnreadTotal(), 0) << "own lines are never unread";
    EXPECT_EQ(store.MarkUndelivered({QStringLiteral("10000002")}, QStringLiteral("0"), "mine"), 1);
    ASSERT_EQ(store.Lines(a).size(), 1);
    EXPECT_TRUE(store.Lines(a).first().Undelivered);
    EXPECT_FALSE(store.Lines(m).first().Undelivered);

    const TDbRows r = Rows();
    ASSERT_EQ(r.rows.size(), 4u);
    struct Row {
        QString id, name, meeting;
        QByteArray content;
        int undelivered;
    };
    const Row expected[] = {{"10000002", QString(20, u'名'), "0", rich, 0},
                            {"10000003", "李四", "m-9", "in meeting", 0},
                            {"10000002", "张三", "0", "mine", 1},
                            {"3125", "张三", "m-9", "mine", 0}};
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(r.value(i, "好友ID").toString(), expected[i].id);
        EXPECT_EQ(r.value(i, "好友姓名").toString(), expected[i].name);
        EXPECT_EQ(r.value(i, "会议ID").toString(), expected[i].meeting);
        EXPECT_EQ(r.value(i, "聊天内容").toByteArray(), expected[i].content);
        EXPECT_EQ(r.value(i, "聊天时间").toDateTime(), kTime);
        EXPECT_EQ(r.value(i, "未送达").toInt(), expected[i].undelivered);
    }
}

TEST(Conversations, WithoutADatabaseNothingIsLoggedButLinesAreKept)
{
    TConversations store;
    TQvDatabase closed; // no log connection
    store.SetDatabase(&closed);
    const QString a = TConversations::ColleagueKey("1");
    EXPECT_FALSE(store.Log(a, Line("x")));
    store.AddOwn("1", {}, Line("mine"));
    EXPECT_EQ(store.MarkUndelivered({"1"}, {}, "mine"), 0);
    EXPECT_EQ(Texts(store.Lines(a)), QStringList({"mine"}));
}

// A chat window registers the chat it shows: one window per chat, its registration goes
// with it (withdrawn, or the window destroyed), and another window's withdrawal changes
// nothing.
TEST(Conversations, WindowsRegisterTheChatTheyShow)
{
    TConversations store;
    auto first = std::make_unique<QObject>();
    QObject second;
    const QString key = TConversations::MeetingKey(QStringLiteral("C100"));

    EXPECT_FALSE(store.Shown(key));
    EXPECT_FALSE(store.ShowChat(QString(), first.get()));
    ASSERT_TRUE(store.ShowChat(key, first.get()));
    EXPECT_TRUE(store.Shown(key));
    EXPECT_FALSE(store.Shown(TConversations::ColleagueKey(QStringLiteral("C100")))); // kinds apart
    EXPECT_FALSE(store.ShowChat(key, &second)); // the chat has its window
    store.HideChat(key, &second);
    EXPECT_TRUE(store.Shown(key));

    first.reset(); // closed without withdrawing
    EXPECT_FALSE(store.Shown(key));
    ASSERT_TRUE(store.ShowChat(key, &second));
    store.HideChat(key, &second);
    EXPECT_FALSE(store.Shown(key));
}

// The preview registers like a chat window (one at a time, gone with it), and a sign-out
// (Clear) forgets it.
TEST(Conversations, ThePreviewRegistersWhileItIsOpen)
{
    TConversations store;
    auto preview = std::make_unique<QObject>();
    QObject other;
    EXPECT_FALSE(store.PreviewShown());
    EXPECT_FALSE(store.ShowPreview(nullptr));
    ASSERT_TRUE(store.ShowPreview(preview.get()));
    EXPECT_FALSE(store.ShowPreview(&other));
    store.HidePreview(&other);
    EXPECT_TRUE(store.PreviewShown());
    preview.reset(); // destroyed without withdrawing
    EXPECT_FALSE(store.PreviewShown());
    ASSERT_TRUE(store.ShowPreview(&other));
    store.Clear();
    EXPECT_FALSE(store.PreviewShown());
}

// The store lets a message in once: a copy on a later connection is refused, until the
// messages let in are forgotten (a new run, or Clear at a sign-out) while the log still knows
// those that were stored.
TEST_F(ConversationsLog, AMessageIsLetInOnce)
{
    TIncomingMessage chat;
    chat.SenderId = 10000002;
    chat.TimeText = QStringLiteral("2026-03-02 09:58:01");
    chat.Content = "ok";
    TIncomingMessage notice = chat;
    notice.Content = "not stored";

    const QString identity = store.Admit(29, chat, 1);
    ASSERT_FALSE(identity.isEmpty());
    ASSERT_TRUE(store.Log(TConversations::ColleagueKey("10000002"), Line("ok"), identity));
    ASSERT_FALSE(store.Admit(29, notice, 1).isEmpty());
    EXPECT_TRUE(store.Admit(29, chat, 2).isEmpty()) << "written again on the next connection";
    EXPECT_TRUE(store.Admit(29, notice, 2).isEmpty());

    for (const bool clear : {false, true}) {
        SCOPED_TRACE(clear);
        if (clear)
            store.Clear();
        else
            store.ForgetDeliveries();
        EXPECT_TRUE(store.Admit(29, chat, 3 + clear).isEmpty()) << "its row knows it";
        EXPECT_EQ(store.Admit(29, notice, 3 + clear).isEmpty(), false) << "nothing stored it";
    }
}
