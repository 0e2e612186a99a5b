// The plain parts behind received messages: decoding a body, the duplicate filter, the
// automatic-reply rule, the sound file, chat and inbox rows and the list of waiting
// conversations (recent contacts: tests/session/test_recent_contacts.cpp).
#include "core/GlobalParameter.h"
#include "core/QvCodec.h"
#include "core/QvDb.h"
#include "platform/Gbk.h"
#include "session/ChatLog.h"
#include "session/Conversations.h"
#include "session/IncomingMessage.h"
#include "session/directory/PendingMessages.h"
#include "tests/mainwindow/groupbar_fixture.h"
#include "tests/support/client/TestDatabase.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace {

QString Body(const QString& type, const QString& id, const QString& time, const QString& content,
             const QString& extraPlain)
{
    QString b = QStringLiteral("<root>");
    if (!type.isNull())
        b += QStringLiteral("<消息类型>%1</消息类型>").arg(type);
    b += QStringLiteral("<id>%1</id><发送时间>%2</发送时间><消息内容>%3</消息内容>").arg(id, time, content);
    b += QStringLiteral("<扩展内容>%1</扩展内容>")
             .arg(QString::fromLatin1(qvcodec::Base64Encode(gbk::encode(extraPlain))));
    return b + QStringLiteral("</root>");
}

const QDateTime kNow(QDate(2026, 3, 2), QTime(10, 0, 0));

} // namespace

TEST(IncomingParse, FieldsAreDecoded)
{
    struct Case {
        QString type;
        quint8 expected;
    };
    for (const Case& c :
         {Case{QStringLiteral("0"), 0}, Case{QStringLiteral("249"), 249}, Case{QStringLiteral("356"), 100},
          Case{QStringLiteral("abc"), 0}, Case{QString(), 0}}) {
        const TIncomingMessage m = ParseIncomingMessage(
            Body(c.type, QStringLiteral("10000002"), QStringLiteral("2026-03-02 09:58:00"),
                 QStringLiteral("a &lt;b&gt; &amp; 中"), QStringLiteral("纯文本")),
            kNow);
        EXPECT_EQ(m.Type, c.expected) << c.type.toStdString();
        EXPECT_EQ(m.SenderId, 10000002);
        EXPECT_TRUE(m.TimeValid);
        EXPECT_EQ(m.SendTime, QDateTime(QDate(2026, 3, 2), QTime(9, 58)));
        EXPECT_EQ(m.Content, gbk::encode(QStringLiteral("a <b> & 中")));
        EXPECT_EQ(m.Extra, QStringLiteral("纯文本"));
    }
    const TIncomingMessage bad = ParseIncomingMessage(
        Body(QStringLiteral("0"), QStringLiteral("0"), QStringLiteral("昨天"), {}, {}), kNow);
    EXPECT_FALSE(bad.TimeValid);
    EXPECT_EQ(bad.SendTime, kNow);
    EXPECT_EQ(bad.SenderId, 0);
    EXPECT_EQ(ParseSendTime(QStringLiteral("2026-3-2 9:05:07")),
              QDateTime(QDate(2026, 3, 2), QTime(9, 5, 7)));
}

TEST(IncomingDuplicates, EqualMessagesAreKeptOnOneLinkAndRecognisedOnTheNext)
{
    TIncomingDuplicates filter(4);
    auto message = [](const QString& time, const QString& text, qint64 sender = 2) {
        TIncomingMessage m;
        m.SenderId = sender;
        m.TimeText = time;
        m.Content = text.toUtf8();
        return m;
    };
    // One link: equal lines each get their own identity.
    const QString a1 = filter.Admit(29, message("t1", "hello"), 1);
    const QString a2 = filter.Admit(29, message("t1", "hello"), 1);
    ASSERT_FALSE(a1.isEmpty());
    ASSERT_FALSE(a2.isEmpty());
    EXPECT_NE(a1, a2);
    EXPECT_LE(a1.size(), 60);
    // The next link: the first two are known again, a third is new; 0 keeps the link.
    EXPECT_TRUE(filter.Admit(29, message("t1", "hello"), 2).isEmpty());
    EXPECT_TRUE(filter.Admit(29, message("t1", "hello"), 0).isEmpty());
    EXPECT_FALSE(filter.Admit(29, message("t1", "hello"), 0).isEmpty());
    // Every field takes part.
    EXPECT_FALSE(filter.Admit(29, message("t2", "hello"), 2).isEmpty());
    EXPECT_FALSE(filter.Admit(29, message("t1", "hello!"), 2).isEmpty());
    EXPECT_FALSE(filter.Admit(29, message("t1", "hello", 3), 2).isEmpty());
    EXPECT_FALSE(filter.Admit(30, message("t1", "hello"), 2).isEmpty());
    // The oldest entries make room once the capacity is reached.
    EXPECT_EQ(filter.Count(), 4);
    EXPECT_EQ(filter.Admit(29, message("t1", "hello"), 3), a1);
}

// The server's copy of a push on the same link (the same number) is the same message, not one
// more equal one: it has the push's identity, and is let in again once the push was forgotten
// (its handling ended early); a new equal push on that link is a message of its own.
TEST(IncomingDuplicates, ACopyOfAPushOnTheSameLinkHasItsIdentityAndIsLetInOnceForgotten)
{
    TIncomingDuplicates filter;
    TIncomingMessage m;
    m.SenderId = 2;
    m.TimeText = QStringLiteral("t1");
    m.Content = "hello";
    const QString first = filter.Admit(29, m, 1, nullptr, 7);
    ASSERT_FALSE(first.isEmpty());
    QString copyOf;
    EXPECT_TRUE(filter.Admit(29, m, 1, &copyOf, 7).isEmpty());
    EXPECT_EQ(copyOf, first);
    filter.Forget(first);
    EXPECT_EQ(filter.Admit(29, m, 1, nullptr, 7), first);
    EXPECT_TRUE(filter.Admit(29, m, 1, nullptr, 7).isEmpty());
    const QString other = filter.Admit(29, m, 1, nullptr, 8);
    EXPECT_FALSE(other.isEmpty());
    EXPECT_NE(other, first);
    // On the next link the numbers start again: the same push written again is known.
    EXPECT_TRUE(filter.Admit(29, m, 2, nullptr, 1).isEmpty());
}

// A system message's text is bounded while it is decoded; a chat line's is not. The sender's
// mark is taken when it is short and plain, else ignored.
TEST(IncomingParse, SystemTextIsBoundedAndMarksAreChecked)
{
    const QString longText = QString(SystemTextLimit + 50, u'字');
    const TIncomingMessage system = ParseIncomingMessage(
        Body(QStringLiteral("255"), QStringLiteral("0"), QStringLiteral("2026-03-02 09:58:00"), longText, {}),
        kNow);
    EXPECT_EQ(gbk::decode(system.Content), QString(SystemTextLimit, u'字'));
    EXPECT_EQ(system.ContentCut, 50);
    const TIncomingMessage chat = ParseIncomingMessage(
        Body(QStringLiteral("0"), QStringLiteral("2"), QStringLiteral("2026-03-02 09:58:00"), longText, {}),
        kNow);
    EXPECT_EQ(gbk::decode(chat.Content), longText);
    EXPECT_EQ(chat.ContentCut, 0);

    struct Case {
        QString mark;
        QString taken;
    };
    const QString uuid = NewDeliveryId();
    for (const Case& c : {Case{uuid, uuid}, Case{QStringLiteral(" ab-12 "), QStringLiteral("ab-12")},
                          Case{QString(DeliveryIdLimit + 1, u'a'), {}}, Case{QStringLiteral("a b"), {}},
                          Case{QStringLiteral("标识"), {}}, Case{QStringLiteral("a'--"), {}}}) {
        const QString body = Body(QStringLiteral("0"), QStringLiteral("2"),
                                  QStringLiteral("2026-03-02 09:58:00"), {}, QStringLiteral("x"))
                                 .replace(QStringLiteral("</root>"),
                                          QStringLiteral("<消息标识>%1</消息标识></root>").arg(c.mark));
        EXPECT_EQ(ParseIncomingMessage(body, kNow).DeliveryId, c.taken) << c.mark.toStdString();
    }
    EXPECT_NE(NewDeliveryId(), uuid);
    EXPECT_LE(uuid.size(), DeliveryIdLimit);
}

// Lines with their senders' marks: the mark names the line on every link, so equal lines
// stay apart and a copy written again is known wherever it comes.
TEST(IncomingDuplicates, MarkedLinesAreToldApartByTheirMarks)
{
    TIncomingDuplicates filter;
    auto message = [](const QString& mark, qint64 sender = 2) {
        TIncomingMessage m;
        m.SenderId = sender;
        m.TimeText = QStringLiteral("t1");
        m.Content = "ok";
        m.DeliveryId = mark;
        return m;
    };
    const QString a = filter.Admit(29, message("a"), 1);
    ASSERT_FALSE(a.isEmpty());
    EXPECT_LE(a.size(), 60);
    // A new link: an equal line with its own mark is new, the first one again is not.
    EXPECT_FALSE(filter.Admit(29, message("b"), 2).isEmpty());
    EXPECT_TRUE(filter.Admit(29, message("a"), 2).isEmpty());
    EXPECT_TRUE(filter.Admit(29, message("a"), 0).isEmpty());
    // Sender and command take part; a line without a mark keeps the count of equal lines.
    EXPECT_FALSE(filter.Admit(29, message("a", 3), 2).isEmpty());
    EXPECT_FALSE(filter.Admit(30, message("a"), 2).isEmpty());
    EXPECT_FALSE(filter.Admit(29, message({}), 2).isEmpty());
    EXPECT_FALSE(filter.Admit(29, message({}), 2).isEmpty());
    EXPECT_TRUE(filter.Admit(29, message({}), 3).isEmpty());
}

TEST(IncomingAutoReply, OnlyWhileAwayForRecentLinesOfOnlineSenders)
{
    TAutoReplyCheck on;
    on.Enabled = true;
    on.ReplyText = QStringLiteral("稍后回复");
    on.OwnPresence = 3;
    on.SenderStatus = 0;
    struct Case {
        const char* name;
        int minutesAgo;
        int type;
        QString extra;
        std::function<void(TAutoReplyCheck&)> change;
        bool expected;
    };
    const auto none = [](TAutoReplyCheck&) {};
    const Case cases[] = {
        {"sent 4 minutes ago", 4, 0, {}, none, true},
        {"sent 5 minutes ago", 5, 0, {}, none, false},
        {"sent 4 minutes ahead", -4, 0, {}, none, true},
        {"an automatic reply itself", 0, 0, AutoReplyMark, none, false},
        {"a file offer", 0, 249, {}, none, false},
        {"a meeting file notice", 0, 152, {}, none, false},
        {"user online", 0, 0, {}, [](TAutoReplyCheck& c) { c.OwnPresence = 0; }, false},
        {"sender offline", 0, 0, {}, [](TAutoReplyCheck& c) { c.SenderStatus = 1; }, false},
        {"blank reply text", 0, 0, {}, [](TAutoReplyCheck& c) { c.ReplyText = QStringLiteral("  "); }, false},
        {"switched off", 0, 0, {}, [](TAutoReplyCheck& c) { c.Enabled = false; }, false},
    };
    for (const Case& c : cases) {
        TIncomingMessage m;
        m.Type = quint8(c.type);
        m.Extra = c.extra;
        m.SendTime = kNow.addSecs(-60 * c.minutesAgo);
        TAutoReplyCheck check = on;
        c.change(check);
        EXPECT_EQ(ShouldAutoReply(m, check, kNow), c.expected) << c.name;
    }
}

class IncomingStore : public GroupBarTest, protected clienttest::TAccountDb {
protected:
    void SetUp() override
    {
        GroupBarTest::SetUp();
        ASSERT_TRUE(Prepare(QStringLiteral("li")));
        CurrentAccount().UserDir = AppPaths().ProgramDir + QStringLiteral("li/");
        ASSERT_TRUE(db->OpenUser());
    }
    TDbRows rows(const QString& sql) { return db->Query(db->LogConnection, sql); }
};

TEST_F(IncomingStore, ChatLineKeepsItsBytesAndAShortenedName)
{
    QByteArray content(10000, '\0');
    for (int i = 0; i < content.size(); ++i)
        content[i] = char(i * 7);
    const QDateTime time(QDate(2026, 3, 2), QTime(9, 58, 1));
    ASSERT_TRUE(SaveChatRecord(db.get(), QString(30, u'名'), content, QStringLiteral("0"), time, 10000002));
    const TDbRows r =
        rows(QStringLiteral("select 好友ID, 好友姓名, 聊天内容, 聊天时间, 会议ID from 聊天记录"));
    ASSERT_EQ(r.rows.size(), 1u);
    EXPECT_EQ(r.value(0, QStringLiteral("好友ID")).toString(), QStringLiteral("10000002"));
    EXPECT_EQ(r.value(0, QStringLiteral("好友姓名")).toString(), QString(20, u'名'));
    EXPECT_EQ(r.value(0, QStringLiteral("聊天内容")).toByteArray(), content);
    EXPECT_EQ(r.value(0, QStringLiteral("会议ID")).toString(), QStringLiteral("0"));
    EXPECT_FALSE(SaveChatRecord(nullptr, QStringLiteral("a"), "x", QStringLiteral("0"), time, 1));
}

// The delivery identity is kept with the row and unique; a database made before it existed
// gets the column and keeps its rows.
TEST_F(IncomingStore, DeliveryIdentityIsUniqueAndAddedToOlderDatabases)
{
    const QDateTime time(QDate(2026, 3, 2), QTime(9, 58, 1));
    ASSERT_GT(db->ExecSQL(db->LogConnection, QStringLiteral("drop table 聊天记录")), -1);
    ASSERT_GT(db->ExecSQL(db->LogConnection,
                          QStringLiteral("create table 聊天记录(ID autoincrement(1,1) primary key, 好友ID "
                                         "varchar(20), 好友姓名 varchar(20), 聊天内容 IMAGE, 聊天时间 "
                                         "datetime, 会议ID varchar(20))")),
              -1);
    ASSERT_EQ(db->ExecSQL(db->LogConnection,
                          QStringLiteral("insert into 聊天记录(好友ID, 好友姓名, 聊天内容, 聊天时间, 会议ID) "
                                         "values('2', 'a', 'old', ?, '0')"),
                          {time}),
              1);
    EXPECT_FALSE(ChatRecordDelivered(db.get(), QStringLiteral("abc:1")));
    ASSERT_TRUE(SaveChatRecord(db.get(), "a", "x", QStringLiteral("0"), time, 2, QStringLiteral("abc:1")));
    EXPECT_TRUE(ChatRecordDelivered(db.get(), QStringLiteral("abc:1")));
    EXPECT_FALSE(SaveChatRecord(db.get(), "a", "x", QStringLiteral("0"), time, 2, QStringLiteral("abc:1")));
    ASSERT_TRUE(SaveChatRecord(db.get(), "a", "y", QStringLiteral("0"), time, 2));
    ASSERT_TRUE(SaveChatRecord(db.get(), "a", "z", QStringLiteral("0"), time, 2));
    EXPECT_EQ(rows(QStringLiteral("select ID from 聊天记录")).rows.size(), 4u);
    EXPECT_FALSE(ChatRecordDelivered(db.get(), {}));
}

TEST_F(IncomingStore, InboxRowsAreStoredWholeWithBoundValues)
{
    const QString quoted = QStringLiteral("他说\"你好\"'); delete from 收件表; --") + QString(300, u'长');
    ASSERT_TRUE(StoreInboxNotice(db.get(), quoted, kNow));
    ASSERT_TRUE(StoreInboxFromNumber(db.get(), QStringLiteral("13800000000"), QStringLiteral("短信"), kNow));
    const TDbRows r = rows(QStringLiteral("select 号码, 内容, 时间, 阅读标志 from 收件表 order by 编号"));
    ASSERT_EQ(r.rows.size(), 2u);
    EXPECT_EQ(r.value(0, QStringLiteral("内容")).toString(), quoted);
    EXPECT_EQ(r.value(0, QStringLiteral("时间")).toString(), QStringLiteral("2026-03-02 10:00:00"));
    EXPECT_EQ(r.value(1, QStringLiteral("号码")).toString(), QStringLiteral("13800000000"));
    EXPECT_EQ(r.value(1, QStringLiteral("时间")).toString(), QStringLiteral("2026-03-02 10:00:00"));
    EXPECT_EQ(r.value(1, QStringLiteral("阅读标志")).toInt(), 0);
}

TEST_F(IncomingStore, QuietMultiPersonChatsAreOfferedForCleanup)
{
    // Ids end in their creation time; now is 2026-03-02 10:00, the limit 5 days.
    const QString oldQuiet = QStringLiteral("10000001260220090000");  // 10 days old, last line 6 days ago
    const QString oldActive = QStringLiteral("10000001260220090100"); // 10 days old, last line 3 days ago
    const QString young = QStringLiteral("10000001260228090000");     // 2 days old, no line
    const QString oldSilent = QStringLiteral("10000001260101090000"); // old, never a line
    ASSERT_TRUE(SaveChatRecord(db.get(), "a", "x", oldQuiet, kNow.addDays(-6), 2));
    ASSERT_TRUE(SaveChatRecord(db.get(), "a", "x", oldActive, kNow.addDays(-3), 2));
    bool ok = false;
    EXPECT_EQ(FindInactiveChats(db.get(), {oldQuiet, oldActive, young, oldSilent}, 5, kNow, &ok),
              oldQuiet + u',' + oldSilent + u',');
    EXPECT_TRUE(ok);
}

TEST_F(IncomingStore, PendingListKeepsNodesNewestLastAndForgetsDeletedOnes)
{
    TBarNode* group = bar->AddGroup(QStringLiteral("研发部"));
    TBarNode* a = AddColleague(group, QStringLiteral("2"), QStringLiteral("李四"));
    TBarNode* b = AddColleague(group, QStringLiteral("3"), QStringLiteral("王五"));
    TConversations store;
    TPendingMessages pending(store);
    pending.Add(4, a, bar->Model());
    pending.Add(4, a, bar->Model());
    pending.Add(5, b, bar->Model());
    EXPECT_EQ(pending.Count(), 3);
    EXPECT_EQ(TPendingMessages::NodeOf(*pending.Newest()), b);
    EXPECT_EQ(pending.Nodes(), (QList<TBarNode*>{a, a, b}));
    EXPECT_EQ(pending.Remove(b), 1);
    EXPECT_EQ(TPendingMessages::NodeOf(*pending.Newest()), a);
    pending.Add(5, b, bar->Model());
    bar->DeleteMember(b);
    EXPECT_EQ(TPendingMessages::NodeOf(*pending.Newest()), a); // b is gone from the directory
    pending.Prune();
    EXPECT_EQ(pending.Count(), 2);
}

TEST(IncomingSound, ConfiguredFileElseTheShippedOne)
{
    QTemporaryDir dir;
    const QString program = dir.path() + u'/';
    const QString own = program + QStringLiteral("own.wav");
    QFile(own).open(QIODevice::WriteOnly);
    EXPECT_EQ(NewMessageSoundFile(true, own, program), own);
    EXPECT_EQ(NewMessageSoundFile(true, {}, program), QString()); // nothing shipped yet
    QDir().mkpath(program + QStringLiteral("Addins"));
    const QString shipped = program + QStringLiteral("Addins/msg.wav");
    QFile(shipped).open(QIODevice::WriteOnly);
    EXPECT_EQ(NewMessageSoundFile(true, {}, program), shipped);
    EXPECT_EQ(NewMessageSoundFile(true, program + QStringLiteral("missing.wav"), program), shipped);
    EXPECT_EQ(NewMessageSoundFile(false, own, program), QString());
}
