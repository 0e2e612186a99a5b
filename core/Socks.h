#pragma once
// SOCKS client handshakes on a QTcpSocket: SOCKS 5 (RFC 1928) with user name and
// password authentication (RFC 1929), and SOCKS 4A (SOCKS 4 with the target given by
// name). The calls block, so they belong on a worker thread.
#include <QDeadlineTimer>
#include <QString>
#include <atomic>

class QTcpSocket;

namespace socks {

enum class TVersion { Socks5, Socks4a };

struct TProxy {
    TVersion version = TVersion::Socks5;
    QString host;
    quint16 port = 0;
    // SOCKS 5: user name and password are offered when the user name is not empty.
    // SOCKS 4A: the user name is sent as the user id; there is no password.
    QString user;
    QString password;
};

// Runs the handshake on a socket already connected to the proxy, asking it to connect
// to targetHost:targetPort. True when the proxy reports the target connected. Gives up
// at the deadline, or as soon as *stop becomes true (polled).
bool Handshake(QTcpSocket& socket, const TProxy& proxy, const QString& targetHost, quint16 targetPort,
               QDeadlineTimer deadline, QString* error = nullptr, const std::atomic<bool>* stop = nullptr);

// Connects the socket to targetHost:targetPort, directly when proxy is null, else
// through the proxy; all within the deadline. Same stop rule as Handshake.
bool ConnectTo(QTcpSocket& socket, const TProxy* proxy, const QString& targetHost, quint16 targetPort,
               QDeadlineTimer deadline, QString* error = nullptr, const std::atomic<bool>* stop = nullptr);

} // namespace socks
