#pragma once
// Outgoing TCP links. A link is shared by every transfer to the same host and port; it
// connects when something is queued (direct links prove the peer with the "E"/"F"
// handshake, relay links identify themselves with "p"), writes its queue in order, reads
// packets and hands them to the shared registry. Its own thread runs until it is released.
#include "filetransfer/SockIo.h"
#include "filetransfer/UMgrReceiver.h"
#include "filetransfer/USysConst.h"

#include <QMutex>
#include <QWaitCondition>
#include <atomic>
#include <deque>
#include <list>
#include <memory>
#include <thread>

namespace transfer {

class TSysDebugLog;

constexpr int kConnectTimeoutMs = 2500;
constexpr int kReadTimeoutMs = 15200;
constexpr qint64 kIdleLimitMs = 60000;

class TTCPClientLink : public TConnection {
public:
    enum { StateConnecting = 1, StateConnected = 2, StateDown = 3 };

    TTCPClientLink(quint32 id, const TLinkTransHost& host, TSysParam& param, TDataDispathReceiver& receiver);
    ~TTCPClientLink() override;

    quint32 Id() const { return m_id; }
    TLinkTransHost Host() const;
    void SetRelay(bool relay) { m_relay = relay; }
    bool Relay() const { return m_relay; }
    int State() const { return m_state; }

    // Connects on the calling thread (serialised with the link thread); true when up.
    bool Connect();
    void Queue(const QByteArray& packet);
    void Wake();

    bool Write(const QByteArray& bytes) override;
    quintptr ConnectionId() const override { return quintptr(this); }

private:
    friend class TTCPClientLinkManager;
    void run();
    void stop();
    bool connectLocked();

    const quint32 m_id;
    TLinkTransHost m_host;
    TSysParam& m_param;
    TDataDispathReceiver& m_receiver;
    std::atomic<bool> m_relay{false};
    std::atomic<int> m_state{StateDown};
    int m_refCount = 0;

    TSocket m_socket;
    QMutex m_connectLock;
    QMutex m_queueLock;
    std::deque<QByteArray> m_queue;
    QMutex m_wakeLock;
    QWaitCondition m_wakeCond;
    bool m_woken = false;
    std::atomic<bool> m_stopped{false};
    std::atomic<qint64> m_lastActivity{0};
    std::thread m_thread;
};

class TTCPClientLinkManager {
public:
    explicit TTCPClientLinkManager(TSysParam& param);
    ~TTCPClientLinkManager();

    // The link to host:port (shared, reference counted).
    TTCPClientLink* GetLink(const TLinkTransHost& host);
    // Appends the packet to the link's queue and wakes it; when the link no longer matches
    // the host, the reference is moved to the right link first.
    void Send(TTCPClientLink*& link, const QByteArray& packet, const TLinkTransHost& host);
    void ReleaseLink(quint32 id);
    int LinkCount() const;
    TDataDispathReceiver& Receiver() { return m_receiver; }

private:
    TSysParam& m_param;
    TDataDispathReceiver m_receiver;
    mutable QMutex m_lock;
    std::list<std::unique_ptr<TTCPClientLink>> m_links;
    quint32 m_nextId = 1;
};

} // namespace transfer
