#pragma once
// The listener peers connect to for direct transfers. Each accepted connection has its own
// thread that answers the "E" handshake with "F" and hands every other packet to the
// listener's registry; transfer handlers answer on the connection they were given.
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

private:
    struct Connection : TConnection {
        explicit Connection(int fd) : socket(fd) { socket.SetWakeable(false); }
        bool Write(const QByteArray& bytes) override { return socket.Write(bytes); }
        quintptr ConnectionId() const override { return quintptr(this); }
        TSocket socket;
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
    std::thread m_acceptThread;
    std::list<std::unique_ptr<Connection>> m_connections;
    TDataDispathReceiver m_receiver;
};

} // namespace transfer
