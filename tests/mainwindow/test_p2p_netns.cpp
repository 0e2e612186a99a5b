// Direct delivery over real links. Peers refuse loopback addresses, so the direct tests
// run in a network namespace of their own (TNetNamespace: made by the test, on the test
// thread, with a veth pair holding 10.77.0.1-4): the peer listeners, the test server
// and the sending sessions are all made inside it, and it disappears with them. Nothing
// touches a real network. Where no namespace can be made the direct tests are skipped
// with the reason; the test through the server runs everywhere.
#include "p2p_session.h"
#include "tests/support/NetNamespace.h"
#include "tests/support/client/Capabilities.h"
#include "tests/support/testserver/TestCommServer.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace testserver;

namespace {

const QString SenderIp = QStringLiteral("10.77.0.1");
const QString PeerB = QStringLiteral("10.77.0.2");
const QString PeerC = QStringLiteral("10.77.0.3");
const QString Refusing = QStringLiteral("10.77.0.4");

// A peer's listener that records what reaches it.
struct Peer {
    explicit Peer(quint16 firstPort) : client(true, firstPort, quint16(firstPort + 20))
    {
        client.OnPeerReceive = [this](quint8 code, const QByteArray& body, const QString& source) {
            packets << QStringLiteral("%1:%2:%3").arg(code).arg(source, gbk::decode(body));
        };
    }
    TQvClient client;
    QStringList packets;
};

class DirectDelivery : public ::testing::Test {
protected:
    void SetUp() override
    {
        qputenv("TAVIMO_HOME", home.path().toUtf8());
        QString error;
        if (!ns.Enter({SenderIp, PeerB, PeerC, Refusing}, &error))
            TAVIMO_SKIP_WITHOUT("network namespaces cannot be made here: " + error.toStdString());
    }
    void TearDown() override
    {
        ASSERT_TRUE(TSendP2pClient::WaitIdle(5000));
        b.reset();
        c.reset();
        sessionA.reset();
        sessionB.reset();
        server.reset();
        ns.Leave();
        qunsetenv("TAVIMO_HOME");
    }

    QTemporaryDir home;
    TNetNamespace ns;
    std::unique_ptr<Peer> b, c;
    std::unique_ptr<TestCommServer> server;
    std::unique_ptr<TP2pSession> sessionA, sessionB;
};

TEST_F(DirectDelivery, FourRecipientsTwoDirectOneServerCopyUnknownNowhere)
{
    b = std::make_unique<Peer>(29100);
    c = std::make_unique<Peer>(29130);
    ASSERT_GT(b->client.ListenPort, 0);
    ASSERT_GT(c->client.ListenPort, 0);
    TQvClient sender(false);
    sender.LocalIP = SenderIp;

    QHash<QString, TPeerRecipient> directory;
    directory.insert("21", {"21", presence::Online, true, PeerB, b->client.ListenPort});
    directory.insert("22", {"22", presence::Away, true, PeerC, c->client.ListenPort});
    directory.insert("23", {"23", presence::Offline, false, QString(), 0});
    directory.insert("24", {"24", presence::Online, true, Refusing, 29199}); // nothing listens
    auto find = [&directory](const QString& id) -> std::optional<TPeerRecipient> {
        if (!directory.contains(id))
            return std::nullopt;
        return directory.value(id);
    };

    auto send = [&](const QString& targets) {
        auto a = std::make_unique<TQvSendMessageAction>(&sender);
        a->SenderId = 20;
        a->SendTime = QDateTime::currentDateTime();
        a->SetContent(QStringLiteral("直达"));
        a->Targets = targets;
        TSendP2pClient d(std::move(a), sender, QStringLiteral("20"), find, {});
        std::vector<std::unique_ptr<TQvAction>> posted;
        d.Post = [&posted](std::unique_ptr<TQvAction> copy) { posted.push_back(std::move(copy)); };
        int failures = 0;
        d.OnFail = [&failures](TQvAction*) { ++failures; };
        const TSendP2pClient::TOutcome out = d.Deliver();
        EXPECT_EQ(failures, 0);
        return std::make_pair(out, std::move(posted));
    };

    auto [out, posted] = send(QStringLiteral("21,23,24,99,22,"));
    EXPECT_TRUE(WaitUntil([&] { return b->packets.size() == 1 && c->packets.size() == 1; }));
    QStringList direct = out.Direct;
    direct.sort();
    EXPECT_EQ(direct, QStringList({"21", "22"}));
    EXPECT_EQ(out.Rest, QStringLiteral("23,24,"));
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(dynamic_cast<TQvSendMessageAction&>(*posted.front()).Targets, QStringLiteral("23,24,"));
    // one packet each, from the announced address, with the message
    ASSERT_EQ(b->packets.size(), 1);
    EXPECT_TRUE(b->packets.first().startsWith(QStringLiteral("29:") + SenderIp + u':'))
        << b->packets.first().toStdString();
    EXPECT_TRUE(b->packets.first().contains(QStringLiteral("直达")));

    // everyone reached: nothing for the server
    auto [all, none] = send(QStringLiteral("21,22,"));
    EXPECT_EQ(all.Rest, QString());
    EXPECT_TRUE(none.empty());
    EXPECT_TRUE(WaitUntil([&] { return b->packets.size() == 2 && c->packets.size() == 2; }));
}

TEST_F(DirectDelivery, TwoSessionsExchangeDirectlyAndStoreOnce)
{
    server = std::make_unique<TestCommServer>(DemoCompany());
    ASSERT_TRUE(server->start());
    sessionA = std::make_unique<TP2pSession>(QStringLiteral("demo"), SenderIp, 29200);
    sessionB = std::make_unique<TP2pSession>(QStringLiteral("lisi"), PeerB, 29250);
    ASSERT_TRUE(sessionB->SignIn(server->port())) << server->dump().toStdString();
    ASSERT_TRUE(sessionA->SignIn(server->port())) << server->dump().toStdString();
    // B learns A's address from the presence push of A's sign-in
    ASSERT_TRUE(WaitUntil([&] {
        const TFriendUser* a = sessionB->Colleague(QStringLiteral("10000001"));
        return a && a->IP == SenderIp;
    }));
    const TFriendUser* peer = sessionA->Colleague(QStringLiteral("10000002"));
    ASSERT_NE(peer, nullptr);
    ASSERT_TRUE(TPeerRecipient::From(*peer).Reachable())
        << peer->IP.toStdString() << " " << peer->Port << " " << peer->SameLan;

    const qint64 mark = server->mark();
    sessionA->Send(QStringLiteral("10000002,"), QStringLiteral("你好，直连"));
    ASSERT_TRUE(WaitUntil([&] { return !sessionB->received.isEmpty(); }));
    ASSERT_TRUE(TSendP2pClient::WaitIdle(3000));
    // Anything A sent through the server has been passed on to B and handled.
    ASSERT_TRUE(sessionA->RoundTrip());
    ASSERT_TRUE(sessionB->PushesHandled(*server));
    EXPECT_EQ(sessionB->received, QStringList({QStringLiteral("你好，直连@") + SenderIp}));
    // nothing went through the server
    for (const Event& e : server->events(mark)) {
        EXPECT_FALSE(e.kind == EventKind::PacketIn && e.code == 29) << e.text.toStdString();
    }
}

// The same two sessions where the server publishes loopback addresses: no direct link is
// possible, one server copy carries the message, B stores it once.
TEST(ServerCopy, TwoSessionsExchangeThroughTheServerAndStoreOnce)
{
    QTemporaryDir home;
    qputenv("TAVIMO_HOME", home.path().toUtf8());
    TestCommServer server(DemoCompany());
    ASSERT_TRUE(server.start());
    {
        TP2pSession a(QStringLiteral("demo"), QStringLiteral("127.0.0.1"), 29300);
        TP2pSession b(QStringLiteral("lisi"), QStringLiteral("127.0.0.1"), 29350);
        ASSERT_TRUE(b.SignIn(server.port())) << server.dump().toStdString();
        ASSERT_TRUE(a.SignIn(server.port())) << server.dump().toStdString();
        int failures = 0;
        a.Send(QStringLiteral("10000002,"), QStringLiteral("经服务器"),
               [&failures](TQvAction*) { ++failures; });
        ASSERT_TRUE(WaitUntil([&] { return !b.received.isEmpty(); })) << server.dump().toStdString();
        ASSERT_TRUE(TSendP2pClient::WaitIdle(3000));
        // Anything A sent through the server has been passed on to B and handled.
        ASSERT_TRUE(a.RoundTrip());
        ASSERT_TRUE(b.PushesHandled(server));
        EXPECT_EQ(b.received, QStringList({QStringLiteral("经服务器@server")}));
        EXPECT_EQ(failures, 0);
        const auto copies = server.events();
        int in29 = 0;
        for (const Event& e : copies)
            if (e.kind == EventKind::PacketIn && e.code == 29 && e.user == 10000001) {
                ++in29;
                EXPECT_EQ(e.field(QStringLiteral("目标好友id")), QStringLiteral("10000002,"));
            }
        EXPECT_EQ(in29, 1);
    }
    qunsetenv("TAVIMO_HOME");
}

} // namespace
