/*
 * Opens TCP connections either directly or through a SOCKS 5 or SOCKS 4A proxy, and blocks the
 * calling thread while it does so. ConnectTo and Handshake each wrap the socket in a Session. The
 * Session carries one absolute deadline, the optional error string and the stop flag. socks5 and
 * socks4a build each request, then write it and read fixed-size replies through that Session.
 * Every wait is cut into slices of at most kPollMs so that the stop flag and the deadline are
 * checked between slices, and every failure path stores its reason through fail and returns false.
 */
#include "core/Socks.h"

#include "platform/Gbk.h"

#include <QEventLoop>
#include <QHostAddress>
#include <QTcpSocket>
#include <QTimer>
#include <QtEndian>

namespace socks {
namespace {

// Longest single wait in milliseconds. It bounds how late a stop request or an expired deadline is
// noticed.
constexpr int kPollMs = 25;

class Session {
public:
    Session(QTcpSocket& socket, QDeadlineTimer deadline, QString* error, const std::atomic<bool>* stop)
        : m_socket(socket), m_deadline(deadline), m_error(error), m_stop(stop)
    {
    }

    // Records the reason when the caller gave a string and returns false, so each failure path can
    // end in a single return.
    bool fail(const QString& text)
    {
        if (m_error)
            *m_error = text;
        return false;
    }

    bool stopped() const { return m_stop && m_stop->load(); }

    // QTcpSocket::write only buffers the bytes. The loop waits in slices until the buffer is
    // drained, so the proxy has the whole request before a reply is read.
    bool write(const QByteArray& bytes)
    {
        if (m_socket.write(bytes) != bytes.size())
            return fail(QStringLiteral("write to proxy failed"));
        while (m_socket.bytesToWrite() > 0) {
            if (!waitStep([this] { return m_socket.waitForBytesWritten(slice()); }))
                return false;
        }
        return true;
    }

    bool read(qint64 n, QByteArray& out)
    {
        out.clear();
        // Waits until all n bytes have arrived, then takes exactly n. Later bytes stay in the
        // socket for the next read, or for the caller once the handshake is done.
        while (m_socket.bytesAvailable() < n) {
            // A closed socket can still hold buffered bytes, so the close is an error only when
            // too few of them remain.
            if (m_socket.state() != QAbstractSocket::ConnectedState && m_socket.bytesAvailable() < n)
                return fail(QStringLiteral("proxy closed the connection"));
            if (!waitStep([this] { return m_socket.waitForReadyRead(slice()); }))
                return false;
        }
        out = m_socket.read(n);
        return true;
    }

    // waitForConnected gives up the attempt when it times out, so the connect is
    // watched from a local event loop that also polls the deadline and the stop flag.
    bool connectTo(const QString& host, quint16 port)
    {
        QEventLoop loop;
        QTimer tick;
        tick.setInterval(kPollMs);
        QObject::connect(&tick, &QTimer::timeout, &loop, &QEventLoop::quit);
        QObject::connect(&m_socket, &QAbstractSocket::connected, &loop, &QEventLoop::quit);
        QObject::connect(&m_socket, &QAbstractSocket::errorOccurred, &loop, &QEventLoop::quit);
        m_socket.connectToHost(host, port);
        tick.start();
        while (m_socket.state() != QAbstractSocket::ConnectedState) {
            if (m_socket.state() == QAbstractSocket::UnconnectedState)
                return fail(m_socket.errorString());
            // On a stop or an expired deadline the attempt is aborted, so the pending connect
            // cannot complete after false has been returned.
            if (stopped() || m_deadline.hasExpired()) {
                m_socket.abort();
                return fail(stopped() ? QStringLiteral("stopped") : QStringLiteral("timed out"));
            }
            // Returns on the next tick, on connected or on an error; the loop condition then
            // checks the socket state again.
            loop.exec();
        }
        QObject::disconnect(&m_socket, nullptr, &loop, nullptr);
        return true;
    }

private:
    int slice() const
    {
        // The remaining time clamped to 1..kPollMs: 10 ms left gives 10, and an expired deadline
        // gives 1.
        return int(std::max<qint64>(1, std::min<qint64>(kPollMs, m_deadline.remainingTime())));
    }

    // One bounded wait; false (with the reason) once the deadline passed or a stop was
    // asked. A wait that simply timed out within its slice is not a failure.
    template <typename Wait> bool waitStep(Wait wait)
    {
        if (stopped())
            return fail(QStringLiteral("stopped"));
        if (m_deadline.hasExpired())
            return fail(QStringLiteral("timed out"));
        // A wait that fails with some other error while the socket is still connected counts as a
        // finished step, and the caller's loop condition decides what comes next.
        if (!wait() && m_socket.error() != QAbstractSocket::SocketTimeoutError &&
            m_socket.state() == QAbstractSocket::UnconnectedState)
            return fail(m_socket.errorString());
        return true;
    }

    QTcpSocket& m_socket;
    QDeadlineTimer m_deadline;
    QString* m_error;
    const std::atomic<bool>* m_stop;
};

// Port in network byte order: 1080 becomes the bytes 04 38.
QByteArray portBytes(quint16 port)
{
    QByteArray bytes(2, '\0');
    qToBigEndian(port, bytes.data());
    return bytes;
}

bool socks5(Session& s, const TProxy& proxy, const QString& host, quint16 port)
{
    const QByteArray user = gbk::encode(proxy.user);
    const QByteArray password = gbk::encode(proxy.password);
    const bool offerLogin = !proxy.user.isEmpty();
    // Each length goes on the wire as a single byte, hence the 255-byte limit on the encoded name
    // and password.
    if (offerLogin && (user.size() > 255 || password.size() > 255))
        return s.fail(QStringLiteral("proxy user name or password too long"));

    // The greeting offers either two methods, "no authentication" and "user name and password", or
    // only "no authentication".
    QByteArray hello("\x05", 1);
    hello += offerLogin ? QByteArray("\x02\x00\x02", 3) : QByteArray("\x01\x00", 2);
    QByteArray reply;
    if (!s.write(hello) || !s.read(2, reply))
        return false;
    if (reply[0] != 0x05)
        return s.fail(QStringLiteral("not a SOCKS 5 proxy"));
    const uchar method = uchar(reply[1]);
    // The proxy's choice decides the path. User name and password is accepted only when it was
    // offered, and "no authentication" is always accepted. Any other answer, including FF (no
    // acceptable method), fails.
    if (method == 0x02 && offerLogin) {
        // Sub-negotiation version 1, followed by the length-prefixed name and password. A second
        // reply byte of 00 means success.
        QByteArray login("\x01", 1);
        login += char(user.size());
        login += user;
        login += char(password.size());
        login += password;
        if (!s.write(login) || !s.read(2, reply))
            return false;
        if (reply[1] != 0x00)
            return s.fail(QStringLiteral("proxy refused the user name or password"));
    } else if (method != 0x00) {
        return s.fail(QStringLiteral("proxy offers no acceptable authentication"));
    }

    // CONNECT request: version 5, command 1 and a reserved byte, then the target as IPv4 (type 1),
    // IPv6 (type 4) or a UTF-8 name with a length byte (type 3).
    QByteArray request("\x05\x01\x00", 3);
    QHostAddress address;
    // When setAddress fails, protocol() is not IPv6 either, so any text that is not an address
    // literal goes out as a name.
    if (address.setAddress(host) && address.protocol() == QAbstractSocket::IPv4Protocol) {
        request += '\x01';
        QByteArray ip(4, '\0');
        qToBigEndian(address.toIPv4Address(), ip.data());
        request += ip;
    } else if (address.protocol() == QAbstractSocket::IPv6Protocol) {
        request += '\x04';
        const Q_IPV6ADDR ip = address.toIPv6Address();
        request += QByteArray(reinterpret_cast<const char*>(ip.c), 16);
    } else {
        const QByteArray name = host.toUtf8();
        if (name.isEmpty() || name.size() > 255)
            return s.fail(QStringLiteral("bad target host name"));
        request += '\x03';
        request += char(name.size());
        request += name;
    }
    request += portBytes(port);
    if (!s.write(request) || !s.read(4, reply))
        return false;
    if (reply[0] != 0x05)
        return s.fail(QStringLiteral("bad SOCKS 5 reply"));
    if (reply[1] != 0x00)
        return s.fail(QStringLiteral("proxy could not connect (SOCKS 5 reply %1)").arg(int(uchar(reply[1]))));
    // Skip the bound address the proxy reports.
    qint64 rest = 0;
    // The four-byte reply head is version, status, reserved byte and address type.
    switch (uchar(reply[3])) {
    case 0x01:
        rest = 4 + 2;
        break;
    case 0x04:
        rest = 16 + 2;
        break;
    case 0x03: {
        QByteArray len;
        if (!s.read(1, len))
            return false;
        // A name with length byte 9 leaves 9 + 2 = 11 bytes to skip.
        rest = uchar(len[0]) + 2;
        break;
    }
    default:
        return s.fail(QStringLiteral("bad SOCKS 5 address type"));
    }
    return s.read(rest, reply);
}

bool socks4a(Session& s, const TProxy& proxy, const QString& host, quint16 port)
{
    // SOCKS 4 CONNECT: version 4, command 1, port and IPv4 address, then the user id ended by a
    // zero byte, and for 4A the target name ended by a zero byte.
    QByteArray request("\x04\x01", 2);
    request += portBytes(port);
    QHostAddress address;
    // Only an IPv4 literal goes into the address field. IPv6 literals and names are sent as the
    // trailing name.
    const bool literal = address.setAddress(host) && address.protocol() == QAbstractSocket::IPv4Protocol;
    QByteArray ip(4, '\0');
    if (literal)
        qToBigEndian(address.toIPv4Address(), ip.data());
    else
        ip[3] = '\x01'; // 0.0.0.1: the name follows the user id
    request += ip;
    const QByteArray user = gbk::encode(proxy.user);
    // A zero byte would end the user id early, so such a name is refused.
    if (user.contains('\0'))
        return s.fail(QStringLiteral("bad proxy user name"));
    request += user;
    request += '\0';
    if (!literal) {
        const QByteArray name = host.toUtf8();
        if (name.isEmpty() || name.contains('\0'))
            return s.fail(QStringLiteral("bad target host name"));
        request += name;
        request += '\0';
    }
    QByteArray reply;
    // The reply is 8 bytes: a zero version byte, status 5A for granted, then a port and an address
    // that are not used.
    if (!s.write(request) || !s.read(8, reply))
        return false;
    if (reply[0] != 0x00)
        return s.fail(QStringLiteral("bad SOCKS 4 reply"));
    if (uchar(reply[1]) != 0x5A)
        return s.fail(QStringLiteral("proxy could not connect (SOCKS 4 reply %1)").arg(int(uchar(reply[1]))));
    return true;
}

} // namespace

bool Handshake(QTcpSocket& socket, const TProxy& proxy, const QString& targetHost, quint16 targetPort,
               QDeadlineTimer deadline, QString* error, const std::atomic<bool>* stop)
{
    Session s(socket, deadline, error, stop);
    // Any version other than Socks5 runs the SOCKS 4A handshake.
    return proxy.version == TVersion::Socks5 ? socks5(s, proxy, targetHost, targetPort)
                                             : socks4a(s, proxy, targetHost, targetPort);
}

bool ConnectTo(QTcpSocket& socket, const TProxy* proxy, const QString& targetHost, quint16 targetPort,
               QDeadlineTimer deadline, QString* error, const std::atomic<bool>* stop)
{
    Session s(socket, deadline, error, stop);
    if (!proxy)
        return s.connectTo(targetHost, targetPort);
    // The proxy connection and the handshake share one absolute deadline, so both steps together
    // must finish before it.
    if (!s.connectTo(proxy->host, proxy->port))
        return false;
    return Handshake(socket, *proxy, targetHost, targetPort, deadline, error, stop);
}

} // namespace socks
