// The receive and send threads against the project's test communication server:
// acknowledgements and duplicates, reply prefixes, link loss and reconnect, deadlines,
// resends and the read limit on the injectable clock, malformed input.
#include "Socks5TestRelay.h"
#include "core/GlobalParameter.h"
#include "core/QvCodec.h"
#include "core/U_BaseClass.h"
#include "core/U_BaseClass_link.h"
#include "platform/Clock.h"
#include "platform/Gbk.h"
#include "platform/MainThread.h"
#include "platform/NetworkEvent.h"
#include "tests/support/client/ClientTestUtil.h"
#include "tests/support/client/LogTail.h"
#include "tests/support/testserver/TestCommServer.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QScopeGuard>
#include <QTimer>
#include <algorithm>
#include <gtest/gtest.h>
#include <set>
#include <thread>

using namespace clienttest;
using testserver::EventKind;

namespace {

const bool g_privateLog = clienttest::UsePrivateLog();
constexpr qint64 Demo = 10000001;

QString Frame(const QString& elements)
{
    return QStringLiteral("<?xml version=\"1.0\" encoding=\"GB2312\"?><root>") + elements +
           QStringLiteral("</root>");
}

// Small requests of this test: the request catalogue builds the real ones. The reply
// prefix follows the three rules of the presence change, the mass send and the vote.
class Request : public TQvAction {
public:
    enum class Prefix { None, Presence, MassSend, Vote };

    Request(TQvClient* c, int command, QString body = {}, Prefix prefix = Prefix::None)
        : TQvAction(c), m_command(command), m_body(std::move(body)), m_prefix(prefix)
    {
        Init();
    }
    void Init() override
    {
        CommandCode = m_command;
        NeedAck = 1;
        Compressed = m_command == 6 || m_command == 29 || m_command == 30 ? 1 : 0;
        Encrypted = m_command == 20 ? 1 : 0;
    }
    void BuildRequest() override
    {
        if (!m_body.isEmpty())
            AppendRequest(Frame(m_body));
    }
    QByteArray ReplyPrefix() const override
    {
        switch (m_prefix) {
        case Prefix::Presence:
            return PresencePrefix(3);
        case Prefix::MassSend:
            return MassSendPrefix(Sequence, 101);
        case Prefix::Vote:
            return VotePrefix("v1");
        case Prefix::None:
            break;
        }
        return {};
    }

private:
    int m_command;
    QString m_body;
    Prefix m_prefix;
};

std::unique_ptr<Request> Login(TQvClient* c)
{
    return std::make_unique<Request>(
        c, 20,
        QStringLiteral("<用户名>demo</用户名><密码>123456</密码><企业代码>8001</企业代码>"
                       "<用户类型>C</用户类型><状态>0</状态>"));
}

struct Received {
    quint8 command;
    QByteArray body;
};

class ThreadsWithServer : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(srv.start());
        srv.updatePolicy([](testserver::Policy& p) { p.resendIntervalMs = 600000; });
    }
    void TearDown() override
    {
        client.reset();
        SetAppClock(nullptr);
    }

    // A client signed in as the demo user; every reconnect signs in again, as the main
    // window does.
    void SignIn()
    {
        client = std::make_unique<TQvClient>(false);
        client->SetHost(QStringLiteral("127.0.0.1"));
        client->SetPort(srv.port());
        client->SetOnReceive([this](quint8 cmd, const QByteArray& body) {
            order.push_back(QStringLiteral("receive %1").arg(cmd));
            received.push_back({cmd, body});
        });
        client->OnReconnect = [this](TQvClient* c) {
            ++reconnects;
            c->PostAction(Login(c));
        };
        ASSERT_TRUE(client->Connect());
        client->Status = 0;
        client->SetActive(true);
        const qint64 from = srv.mark();
        client->PostAction(Login(client.get()));
        ASSERT_TRUE(srv.waitFor(testserver::isLogin(Demo), 10000, from));
        ASSERT_TRUE(WaitFor([&] { return Count(120) >= 1; }));
    }

    int Count(quint8 command) const
    {
        return int(std::count_if(received.begin(), received.end(),
                                 [command](const Received& r) { return r.command == command; }));
    }
    int Events(const testserver::EventPredicate& pred, qint64 from = 0) const
    {
        const auto list = srv.events(from);
        return int(std::count_if(list.begin(), list.end(), pred));
    }
    // Posts a request whose events are counted in failures / responses.
    Request* Post(int command, const QString& body = {}, Request::Prefix prefix = Request::Prefix::None)
    {
        auto owned = std::make_unique<Request>(client.get(), command, body, prefix);
        Request* a = owned.get();
        const quint32 seq = a->Sequence;
        a->OnFail = [this, seq](TQvAction*) { ++failures[seq]; };
        a->OnResponse = [this, seq](TQvAction*) {
            ++responses[seq];
            order.push_back(QStringLiteral("response"));
        };
        client->PostAction(std::move(owned));
        return a;
    }

    testserver::TestCommServer srv{testserver::DemoCompany()};
    std::unique_ptr<TQvClient> client;
    std::vector<Received> received;
    std::vector<QString> order;
    std::map<quint32, int> failures;
    std::map<quint32, int> responses;
    int reconnects = 0;
};

TEST_F(ThreadsWithServer, RepeatedPushIsAcknowledgedTwiceAndDeliveredOnce)
{
    SignIn();
    const QString body = Frame(QStringLiteral("<消息类型>0</消息类型><id>10000002</id>"));
    testserver::PushOptions seven;
    seven.ack = true;
    seven.sequence = 7;
    const qint64 from = srv.mark();
    srv.push(Demo, 29, body, seven);
    srv.push(Demo, 29, body, seven);
    // Two acknowledgements reach the server (it counts the second as one for no waiting push).
    const auto ackOf7 = [](const testserver::Event& e) {
        return e.kind == EventKind::PacketIn && e.header.reply == 1 && e.code == 29 && e.seq == 7 &&
               e.raw.size() == 15;
    };
    ASSERT_TRUE(srv.waitUntil([&] { return Events(ackOf7, from) == 2; }, 10000))
        << srv.dump(from).toStdString() << "client log:\n"
        << clienttest::TLogTail{0}.text().right(3000).toStdString();
    // Pushes are delivered in order: once a later one is in, the duplicate is known dropped.
    srv.pushContactMark(Demo);
    ASSERT_TRUE(WaitFor([&] { return Count(132) == 1; }));
    ASSERT_EQ(Count(29), 1);
    const auto chat =
        std::find_if(received.begin(), received.end(), [](const Received& r) { return r.command == 29; });
    EXPECT_EQ(gbk::decode(chat->body), body);

    // After a reconnect the same number is new again.
    srv.cutLink(Demo);
    ASSERT_TRUE(WaitFor([&] { return reconnects == 1 && Count(120) == 2; }, 10000));
    srv.push(Demo, 29, body, seven);
    ASSERT_TRUE(WaitFor([&] { return Count(29) == 2; }));

    // So it is on a link the client made itself after going offline (signing in again from
    // the presence menu), which the receive thread never reconnected.
    client->Status = 1;
    client->Disconnect();
    ASSERT_TRUE(WaitFor([&] { return srv.sessionOf(Demo) == 0; }, 10000));
    ASSERT_TRUE(client->Connect());
    client->Status = 0;
    client->PostAction(Login(client.get()));
    ASSERT_TRUE(WaitFor([&] { return Count(120) == 3; }, 10000));
    EXPECT_EQ(reconnects, 1);
    srv.push(Demo, 29, body, seven);
    EXPECT_TRUE(WaitFor([&] { return Count(29) == 3; }, 30000))
        << clienttest::TLogTail{0}.text().right(3000).toStdString();
}

// A push still waiting for the main thread when the server writes it again: the copy is not
// acknowledged before the push's handler has stored it (then both are), nor handed on. A push
// whose handler could not store it is not acknowledged at all, nor are its copies.
TEST_F(ThreadsWithServer, CopiesOfAPushNotYetStoredWaitForIt)
{
    SignIn();
    const QString body = Frame(QStringLiteral("<消息类型>0</消息类型><id>10000002</id>"));
    const auto acksOf = [&](quint32 seq, qint64 from) {
        return Events(
            [seq](const testserver::Event& e) {
                return e.kind == EventKind::PacketIn && e.header.reply == 1 && e.code == 29 && e.seq == seq &&
                       e.raw.size() == 15;
            },
            from);
    };
    const auto pushTwice = [&](quint32 seq) {
        testserver::PushOptions options;
        options.ack = true;
        options.sequence = seq;
        const clienttest::TLogTail log;
        srv.push(Demo, 29, body, options);
        srv.push(Demo, 29, body, options);
        // The main thread serves no events meanwhile: the receive thread has read the copy.
        return WaitWithoutEvents([&] { return log.text().contains(QStringLiteral("重发的副本暂不回应")); },
                                 10000);
    };
    bool keepUnacknowledged = false;
    client->SetOnReceive([&](quint8 cmd, const QByteArray& b) {
        received.push_back({cmd, b});
        if (keepUnacknowledged && cmd == 29)
            client->KeepPushUnacknowledged();
    });

    const qint64 from = srv.mark();
    ASSERT_TRUE(pushTwice(61));
    EXPECT_EQ(acksOf(61, from), 0);
    ASSERT_TRUE(WaitFor([&] { return acksOf(61, from) == 2; })) << srv.dump(from).toStdString();
    EXPECT_EQ(Count(29), 1);

    keepUnacknowledged = true;
    ASSERT_TRUE(pushTwice(62));
    ASSERT_TRUE(WaitFor([&] { return Count(29) == 2; }));
    srv.pushContactMark(Demo); // handled after 62, acknowledged once handled
    ASSERT_TRUE(WaitFor([&] { return Count(132) == 1; }));
    ASSERT_TRUE(srv.waitFor(testserver::isAck(132, Demo), 10000, from));
    EXPECT_EQ(acksOf(62, from), 0) << srv.dump(from).toStdString();
    EXPECT_EQ(Count(29), 2);
}

// The acknowledgement a held message takes is that of the push being handled now. Push 71's
// handler runs an event loop of its own; what runs in it cannot take 71's acknowledgement nor keep
// 71 unacknowledged: a timer's job, and push 72, whose handler keeps it for later (it takes 72's
// own). 71 is acknowledged when its handler returns, 72 once what holds it says it is stored.
TEST_F(ThreadsWithServer, AHeldMessageTakesOnlyTheAcknowledgementOfThePushBeingHandled)
{
    SignIn();
    const QString outer = Frame(QStringLiteral("<消息类型>0</消息类型><id>10000002</id>"));
    const QString inner = Frame(QStringLiteral("<消息类型>0</消息类型><id>10000003</id>"));
    const auto acksOf = [&](quint32 seq, qint64 from) {
        return Events(
            [seq](const testserver::Event& e) {
                return e.kind == EventKind::PacketIn && e.header.reply == 1 && e.code == 29 && e.seq == seq;
            },
            from);
    };
    const auto push = [&](const QString& body, quint32 seq) {
        testserver::PushOptions options;
        options.ack = true;
        options.sequence = seq;
        srv.push(Demo, 29, body, options);
    };
    std::function<void(bool)> takenByTimer;
    std::function<void(bool)> takenByInner;
    bool timerRan = false;
    bool innerHandled = false;
    bool outerReturned = false;
    client->SetOnReceive([&](quint8 cmd, const QByteArray& b) {
        received.push_back({cmd, b});
        if (cmd != 29)
            return;
        if (gbk::decode(b) == inner) {
            takenByInner = client->DeferPushAcknowledgement();
            innerHandled = true;
            return;
        }
        QEventLoop loop;
        QTimer::singleShot(0, [&] {
            takenByTimer = client->DeferPushAcknowledgement();
            client->KeepPushUnacknowledged();
            timerRan = true;
        });
        push(inner, 72);
        QTimer check;
        QObject::connect(&check, &QTimer::timeout, [&] {
            if (timerRan && innerHandled)
                loop.quit();
        });
        check.start(5);
        QTimer::singleShot(20000, &loop, &QEventLoop::quit);
        loop.exec();
        outerReturned = true;
    });

    const qint64 from = srv.mark();
    push(outer, 71);
    ASSERT_TRUE(WaitFor([&] { return outerReturned; }, 30000));
    EXPECT_TRUE(timerRan);
    ASSERT_TRUE(innerHandled);
    EXPECT_FALSE(takenByTimer) << "a timer in the handler's event loop took the push's acknowledgement";
    ASSERT_TRUE(takenByInner);
    EXPECT_TRUE(WaitFor([&] { return acksOf(71, from) == 1; }, 10000)) << srv.dump(from).toStdString();
    EXPECT_EQ(acksOf(72, from), 0);
    takenByInner(true);
    EXPECT_TRUE(WaitFor([&] { return acksOf(72, from) == 1; }, 10000)) << srv.dump(from).toStdString();
    EXPECT_EQ(acksOf(71, from), 1);
}

// Pushes read while the main thread is busy are handled in one go, and their acknowledgements
// queue up together: the send thread writes them together, yet each push gets its own
// acknowledgement, once, and the log has each one's lines.
TEST_F(ThreadsWithServer, AcknowledgementsQueuedTogetherAreEachWrittenOnce)
{
    SignIn();
    const QString body = Frame(QStringLiteral("<消息类型>0</消息类型><id>10000002</id>"));
    constexpr quint32 First = 1000;
    constexpr int Pushes = 40;
    const auto acks = [&](qint64 from) {
        std::multiset<quint32> seqs;
        for (const testserver::Event& e : srv.events(from)) {
            if (e.kind == EventKind::PacketIn && e.header.reply == 1 && e.code == 29 && e.raw.size() == 15)
                seqs.insert(e.seq);
        }
        return seqs;
    };
    const clienttest::TLogTail log;
    const qint64 from = srv.mark();
    for (int i = 0; i < Pushes; ++i) {
        testserver::PushOptions options;
        options.ack = true;
        options.sequence = First + quint32(i);
        srv.push(Demo, 29, body, options);
    }
    const QString last = QStringLiteral("accept: 29 %1").arg(First + Pushes - 1);
    ASSERT_TRUE(WaitWithoutEvents([&] { return log.text().contains(last); }, 10000));
    EXPECT_TRUE(acks(from).empty()); // none is handled yet

    ASSERT_TRUE(WaitFor([&] { return acks(from).size() >= std::size_t(Pushes); }, 10000))
        << srv.dump(from).toStdString();
    ASSERT_TRUE(WaitFor([&] { return Count(29) == Pushes; }));
    std::multiset<quint32> expected;
    for (int i = 0; i < Pushes; ++i)
        expected.insert(First + quint32(i));
    EXPECT_EQ(acks(from), expected);
    // The send thread logs a write as done once the write has returned, which may be after
    // the server has read it.
    const QString done = QStringLiteral("发送回应包完成");
    ASSERT_TRUE(WaitFor([&] { return log.text().count(done) >= Pushes; })) << log.text().count(done);
    const QString text = log.text();
    for (int i = 0; i < Pushes; ++i)
        EXPECT_EQ(text.count(QStringLiteral("生成回应包%1 29 1").arg(First + quint32(i))), 1) << i;
    EXPECT_EQ(text.count(QStringLiteral("准备发送回应包")), Pushes);
    EXPECT_EQ(text.count(QStringLiteral("发送回应包完成")), Pushes);
}

TEST_F(ThreadsWithServer, AcknowledgementsOfALostLinkAreNeverWrittenOnTheNextOne)
{
    SignIn();
    const QString body = Frame(QStringLiteral("<消息类型>0</消息类型><id>10000002</id>"));
    const qint64 from = srv.mark();
    // A push followed at once by the end of its link: the client reconnects within
    // milliseconds, well inside one send pass, while the acknowledgement is still queued.
    for (int round = 1; round <= 3; ++round) {
        testserver::PushOptions options;
        options.ack = true;
        options.sequence = quint32(900 + round);
        srv.push(Demo, 29, body, options);
        srv.cutLink(Demo);
        ASSERT_TRUE(WaitFor([&] { return reconnects == round && Count(120) == round + 1; }))
            << "reconnects " << reconnects << "\n"
            << srv.dump(from).toStdString() << "client log:\n"
            << clienttest::TLogTail{0}.text().right(4000).toStdString();
    }
    // On every new link the login is the first packet the client writes.
    std::map<int, bool> signedIn; // session -> its login was seen
    for (const testserver::Event& e : srv.events(from)) {
        if (e.kind == EventKind::Connected)
            signedIn[e.session] = false;
        if (e.kind != EventKind::PacketIn || !signedIn.count(e.session))
            continue;
        if (e.code == 20 && e.header.reply == 0)
            signedIn[e.session] = true;
        EXPECT_TRUE(signedIn[e.session])
            << "session " << e.session << " got code " << e.code << " seq " << e.seq << " before its login";
    }
    EXPECT_EQ(signedIn.size(), 3u);
}

TEST_F(ThreadsWithServer, ReplyPrefixesComeAfterTheResponseEvent)
{
    SignIn();
    struct Case {
        const char* name;
        int command;
        QString body;
        Request::Prefix prefix;
    } cases[] = {
        {"mass send", 6,
         QStringLiteral("<短信类型>101</短信类型><提交短信><目标号码>13800138000</目标号码>"
                        "<短信内容>5L2g5aW9</短信内容></提交短信>"),
         Request::Prefix::MassSend},
        {"presence", 23, QStringLiteral("<目标好友id >0</目标好友id ><本人id >10000001</本人id ><zt>3</zt>"),
         Request::Prefix::Presence},
        {"vote", 44, QStringLiteral("<投票名称>v1</投票名称><id>10000001</id><投票内容></投票内容>"),
         Request::Prefix::Vote},
        {"no prefix", 5, QStringLiteral("<id>10000001</id>"), Request::Prefix::None},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const quint8 reply = quint8(c.command + 100);
        const int before = Count(reply);
        order.clear();
        Request* a = Post(c.command, c.body, c.prefix);
        const QByteArray prefix = a->ReplyPrefix();
        const quint32 seq = a->Sequence;
        ASSERT_TRUE(WaitFor([&] { return Count(reply) == before + 1; })) << srv.dump().toStdString();
        EXPECT_EQ(order, (std::vector<QString>{QStringLiteral("response"),
                                               QStringLiteral("receive %1").arg(reply)}));
        EXPECT_EQ(responses[seq], 1);
        const auto it = std::find_if(received.rbegin(), received.rend(),
                                     [reply](const Received& r) { return r.command == reply; });
        EXPECT_EQ(it->body.left(prefix.size()), prefix);
        EXPECT_TRUE(it->body.mid(prefix.size()).startsWith("<?xml")) << it->body.left(60).toStdString();
    }
    EXPECT_EQ(TQvAction::MassSendPrefix(4711, 101), QByteArray("0000004711101"));
    // Answered actions are freed by the next pass.
    EXPECT_TRUE(WaitFor([&] { return client->QueuedActionCount() == 0; }));
    EXPECT_TRUE(failures.empty());
}

TEST_F(ThreadsWithServer, LostLinkFailsEveryQueuedActionOnceThenReconnects)
{
    SignIn();
    srv.addReplyRule(testserver::ReplyRule::holdNext(5, 3));
    qint64 from = srv.mark();
    for (int i = 0; i < 3; ++i)
        Post(5, QStringLiteral("<id>10000001</id>"));
    ASSERT_TRUE(srv.waitUntil([&] { return Events(testserver::isPacketIn(5), from) == 3; }, 10000));
    EXPECT_EQ(client->AwaitedReplies().size(), 3);

    const clienttest::TLogTail log;
    srv.setListening(false);
    srv.cutLink(Demo);
    ASSERT_TRUE(WaitFor([&] { return failures.size() == 3; }, 10000));
    ASSERT_TRUE(WaitFor([&] { return log.text().contains(QStringLiteral("第1次重连")); }, 10000));
    ASSERT_TRUE(
        WaitForTurnsOrIdle(client->Connection().Turns().Send,
                           client->Connection().Turns().SendIdle)); // a later pass fails nothing again
    for (const auto& [seq, n] : failures)
        EXPECT_EQ(n, 1) << seq;
    EXPECT_TRUE(responses.empty());
    EXPECT_EQ(reconnects, 0);
    const QString text = log.text();
    const QStringList expected = {QStringLiteral("监听链路已断开"), QStringLiteral("第0次重连"),
                                  QStringLiteral("直连失败"), QStringLiteral("第1次重连")};
    qsizetype at = 0;
    for (const QString& line : expected) {
        const qsizetype next = text.indexOf(line, at);
        EXPECT_GE(next, at) << line.toStdString();
        at = std::max(at, next);
    }
    EXPECT_TRUE(text.contains(QStringLiteral("链接中断")));

    // The server accepts again: one reconnect, signed in again; the held replies of the old
    // link never reach anyone.
    from = srv.mark();
    srv.setListening(true);
    ASSERT_TRUE(WaitFor([&] { return reconnects == 1 && Count(120) == 2; }, 10000));
    EXPECT_TRUE(text.contains(QStringLiteral("成功重连")) || log.text().contains(QStringLiteral("成功重连")));
    EXPECT_TRUE(WaitFor([&] { return client->AwaitedReplies().isEmpty(); }));

    // Offline: a lost link is not reconnected.
    client->SetStatus(1);
    const clienttest::TLogTail quiet;
    srv.cutLink(Demo);
    ASSERT_TRUE(WaitFor([&] { return quiet.text().contains(QStringLiteral("监听链路已断开")); }));
    ASSERT_TRUE(WaitForTurns(client->Connection().Turns().Receive)); // a whole turn after the loss
    EXPECT_FALSE(quiet.text().contains(QStringLiteral("次重连")));
    EXPECT_EQ(reconnects, 1);
    EXPECT_FALSE(client->Connected());
}

// Moves the fake clock in steps below the read limit; after each step the server sends a
// packet, as the keep-alive traffic of a session would, so that only the behaviour under
// test (deadline, resend) is reached.
class ThreadsOnFakeClock : public ThreadsWithServer {
protected:
    void SetUp() override
    {
        ThreadsWithServer::SetUp();
        SetAppClock(&clock);
        srv.updatePolicy([](testserver::Policy& p) { p.pushAck = false; });
    }
    void Advance(qint64 ms)
    {
        while (ms > 0) {
            const qint64 step = std::min<qint64>(ms, 60000);
            const int marks = Count(132);
            srv.pushContactMark(Demo);
            ASSERT_TRUE(WaitFor([&] { return Count(132) == marks + 1; }));
            clock.advance(step);
            ms -= step;
        }
        // Two whole send passes see the new time.
        ASSERT_TRUE(
            WaitForTurnsOrIdle(client->Connection().Turns().Send, client->Connection().Turns().SendIdle, 3));
    }
    TManualClock clock;
};

TEST_F(ThreadsOnFakeClock, UnansweredRequestFailsAtItsDeadline)
{
    SignIn();
    srv.addReplyRule(testserver::ReplyRule::holdNext(5));
    const qint64 from = srv.mark();
    const quint32 seq = Post(5, QStringLiteral("<id>10000001</id>"))->Sequence;
    ASSERT_TRUE(srv.waitFor(testserver::isPacketIn(5), 10000, from));
    Advance(179000);
    EXPECT_EQ(failures[seq], 0);
    Advance(2000);
    ASSERT_TRUE(WaitFor([&] { return failures[seq] == 1; }));
    EXPECT_EQ(Events(testserver::isPacketIn(5), from), 1); // written once

    // Mend: the late reply of a failed action is dropped, not handed on without its prefix.
    const clienttest::TLogTail log;
    srv.releaseHeld();
    ASSERT_TRUE(WaitFor([&] { return log.text().contains(QStringLiteral("未等待的回复已丢弃: 105")); }));
    EXPECT_EQ(Count(105), 0);
    EXPECT_EQ(responses[seq], 0);
}

TEST_F(ThreadsOnFakeClock, LaterDeadlineResendsEvery180SecondsUntilTheSendLimit)
{
    SignIn();
    srv.addReplyRule(testserver::ReplyRule::holdNext(5));
    const qint64 from = srv.mark();
    auto a = std::make_unique<Request>(client.get(), 5, QStringLiteral("<id>10000001</id>"));
    a->Deadline = a->Deadline.addSecs(3600);
    const quint32 seq = a->Sequence;
    a->OnFail = [&](TQvAction* sender) {
        EXPECT_EQ(sender->SendCount, 3);
        ++failures[seq];
    };
    client->PostAction(std::move(a));
    ASSERT_TRUE(srv.waitFor(testserver::isPacketIn(5), 10000, from));
    Advance(179000);
    EXPECT_EQ(Events(testserver::isPacketIn(5), from), 1);
    Advance(1000);
    ASSERT_TRUE(srv.waitUntil([&] { return Events(testserver::isPacketIn(5), from) == 2; }, 10000));
    EXPECT_EQ(failures[seq], 0);
    Advance(180000);
    ASSERT_TRUE(srv.waitUntil([&] { return Events(testserver::isPacketIn(5), from) == 3; }, 10000));
    ASSERT_TRUE(WaitFor([&] { return failures[seq] == 1; }));
    for (const auto& e : srv.events(from)) {
        if (e.kind == EventKind::PacketIn && e.code == 5) {
            EXPECT_EQ(e.seq, seq); // a resend keeps its number
        }
    }
}

TEST_F(ThreadsOnFakeClock, SilentServerTripsTheReadLimit)
{
    SignIn();
    Post(5, QStringLiteral("<id>10000001</id>"));
    ASSERT_TRUE(WaitFor([&] { return Count(105) == 1; }));
    srv.addReplyRule(testserver::ReplyRule::holdNext(5));
    const quint32 seq = Post(5, QStringLiteral("<id>10000001</id>"))->Sequence;
    ASSERT_TRUE(WaitFor([&] { return client->AwaitedReplies().contains(seq); }));
    srv.stallLink(Demo);
    const clienttest::TLogTail log;
    clock.advance(149000);
    ASSERT_TRUE(WaitForTurns(client->Connection().Turns().Read)); // the read looked at the new time
    EXPECT_FALSE(log.text().contains(QStringLiteral("监听链路已断开")));
    clock.advance(1500);
    ASSERT_TRUE(WaitFor([&] { return log.text().contains(QStringLiteral("监听链路已断开")); }));
    ASSERT_TRUE(WaitFor([&] { return failures[seq] == 1; }));
    ASSERT_TRUE(WaitFor([&] { return reconnects == 1; }, 10000)); // the server still accepts
}

TEST_F(ThreadsWithServer, MalformedPacketsAreDroppedAndReadingGoesOn)
{
    SignIn();
    struct Case {
        const char* name;
        testserver::Malformed kind;
        bool linkLost;
        int delivered29; // how many 29s the client hands on for it
        int delivered105;
    } cases[] = {
        {"body does not inflate", testserver::Malformed::BadZlib, false, 0, 0},
        {"magic not 55 33", testserver::Malformed::BadMagic, false, 0, 1},
        {"reply flag 2", testserver::Malformed::BadReplyFlag, false, 0, 0},
        {"header without body", testserver::Malformed::HeaderOnly, false, 1, 0},
        {"total length below 15", testserver::Malformed::ShortLength, true, 0, 0},
        {"truncated body", testserver::Malformed::TruncatedBody, true, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const int logins = Count(120);
        const int n29 = Count(29), n105 = Count(105), n132 = Count(132);
        ASSERT_TRUE(srv.sendMalformed(Demo, c.kind));
        if (c.linkLost) {
            ASSERT_TRUE(WaitFor([&] { return Count(120) == logins + 1; }, 10000)); // reconnected
        } else {
            srv.pushContactMark(Demo); // the next packet still arrives on the same link
            ASSERT_TRUE(WaitFor([&] { return Count(132) == n132 + 1; }));
            EXPECT_EQ(Count(120), logins);
        }
        EXPECT_EQ(Count(29) - n29, c.delivered29);
        EXPECT_EQ(Count(105) - n105, c.delivered105);
    }
    // A length beyond the body limit is a broken link, not an allocation.
    const int logins = Count(120);
    QByteArray huge("\x55\x33\x00\x00\x00\x00\x01\x00\x00\x00\xf0\xff\xff\xff\x1d", 15);
    ASSERT_TRUE(srv.sendRaw(Demo, huge));
    ASSERT_TRUE(WaitFor([&] { return Count(120) == logins + 1; }, 10000));
}

// A handler that holds the main thread (a window with its own event loop, or plain work)
// no longer holds the link: the receive thread goes on reading, and a push is acknowledged
// once its own handler has returned, within a send pass.
TEST_F(ThreadsWithServer, HandlerHoldingTheMainThreadHoldsNeitherReadingNorAcknowledging)
{
    SignIn();
    const QString body = Frame(QStringLiteral("<消息类型>0</消息类型><id>10000002</id>"));
    const auto ackOf = [](quint32 seq) {
        return [seq](const testserver::Event& e) {
            return e.kind == EventKind::PacketIn && e.header.reply == 1 && e.code == 29 && e.seq == seq &&
                   e.raw.size() == 15;
        };
    };
    const auto push = [&](quint32 seq) {
        testserver::PushOptions options;
        options.ack = true;
        options.sequence = seq;
        srv.push(Demo, 29, body, options);
    };
    const qint64 from = srv.mark();
    bool inFirst = false, inScope = false, secondAckedMeanwhile = false, firstAckedEarly = true;
    bool replyReadWhileBusy = false;
    quint32 query = 0;
    client->SetOnReceive([&](quint8 cmd, const QByteArray& b) {
        received.push_back({cmd, b});
        if (cmd != 29 || Count(29) != 1)
            return;
        inFirst = true;
        inScope = networkevent::Handling();
        // A window of this handler runs its own event loop for a while, as a modal box did.
        push(52);
        secondAckedMeanwhile = WaitFor([&] { return Events(ackOf(52), from) == 1; }, 30000);
        firstAckedEarly = Events(ackOf(51), from) > 0;
        // Plain work that looks at no events: a request's reply is still read meanwhile.
        query = Post(5)->Sequence;
        replyReadWhileBusy = WaitWithoutEvents(
            [&] {
                return Events(testserver::isPacketIn(5), from) == 1 &&
                       !client->AwaitedReplies().contains(query);
            },
            30000);
        inFirst = false;
    });
    push(51);
    ASSERT_TRUE(WaitFor([&] { return Count(29) == 2 && Events(ackOf(51), from) == 1; }, 10000))
        << srv.dump(from).toStdString();
    EXPECT_TRUE(inScope);
    EXPECT_TRUE(secondAckedMeanwhile);
    EXPECT_FALSE(firstAckedEarly); // acknowledged after its handler, never before
    EXPECT_TRUE(replyReadWhileBusy);
    ASSERT_TRUE(WaitFor([&] { return responses[query] == 1 && Count(105) == 1; }));
    EXPECT_FALSE(inFirst);
}

// Balance queries posted from another thread while the link is cut again and again: each
// one gets exactly one event, and every link signs in first (the thread sanitizer pass
// runs this too).
TEST_F(ThreadsWithServer, ReconnectRacingBalanceQueriesGivesEachQueryOneEvent)
{
    SignIn();
    constexpr int Queries = 40;
    std::vector<quint32> posted;
    std::mutex postedLock;
    std::atomic<bool> go{false};
    std::thread poster([&] {
        while (!go.load())
            std::this_thread::yield();
        for (int i = 0; i < Queries; ++i) {
            auto a = std::make_unique<Request>(client.get(), 5);
            const quint32 seq = a->Sequence;
            a->OnFail = [this, seq](TQvAction*) { ++failures[seq]; };
            a->OnResponse = [this, seq](TQvAction*) { ++responses[seq]; };
            {
                std::lock_guard guard(postedLock);
                posted.push_back(seq);
            }
            client->PostAction(std::move(a));
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    });
    go = true;
    auto joined = qScopeGuard([&] {
        if (poster.joinable())
            poster.join();
    });
    // Each cut is followed by a reconnect and a login (on a loaded machine a login may time
    // out and take another round, so the counts only need to grow).
    // A cut that comes while the server has not yet taken the new login finds no link: it is
    // made again until the client reconnects.
    const auto cutAndSignInAgain = [&] {
        const int reconnectsBefore = reconnects;
        const int loginsBefore = Count(120);
        srv.cutLink(Demo);
        QElapsedTimer sinceCut;
        sinceCut.start();
        return WaitFor(
            [&] {
                if (reconnects > reconnectsBefore && Count(120) > loginsBefore)
                    return true;
                if (reconnects == reconnectsBefore && sinceCut.elapsed() > 1000) {
                    srv.cutLink(Demo);
                    sinceCut.restart();
                }
                return false;
            },
            30000);
    };
    for (int round = 1; round <= 3; ++round)
        ASSERT_TRUE(cutAndSignInAgain()) << round;
    poster.join();
    // Requests written on a new link before its login was answered get no answer: one more
    // cut fails whatever still waits.
    ASSERT_TRUE(cutAndSignInAgain());
    ASSERT_TRUE(WaitFor(
        [&] {
            std::lock_guard guard(postedLock);
            for (quint32 seq : posted) {
                if (responses[seq] + failures[seq] != 1)
                    return false;
            }
            return true;
        },
        10000));
    for (const auto& [seq, n] : responses)
        EXPECT_LE(n + failures[seq], 1) << seq;
}

// The connect of the main window's own paths does not block: the answer comes on the main
// thread; a later connect replaces one still under way, which is answered not connected and
// never comes up, even when its answer comes after; and the receive thread's reconnect leaves a
// connect under way alone.
TEST_F(ThreadsWithServer, AsyncConnectAnswersOnTheMainThreadAndIsLeftAlone)
{
    client = std::make_unique<TQvClient>(false);
    client->SetHost(QStringLiteral("127.0.0.1"));
    client->SetPort(srv.port());
    std::vector<int> answers;
    bool onMain = true;
    const auto answer = [&](int base) {
        return [&, base](bool ok) {
            onMain = onMain && mainthread::IsMainThread();
            answers.push_back(base + (ok ? 1 : 0));
        };
    };
    client->ConnectAsync(3000, answer(0));
    EXPECT_EQ(client->Connection().ConnectUnlessBusy(2000), TQvConnection::ConnectResult::Busy);
    ASSERT_TRUE(WaitFor([&] { return answers.size() == 1; }));
    EXPECT_EQ(answers[0], 1);
    EXPECT_TRUE(client->Connected());
    EXPECT_EQ(client->Connection().ConnectUnlessBusy(2000), TQvConnection::ConnectResult::Busy);

    // The earlier connect goes through a SOCKS 5 relay (on this thread) that holds its
    // greeting: it is still under way when the later one begins, through the same relay.
    Socks5TestRelay relay;
    relay.holdGreetings = 1;
    const auto savedServer = CurrentAccount().Server;
    const auto restore = qScopeGuard([&] { CurrentAccount().Server = savedServer; });
    CurrentAccount().Server.ProxyClass = 1;
    CurrentAccount().Server.ProxyHost = QStringLiteral("127.0.0.1");
    CurrentAccount().Server.ProxyPort = relay.Port();
    CurrentAccount().Server.ProxyUser.clear();
    CurrentAccount().Server.ProxyPass.clear();
    client->SetUseProxy(true);
    const int limitMs = 60000; // neither attempt ends by its own time limit
    client->ConnectAsync(limitMs, answer(100));
    ASSERT_TRUE(WaitFor([&] { return relay.heldGreetings == 1; }));
    EXPECT_FALSE(client->Connected());
    EXPECT_EQ(client->Connection().ConnectUnlessBusy(2000), TQvConnection::ConnectResult::Busy);
    client->ConnectAsync(limitMs, answer(200));
    // The later one has begun; the earlier one's answer comes now, too late to count.
    relay.ReleaseHeld();
    ASSERT_TRUE(WaitFor([&] { return answers.size() == 3; }, 30000));
    std::vector<int> later(answers.begin() + 1, answers.end());
    std::sort(later.begin(), later.end());
    EXPECT_EQ(later, (std::vector<int>{100, 201}))
        << "answered in turn: " << answers[1] << ", " << answers[2];
    EXPECT_TRUE(client->Connected());
    EXPECT_EQ(relay.tunnels, 1) << "only the later connect reached the server";
    EXPECT_TRUE(onMain);

    client->SetUseProxy(false);
    srv.setListening(false);
    client->Disconnect();
    client->ConnectAsync(1000, answer(300));
    ASSERT_TRUE(WaitFor([&] { return answers.size() == 4; }, 30000));
    EXPECT_EQ(answers[3], 300);
}

} // namespace
