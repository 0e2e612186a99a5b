#pragma once
// The listener peers connect to for direct transfers. Each accepted connection has its own
// thread that answers the "E" handshake with "F" and hands every other packet to the
// listener's registry; transfer handlers answer on the connection they were given.
//
// Anyone can reach it, so it guards itself: at most kMaxConnections connections and
// kMaxPerAddress from one address (more are closed at once); a connection must bring its
// first whole packet within kFirstPacketMs of its start; later, a packet must begin within
// kIdleLimitMs of the one before (longer than a link stays idle) and, once begun, be whole
// within kPacketLimitMs (all on AppClock). A failing accept (no descriptors left) waits,
// longer each time, before it is tried again.
#include "core/ConnectionSlots.h"
#include "filetransfer/SockIo.h"
#include "filetransfer/UMgrReceiver.h"
#include "filetransfer/USysConst.h"

#include <QMutex>
#include <list>
#include <memory>
#include <thread>

namespace transfer {

class TTCPServerLink {
public:
    static constexpr int kMaxConnections = 32;
    static constexpr int kMaxPerAddress = 8;
    static constexpr int kFirstPacketMs = 5000;
    static constexpr int kIdleLimitMs = 75000;
    static constexpr int kPacketLimitMs = 10000;

    TTCPServerLink(TSysParam& param, quint16 port);
    ~TTCPServerLink();

    bool Activate();
    void Deactivate();
    bool Active() const { return m_listen.Listening(); }
    quint16 Port() const { return m_port; }
    // The address peers are told to connect to: the one set, else the last IPv4 address of
    // the local host name (empty when the name does not resolve).
    QString LocalAddress() const;
    void SetLocalAddress(const QString& address);
    TDataDispathReceiver& Receiver() { return m_receiver; }
    // Connections being served now, and accepts that failed since the start.
    int ConnectionCount() const { return m_slots.Count(); }
    int AcceptFailures() const { return m_acceptFailures; }

private:
    struct Connection : TConnection {
        Connection(int fd, QString from) : socket(fd, false), address(std::move(from)) {}
        bool Write(const QByteArray& bytes) override { return socket.Write(bytes); }
        quintptr ConnectionId() const override { return quintptr(this); }
        TSocket socket;
        QString address;
        std::thread thread;
        std::atomic<bool> done{false};
    };
    void acceptLoop();
    void serve(Connection& c);
    void reap(bool all);

    TSysParam& m_param;
    quint16 m_port;
    QString m_address;
    mutable QMutex m_lock;
    TListenSocket m_listen;
    std::atomic<bool> m_stopped{false};
    std::atomic<int> m_acceptFailures{0};
    std::thread m_acceptThread;
    std::list<std::unique_ptr<Connection>> m_connections;
    TConnectionSlots m_slots{kMaxConnections, kMaxPerAddress};
    TDataDispathReceiver m_receiver;
};

} // namespace transfer
