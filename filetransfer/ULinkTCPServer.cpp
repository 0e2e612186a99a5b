/*
 * Accepts TCP connections on one listening socket and serves each one on its own thread. The
 * accept thread reaps finished connections each time it wakes and admits a new connection only
 * when TConnectionSlots grants its address a slot. While accepts fail, it backs off. Each serve
 * thread reads in short slices so it can enforce the first-packet, per-packet and idle deadlines.
 * It answers hello itself and passes other packets to the receiver. On exit it returns its slot
 * and wakes the accept loop.
 */
#include "filetransfer/ULinkTCPServer.h"

#include "platform/Clock.h"

#include <QHostAddress>
#include <QHostInfo>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace transfer {

namespace {

constexpr int kAcceptWaitMs = -1; // until a connection comes, one ends (to reap it) or Stop
constexpr int kReadSliceMs = 250; // how often a waiting connection looks at its deadline
constexpr int kFirstBackoffMs = 50;
constexpr int kLastBackoffMs = 2000;

QString addressOf(int fd)
{
    // Empty for a failed lookup or a non-IPv4 peer.
    sockaddr_in addr{};
    socklen_t len = sizeof addr;
    if (::getpeername(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0 || addr.sin_family != AF_INET)
        return {};
    return QHostAddress(ntohl(addr.sin_addr.s_addr)).toString();
}

} // namespace

TTCPServerLink::TTCPServerLink(TSysParam& param, quint16 port) : m_param(param), m_port(port) {}

TTCPServerLink::~TTCPServerLink()
{
    Deactivate();
}

bool TTCPServerLink::Activate()
{
    if (Active())
        return true;
    if (!m_listen.Listen(m_port))
        return false;
    // Reads back the bound port, which matters when port 0 let the system pick one.
    m_port = m_listen.Port();
    m_stopped = false;
    m_acceptThread = std::thread([this] { acceptLoop(); });
    return true;
}

void TTCPServerLink::Deactivate()
{
    // The accept thread is joined before the listener is closed and every connection is reaped;
    // reaping all closes each socket so the serve threads end and can be joined.
    m_stopped = true;
    m_listen.Wake();
    if (m_acceptThread.joinable())
        m_acceptThread.join();
    m_listen.Close();
    reap(true);
}

QString TTCPServerLink::LocalAddress() const
{
    {
        QMutexLocker lock(&m_lock);
        if (!m_address.isEmpty())
            return m_address;
    }
    QString last;
    // Resolved again on each call while no address is set; when several IPv4 addresses come back,
    // the last one wins.
    for (const QHostAddress& a : QHostInfo::fromName(QHostInfo::localHostName()).addresses())
        if (a.protocol() == QAbstractSocket::IPv4Protocol)
            last = a.toString();
    return last;
}

void TTCPServerLink::SetLocalAddress(const QString& address)
{
    QMutexLocker lock(&m_lock);
    m_address = address;
}

void TTCPServerLink::acceptLoop()
{
    int backoff = 0;
    while (!m_stopped) {
        bool failed = false;
        const int fd = m_listen.Accept(kAcceptWaitMs, &failed);
        reap(false);
        if (failed) {
            // Out of descriptors or memory: the pending connection stays queued, so trying
            // again at once would only spin. Wait, longer each time, until accepting works.
            ++m_acceptFailures;
            // Starting from 0 the waits are 50, 100, 200, 400, 800, 1600 ms, then 2000 ms for each
            // later failure; a successful accept resets it.
            backoff = qBound(kFirstBackoffMs, backoff * 2, kLastBackoffMs);
            m_listen.Pause(backoff);
            continue;
        }
        if (fd < 0)
            continue;
        backoff = 0;
        const QString address = addressOf(fd);
        // A connection whose address gets no slot is closed at once, unread.
        if (!m_slots.Take(address)) {
            ::close(fd);
            continue;
        }
        auto c = std::make_unique<Connection>(fd, address);
        Connection* raw = c.get();
        // The thread is assigned while m_lock is held, so reap, which takes the same lock, never
        // takes a Connection whose thread is not yet set.
        QMutexLocker lock(&m_lock);
        m_connections.push_back(std::move(c));
        raw->thread = std::thread([this, raw] {
            serve(*raw);
            // The slot is given back before done is set, so a reaped connection has already freed
            // it.
            m_slots.Give(raw->address);
            raw->done = true;
            m_listen.Wake(); // the accept loop reaps it
        });
    }
}

void TTCPServerLink::reap(bool all)
{
    std::list<std::unique_ptr<Connection>> gone;
    {
        QMutexLocker lock(&m_lock);
        for (auto it = m_connections.begin(); it != m_connections.end();) {
            if (all || (*it)->done) {
                (*it)->socket.Close();
                gone.push_back(std::move(*it));
                it = m_connections.erase(it);
            } else {
                ++it;
            }
        }
    }
    // The joins happen after the lock is released.
    for (auto& c : gone)
        if (c->thread.joinable())
            c->thread.join();
}

void TTCPServerLink::serve(Connection& c)
{
    qint64 lastPacket = AppClock().msecs(); // or the connection's start
    qint64 packetStart = 0;                 // when the first bytes of the next packet came
    bool valid = false;                     // a whole packet has come
    TTransPacket packet;                    // its buffers serve every packet of the connection
    while (!m_stopped && c.socket.Connected()) {
        // The key is read on every slice, so a changed key applies from the next packet.
        const QByteArray key = m_param.HeaderKey();
        const TSocket::Read r = c.socket.ReadPacket(key, packet, kReadSliceMs);
        if (r == TSocket::Read::Closed || r == TSocket::Read::Bad)
            break;
        const qint64 now = AppClock().msecs();
        if (r != TSocket::Read::Packet) {
            if (c.socket.HasPending() && packetStart == 0)
                packetStart = now;
            // Before the first packet a connection gets 5 s from its start. With bytes of a packet
            // pending, it gets 10 s from their arrival. Otherwise it gets 75 s from the last
            // packet. E.g. a peer whose last packet came at t=0 and that sends part of the next
            // one at t=20 s is dropped soon after t=30 s.
            const bool late = !valid             ? now - lastPacket > kFirstPacketMs
                              : packetStart != 0 ? now - packetStart > kPacketLimitMs
                                                 : now - lastPacket > kIdleLimitMs;
            if (late)
                break;
            continue;
        }
        valid = true;
        lastPacket = now;
        // Bytes already buffered past this packet start the clock for the next one now.
        packetStart = c.socket.HasPending() ? now : 0;
        // A hello is answered here and never reaches the receiver.
        if (packet.Header.Command == CmdHello) {
            TTransPacket answer;
            answer.Header = m_param.NewHeader();
            answer.Header.Command = CmdHelloAnswer;
            answer.Header.Marker = kMarker;
            c.socket.Write(EncodePacket(answer, key));
        } else {
            m_receiver.DispatchData(packet, c, 1);
        }
    }
    c.socket.Close();
}

} // namespace transfer
