// Requests, routing, pushes and faults of the test communication server, driven by raw-socket clients.
#include "tests/support/testserver/TestCommServer.h"
#include "tests/support/testserver/TsRawClient.h"

#include <QDomDocument>
#include <gtest/gtest.h>

using namespace testserver;

namespace {

// User numbers of the demo, lisi and wangwu accounts, as used in login replies and pushes.
constexpr qint64 kDemo = 10000001;
constexpr qint64 kLisi = 10000002;
constexpr qint64 kWangwu = 10000003;

// Each test gets its own server with the demo company, started before the test body.
struct TestServerSession : ::testing::Test {
    TestCommServer srv{DemoCompany()};
    void SetUp() override { ASSERT_TRUE(srv.start()); }

    // Signs in and, when ready, sends 31 the way the client does after its first 121.
    std::unique_ptr<RawClient> signIn(const QString& account, bool ready = true)
    {
        auto c = std::make_unique<RawClient>();
        EXPECT_TRUE(c->connectTo(srv.port()));
        auto r = c->login(account, QStringLiteral("123456"), QStringLiteral("8001"));
        // EXPECT instead of ASSERT, because gtest's ASSERT macros only work in functions returning
        // void.
        EXPECT_TRUE(r && r->field(QStringLiteral("状态")) == QLatin1String("0"));
        if (ready) {
            EXPECT_TRUE(c->request(31));
        }
        return c;
    }
};

} // namespace

TEST_F(TestServerSession, EveryRequestGetsItsReply)
{
    auto c = signIn(QStringLiteral("demo"));
    // compress sends the body zlib-compressed; the 6 request is the only one sent that way.
    struct Pair {
        int code;
        QString body;
        bool compress;
    } pairs[] = {
        {5, codec::wrap(codec::element("id", "10000001")), false},
        {9, codec::wrap(QStringLiteral("<请求内容>SwapUserInfo\r\n\r\n</请求内容>")), false},
        {21, {}, false},
        {22, {}, false},
        {23, QStringLiteral("<root><目标好友id >0</目标好友id ><本人id >10000001</本人id ><zt>3</zt></root>"),
         false},
        {25, codec::wrap(QStringLiteral("<好友id>10000002</好友id>")), false},
        {32, {}, false},
        {33, {}, false},
        {8,
         codec::wrap(QStringLiteral("<检查内容>") + codec::base64Text(QStringLiteral("你好")) +
                     QStringLiteral("</检查内容>")),
         false},
        {6,
         codec::wrap(
             QStringLiteral("<短信类型>101</短信类型><提交短信 解析=\"否\"><目标号码>13800138000,13900139000"
                            "</目标号码><短信内容>") +
             codec::base64Text(QStringLiteral("测试")) + QStringLiteral("</短信内容></提交短信>")),
         true},
    };
    // A reply has the request's code plus 100, reply flag 1, and a body that decoded.
    for (const Pair& p : pairs) {
        auto r = c->request(p.code, p.body, p.compress);
        ASSERT_TRUE(r) << p.code;
        EXPECT_EQ(r->code(), p.code + 100);
        EXPECT_EQ(r->header.reply, 1);
        EXPECT_TRUE(r->decoded);
    }
    // Exactly one reply per request, nothing else flagged as a reply.
    c->pump(100);
    // pump reads for 100 ms; replies holds replies nobody waited for, so it must be empty.
    EXPECT_TRUE(c->replies.isEmpty());

    auto balance = c->request(5);
    EXPECT_EQ(balance->field(QStringLiteral("短信条")), QStringLiteral("500"));
    // 2147483647 is the largest 32-bit int.
    EXPECT_EQ(balance->field(QStringLiteral("语音短信条")), QStringLiteral("2147483647"));
    auto params = c->request(9);
    // The parameter reply is key=value lines ended by CRLF.
    EXPECT_TRUE(params->field(QStringLiteral("回复内容")).contains(QStringLiteral("视频会议=是\r\n")));
    auto details = c->request(25, codec::wrap(QStringLiteral("<好友id>10000002</好友id>")));
    EXPECT_EQ(codec::unbase64Text(details->field(QStringLiteral("姓名"))), QStringLiteral("李四"));
    EXPECT_EQ(details->field(QStringLiteral("性别")), QStringLiteral("false"));
    // The 23 request above sent zt 3, so demo's presence is now 3.
    EXPECT_EQ(srv.snapshot().findUser(kDemo)->presence, 3);
    // The one 6 request is stored as one mass send whose first item holds both comma-separated
    // numbers.
    ASSERT_EQ(srv.massSends().size(), 1);
    EXPECT_EQ(srv.massSends()[0].items[0].numbers.size(), 2);
    // The checked text is stored decoded from base64.
    EXPECT_EQ(srv.contentChecks(), QStringList{QStringLiteral("你好")});
}

TEST_F(TestServerSession, OrganisationAndMeetingListsAreWellFormedDocuments)
{
    auto c = signIn(QStringLiteral("demo"));
    auto org = c->request(21);
    ASSERT_TRUE(org);
    QDomDocument doc;
    // setContent fails on malformed XML, so the organisation list must be one complete document.
    ASSERT_TRUE(doc.setContent(org->text));
    EXPECT_EQ(doc.documentElement().tagName(), QStringLiteral("root"));
    const auto users = doc.elementsByTagName(QStringLiteral("user"));
    EXPECT_GE(users.size(), 13); // the demo account is listed twice (two departments)
    bool ownFound = false;
    for (int i = 0; i < users.size(); ++i) {
        const QDomElement u = users.at(i).toElement();
        if (u.attribute(QStringLiteral("id")) == QLatin1String("10000001")) {
            ownFound = true;
            EXPECT_EQ(codec::unbase64Text(u.firstChildElement(QStringLiteral("xm")).text()),
                      QStringLiteral("张三"));
            EXPECT_EQ(u.firstChildElement(QStringLiteral("zt")).text(), QStringLiteral("0"));
            // gip is the server's host:port followed by ';'.
            EXPECT_EQ(u.firstChildElement(QStringLiteral("gip")).text(), srv.hostPort() + QLatin1Char(';'));
        }
    }
    EXPECT_TRUE(ownFound);

    auto meetings = c->request(22);
    ASSERT_TRUE(meetings);
    for (const char* list : {"会议员工列表", "多人聊天列表", "投票列表"}) {
        QDomDocument part;
        const QString inner = meetings->field(QString::fromUtf8(list));
        // Each list is a fragment of several elements, so it is wrapped in a root element to be
        // parsed.
        ASSERT_TRUE(part.setContent(QStringLiteral("<root>") + inner + QStringLiteral("</root>"))) << list;
        EXPECT_GE(part.documentElement().elementsByTagName(QStringLiteral("group")).size(), 1) << list;
    }
    EXPECT_TRUE(meetings->text.contains(QStringLiteral("fix=\"true\"")));
    // The demo account has not voted: it gets nopassed false (a reminder); lisi has.
    EXPECT_TRUE(meetings->text.contains(QStringLiteral("<nopassed>false</nopassed>")));
    auto lisi = signIn(QStringLiteral("lisi"));
    // lisi's own request gives nopassed true.
    EXPECT_TRUE(lisi->request(22)->text.contains(QStringLiteral("<nopassed>true</nopassed>")));
}

TEST_F(TestServerSession, ChatIsRoutedBetweenTwoSessions)
{
    auto demo = signIn(QStringLiteral("demo"));
    auto lisi = signIn(QStringLiteral("lisi"));
    // The text contains '<' and '&', so the routed push must carry the escaped body unchanged.
    const QString body = chatXml(kDemo, QStringLiteral("10000002,"), QStringLiteral("晚上一起吃饭？<b>&"));
    auto r = demo->request(29, body, true);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->code(), 129);
    auto p = lisi->nextPush(29, 2000);
    ASSERT_TRUE(p);
    // The routed push is sent compressed and asks for an ack, which the auto-acking client sends
    // and the server logs.
    EXPECT_EQ(p->header.compressed, 1);
    EXPECT_EQ(p->header.ack, 1);
    EXPECT_EQ(p->text, body);
    EXPECT_EQ(codec::unescape(p->field(QStringLiteral("消息内容"))), QStringLiteral("晚上一起吃饭？<b>&"));
    EXPECT_TRUE(srv.waitFor(isAck(29, kLisi), 30000));

    // A message claiming another sender is not routed.
    const qint64 m = srv.mark();
    ASSERT_TRUE(
        demo->request(29, chatXml(kWangwu, QStringLiteral("10000002,"), QStringLiteral("冒充")), true));
    EXPECT_TRUE(srv.waitFor(isKind(EventKind::Dropped, 29), 30000, m));
    // The short 200 ms wait is enough to show nothing was pushed.
    EXPECT_FALSE(lisi->nextPush(29, 200));

    // A meeting message reaches the members named as targets.
    ASSERT_TRUE(
        lisi->request(30,
                      meetingXml(kLisi, QStringLiteral("10000001,"), QStringLiteral("10000001240520100500"),
                                 QStringLiteral("午餐群"), QStringLiteral("走吧")),
                      true));
    // The meeting's unique id comes through unchanged.
    auto mp = demo->nextPush(30, 2000);
    ASSERT_TRUE(mp);
    EXPECT_EQ(mp->field(QStringLiteral("唯一标识")), QStringLiteral("10000001240520100500"));
}

// The scripted colleague answers a one-to-one line and a meeting line only while nobody is
// signed in as him; once the person signs in, the lines reach him and nothing answers for him.
TEST_F(TestServerSession, TheScriptedColleagueAnswersOnlyWhileNobodySignsInAsHim)
{
    // The policy is copied, changed and set back; a delay of 0 makes the scripted answers come at
    // once.
    Policy p = srv.policy();
    p.autoAnswerUsers = {kLisi};
    p.autoAnswerDelayMs = 0;
    srv.setPolicy(p);
    auto demo = signIn(QStringLiteral("demo"));
    auto wangwu = signIn(QStringLiteral("wangwu"));
    const auto send = [&] {
        EXPECT_TRUE(
            demo->request(29, chatXml(kDemo, QStringLiteral("10000002,"), QStringLiteral("在吗")), true));
        EXPECT_TRUE(demo->request(30,
                                  meetingXml(kDemo, QStringLiteral("10000002,10000003,"),
                                             QStringLiteral("10000001240520100501"), QStringLiteral("午餐群"),
                                             QStringLiteral("走吧")),
                                  true));
    };
    send();
    // While lisi has no session, the server answers the one-to-one line as lisi.
    auto answer = demo->nextPush(29, 2000);
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->field(QStringLiteral("id")), QString::number(kLisi));
    EXPECT_TRUE(demo->nextPush(30, 2000));   // the room's answer to the sender
    // The first 30 push to wangwu is demo's line, the second the answer on lisi's behalf.
    ASSERT_TRUE(wangwu->nextPush(30, 2000)); // the line itself
    EXPECT_TRUE(wangwu->nextPush(30, 2000)); // and the answer to the others

    auto lisi = signIn(QStringLiteral("lisi"));
    send();
    // Once lisi is signed in, both lines reach him and nothing answers for him, as the empty waits
    // below show.
    EXPECT_TRUE(lisi->nextPush(29, 2000));
    EXPECT_TRUE(lisi->nextPush(30, 2000));
    EXPECT_TRUE(wangwu->nextPush(30, 2000));
    EXPECT_FALSE(demo->nextPush(29, 300));
    EXPECT_FALSE(demo->nextPush(30, 100));
    EXPECT_FALSE(wangwu->nextPush(30, 100));
}

TEST_F(TestServerSession, StoreAndForwardAcrossASignIn)
{
    auto demo = signIn(QStringLiteral("demo"));
    // wangwu has no session, so both lines are queued; the second names its target with CRLF
    // instead of a comma.
    ASSERT_TRUE(
        demo->request(29, chatXml(kDemo, QStringLiteral("10000003,"), QStringLiteral("第一条")), true));
    ASSERT_TRUE(
        demo->request(29, chatXml(kDemo, QStringLiteral("10000003\r\n"), QStringLiteral("第二条")), true));
    EXPECT_TRUE(srv.waitFor(isKind(EventKind::Queued, 29, kWangwu), 30000));

    // Signed in but not ready: still queued; the 31 flushes in order, after its reply.
    auto wangwu = signIn(QStringLiteral("wangwu"), false);
    // Without the 31 nothing is flushed.
    EXPECT_FALSE(wangwu->nextPush(29, 200));
    // The reply to 31 comes first, then the queued pushes in sending order.
    auto r = wangwu->request(31);
    ASSERT_TRUE(r);
    auto first = wangwu->nextPush(29, 2000);
    auto second = wangwu->nextPush(29, 2000);
    ASSERT_TRUE(first && second);
    EXPECT_EQ(codec::unbase64Text(first->field(QStringLiteral("扩展内容"))), QStringLiteral("第一条"));
    EXPECT_EQ(codec::unbase64Text(second->field(QStringLiteral("扩展内容"))), QStringLiteral("第二条"));
    EXPECT_TRUE(srv.waitFor(isKind(EventKind::Flushed, 29, kWangwu), 30000));

    // With the queue off, nothing is kept.
    wangwu->abort();
    // The session must be gone before the next send, so the message finds wangwu offline with the
    // queue off.
    srv.updatePolicy([](Policy& p) { p.offlineQueue = false; });
    ASSERT_TRUE(srv.waitUntil([&] { return srv.sessionOf(kWangwu) == 0; }, 30000));
    ASSERT_TRUE(demo->request(29, chatXml(kDemo, QStringLiteral("10000003,"), QStringLiteral("丢了")), true));
    auto again = signIn(QStringLiteral("wangwu"));
    // With the queue off, nothing was kept for wangwu.
    EXPECT_FALSE(again->nextPush(29, 200));
}

TEST_F(TestServerSession, UnacknowledgedPushesAreResentThenRedeliveredAfterReconnect)
{
    // A 60 ms interval with at most 2 resends keeps the test fast.
    srv.updatePolicy([](Policy& p) {
        p.resendIntervalMs = 60;
        p.maxResends = 2;
    });
    auto demo = signIn(QStringLiteral("demo"));
    // autoAck off leaves the push unacknowledged, so it is resent.
    demo->autoAck = false;
    const quint32 seq = srv.pushSystemNotice(kDemo, 0, QStringLiteral("通知\"1\""));
    ASSERT_NE(seq, 0u);
    auto p1 = demo->nextPush(29, 2000);
    auto p2 = demo->nextPush(29, 2000);
    ASSERT_TRUE(p1 && p2);
    EXPECT_EQ(p1->seq(), seq);
    EXPECT_EQ(p2->seq(), seq); // same number: the client's filter drops the copy
    // The quotes in the notice are escaped as &quot;.
    EXPECT_EQ(p1->field(QStringLiteral("消息内容")), QStringLiteral("通知&quot;1&quot;"));
    EXPECT_TRUE(srv.waitFor(isKind(EventKind::PushResent, 29, kDemo), 30000));
    // Acking the copy acks the push, since both carry the same sequence.
    demo->ack(*p2);
    EXPECT_TRUE(srv.waitFor(isAck(29, kDemo), 30000));
    const qint64 m = srv.mark();
    demo->pump(200);
    // A timeout of 0 checks only the events already logged since m: no resend after the ack.
    EXPECT_FALSE(srv.waitFor(isKind(EventKind::PushResent), 0, m));

    // Given up after maxResends; on a link loss before the ack, delivered again after the next 31.
    const quint32 seq2 = srv.pushChat(kLisi, kDemo, QStringLiteral("在吗"));
    // The push is read but not acked, then the link is dropped.
    ASSERT_TRUE(demo->nextPush(29, 2000));
    demo->abort();
    ASSERT_TRUE(srv.waitUntil([&] { return srv.sessionOf(kDemo) == 0; }, 30000));
    auto back = signIn(QStringLiteral("demo"));
    // signIn sends 31, after which the unacked push is delivered again.
    auto again = back->nextPush(29, 2000);
    ASSERT_TRUE(again);
    EXPECT_EQ(codec::unbase64Text(again->field(QStringLiteral("扩展内容"))), QStringLiteral("在吗"));
    (void)seq2;
}

TEST_F(TestServerSession, ResentRequestIsAnsweredFromTheCacheWithoutRepeatingItsEffect)
{
    auto demo = signIn(QStringLiteral("demo"));
    auto lisi = signIn(QStringLiteral("lisi"));
    // The server swallows its next 29 reply, so the first wait gets nothing.
    srv.addReplyRule(ReplyRule::dropNext(29));
    const QString body = chatXml(kDemo, QStringLiteral("10000002,"), QStringLiteral("只一次"));
    // send() returns the sequence without waiting for a reply.
    const quint32 seq = demo->send(29, body, true);
    EXPECT_FALSE(demo->waitReply(seq, 200));
    // The resend reuses the sequence, so the server replies from its cache and does not route the
    // chat again.
    ASSERT_TRUE(demo->resend(29, seq, body, true));
    auto r = demo->waitReply(seq, 30000);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->code(), 129);
    EXPECT_TRUE(lisi->nextPush(29, 1000));
    EXPECT_FALSE(lisi->nextPush(29, 200)); // routed once only
}

TEST_F(TestServerSession, ReplyRulesDelayHoldDuplicateAndReshape)
{
    auto c = signIn(QStringLiteral("demo"));
    // duplicateNext makes two replies with the same sequence.
    srv.addReplyRule(ReplyRule::duplicateNext(5));
    quint32 seq = c->send(5);
    ASSERT_TRUE(c->waitReply(seq));
    ASSERT_TRUE(c->waitReply(seq));

    // A held reply stays until releaseHeld(), which returns how many it let go.
    srv.addReplyRule(ReplyRule::holdNext(32));
    seq = c->send(32);
    EXPECT_FALSE(c->waitReply(seq, 200));
    EXPECT_EQ(srv.releaseHeld(), 1);
    ASSERT_TRUE(c->waitReply(seq));

    // Delayed by 150 ms: too late for a 50 ms wait, in time for a long one.
    srv.addReplyRule(ReplyRule::delayNext(33, 150));
    seq = c->send(33);
    EXPECT_FALSE(c->waitReply(seq, 50));
    EXPECT_TRUE(c->waitReply(seq, 30000));

    // The reply takes its sequence, flag, body and form from the rule, so the client waits on 4242
    // instead of the sequence it sent.
    ReplyRule odd;
    odd.requestCode = 21;
    odd.times = 1;
    odd.sequence = 4242;
    odd.replyFlag = 2;
    odd.body = QStringLiteral("<root>raw</root>");
    odd.form = ReplyRule::Form::Enciphered;
    srv.addReplyRule(odd);
    c->send(21);
    auto r = c->waitReply(4242, 30000);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->header.reply, 2);
    EXPECT_EQ(r->header.enciphered, 1);
    EXPECT_EQ(r->text, QStringLiteral("<root>raw</root>"));
}

TEST_F(TestServerSession, InjectedPushesOfEveryKind)
{
    auto c = signIn(QStringLiteral("demo"));
    // A copy of the company supplies meeting and vote ids for the pushes.
    const Company company = srv.snapshot().companies[0];
    PushOptions reused; // a number already used: the client's duplicate filter drops it
    reused.ack = false;
    reused.sequence = 1;
    PushOptions queued;
    queued.queueIfOffline = true;
    struct Expect {
        quint32 seq;
        int code;
        const char* field;
    };
    // Each push call returns the sequence it wrote, or 0 when nothing was written.
    const QList<Expect> expects = {
        {srv.pushPresence(kDemo, kLisi, 3, QStringLiteral("192.168.1.11"), 9052,
                          QStringLiteral("127.0.0.1:1;")),
         23, "本人id"},
        {srv.pushPresence(kDemo, kLisi), 23, "gip"},
        {srv.pushChat(kLisi, kDemo, QStringLiteral("你好")), 29, "扩展内容"},
        {srv.pushMeetingMessage(kLisi, kDemo, company.meetings[2].id, QStringLiteral("开饭")), 30,
         "唯一标识"},
        {srv.pushSystemNotice(kDemo, 1, QStringLiteral("新版本"), QStringLiteral("http://127.0.0.1/")), 29,
         "扩展内容"},
        {srv.pushKick(kDemo), 29, "消息类型"},
        {srv.pushMeetingChange(kDemo, company.meetings[1], 0), 26, "会议名称"},
        {srv.pushVideoMeetingChange(
             kDemo, {QStringLiteral("CONF1"), QStringLiteral("视频"), kLisi, {kLisi, kDemo}}, 2),
         26, "会议类型"},
        {srv.pushVoteChange(kDemo, company.votes[0], 0), 43, "投票名称"},
        {srv.pushProfile(kDemo, kLisi), 24, "姓名"},
        {srv.pushPictureNumber(kDemo, kLisi), 24, "头像序号"},
        {srv.pushPicture(kDemo, kLisi), 134, "状态"},
        {srv.pushBalance(kDemo), 105, "人民币"},
        {srv.pushContactMark(kDemo), 132, "标记值"},
        {srv.push(kDemo, 29, QStringLiteral("<root>x</root>"), reused), 29, "root"},
    };
    // Pushes with the same code arrive in the order sent, so each nextPush matches the next entry
    // of its code.
    for (const Expect& e : expects) {
        ASSERT_NE(e.seq, 0u) << e.code;
        auto p = c->nextPush(e.code, 2000);
        ASSERT_TRUE(p) << e.code;
        EXPECT_EQ(p->seq(), e.seq) << e.code;
        // Only the presence of the named element is checked.
        EXPECT_TRUE(p->text.contains(QLatin1Char('<') + QString::fromUtf8(e.field))) << e.code;
    }
    // Pushes to a user who is not signed in are not written unless queued.
    EXPECT_EQ(srv.pushChat(kDemo, kWangwu, QStringLiteral("x")), 0u);
    // A queued push also returns 0, but it is logged as Queued.
    EXPECT_EQ(srv.push(kWangwu, 29, QStringLiteral("<root/>"), queued), 0u);
    EXPECT_TRUE(srv.waitFor(isKind(EventKind::Queued, 29, kWangwu), 30000));
}

TEST_F(TestServerSession, PresenceIsPushedOnSignInChangeAndLinkLoss)
{
    auto demo = signIn(QStringLiteral("demo"));
    auto lisi = signIn(QStringLiteral("lisi"));
    // lisi's sign-in is published to demo as a presence push.
    auto on = demo->nextPush(23, 2000);
    ASSERT_TRUE(on);
    EXPECT_EQ(on->field(QStringLiteral("本人id")), QStringLiteral("10000002"));
    EXPECT_EQ(on->field(QStringLiteral("zt")), QStringLiteral("0"));
    EXPECT_EQ(on->field(QStringLiteral("ip")), QStringLiteral("127.0.0.1"));
    EXPECT_EQ(on->field(QStringLiteral("gip")), srv.hostPort() + QLatin1Char(';'));

    ASSERT_TRUE(lisi->request(
        23,
        QStringLiteral("<root><目标好友id >0</目标好友id ><本人id >10000002</本人id ><zt>2</zt></root>")));
    auto hidden = demo->nextPush(23, 2000);
    ASSERT_TRUE(hidden);
    EXPECT_EQ(hidden->field(QStringLiteral("zt")), QStringLiteral("2"));
    // hiddenPublishedAs makes a presence of 2 publish as 1, with the ip left empty.
    srv.updatePolicy([](Policy& p) { p.hiddenPublishedAs = 1; });
    srv.setPresence(kLisi, 2);
    hidden = demo->nextPush(23, 2000);
    ASSERT_TRUE(hidden);
    EXPECT_EQ(hidden->field(QStringLiteral("zt")), QStringLiteral("1"));
    EXPECT_EQ(hidden->field(QStringLiteral("ip")), QString());

    // Losing the link publishes lisi as 1.
    lisi->abort();
    auto off = demo->nextPush(23, 2000);
    ASSERT_TRUE(off);
    EXPECT_EQ(off->field(QStringLiteral("zt")), QStringLiteral("1"));
}

TEST_F(TestServerSession, HostileInputIsDroppedAndTheLinkClosed)
{
    const QList<QByteArray> hostile = {
        QByteArray::fromHex("553300010000010000000a00000005"), // total < 15
        QByteArray::fromHex("5533000100000100000001000001"
                            "05"),                                       // 16 MiB+ announced
        QByteArray::fromHex("553300010001010000001400000005") + "abcde", // compressed, not zlib
        QByteArray::fromHex("553300010100010000001400000014") + "abcde", // login that deciphers to junk
    };
    for (const QByteArray& bytes : hostile) {
        auto c = std::make_unique<RawClient>();
        ASSERT_TRUE(c->connectTo(srv.port()));
        // A fresh mark per case makes each wait see only that case's Dropped event.
        const qint64 m = srv.mark();
        c->sendRaw(bytes);
        EXPECT_TRUE(srv.waitFor(isKind(EventKind::Dropped), 30000, m)) << bytes.toHex().constData();
        EXPECT_TRUE(c->waitClosed(2000)) << bytes.toHex().constData();
    }
    // A probe (connect and close at once) leaves nothing behind; the server still answers.
    {
        RawClient probe;
        ASSERT_TRUE(probe.connectTo(srv.port()));
        // The probe closes at once without sending anything.
        probe.close();
    }
    auto c = signIn(QStringLiteral("demo"));
    EXPECT_TRUE(c->request(5));
    // Only the signed-in session remains: the probe and the dropped links left none behind.
    EXPECT_TRUE(srv.waitUntil([&] { return srv.sessions().size() == 1; }, 30000)) << srv.dump().toStdString();
}

TEST_F(TestServerSession, MalformedPacketsAndLinkFaultsReachTheClient)
{
    auto c = signIn(QStringLiteral("demo"));
    ASSERT_TRUE(srv.sendMalformed(kDemo, Malformed::HeaderOnly));
    auto p = c->nextPush(29, 2000);
    ASSERT_TRUE(p);
    // HeaderOnly still reaches the client as a type-29 push, with an empty body.
    EXPECT_TRUE(p->body.isEmpty());
    ASSERT_TRUE(srv.sendMalformed(kDemo, Malformed::BadZlib));
    p = c->nextPush(29, 2000);
    ASSERT_TRUE(p);
    // BadZlib arrives as a frame whose body could not be decoded.
    EXPECT_FALSE(p->decoded);
    ASSERT_TRUE(srv.sendMalformed(kDemo, Malformed::BadReplyFlag));
    ASSERT_TRUE(srv.sendMalformed(kDemo, Malformed::BadMagic));
    ASSERT_TRUE(srv.sendMalformed(kDemo, Malformed::ShortLength));
    c->pump(100);
    // The remaining malformed frames leave an error text on the client.
    EXPECT_FALSE(c->error.isEmpty());

    // Stall: the server neither reads nor writes until resumed.
    auto d = signIn(QStringLiteral("lisi"));
    // While stalled the request gets no reply; resuming lets it through.
    ASSERT_TRUE(srv.stallLink(kLisi));
    const quint32 seq = d->send(5);
    EXPECT_FALSE(d->waitReply(seq, 200));
    ASSERT_TRUE(srv.stallLink(kLisi, false));
    EXPECT_TRUE(d->waitReply(seq, 30000));

    // cutLink closes lisi's link; the truncated body sent next ends with demo's link closed too.
    ASSERT_TRUE(srv.cutLink(kLisi));
    EXPECT_TRUE(d->waitClosed(2000));
    ASSERT_TRUE(srv.sendMalformed(kDemo, Malformed::TruncatedBody));
    EXPECT_TRUE(c->waitClosed(2000));

    // The next incoming connection is accepted and then closed at once.
    srv.acceptThenClose(1);
    RawClient refused;
    ASSERT_TRUE(refused.connectTo(srv.port()));
    EXPECT_TRUE(refused.waitClosed(2000));
}
