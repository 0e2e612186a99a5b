// The UDP link to the file server, driven by hand-made datagrams from a fake server socket:
// server list, login, duplicates, resends, keep-alive misses and the server-list file.
#include "filetransfer/TransLibrary.h"
#include "platform/Clock.h"
#include "tests/support/client/ClientTestUtil.h"
#include "tests/support/fileserver/FsCodec.h"

#include <QDeadlineTimer>
#include <QEventLoop>
#include <QFile>
#include <QNetworkDatagram>
#include <QTemporaryDir>
#include <QTimer>
#include <QUdpSocket>
#include <gtest/gtest.h>

using namespace transfer;

namespace {

// The link and the fake server share this key: deliver encodes with it, received decodes with it,
// and logIn passes it to LoginTransServer, so the link's own packets can be decoded in received().
const QByteArray kKey = "0123456789abcdef";
const QString kServer = "127.0.0.4";

using clienttest::WaitFor;

class UdpLinkTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Port 0 lets the system choose a free port. Every test reads it back with localPort() to
        // build the server list and the datagram sources.
        ASSERT_TRUE(server.bind(QHostAddress(kServer), 0));
        TTransLibraryOptions o;
        // The library's program directory is the temporary directory.
        // ServerListSurvivesInTransServerDat builds a second library on the same path and still
        // finds the list the first one held.
        o.programDir = home.path();
        lib = std::make_unique<TTransLibrary>(o);
        // Counts the transfers the link creates. The duplicate test expects one transfer for two
        // identical requests.
        lib->OnTransferCreated = [this](TTransProxy&) { ++created; };
    }
    // One test points the application clock at a TManualClock on its own stack. Clearing it here
    // means no later code reads that clock after the test has ended.
    void TearDown() override { SetAppClock(nullptr); }

    // A datagram from the fake server.
    void deliver(quint8 command, const QByteArray& body = {}, quint8 flag = 0, quint32 sequence = 0,
                 const QByteArray& account = {}, quint16 prefix = 0)
    {
        fileserver::FsPacket p;
        p.senderId = "assigned";
        // A sequence of 0 takes the next one from serverSequence, so it runs 101, 102 and on. An
        // explicit value such as 777 lets a test send exactly the same packet twice.
        p.sequence = sequence ? sequence : ++serverSequence;
        p.command = command;
        p.flag = flag;
        p.account = account;
        p.prefixLength = prefix;
        p.body = body;
        // The encoded bytes go straight to HandleDatagram, not through a socket. The EXPECTs right
        // after deliver already see the link's new state.
        lib->Udp().HandleDatagram(fileserver::Encode(p, kKey), kServer, server.localPort());
    }
    // Everything the link sent to the fake server so far.
    std::vector<fileserver::FsPacket> received()
    {
        std::vector<fileserver::FsPacket> out;
        while (server.hasPendingDatagrams()) {
            fileserver::FsPacket p;
            // A datagram that does not decode with kKey is dropped. The loop empties the socket,
            // so each call returns only what arrived since the last call; tests call it once to
            // throw away earlier traffic.
            if (fileserver::Decode(server.receiveDatagram().data(), kKey, p))
                out.push_back(p);
        }
        return out;
    }
    void logIn()
    {
        // An empty string is success; the entry points return error text otherwise.
        ASSERT_EQ(lib->SetTransServerList(QStringLiteral("%1:%2").arg(kServer).arg(server.localPort())), "");
        ASSERT_EQ(lib->LoginTransServer("10001", "me", QString::fromLatin1(kKey), {}), "");
        const QByteArray me = kServer.toLatin1() + '\n' + QByteArray::number(server.localPort());
        // The body holds two entries separated by a tab, each written as address, newline, port;
        // both name the fake server. After this answer the link is still in ssSyncServer.
        deliver(CmdServerList, me + '\t' + me);
        EXPECT_EQ(lib->Udp().Status(), TUDPServerStatus::ssSyncServer);
        // After the empty server-list answer the status is ssLogining, and the local id becomes
        // the senderId of the server's packets.
        deliver(CmdServerList);
        EXPECT_EQ(lib->Udp().Status(), TUDPServerStatus::ssLogining);
        EXPECT_EQ(lib->Param().LocalId(), "assigned");
        // A login answer flagged kFlagOk whose first line, 9903, turns up as RelayTCPPort.
        deliver(CmdLoginAnswer, "9903\n0\n0", kFlagOk);
        ASSERT_EQ(lib->Udp().Status(), TUDPServerStatus::ssLogin);
        EXPECT_EQ(lib->Param().RelayTCPPort(), 9903);
    }

    QTemporaryDir home;
    QUdpSocket server;
    std::unique_ptr<TTransLibrary> lib;
    quint32 serverSequence = 100;
    int created = 0;
};

} // namespace

TEST_F(UdpLinkTest, EntryPointErrors)
{
    EXPECT_EQ(lib->LoginTransServer("10001", "me", "k", {}), "Server List is null");
    EXPECT_EQ(lib->SetTransServerList(""), "invalid server config file!");
    EXPECT_EQ(lib->SetTransServerList(" 10.0.0.1:9000,bad,10.0.0.2:9001,10.0.0.3:0 "), "");
    ASSERT_EQ(lib->Udp().ServerList().size(), 2u);
    EXPECT_EQ(lib->Udp().ServerList()[1].UDPPort, 9001);
    EXPECT_EQ(lib->SetTransServerList("10.9.9.9:1"), "") << "a list that is set is kept";
    EXPECT_EQ(lib->Udp().ServerList()[0].Addr, "10.0.0.1");
}

TEST_F(UdpLinkTest, ServerListSurvivesInTransServerDat)
{
    ASSERT_EQ(lib->SetTransServerList("10.0.0.1:9000,10.0.0.2:9001"), "");
    lib.reset(); // saved on the way out
    TTransLibraryOptions o;
    o.programDir = home.path();
    lib = std::make_unique<TTransLibrary>(o);
    ASSERT_EQ(lib->SetTransServerList(""), "");
    ASSERT_EQ(lib->Udp().ServerList().size(), 2u);
    EXPECT_EQ(lib->Udp().ServerList()[1].Addr, "10.0.0.2");
    EXPECT_TRUE(lib->Udp().ServerList()[1].Enabled);
}

TEST_F(UdpLinkTest, LoginAndRefusal)
{
    logIn();
    // Syncs, acknowledgements of the server's packets, then the login with the listener port
    // (reliable packets leave from the retry thread).
    std::vector<fileserver::FsPacket> sent;
    // The iterator is searched again on every poll: push_back can invalidate it, and the login may
    // arrive only on a later poll.
    auto login = sent.end();
    ASSERT_TRUE(WaitFor(
        [&] {
            for (const auto& got : received())
                sent.push_back(got);
            login = std::find_if(sent.begin(), sent.end(), [](const auto& p) { return p.command == 9; });
            return login != sent.end();
        },
        30000));
    // Besides command 9, the login packet must carry mode 18.
    EXPECT_EQ(login->mode, 18);
    // The login body is the account, the name, 0, and the port of the library's listener, one per
    // line.
    EXPECT_EQ(login->body, "10001\nme\n0\n" + QByteArray::number(lib->Listener().Port()));
    EXPECT_EQ(login->senderId.left(8), "assigned");
}

TEST_F(UdpLinkTest, SyncAnswerWithoutTabEnablesNothing)
{
    ASSERT_EQ(lib->SetTransServerList(QStringLiteral("%1:%2").arg(kServer).arg(server.localPort())), "");
    ASSERT_EQ(lib->LoginTransServer("10001", "me", QString::fromLatin1(kKey), {}), "");
    // The body has a single entry and no tab. The entry is still added to the list, but left
    // disabled.
    deliver(CmdServerList, "10.0.0.7\n9000");
    ASSERT_EQ(lib->Udp().ServerList().size(), 1u);
    EXPECT_FALSE(lib->Udp().ServerList()[0].Enabled);
}

TEST_F(UdpLinkTest, DuplicateRequestIsAcknowledgedTwiceButMakesOneTransfer)
{
    logIn();
    received();
    for (int i = 0; i < 2; ++i)
        deliver(CmdFileRequest, "10001\nreport.doc\n5000\n", 0, 777, "10002", 5);
    EXPECT_EQ(created, 1);
    std::vector<fileserver::FsPacket> sent;
    // The receipt goes to the sender, with our new tag, from the retry thread.
    EXPECT_TRUE(WaitFor(
        [&] {
            for (const auto& got : received())
                sent.push_back(got);
            return std::any_of(sent.begin(), sent.end(), [](const auto& p) {
                return p.command == CmdFileAnswer && p.flag == 0 && p.prefix() == "10002";
            });
        },
        30000));
    const int acks = int(std::count_if(sent.begin(), sent.end(), [](const auto& p) {
        // The acknowledgement echoes the sequence, and its body is the requesting account.
        return p.flag == kFlagAck && p.command == CmdFileRequest && p.sequence == 777 && p.body == "10002";
    }));
    EXPECT_EQ(acks, 2);
    // A request from ourselves, or from a host that is not the file server, is ignored.
    deliver(CmdFileRequest, "10001\nx\n1\n", 0, 0, "10001", 5);
    fileserver::FsPacket other;
    other.sequence = 900;
    other.command = CmdFileRequest;
    other.account = "10003";
    other.prefixLength = 5;
    other.body = "10001\nx\n1\n";
    lib->Udp().HandleDatagram(fileserver::Encode(other, kKey), "127.0.0.9", server.localPort());
    EXPECT_EQ(created, 1);
}

TEST_F(UdpLinkTest, UnacknowledgedPacketIsSentTenTimesThenForgotten)
{
    logIn();
    TManualClock clock;
    SetAppClock(&clock);
    received();
    TTransPacket p;
    p.Header = lib->Param().NewHeader();
    p.Header.Command = CmdRelayStart;
    lib->Udp().Send(kServer, server.localPort(), true, "10009", p);
    int sends = 0;
    // Each step makes one pass 1 ms before a resend is due and one pass exactly when it is due.
    // Twelve steps cover more resend periods than kMaxSends, so any send beyond the limit would be
    // counted.
    for (int step = 0; step < 12; ++step) {
        lib->Udp().Retry().Pass();
        for (const auto& got : received())
            sends += got.command == CmdRelayStart;
        // At kResendMs - 1 nothing may be resent; a resend only counts once the full period has
        // passed.
        clock.advance(kResendMs - 1);
        lib->Udp().Retry().Pass();
        for (const auto& got : received())
            sends += got.command == CmdRelayStart;
        clock.advance(1);
    }
    EXPECT_EQ(sends, kMaxSends);
    EXPECT_EQ(lib->Udp().Retry().PendingCount(), 0) << "the unanswered sync and login went the same way";

    // An acknowledgement with the key and sequence ends the resends; another does not.
    lib->Udp().Send(kServer, server.localPort(), true, "10009", p);
    fileserver::FsPacket first;
    ASSERT_TRUE(WaitFor(
        [&] {
            for (const auto& got : received())
                if (got.command == CmdRelayStart)
                    first = got;
            return first.command == CmdRelayStart;
        },
        30000));
    // The right account with the wrong sequence, so the packet stays pending.
    deliver(CmdRelayStart, {}, kFlagAck, first.sequence + 1, "10009");
    EXPECT_EQ(lib->Udp().Retry().PendingCount(), 1);
    deliver(CmdRelayStart, {}, kFlagAck, first.sequence, "10099");
    EXPECT_EQ(lib->Udp().Retry().PendingCount(), 1) << "another account's acknowledgement";
    // The matching account and sequence remove the packet; it was the only one pending.
    deliver(CmdRelayStart, {}, kFlagAck, first.sequence, "10009");
    EXPECT_EQ(lib->Udp().Retry().PendingCount(), 0) << "the unanswered sync and login went the same way";
}

TEST_F(UdpLinkTest, UnansweredKeepAlivesAreLoggedAndTheLinkStays)
{
    logIn();
    received();
    // 104 ticks are driven by hand. The wait below then expects at least four keep-alives that are
    // not acknowledgements, none of them answered.
    for (int tick = 0; tick < 26 * 4; ++tick)
        lib->Udp().TimerTick();
    int keepAlives = 0;
    ASSERT_TRUE(WaitFor(
        [&] {
            for (const auto& got : received())
                keepAlives += got.command == CmdKeepAlive && got.flag != kFlagAck;
            return keepAlives >= 4;
        },
        30000));
    EXPECT_EQ(lib->Udp().Status(), TUDPServerStatus::ssLogin);
    // The misses are written to the library's log file as GBK text and do not end the login.
    QFile log(lib->Log().Path());
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    EXPECT_TRUE(log.readAll().contains(gbk::encode("心跳包超时")));
    EXPECT_EQ(lib->Udp().KeepAliveMisses(), 0) << "the count starts again after the fourth";
}
