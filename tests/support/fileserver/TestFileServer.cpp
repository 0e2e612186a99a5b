/*
 * readUdp decodes each datagram, counts it, applies the drop and delay switches and passes it to
 * handle. handle forwards packets with a prefix to a registered account's address and answers the
 * server's own commands. m_clients, filled by login and keep-alive, backs both forwarding and
 * isLoggedIn. FileServerThread runs the server on its own QThread and invokes calls there with a
 * blocking queued connection.
 */
#include "tests/support/fileserver/TestFileServer.h"

#include <QNetworkDatagram>
#include <QTimer>

namespace fileserver {

namespace {
constexpr quint8 kAck = 0xFD;
}

TestFileServer::TestFileServer(QByteArray key, QObject* parent)
    : QObject(parent), m_key(std::move(key)), m_relay(m_key)
{
    connect(&m_udp, &QUdpSocket::readyRead, this, &TestFileServer::readUdp);
}

TestFileServer::~TestFileServer() = default;

bool TestFileServer::start(const QHostAddress& host, quint16 udpPort, quint16 relayPort)
{
    m_host = host;
    if (!m_udp.bind(host, udpPort) || !m_relay.start(host, relayPort))
        return false;
    m_relayPort = m_relay.port();
    return true;
}

void TestFileServer::setDropCommand(int command, bool drop)
{
    m_relay.setDrop(command, drop);
    if (drop)
        m_drop.insert(command);
    else
        m_drop.remove(command);
}

void TestFileServer::setDelayCommand(int command, int ms)
{
    if (ms > 0)
        m_delay[command] = ms;
    else
        m_delay.remove(command);
}

void TestFileServer::cutRelay()
{
    m_relay.cut();
}

void TestFileServer::readUdp()
{
    while (m_udp.hasPendingDatagrams()) {
        const QNetworkDatagram d = m_udp.receiveDatagram();
        FsPacket p;
        if (!Decode(d.data(), m_key, p))
            continue;
        const Address from{QHostAddress(d.senderAddress().toIPv4Address()), quint16(d.senderPort())};
        const int command = p.command;
        // Acknowledgements are left out of seen, but drops and delays still apply to them.
        if (p.flag != kAck)
            ++m_seen[command];
        if (m_drop.contains(command))
            continue;
        if (m_delay.contains(command)) {
            const QByteArray raw = d.data();
            // The packet and its raw bytes are captured by value because d goes out of scope
            // before the timer fires on this object's thread.
            QTimer::singleShot(m_delay.value(command), this, [this, p, raw, from] { handle(p, raw, from); });
            continue;
        }
        handle(p, d.data(), from);
    }
}

void TestFileServer::handle(const FsPacket& p, const QByteArray& raw, const Address& from)
{
    if (p.prefixLength > 0) {
        forward(p, raw);
        return;
    }
    if (p.flag == kAck)
        return; // the client acknowledging our own packets
    // The relay port and two zero fields, each on its own line, for example "40123\n0\n0".
    const QByteArray relayAnswer = QByteArray::number(m_relayPort) + "\n0\n0";
    switch (p.command) {
    case 5: {
        ack(p, from);
        const QByteArray me = m_host.toString().toLatin1() + '\n' + QByteArray::number(m_udp.localPort());
        reply(p, 6, 0, me + '\t' + me, from);
        break;
    }
    case 9:
    case 7: {
        ack(p, from);
        // The first line of the body names the account; an empty name falls back to the header's
        // account when it is stored.
        const QByteArray account = p.payload().split('\n').value(0, p.accountText());
        // A refused login is still acknowledged, then answered with 16 and flag 0 without
        // registering the account.
        if (p.command == 9 && m_refuseLogin) {
            reply(p, 16, 0x00, {}, from);
            break;
        }
        m_clients[account.isEmpty() ? p.accountText() : account] = from;
        reply(p, p.command == 9 ? 16 : 8, 0xFF, relayAnswer, from);
        break;
    }
    case 24:
        m_clients.remove(p.payload().isEmpty() ? p.accountText() : p.payload());
        break;
    default:
        break;
    }
}

void TestFileServer::ack(const FsPacket& request, const Address& to)
{
    FsPacket a = request;
    a.flag = kAck;
    a.account.clear();
    a.body.clear();
    a.prefixLength = 0;
    m_udp.writeDatagram(Encode(a, m_key), to.host, to.port);
}

void TestFileServer::reply(const FsPacket& request, quint8 command, quint8 flag, const QByteArray& body,
                           const Address& to)
{
    FsPacket r;
    r.senderId = request.senderId;
    r.sequence = ++m_sequence;
    r.command = command;
    r.flag = flag;
    r.body = body;
    m_udp.writeDatagram(Encode(r, m_key), to.host, to.port);
}

void TestFileServer::forward(const FsPacket& p, const QByteArray& raw)
{
    // The sender's header account must be logged in, and the prefix names the destination. raw is
    // cut to header plus declared body, so trailing datagram bytes are not forwarded.
    if (!m_clients.contains(p.accountText()))
        return; // only accounts logged in here are forwarded
    const auto it = m_clients.constFind(p.prefix());
    if (it == m_clients.constEnd())
        return;
    m_udp.writeDatagram(raw.left(kHeader + p.body.size()), it->host, it->port);
}

FileServerThread::FileServerThread(QByteArray key) : m_server(new TestFileServer(std::move(key)))
{
    m_server->moveToThread(&m_thread);
    // The server is deleted on its own thread once that thread's event loop ends, which the
    // destructor's quit and wait bring about.
    QObject::connect(&m_thread, &QThread::finished, m_server, &QObject::deleteLater);
    m_thread.start();
}

FileServerThread::~FileServerThread()
{
    m_thread.quit();
    m_thread.wait();
}

bool FileServerThread::start(const QHostAddress& host, quint16 udpPort, quint16 relayPort)
{
    bool ok = false;
    run([&](TestFileServer& s) {
        ok = s.start(host, udpPort, relayPort);
        m_udpPort = s.udpPort();
        m_relayPort = s.relayPort();
    });
    return ok;
}

void FileServerThread::run(const std::function<void(TestFileServer&)>& fn)
{
    // The caller blocks until fn has run on the server thread, so fn may capture locals by
    // reference. A blocking queued call made from the server's own thread would deadlock.
    QMetaObject::invokeMethod(
        m_server, [this, &fn] { fn(*m_server); }, Qt::BlockingQueuedConnection);
}

} // namespace fileserver
