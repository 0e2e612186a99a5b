// The session object: construction, sequence numbers, queue ownership, the peer listener.
#include "core/U_BaseClass.h"
#include "core/WriteLog.h"
#include "platform/Gbk.h"
#include "tests/support/client/ClientTestUtil.h"

#include <QFile>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <atomic>
#include <gtest/gtest.h>

using namespace clienttest;

namespace {

// Counts PeerChat destructions, so the tests can show that dropped actions were freed.
std::atomic<int> g_freed{0};

// Minimal peer action: command 29 with acknowledgement and compression on. Its body is the given
// bytes, appended unchanged when the peer body is built.
class PeerChat : public TQvAction {
public:
    // Init is called here because a call from TQvAction's constructor would not reach this
    // override.
    PeerChat(TQvClient* c, QByteArray body) : TQvAction(c), m_body(std::move(body)) { Init(); }
    ~PeerChat() override { ++g_freed; }
    void Init() override
    {
        CommandCode = 29;
        NeedAck = 1;
        Compressed = 1;
    }
    void BuildPeerBody() override { AppendPeerBytes(m_body); }

private:
    QByteArray m_body;
};

struct Received {
    quint8 command;
    QByteArray body;
};

TEST(Client, ConstructionDefaults)
{
    TQvClient client(false);
    EXPECT_EQ(client.UserType, u'C');
    EXPECT_EQ(client.Port, 9900);
    EXPECT_EQ(client.ConnectTimeout, 3000);
    EXPECT_EQ(client.Status.load(), 1);
    EXPECT_EQ(client.ListenPort, 0);
    EXPECT_EQ(client.SequenceCounter, 0u);
    EXPECT_EQ(client.PictureIndex, QStringLiteral("0"));
    EXPECT_FALSE(client.Connected());
    EXPECT_FALSE(client.Active());
}

TEST(Client, SequenceNumbersAreUniqueAndIncreasing)
{
    TQvClient client(false);
    TQvAction a(&client);
    // The acknowledgement draws counter value 2, then takes the push's sequence 999, so b gets 3.
    TQvSendBackPack ack(&client, 999, 29); // draws a number, then carries the push's
    TQvAction b(&client);
    EXPECT_EQ(a.Sequence, 1u);
    EXPECT_EQ(ack.Sequence, 999u);
    EXPECT_EQ(b.Sequence, 3u);
    EXPECT_EQ(client.SequenceCounter, 3u);
}

TEST(Client, StatusChangeFiresOnceAndSwitchesTheMeetingList)
{
    TQvClient client(false);
    int fired = 0;
    std::vector<bool> switched;
    client.OnStatusChanged = [&](TQvClient* sender) {
        EXPECT_EQ(sender, &client);
        ++fired;
    };
    client.MeetingThreadSwitch = [&](bool run) { switched.push_back(run); };
    // Each call fires OnStatusChanged once, even when it sets status 1 again. The meeting switch
    // gets false for status 1 and true for 3.
    client.SetStatus(1);
    client.SetStatus(3);
    EXPECT_EQ(fired, 2);
    EXPECT_EQ(switched, (std::vector<bool>{false, true}));
    EXPECT_EQ(client.Status.load(), 3);
}

TEST(Client, InactiveDropOfTheQueueFiresNoEvents)
{
    TQvClient client(false);
    g_freed = 0;
    int failed = 0;
    for (int i = 0; i < 3; ++i) {
        auto a = std::make_unique<PeerChat>(&client, "x");
        a->OnFail = [&](TQvAction*) { ++failed; };
        client.PostAction(std::move(a));
    }
    EXPECT_EQ(client.QueuedActionCount(), 3);
    // Deactivating empties the queue and destroys each action without posting OnFail.
    // RunPostedEvents shows that no deferred failure was queued.
    client.SetActive(false);
    EXPECT_EQ(client.QueuedActionCount(), 0);
    EXPECT_EQ(g_freed.load(), 3);
    RunPostedEvents();
    EXPECT_EQ(failed, 0);
}

TEST(Client, DestructionFreesQueuedActionsWithoutEvents)
{
    g_freed = 0;
    int failed = 0;
    {
        TQvClient client(false);
        for (int i = 0; i < 2; ++i) {
            auto a = std::make_unique<PeerChat>(&client, "x");
            a->OnFail = [&](TQvAction*) { ++failed; };
            client.PostAction(std::move(a));
        }
    }
    EXPECT_EQ(g_freed.load(), 2);
    RunPostedEvents();
    EXPECT_EQ(failed, 0);
}

TEST(PeerListener, TwoClientsTakeConsecutivePorts)
{
    // FreePortRange returns the start of a run of free ports, or 0. Each listening client takes
    // the lowest free port in its range, so the second gets base+1.
    const quint16 base = FreePortRange(4);
    ASSERT_NE(base, 0);
    TQvClient first(true, base, base + 3);
    TQvClient second(true, base, base + 3);
    EXPECT_EQ(first.ListenPort, base);
    EXPECT_EQ(second.ListenPort, base + 1);
}

TEST(PeerListener, AllPortsTakenGivesPortZero)
{
    const quint16 base = FreePortRange(50);
    ASSERT_NE(base, 0);
    // Every port of the 50-port range is held by a blocker, so the client finds none and reports
    // 0.
    std::vector<std::unique_ptr<QTcpServer>> blockers;
    for (int i = 0; i < 50; ++i) {
        blockers.push_back(std::make_unique<QTcpServer>());
        ASSERT_TRUE(blockers.back()->listen(QHostAddress::Any, quint16(base + i)));
    }
    TQvClient client(true, base, base + 49);
    EXPECT_EQ(client.ListenPort, 0);
}

TEST(PeerListener, ChatFromOneClientReachesTheOtherByteIdentical)
{
    const quint16 base = FreePortRange(2);
    ASSERT_NE(base, 0);
    TQvClient sender(true, base, base + 1);
    TQvClient receiver(true, base, base + 1);
    ASSERT_EQ(receiver.ListenPort, base + 1);
    std::vector<Received> got;
    receiver.SetOnReceive([&](quint8 cmd, const QByteArray& body) { got.push_back({cmd, body}); });

    QByteArray body = gbk::encode(QStringLiteral(
        "<?xml version=\"1.0\" encoding=\"GB2312\"?><root><消息内容>你好 &lt;b&gt;</消息内容></root>"));
    // The 200000 extra bytes make the packet arrive over several reads, which the listener must
    // reassemble.
    body += QByteArray(200000, 'x'); // large enough to arrive in pieces
    PeerChat chat(&sender, body);
    // Build and pack must run before SendToPeer. The received body must equal the original bytes,
    // so the compression on the way is undone.
    chat.BuildPeerBody();
    chat.PackPeerPacket();
    ASSERT_TRUE(chat.SendToPeer(QStringLiteral("127.0.0.1"), quint16(receiver.ListenPort)));
    ASSERT_TRUE(WaitFor([&] { return !got.empty(); }));
    EXPECT_EQ(got[0].command, 29);
    EXPECT_EQ(got[0].body, body);

    // Two peers at the same moment each get their own packet delivered.
    PeerChat a(&sender, "first"), b(&sender, "second");
    for (auto* p : {&a, &b}) {
        p->BuildPeerBody();
        p->PackPeerPacket();
    }
    QTcpSocket s1, s2;
    s1.connectToHost(QHostAddress::LocalHost, quint16(receiver.ListenPort));
    s2.connectToHost(QHostAddress::LocalHost, quint16(receiver.ListenPort));
    ASSERT_TRUE(s1.waitForConnected(1000) && s2.waitForConnected(1000));
    // Only 10 bytes of a are sent, leaving its packet incomplete. b must still be delivered, so
    // each connection is buffered on its own.
    s1.write(a.PeerPacket.left(10));
    s2.write(b.PeerPacket);
    s1.flush();
    s2.flush();
    ASSERT_TRUE(WaitFor([&] { return got.size() == 2; })); // the whole packet does not wait for the half
    s1.write(a.PeerPacket.mid(10));
    s1.flush();
    ASSERT_TRUE(WaitFor([&] { return got.size() == 3; }));
    EXPECT_EQ(got[1].body, QByteArray("second"));
    EXPECT_EQ(got[2].body, QByteArray("first"));
}

TEST(PeerListener, BadPacketsAreDroppedAndListeningGoesOn)
{
    const quint16 base = FreePortRange(1);
    ASSERT_NE(base, 0);
    TQvClient receiver(true, base, base);
    ASSERT_EQ(receiver.ListenPort, base);
    std::vector<Received> got;
    receiver.SetOnReceive([&](quint8 cmd, const QByteArray& body) { got.push_back({cmd, body}); });
    // Flushing and noting the log's size marks where this test's lines begin.
    AppLog().Flush();
    const qint64 mark = QFile(AppLog().FileName()).size();
    auto logSince = [](qint64 from) {
        AppLog().Flush();
        QFile f(AppLog().FileName());
        if (!f.open(QIODevice::ReadOnly))
            return QString();
        // The program's log is shared by the tests running beside this one and starts again
        // when it grows too large: then everything in it is new.
        f.seek(f.size() < from ? 0 : from);
        return gbk::decode(f.readAll());
    };

    auto sendRaw = [&](const QByteArray& bytes) {
        QTcpSocket s;
        s.connectToHost(QHostAddress::LocalHost, base);
        ASSERT_TRUE(s.waitForConnected(1000));
        s.write(bytes);
        s.waitForBytesWritten(1000);
        s.disconnectFromHost();
        if (s.state() != QAbstractSocket::UnconnectedState)
            s.waitForDisconnected(1000);
    };
    // Builds a bare header. TotalLength includes the 15-byte header, as header(30, 15 + 2) with a
    // 2-byte body shows.
    auto header = [](quint8 cmd, quint32 total, quint8 compressed = 0) {
        TQvPacketHeader h;
        h.Command = cmd;
        h.TotalLength = total;
        h.Compressed = compressed;
        return h.ToBytes();
    };
    // The two bad lengths log 对端包长度无效, command 21 logs 对端命令不接受, and the bytes that are not zlib
    // log 对端包无法解开. The truncated packet and the cut header never complete.
    sendRaw(header(29, 0xFFFFFFF0u) + "abc");       // oversized
    sendRaw(header(29, 115) + QByteArray(10, 'y')); // truncated: 10 of 100 bytes
    sendRaw(header(29, 10));                        // total length below 15
    sendRaw(header(21, 18) + "abc");                // not a peer command
    sendRaw(header(29, 15 + 8, 1) + "notzlib!");    // does not inflate
    sendRaw(QByteArray("\x55\x33", 2));             // header cut short
    // Four are dropped with a log line; the other two never complete a packet.
    ASSERT_TRUE(WaitFor([&] {
        const QString text = logSince(mark);
        return text.count(QStringLiteral("对端包长度无效")) >= 2 &&
               text.count(QStringLiteral("对端命令不接受")) >= 1 &&
               text.count(QStringLiteral("对端包无法解开")) >= 1;
    }));
    EXPECT_TRUE(got.empty());

    // A valid command 30 still arrives afterwards, so the listener goes on serving.
    sendRaw(header(30, 15 + 2) + "ok");
    ASSERT_TRUE(WaitFor([&] { return got.size() == 1; }));
    EXPECT_EQ(got[0].command, 30);
    EXPECT_EQ(got[0].body, QByteArray("ok"));

    AppLog().Flush();
    QFile log(AppLog().FileName());
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QString text = gbk::decode(log.readAll());
    EXPECT_TRUE(text.contains(QStringLiteral("对端命令不接受，已丢弃: 21")));
}

TEST(PeerDelivery, NoListenerGivesFalse)
{
    const quint16 base = FreePortRange(1);
    ASSERT_NE(base, 0);
    // An action with a null client. With nothing listening on base, SendToPeer returns false.
    TQvAction a(nullptr);
    a.PackPeerPacket();
    EXPECT_FALSE(a.SendToPeer(QStringLiteral("127.0.0.1"), base));
}

} // namespace
