#pragma once
// A file server for tests and for people trying the transfer engine: UDP signalling and the
// TCP relay, on one address.
//
// Decisions (the client fixes only the packet forms):
// - Sync (5) is answered with the server list (6): this server alone, as "host LF port" in
//   both the enabled part and the list part, TAB between them. Every sync gets the same
//   answer; the client's first answer replaces its list, the second chooses this server.
// - Login (9) and keep-alive (7) register the account (the login body's first line, else the
//   header's account) at the datagram's source address. Their answers (16, 8) carry "relay
//   port LF 0 LF 0". Logout (24) forgets the account.
// - The server acknowledges the client's own packets (5, 7, 9) with flag 0xFD, the
//   request's sequence and an empty account. Its own packets carry its own sequence counter
//   and the requester's sender id (which the client adopts as its local id).
// - A packet with a routing prefix is forwarded unchanged to the account named by the prefix;
//   acknowledgements too, so the peers acknowledge each other end to end. A packet from an
//   account that is not logged in, or with a prefix naming nobody logged in, is dropped.
// - Relay: a TCP connection names its account with its first packet "p" (body = account).
//   Packets with a prefix are forwarded unchanged to the connection of that account, or wait
//   for it to connect; a bare header (command 0) is dropped (see FsRelay.h).
// - Fault switches: refuse logins (16 with flag 0), drop or delay the packets of a command,
//   cut the relay (close its connections and refuse new ones).
#include "tests/support/fileserver/FsCodec.h"
#include "tests/support/fileserver/FsRelay.h"

#include <QHash>
#include <QHostAddress>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QUdpSocket>
#include <functional>

namespace fileserver {

class TestFileServer : public QObject {
    Q_OBJECT
public:
    explicit TestFileServer(QByteArray key, QObject* parent = nullptr);
    ~TestFileServer() override;

    // Binds UDP and the relay on host (ports 0: any free one).
    bool start(const QHostAddress& host, quint16 udpPort = 0, quint16 relayPort = 0);
    quint16 udpPort() const { return m_udp.localPort(); }
    quint16 relayPort() const { return m_relayPort; }
    QHostAddress host() const { return m_host; }

    // Faults.
    void setRefuseLogin(bool refuse) { m_refuseLogin = refuse; }
    // Drops every packet with this command (forwarded or addressed to the server).
    void setDropCommand(int command, bool drop);
    void setDelayCommand(int command, int ms);
    void cutRelay();

    // What it saw.
    bool isLoggedIn(const QByteArray& account) const { return m_clients.contains(account); }
    int seen(int command) const { return m_seen.value(command); }
    int relayConnections() const { return m_relay.connections(); }

private:
    struct Address {
        QHostAddress host;
        quint16 port = 0;
    };
    void readUdp();
    void handle(const FsPacket& p, const QByteArray& raw, const Address& from);
    void reply(const FsPacket& request, quint8 command, quint8 flag, const QByteArray& body,
               const Address& to);
    void ack(const FsPacket& request, const Address& to);
    void forward(const FsPacket& p, const QByteArray& raw);

    QByteArray m_key;
    QHostAddress m_host;
    QUdpSocket m_udp{this};
    FsRelay m_relay;
    quint16 m_relayPort = 0;
    quint32 m_sequence = 1000;
    bool m_refuseLogin = false;
    QSet<int> m_drop;
    QMap<int, int> m_delay;
    QMap<int, int> m_seen;
    QHash<QByteArray, Address> m_clients;
};

// The server on a thread of its own, so that it forwards at full speed whatever the thread
// that made it is doing (a test waiting on a condition, a benchmark loop).
class FileServerThread {
public:
    explicit FileServerThread(QByteArray key);
    ~FileServerThread();
    bool start(const QHostAddress& host, quint16 udpPort = 0, quint16 relayPort = 0);
    quint16 udpPort() const { return m_udpPort; }
    quint16 relayPort() const { return m_relayPort; }
    // Runs fn with the server on the server's thread and waits for it.
    void run(const std::function<void(TestFileServer&)>& fn);

private:
    QThread m_thread;
    TestFileServer* m_server; // lives on m_thread, deleted when it finishes
    quint16 m_udpPort = 0;
    quint16 m_relayPort = 0;
};

} // namespace fileserver
