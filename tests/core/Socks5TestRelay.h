/*
 * Accepts loopback connections on a port the system picks and walks each one through the SOCKS 5
 * greeting, the optional user/password exchange and the CONNECT request, then copies bytes both
 * ways between the client and a newly opened target socket. Each connection gets a shared Session
 * whose stage tells Step which message comes next. Step runs again on every readyRead and only
 * consumes bytes once a whole message is buffered. The public fields keep what the latest client
 * offered, its credentials and its target, and they count the tunnels that were set up. Setting
 * holdGreetings before a client connects parks its greeting until ReleaseHeld answers it.
 */
#pragma once
// A small SOCKS 5 relay on loopback for the proxy tests (RFC 1928 with the user/password
// method of RFC 1929). It lives on the thread that made it (pump events while a client
// connects through it) and records what the client offered.
#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QTcpServer>
#include <QTcpSocket>
#include <QtEndian>
#include <memory>
#include <utility>
#include <vector>

class Socks5TestRelay : public QObject {
public:
    QByteArray offeredMethods; // methods of the last greeting
    // Filled by the latest user/password exchange. If the client offered no method 2, the values
    // from an earlier client stay.
    QByteArray user;
    QByteArray password;
    QString requestedHost;
    quint16 requestedPort = 0;
    // Counts targets that connected. The client gets its success reply at the same moment.
    int tunnels = 0;
    // The greetings of the next this many clients are read but not answered until ReleaseHeld:
    // a connect through the relay stays under way meanwhile.
    int holdGreetings = 0;
    int heldGreetings = 0; // greetings read and held so far

    Socks5TestRelay()
    {
        // Port 0 lets the system choose a free port, and Port() reports it to the test.
        m_server.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&m_server, &QTcpServer::newConnection, this, [this] {
            // The loop drains every pending socket, because one newConnection signal can stand for
            // several clients.
            while (QTcpSocket* s = m_server.nextPendingConnection())
                Start(s);
        });
    }
    quint16 Port() const { return m_server.serverPort(); }

    // Answers the greetings held so far, as if they had just come.
    void ReleaseHeld()
    {
        // std::exchange empties m_held before stepping, so each held session is released once.
        // Step finds the greeting already in the buffer, so readAll returning nothing new does no
        // harm.
        for (const std::shared_ptr<Session>& session : std::exchange(m_held, {})) {
            session->held = false;
            Step(*session);
        }
    }

private:
    struct Session {
        QTcpSocket* client = nullptr;
        QTcpSocket* target = nullptr;
        QByteArray buffer;
        int stage = 0; // 0 greeting, 1 auth, 2 request, 3 relaying
        bool held = false;
    };

    void Start(QTcpSocket* s)
    {
        auto session = std::make_shared<Session>();
        session->client = s;
        // Parenting ties the client socket's lifetime to the relay.
        s->setParent(this);
        if (holdGreetings > 0) {
            --holdGreetings;
            session->held = true;
            m_held.push_back(session);
        }
        // The lambdas capture the shared_ptr, so each Session lives as long as its connection's
        // signal connections.
        QObject::connect(s, &QTcpSocket::readyRead, this, [this, session] { Step(*session); });
        QObject::connect(s, &QTcpSocket::disconnected, this, [session] {
            if (session->target)
                session->target->disconnectFromHost();
        });
    }

    void Step(Session& s)
    {
        // Step loops while whole messages remain, so a client that sends greeting, auth and
        // request in one write is served in a single call. It returns as soon as more bytes are
        // needed.
        s.buffer += s.client->readAll();
        while (true) {
            if (s.stage == 0) {
                // A greeting is version, count n and n method bytes, so 05 02 00 02 needs 4 bytes.
                // A held session returns with the full greeting still buffered and counts it in
                // heldGreetings.
                if (s.buffer.size() < 2 || s.buffer.size() < 2 + quint8(s.buffer[1]))
                    return;
                if (s.held) {
                    ++heldGreetings;
                    return;
                }
                offeredMethods = s.buffer.mid(2, quint8(s.buffer[1]));
                s.buffer.remove(0, 2 + offeredMethods.size());
                // Method 2 (user/password) is chosen whenever it is offered. Otherwise method 0 is
                // answered, whatever else was offered.
                const bool auth = offeredMethods.contains('\x02');
                s.client->write(QByteArray("\x05", 1) + (auth ? QByteArray("\x02", 1) : QByteArray(1, '\0')));
                s.stage = auth ? 1 : 2;
            } else if (s.stage == 1) {
                if (s.buffer.size() < 2)
                    return;
                const int ulen = quint8(s.buffer[1]);
                // The auth message is version, ulen, user, plen and password. 3+ulen bytes are
                // needed to read plen, then 3+ulen+plen in total.
                if (s.buffer.size() < 3 + ulen || s.buffer.size() < 3 + ulen + quint8(s.buffer[2 + ulen]))
                    return;
                const int plen = quint8(s.buffer[2 + ulen]);
                user = s.buffer.mid(2, ulen);
                password = s.buffer.mid(3 + ulen, plen);
                s.buffer.remove(0, 3 + ulen + plen);
                // The exchange is always acknowledged with status 0, whatever the credentials
                // were.
                s.client->write(QByteArray("\x01\x00", 2));
                s.stage = 2;
            } else if (s.stage == 2) {
                if (s.buffer.size() < 5)
                    return;
                const int atyp = quint8(s.buffer[3]);
                // Address length is 4 for type 1 (IPv4) and 16 for type 4 (IPv6). Any other type
                // is read as a domain: one length byte plus the name, so "localhost" gives 1+9=10
                // and the request needs 4+10+2=16 bytes.
                int addrLen = atyp == 1 ? 4 : atyp == 4 ? 16 : 1 + quint8(s.buffer[4]);
                if (s.buffer.size() < 4 + addrLen + 2)
                    return;
                if (atyp == 1)
                    requestedHost =
                        QHostAddress(qFromBigEndian<quint32>(s.buffer.constData() + 4)).toString();
                else if (atyp == 3)
                    requestedHost = QString::fromLatin1(s.buffer.mid(5, addrLen - 1));
                else
                    requestedHost =
                        QHostAddress(reinterpret_cast<const quint8*>(s.buffer.constData() + 4)).toString();
                // The two port bytes follow the address in network byte order.
                requestedPort = qFromBigEndian<quint16>(s.buffer.constData() + 4 + addrLen);
                s.buffer.remove(0, 4 + addrLen + 2);
                s.target = new QTcpSocket(this);
                s.target->connectToHost(requestedHost, requestedPort);
                QTcpSocket* client = s.client;
                QTcpSocket* target = s.target;
                // The success reply, with an all-zero IPv4 bound address, goes out only once the
                // target is connected. Bytes the client sent earlier wait in the buffer and are
                // forwarded then. The Session is captured by reference and kept alive by the
                // client socket's lambdas.
                QObject::connect(target, &QTcpSocket::connected, this, [this, client, target, &s] {
                    client->write(QByteArray("\x05\x00\x00\x01\x00\x00\x00\x00\x00\x00", 10));
                    ++tunnels;
                    s.stage = 3;
                    if (!s.buffer.isEmpty())
                        target->write(std::exchange(s.buffer, {}));
                });
                QObject::connect(target, &QTcpSocket::readyRead, this,
                                 [client, target] { client->write(target->readAll()); });
                // A target that closes closes the client. Start does the reverse for a client that
                // closes.
                QObject::connect(target, &QTcpSocket::disconnected, this,
                                 [client] { client->disconnectFromHost(); });
                // Stage 4 falls to the last branch, so client bytes pile up in the buffer until
                // the connected handler moves the session to stage 3.
                s.stage = 4; // waiting for the target
                return;
            } else if (s.stage == 3) {
                if (!s.buffer.isEmpty())
                    s.target->write(std::exchange(s.buffer, {}));
                return;
            } else {
                return;
            }
        }
    }

    QTcpServer m_server;
    std::vector<std::shared_ptr<Session>> m_held;
};
