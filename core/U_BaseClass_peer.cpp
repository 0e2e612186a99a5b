// The peer listener: direct packets from other running clients.
#include "core/U_BaseClass.h"
#include "core/U_BaseClass_link.h"
#include "core/WriteLog.h"
#include "platform/Clock.h"

#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <mutex>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// The remote address of an accepted connection ("" when the socket has none).
QString PeerAddressOf(qintptr descriptor)
{
    sockaddr_storage storage{};
    socklen_t length = sizeof storage;
    if (::getpeername(int(descriptor), reinterpret_cast<sockaddr*>(&storage), &length) != 0)
        return {};
    QHostAddress address(reinterpret_cast<const sockaddr*>(&storage));
    bool mapped = false;
    const quint32 v4 = address.toIPv4Address(&mapped);
    if (mapped)
        address = QHostAddress(v4);
    return address.toString();
}

} // namespace

class TQvPeerListener::Server : public QTcpServer {
public:
    explicit Server(TQvPeerListener& owner) : m_owner(owner) {}

protected:
    void incomingConnection(qintptr descriptor) override { m_owner.Accept(descriptor); }

private:
    TQvPeerListener& m_owner;
};

class TQvPeerListener::Handler : public QThread {
public:
    Handler(TQvPeerListener& owner, qintptr descriptor, QString address)
        : m_owner(owner), m_descriptor(descriptor), m_address(std::move(address))
    {
    }
    // Waits for the thread to end. The thread holds m_running while it serves, so that what it
    // did is ordered before the caller's next step also for the thread sanitizer, which does not
    // see the join inside QThread::wait.
    void Join()
    {
        wait();
        std::lock_guard ended(m_running);
    }

protected:
    void run() override
    {
        std::lock_guard serving(m_running);
        serve();
        m_owner.m_slots.Give(m_address);
    }

private:
    void serve();
    // Reads exactly n more bytes of a packet that began at start (AppClock) and of which
    // before bytes were read; false when the peer closed, was too slow, or the listener stops.
    bool ReadExactly(QTcpSocket& socket, qsizetype n, QByteArray& out, qint64 start, qint64 before);

    TQvPeerListener& m_owner;
    qintptr m_descriptor;
    QString m_address;
    std::mutex m_running;
};

bool TQvPeerListener::Handler::ReadExactly(QTcpSocket& socket, qsizetype n, QByteArray& out, qint64 start,
                                           qint64 before)
{
    while (socket.bytesAvailable() < n) {
        if (m_owner.m_stop.load() || socket.state() != QAbstractSocket::ConnectedState)
            return false;
        const qint64 arrived = before + socket.bytesAvailable();
        if (AppClock().msecs() > start + PacketLimitMs + arrived * 1000 / MinBytesPerSecond)
            return false;
        socket.waitForReadyRead(50);
    }
    out = socket.read(n);
    return out.size() == n;
}

void TQvPeerListener::Handler::serve()
{
    QTcpSocket socket;
    if (!socket.setSocketDescriptor(m_descriptor)) {
        ::close(int(m_descriptor));
        return;
    }
    const QString peer = m_address;

    TQvClient& client = m_owner.m_client;
    while (!m_owner.m_stop.load()) {
        const qint64 start = AppClock().msecs();
        QByteArray headerBytes;
        if (!ReadExactly(socket, TQvPacketHeader::Size, headerBytes, start, 0))
            break;
        const TQvPacketHeader header = TQvPacketHeader::FromBytes(headerBytes.constData());
        if (TraceEnabled)
            AppLog().Add(
                QStringLiteral("accept: %1 %2 %3").arg(header.Command).arg(header.Sequence).arg(peer));
        if (header.TotalLength < quint32(TQvPacketHeader::Size) || header.BodyLength() > MaxPacketBody) {
            AppLog().Add(QStringLiteral("对端包长度无效，已丢弃: %1 %2").arg(header.TotalLength).arg(peer));
            break;
        }
        if (!IsPeerCommand(header.Command)) {
            AppLog().Add(QStringLiteral("对端命令不接受，已丢弃: %1 %2").arg(header.Command).arg(peer));
            break;
        }
        QByteArray body;
        if (header.BodyLength() > 0 &&
            !ReadExactly(socket, header.BodyLength(), body, start, TQvPacketHeader::Size))
            break; // an incomplete packet is dropped
        QString error;
        if (!DecodePacketBody(headerBytes, header, body, &error)) {
            AppLog().Add(QStringLiteral("对端包无法解开，已丢弃: %1 %2").arg(header.Command).arg(peer));
            continue;
        }
        const quint8 command = header.Command;
        client.HandToMain([&client, command, body = std::move(body), peer] {
            if (client.OnPeerReceive)
                client.OnPeerReceive(command, body, peer);
            else if (client.OnReceive)
                client.OnReceive(command, body);
        });
    }
    socket.abort();
}

TQvPeerListener::TQvPeerListener(TQvClient& client, TQvIoThread& io) : m_client(client), m_io(io)
{
    m_io.Run([this] { m_server = new Server(*this); });
}

TQvPeerListener::~TQvPeerListener()
{
    Stop();
    m_io.Run([this] {
        delete m_server;
        m_server = nullptr;
    });
}

quint16 TQvPeerListener::Listen(quint16 first, quint16 last)
{
    quint16 bound = 0;
    m_io.Run([&] {
        for (quint32 port = first; port <= last && port <= 65535; ++port) {
            m_server->close();
            if (m_server->listen(QHostAddress::Any, quint16(port))) {
                bound = quint16(port);
                return;
            }
        }
        m_server->close();
    });
    return bound;
}

void TQvPeerListener::Accept(qintptr descriptor)
{
    std::lock_guard lock(m_handlersLock);
    // Forget connections that have ended.
    std::erase_if(m_handlers, [](const std::unique_ptr<Handler>& h) {
        if (!h->isFinished())
            return false;
        h->Join();
        return true;
    });
    // A full listener, or an address that holds its share already, is refused at once.
    const QString address = PeerAddressOf(descriptor);
    if (m_stop.load() || !m_slots.Take(address)) {
        ::close(int(descriptor));
        return;
    }
    auto handler = std::make_unique<Handler>(*this, descriptor, address);
    handler->start();
    m_handlers.push_back(std::move(handler));
}

void TQvPeerListener::Stop()
{
    m_stop = true;
    m_io.Run([this] {
        if (m_server)
            m_server->close();
    });
    std::vector<std::unique_ptr<Handler>> handlers;
    {
        std::lock_guard lock(m_handlersLock);
        handlers.swap(m_handlers);
    }
    for (auto& h : handlers)
        h->Join();
}
