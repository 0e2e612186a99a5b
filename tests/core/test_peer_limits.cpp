// The peer listener under slow and greedy peers: a packet must arrive whole in time however
// often its sender trickles a byte, and one address cannot take every connection slot.
#include "core/U_BaseClass.h"
#include "core/U_BaseClass_link.h"
#include "platform/Clock.h"
#include "tests/support/client/ClientTestUtil.h"

#include <QHostAddress>
#include <QTcpSocket>
#include <gtest/gtest.h>

using namespace clienttest;

namespace {

QByteArray peerPacket(quint8 command, const QByteArray& body)
{
    TQvPacketHeader h;
    h.Command = command;
    h.TotalLength = quint32(TQvPacketHeader::Size + body.size());
    return h.ToBytes() + body;
}

class PeerLimits : public ::testing::Test {
protected:
    void SetUp() override
    {
        const quint16 base = FreePortRange(1);
        ASSERT_NE(base, 0);
        receiver = std::make_unique<TQvClient>(true, base, base);
        ASSERT_EQ(receiver->ListenPort, base);
        receiver->SetOnReceive([this](quint8, const QByteArray& body) { got << body; });
    }
    void TearDown() override
    {
        sockets.clear();
        receiver.reset();
        SetAppClock(nullptr);
    }
    // A connection from the loopback address source.
    QTcpSocket* open(const QString& source)
    {
        auto s = std::make_unique<QTcpSocket>();
        s->bind(QHostAddress(source), 0);
        s->connectToHost(QHostAddress::LocalHost, quint16(receiver->ListenPort));
        EXPECT_TRUE(s->waitForConnected(3000));
        sockets.push_back(std::move(s));
        return sockets.back().get();
    }
    static bool closed(QTcpSocket* s)
    {
        s->waitForReadyRead(0);
        return s->state() == QAbstractSocket::UnconnectedState;
    }

    // Outlives the listener's threads, which read it until the receiver is gone.
    TManualClock clock;
    std::unique_ptr<TQvClient> receiver;
    std::vector<std::unique_ptr<QTcpSocket>> sockets;
    QList<QByteArray> got;
};

} // namespace

TEST_F(PeerLimits, ATricklingPeerIsDroppedWhenItsPacketIsLate)
{
    SetAppClock(&clock);
    const QByteArray packet = peerPacket(30, QByteArray(100, 'x'));
    QTcpSocket* slow = open("127.0.0.5");
    int sent = 0;
    // A byte every 5 s keeps the connection busy but its packet never whole in time.
    ASSERT_TRUE(WaitFor(
        [&] {
            clock.advance(50);
            if (clock.msecs() % 5000 == 0 && sent < packet.size()) {
                slow->write(packet.mid(sent++, 1));
                slow->flush();
            }
            return closed(slow);
        },
        20000));
    EXPECT_LT(sent, 10);
    EXPECT_TRUE(got.isEmpty());
}

TEST_F(PeerLimits, OneAddressCannotHoldEverySlot)
{
    SetAppClock(&clock); // stands still: no connection is late here
    // Slow connections from one address: it gets its share, the rest are closed at once.
    std::vector<QTcpSocket*> greedy;
    for (int i = 0; i < TQvPeerListener::MaxConnections; ++i) {
        greedy.push_back(open("127.0.0.5"));
        greedy.back()->write("\x01");
        greedy.back()->flush();
    }
    ASSERT_TRUE(WaitFor([&] {
        return std::count_if(greedy.begin(), greedy.end(), closed) ==
               TQvPeerListener::MaxConnections - TQvPeerListener::MaxPerAddress;
    }));
    // A colleague's packet from another address still gets through.
    QTcpSocket* colleague = open("127.0.0.6");
    colleague->write(peerPacket(30, "hello"));
    colleague->flush();
    ASSERT_TRUE(WaitFor([&] { return got.size() == 1; }));
    EXPECT_EQ(got.front(), "hello");
    EXPECT_EQ(std::count_if(greedy.begin(), greedy.end(), closed),
              TQvPeerListener::MaxConnections - TQvPeerListener::MaxPerAddress);
}
