#pragma once
// The UDP link to the file server: server list (and TransServer.dat), sync, login,
// keep-alive and logout; reliable sending with acknowledgements, resends every 1625 ms up
// to 10 times, and suppression of duplicates seen within 25 s. Datagrams are handled on the
// thread that owns the link (the main thread); resends go out from the retry thread.
#include "filetransfer/UProtocol.h"
#include "filetransfer/USysConst.h"

#include <QMutex>
#include <QObject>
#include <QSocketNotifier>
#include <QTimer>
#include <QWaitCondition>
#include <atomic>
#include <functional>
#include <list>
#include <memory>
#include <thread>
#include <vector>

namespace transfer {

class TSysDebugLog;

struct TServerHostData {
    QString Addr;
    int UDPPort = 0;
    int TCPPort = 0;
    bool Enabled = false;
};

enum class TUDPServerStatus { ssNoInit, ssSyncServer, ssLogining, ssLogin, ssLoginFailed, ssLogOut };
QString StatusName(TUDPServerStatus s);

constexpr int kResendMs = 1625;
constexpr int kMaxSends = 10;
constexpr int kReceiptKeepMs = 24999;
constexpr int kLogoutSends = 6;

// Sends a datagram; the one socket, shared by the link and its retry thread.
class TUdpSocket {
public:
    ~TUdpSocket();
    bool Bind(quint16 port);
    void Close();
    bool Bound() const { return m_fd >= 0; }
    int Fd() const { return m_fd; }
    quint16 Port() const { return m_port; }
    void SendTo(const QString& host, int port, const QByteArray& bytes) const;
    // One waiting datagram, or false.
    bool Receive(QByteArray& data, QString& host, int& port) const;

private:
    int m_fd = -1;
    quint16 m_port = 0;
};

class TUDPServerSendThread {
public:
    TUDPServerSendThread(TUdpSocket& socket, TSysParam& param);
    ~TUDPServerSendThread();

    void Queue(const QString& host, int port, const QString& key, TTransPacket packet);
    quint32 NextSequence();
    bool Acknowledge(const TTransPacket& packet);
    void SendAck(const QString& host, int port, const TTransPacket& packet);
    bool IsDuplicate(const TTransPacket& packet);
    int PendingCount() const;
    // One resend and expiry pass. Returns the milliseconds until the next resend is due, -1
    // when nothing waits: the thread sleeps that long (or until a packet is queued) on the
    // real clock, and passes every 200 ms on a clock that only moves when told.
    int Pass();

private:
    struct Retry {
        int sends = 0;
        qint64 lastSend = 0;
        quint32 sequence = 0;
        QString key, host;
        int port = 0;
        QByteArray bytes;
    };
    struct Receipt {
        qint64 time;
        quint32 sequence;
        QString account;
    };
    void run();

    TUdpSocket& m_socket;
    TSysParam& m_param;
    mutable QMutex m_lock;
    std::list<Retry> m_pending;
    std::list<Receipt> m_receipts;
    quint32 m_sequence;
    QMutex m_wakeLock;
    QWaitCondition m_wake;
    bool m_queued = false; // guarded by m_wakeLock: a packet came since the last pass began
    std::atomic<bool> m_stopped{false};
    std::thread m_thread;
};

class TUDPServerLink : public QObject {
public:
    TUDPServerLink(TSysParam& param, TSysDebugLog& log, quint16 port);
    ~TUDPServerLink() override;

    bool SetServerList(const QStringList& lines);
    bool LoadServerFile();
    bool SaveServerFile() const;
    std::vector<TServerHostData> ServerList() const { return m_servers; }
    QString ServerFile() const;

    bool Activate();
    void Deactivate();
    bool Active() const { return m_socket.Bound(); }
    quint16 Port() const { return m_socket.Port(); }

    void Sync();
    void Send(const QString& host, int port, bool reliable, const QString& key, const TTransPacket& packet);
    // Unreliable and reliable sends to the chosen file server.
    void SendToServer(bool reliable, const QString& key, const TTransPacket& packet);
    int UDPPortOf(const QString& host) const;
    TUDPServerStatus Status() const { return m_status; }
    int KeepAliveMisses() const { return m_keepAliveMisses; }

    // One tick of a second (OnTimer calls it; tests may call it directly).
    void TimerTick();
    // The timer's timeout: the ticks it left out, then one tick, then the next timeout: every
    // second while signing in or synchronising, only at the keep-alive's tick when signed in
    // (the ticks between do nothing then).
    void OnTimer();
    // Back to a tick a second (signed in no longer).
    void TickEverySecond();
    // Handles one datagram as if it had come from host:port.
    void HandleDatagram(const QByteArray& data, const QString& host, int port);
    void Logout();
    TUDPServerSendThread& Retry() { return *m_retry; }

    // Set by the library: the TCP listener's port for login bodies, transfer packets,
    // incoming file requests.
    std::function<int()> ListenerPort;
    std::function<void(const TTransPacket&, const QString& host, int port)> OnTransferPacket;
    std::function<void(const TTransPacket&)> OnFileRequest;

private:
    void readPending();
    void sendLogin(quint8 command);
    void sendKeepAlive();
    void handleServerList(const TTransPacket& p, const QString& host);
    bool fromServer(const QString& host) const;
    void takeRelayPort(const QByteArray& body);

    TSysParam& m_param;
    TSysDebugLog& m_log;
    quint16 m_requestedPort;
    TUdpSocket m_socket;
    std::unique_ptr<QSocketNotifier> m_notifier;
    std::unique_ptr<TUDPServerSendThread> m_retry;
    std::vector<TServerHostData> m_servers;
    TUDPServerStatus m_status = TUDPServerStatus::ssNoInit;
    QTimer m_timer;
    int m_tick = 0;
    int m_skipped = 0; // ticks the timer leaves out before its next timeout (signed in)
    int m_keepAliveMisses = 0;
    int m_keepAliveCount = 0;
    bool m_keepAliveOpen = false;
};

} // namespace transfer
