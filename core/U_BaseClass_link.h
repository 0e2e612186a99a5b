#pragma once
// The session's TCP connection and the peer listener. Both live on one I/O thread of the
// client (Qt sockets belong to the thread that made them); every other thread reaches them
// through the blocking calls below, which are safe from any thread.
#include "core/ConnectionSlots.h"

#include <QByteArray>
#include <QMutex>
#include <QNetworkProxy>
#include <QString>
#include <QThread>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

class QTcpSocket;
class QObject;
class TQvClient;
class TThreadMailbox;

// A thread with an event loop that runs calls for others.
class TQvIoThread {
public:
    TQvIoThread(const char* name);
    ~TQvIoThread();
    // Runs fn on the I/O thread and waits for it (directly when already there).
    void Run(const std::function<void()>& fn);
    // Queues fn for the I/O thread and returns at once.
    void Post(std::function<void()> fn);
    QObject* Context() const;
    bool IsCurrent() const { return QThread::currentThread() == &m_thread; }

private:
    QThread m_thread;
    TThreadMailbox* m_context = nullptr; // lives on m_thread
};

class TQvConnection {
public:
    enum class ReadStatus { Ok, Closed, TimedOut, Stopped };

    TQvConnection();
    ~TQvConnection();

    void SetTarget(const QString& host, quint16 port);
    QString TargetHost() const;
    quint16 TargetPort() const;
    void SetProxy(const QNetworkProxy& proxy);
    QNetworkProxy Proxy() const;

    // Connects to the target within timeoutMs (real time), blocking the caller. A connection
    // that is up (or being made) is closed first.
    bool Connect(int timeoutMs);
    // The same without blocking: done(connected) is posted to the main thread once the
    // attempt has ended, also when a later connect or a disconnect replaced it.
    void ConnectAsync(int timeoutMs, std::function<void(bool connected)> done);
    // Connects as Connect does unless a link is up or another connect is under way, which
    // it leaves alone (Busy): the receive thread's reconnect never replaces a link somebody
    // else is making.
    enum class ConnectResult { Connected, Failed, Busy };
    ConnectResult ConnectUnlessBusy(int timeoutMs);
    // Closes the connection (also cancels a pending Connect) and drops unread data.
    void Disconnect();
    // Closes link `link` as Disconnect does, unless a Connect was asked for since that link
    // was made: a reader that finds its link gone must leave a newer connection alone.
    // False when it was left alone.
    bool DropLink(quint64 link);
    bool Connected() const { return m_connected.load(); }
    // The number of the link that is up (or was last): every successful connect draws the
    // next one, so data of one link can be told from the next.
    quint64 LinkId() const { return m_linkId.load(); }
    // Connected, or data of the last connection is still waiting to be read.
    bool Readable() const;

    // Writes the whole packet at once. False when the link is down or the write fails.
    bool Write(const QByteArray& bytes);
    // Writes only while link `link` is the one up; *stale := true (and nothing written)
    // when another link has replaced it, so bytes meant for one link never reach the next.
    // Link 0 writes on whichever link is up. *wroteOn (if given) := the link the write went
    // to or failed on.
    bool Write(const QByteArray& bytes, quint64 link, bool* stale, quint64* wroteOn = nullptr);

    // Waits for exactly n bytes. deadlineMsecs is on AppClock().msecs(); stop (or the
    // program closing) ends the wait.
    ReadStatus Read(qsizetype n, QByteArray& out, qint64 deadlineMsecs, const std::atomic<bool>* stop);

    TQvIoThread& Io() { return m_io; }

    // Turns of the loops that use this link: the receive and send threads (each turn
    // begins with a count) and a blocking Read (each look at the buffer and the clock),
    // and how many of the two threads have left their loops. Tests wait for further turns
    // after an event instead of waiting a fixed time.
    struct TLoopTurns {
        std::atomic<quint64> Receive{0};
        std::atomic<quint64> Send{0};
        std::atomic<quint64> Read{0};
        std::atomic<int> ThreadsLeft{0};
        // The send thread waits for work with nothing queued (it makes no passes then).
        std::atomic<bool> SendIdle{false};
    };
    TLoopTurns& Turns() { return m_turns; }

private:
    // Starts a connect on the I/O thread; returns its id. With onlyIfIdle, returns 0 and
    // starts nothing when a link is up or a connect is under way.
    quint64 StartConnect(int timeoutMs, bool onlyIfIdle);
    // Waits for connect `id` to end; true when it made the link.
    bool WaitConnect(quint64 id, int timeoutMs);
    // Under m_lock: the state of connect `id`: 0 pending, 1 connected, -1 failed or replaced.
    int ConnectStateLocked(quint64 id) const;
    void OnReadyRead();
    void OnClosed();
    void DrainSocket();
    // On the I/O thread: closes the socket and forgets what it had buffered.
    void abortSocket();
    // Under m_lock: not connected, nothing buffered.
    void forgetLink();

    static constexpr qsizetype HighWater = 8 * 1024 * 1024;
    // A read on the real clock waits for data, a close or a stop (each wakes it) and looks
    // at its deadline at least this often.
    static constexpr qint64 IdleReadSliceMs = 30000;

    TQvIoThread m_io;
    QTcpSocket* m_socket = nullptr; // on the I/O thread
    QObject* m_timers = nullptr;    // on the I/O thread: owns the connect timers, gone first

    mutable std::mutex m_lock; // target, proxy, buffer, connect state
    std::condition_variable m_changed;
    QString m_host;
    quint16 m_port = 0;
    QNetworkProxy m_proxy{QNetworkProxy::NoProxy};
    QByteArray m_buffer; // received, not yet read
    qsizetype m_bufferPos = 0;
    bool m_readPaused = false;
    qsizetype m_wanted = 0;    // bytes the reader waits for
    quint64 m_connectId = 0;   // the connect in progress or last made
    int m_connectResult = -1;  // for m_connectId: 0 pending, 1 connected, -1 failed
    bool m_connecting = false; // a connectToHost is under way
    std::atomic<bool> m_connected{false};
    std::atomic<quint64> m_linkId{0};
    quint64 m_lastConnectCall = 0; // the id of the last Connect()
    quint64 m_linkConnect = 0;     // the connect id that made the current link
    TLoopTurns m_turns;
};

// The listener on which other clients deliver packets directly. Each connection is served
// by its own thread, which reads packets until the peer closes and hands each to the main
// thread (TQvClient::OnReceive).
class TQvPeerListener {
public:
    static constexpr int MaxConnections = 32; // further connections are closed at once
    static constexpr int MaxPerAddress = 8;   // connections one remote address may hold
    // A packet must arrive whole within PacketLimitMs (on AppClock) from when its connection
    // starts waiting for it, plus one second for every MinBytesPerSecond of it already read;
    // a slower peer is dropped, however often it sends a byte.
    static constexpr int PacketLimitMs = 10000;
    static constexpr int MinBytesPerSecond = 16 * 1024;

    TQvPeerListener(TQvClient& client, TQvIoThread& io);
    ~TQvPeerListener();
    // Binds the first free port of first..last on every local address; 0 when none.
    quint16 Listen(quint16 first, quint16 last);
    // Accepts no more connections, ends the connection threads and waits for them.
    void Stop();

    class Server;
    class Handler;

private:
    friend class Server;
    void Accept(qintptr descriptor);

    TQvClient& m_client;
    TQvIoThread& m_io;
    Server* m_server = nullptr; // on the I/O thread
    TConnectionSlots m_slots{MaxConnections, MaxPerAddress};
    std::mutex m_handlersLock;
    std::vector<std::unique_ptr<Handler>> m_handlers;
    std::atomic<bool> m_stop{false};
};
