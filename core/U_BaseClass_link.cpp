// The session's TCP connection on the client's I/O thread.
#include "core/U_BaseClass_link.h"

#include "platform/Clock.h"
#include "platform/MainThread.h"
#include "platform/ThreadMailbox.h"

#include <QElapsedTimer>
#include <QMetaObject>
#include <QTcpSocket>
#include <QTimer>

// --- TQvIoThread --------------------------------------------------------------------------

TQvIoThread::TQvIoThread(const char* name)
{
    m_thread.setObjectName(QString::fromLatin1(name));
    // The mailbox has no Qt parent and is moved onto the thread before it starts, so work handed
    // to Run and Post runs in that thread's event loop. The destructor has to delete it by hand.
    m_context = new TThreadMailbox;
    m_context->moveToThread(&m_thread);
    m_thread.start();
}

// The order matters. Objects parented to the mailbox (the socket and timer holder made by
// TQvConnection) are deleted on the I/O thread while its loop still runs. Then the loop quits and
// the thread is joined. Only then is the mailbox itself deleted from the calling thread.
TQvIoThread::~TQvIoThread()
{
    // What was made on the I/O thread ends there; the mailbox itself once the thread is gone.
    TThreadMailbox* context = m_context;
    Run([context] { qDeleteAll(context->children()); });
    m_thread.quit();
    m_thread.wait();
    delete context;
    m_context = nullptr;
}

QObject* TQvIoThread::Context() const
{
    return m_context;
}

// Callers rely on Run coming back only after fn has run: Write and DropLink read locals that fn
// set through references.
void TQvIoThread::Run(const std::function<void()>& fn)
{
    m_context->RunAndWait(fn);
}

// Post does not wait. Read uses it while holding m_lock, because waiting for the I/O thread, whose
// DrainSocket takes m_lock, would block both threads.
void TQvIoThread::Post(std::function<void()> fn)
{
    m_context->Post(std::move(fn));
}

// --- TQvConnection ------------------------------------------------------------------------

TQvConnection::TQvConnection() : m_io("qv-link")
{
    // The socket and the timer holder are created on the I/O thread and parented to its context,
    // so their signals and timers fire there.
    m_io.Run([this] {
        m_timers = new QObject(m_io.Context());
        m_socket = new QTcpSocket(m_io.Context());
        m_socket->setProxy(QNetworkProxy::NoProxy);
        // The read buffer is capped at HighWater, and DrainSocket stops pulling once that much is
        // unread. A slow reader therefore holds back the peer rather than growing memory without
        // bound.
        m_socket->setReadBufferSize(HighWater);
        QObject::connect(m_socket, &QTcpSocket::connected, m_io.Context(), [this] {
            // Requests and acknowledgements are small: send each at once.
            m_socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
            {
                std::lock_guard lock(m_lock);
                // A connect timeout that already set -1 keeps that result, so the waiter for this
                // id still sees a failure.
                if (m_connectResult == 0)
                    m_connectResult = 1;
                m_connecting = false;
                m_linkConnect = m_connectId;
                // Each completed connection gets a new link id. m_linkConnect records which
                // connect call made it, which DropLink and Write compare against.
                ++m_linkId;
                m_connected = true;
            }
            m_changed.notify_all();
        });
        QObject::connect(m_socket, &QTcpSocket::readyRead, m_io.Context(), [this] { OnReadyRead(); });
        QObject::connect(m_socket, &QTcpSocket::disconnected, m_io.Context(), [this] { OnClosed(); });
        // Errors are routed to OnClosed as well; OnClosed ignores those that leave the socket
        // connected.
        QObject::connect(m_socket, &QTcpSocket::errorOccurred, m_io.Context(),
                         [this](QAbstractSocket::SocketError) { OnClosed(); });
    });
}

TQvConnection::~TQvConnection()
{
    m_io.Run([this] {
        // The timer holder goes first so no pending timeout or poll lambda can fire against the
        // socket being deleted. disconnect() then removes the socket's own connections, so abort
        // does not reach OnClosed.
        delete m_timers; // no connect timer touches this object any more
        m_timers = nullptr;
        m_socket->disconnect();
        m_socket->abort();
        delete m_socket;
        m_socket = nullptr;
    });
}

void TQvConnection::SetTarget(const QString& host, quint16 port)
{
    std::lock_guard lock(m_lock);
    m_host = host;
    m_port = port;
}

QString TQvConnection::TargetHost() const
{
    std::lock_guard lock(m_lock);
    return m_host;
}

quint16 TQvConnection::TargetPort() const
{
    std::lock_guard lock(m_lock);
    return m_port;
}

void TQvConnection::SetProxy(const QNetworkProxy& proxy)
{
    std::lock_guard lock(m_lock);
    m_proxy = proxy;
}

QNetworkProxy TQvConnection::Proxy() const
{
    std::lock_guard lock(m_lock);
    return m_proxy;
}

// Returns the new attempt id, or 0 when onlyIfIdle is set and a link is up, an attempt is
// connecting or a result is still pending. The result is set to pending under the lock before the
// I/O work starts, so a waiter sees 0 at once.
quint64 TQvConnection::StartConnect(int timeoutMs, bool onlyIfIdle)
{
    quint64 id = 0;
    {
        std::lock_guard lock(m_lock);
        if (onlyIfIdle && (m_connected.load() || m_connecting || m_connectResult == 0))
            return 0;
        id = ++m_connectId;
        m_lastConnectCall = id;
        m_connectResult = 0;
    }
    // The old link is always torn down and its unread bytes dropped. If a newer StartConnect or a
    // Disconnect changed m_connectId meanwhile, this attempt stops there. The target and proxy are
    // read under the lock as one consistent set.
    m_io.Run([this, id, timeoutMs] {
        m_socket->abort();
        QString host;
        quint16 port = 0;
        QNetworkProxy proxy;
        bool current = false;
        {
            std::lock_guard lock(m_lock);
            forgetLink();
            m_wanted = 0;
            current = m_connectId == id;
            host = m_host;
            port = m_port;
            proxy = m_proxy;
        }
        m_changed.notify_all(); // a reader waiting on the link that went
        if (!current)
            return; // a newer connect or a disconnect came first
        m_socket->setProxy(proxy);
        {
            std::lock_guard lock(m_lock);
            m_connecting = true;
        }
        m_socket->connectToHost(host, port);
        // The timer is parented to m_timers so the destructor can cancel it; a timeout of 0 or
        // less becomes 1 ms. If attempt 5 is followed by a Disconnect (id 6), the id check fails
        // when the timer fires and it only wakes waiters.
        QTimer::singleShot(std::max(timeoutMs, 1), m_timers, [this, id] {
            bool expired = false;
            {
                std::lock_guard lock(m_lock);
                if (m_connectId == id && m_connectResult == 0) {
                    m_connectResult = -1;
                    m_connecting = false;
                    expired = true;
                }
            }
            if (expired)
                m_socket->abort();
            m_changed.notify_all();
        });
    });
    return id;
}

// The caller holds m_lock. Returns 1 when connected, 0 while pending and -1 on failure or
// replacement. A stored 1 whose link has already closed also reads -1.
int TQvConnection::ConnectStateLocked(quint64 id) const
{
    if (m_connectId != id)
        return -1; // replaced by a later connect or a disconnect
    if (m_connectResult == 1)
        return m_connected.load() ? 1 : -1;
    return m_connectResult;
}

// Waits on notifications, rechecking every 10 ms. With timeoutMs 3000 it gives up after about 5000
// ms, and a state still at 0 then returns false.
bool TQvConnection::WaitConnect(quint64 id, int timeoutMs)
{
    QElapsedTimer waited;
    waited.start();
    std::unique_lock lock(m_lock);
    while (ConnectStateLocked(id) == 0) {
        if (waited.elapsed() > qint64(timeoutMs) + 2000)
            break; // the I/O thread's timer fires first; this is only a safety net
        m_changed.wait_for(lock, std::chrono::milliseconds(10));
    }
    return ConnectStateLocked(id) == 1;
}

bool TQvConnection::Connect(int timeoutMs)
{
    return WaitConnect(StartConnect(timeoutMs, false), timeoutMs);
}

TQvConnection::ConnectResult TQvConnection::ConnectUnlessBusy(int timeoutMs)
{
    const quint64 id = StartConnect(timeoutMs, true);
    if (id == 0)
        return ConnectResult::Busy;
    return WaitConnect(id, timeoutMs) ? ConnectResult::Connected : ConnectResult::Failed;
}

// Returns without waiting for the attempt. done is copied into the poll lambda, so the reference
// capture is only used while Run blocks.
void TQvConnection::ConnectAsync(int timeoutMs, std::function<void(bool connected)> done)
{
    const quint64 id = StartConnect(timeoutMs, false);
    // The I/O thread looks at the attempt now and then and posts its end to the main thread.
    m_io.Run([this, id, timeoutMs, &done] {
        auto* poll = new QTimer(m_timers);
        poll->setInterval(5);
        QElapsedTimer waited;
        waited.start();
        QObject::connect(poll, &QTimer::timeout, poll, [this, poll, id, timeoutMs, done, waited] {
            int state = 0;
            {
                std::lock_guard lock(m_lock);
                state = ConnectStateLocked(id);
            }
            // The poll timer checks every 5 ms and gives up on the same 2000 ms margin past the
            // timeout as WaitConnect.
            if (state == 0 && waited.elapsed() <= qint64(timeoutMs) + 2000)
                return;
            poll->stop();
            poll->deleteLater();
            mainthread::Post([done, ok = state == 1] { done(ok); });
        });
        poll->start();
    });
}

void TQvConnection::Disconnect()
{
    {
        std::lock_guard lock(m_lock);
        // Changing m_connectId makes every wait and timer for earlier ids see the attempt as
        // replaced.
        ++m_connectId; // a pending Connect fails
        m_connectResult = -1;
    }
    m_io.Run([this] { abortSocket(); });
    m_changed.notify_all();
}

// Must run on the I/O thread, where the socket lives.
void TQvConnection::abortSocket()
{
    m_socket->abort();
    {
        std::lock_guard lock(m_lock);
        forgetLink();
    }
    m_changed.notify_all(); // a reader waiting on the link that went
}

// The caller holds m_lock. Unread bytes are dropped so nothing from the old link is read as part
// of the next one.
void TQvConnection::forgetLink()
{
    m_connecting = false;
    m_connected = false;
    m_buffer.clear();
    m_bufferPos = 0;
    m_readPaused = false;
}

// Drops the link only if it is still current and the latest connect call is the one that made it.
// If a newer Connect has started since, nothing happens and false is returned.
bool TQvConnection::DropLink(quint64 link)
{
    bool dropped = false;
    m_io.Run([&] {
        {
            std::lock_guard lock(m_lock);
            if (m_linkId.load() != link || m_lastConnectCall != m_linkConnect)
                return;
            ++m_connectId;
            m_connectResult = -1;
        }
        abortSocket();
        dropped = true;
    });
    m_changed.notify_all();
    return dropped;
}

// Stays true after a close while buffered bytes remain, so a reader can still drain what OnClosed
// saved.
bool TQvConnection::Readable() const
{
    if (m_connected.load())
        return true;
    std::lock_guard lock(m_lock);
    return m_buffer.size() > m_bufferPos;
}

bool TQvConnection::Write(const QByteArray& bytes)
{
    bool stale = false;
    return Write(bytes, 0, &stale);
}

// A link of 0 accepts any link. A different nonzero link sets *stale, which tells it apart from a
// write refused because the socket is not connected. A short write returns false.
bool TQvConnection::Write(const QByteArray& bytes, quint64 link, bool* stale, quint64* wroteOn)
{
    bool ok = false;
    *stale = false;
    m_io.Run([&] {
        // Links are made on this thread, so none can come up between this look and the write.
        const quint64 current = m_linkId.load();
        if (wroteOn)
            *wroteOn = current;
        if (link != 0 && link != current) {
            *stale = true;
            return;
        }
        if (m_socket->state() != QAbstractSocket::ConnectedState)
            return;
        ok = m_socket->write(bytes) == bytes.size();
        if (ok)
            m_socket->flush();
    });
    return ok;
}

void TQvConnection::OnReadyRead()
{
    DrainSocket();
}

void TQvConnection::DrainSocket()
{
    {
        std::lock_guard lock(m_lock);
        const qsizetype unread = m_buffer.size() - m_bufferPos;
        // The cap is the larger of HighWater and what the waiting reader asked for, so a frame
        // longer than HighWater can still arrive in full. Once paused, only the reader resumes
        // draining, by posting DrainSocket.
        if (unread >= std::max(HighWater, m_wanted)) {
            m_readPaused = true; // the reader resumes us when it has taken data
            return;
        }
        m_readPaused = false;
        m_buffer += m_socket->readAll();
    }
    m_changed.notify_all();
}

void TQvConnection::OnClosed()
{
    if (m_socket->state() == QAbstractSocket::ConnectedState)
        return; // an error that did not end the connection
    {
        std::lock_guard lock(m_lock);
        // Bytes that arrived before the close are kept so Read can still return them.
        if (m_socket->isOpen())
            m_buffer += m_socket->readAll(); // the last bytes the peer sent before closing
        if (m_connecting && m_connectResult == 0)
            m_connectResult = -1;
        m_connecting = false;
        m_connected = false;
    }
    m_changed.notify_all();
}

// deadlineMsecs is an absolute AppClock time. Buffered data is handed out before a close is
// reported, so Closed means fewer than n bytes remain and the link is gone.
TQvConnection::ReadStatus TQvConnection::Read(qsizetype n, QByteArray& out, qint64 deadlineMsecs,
                                              const std::atomic<bool>* stop)
{
    std::unique_lock lock(m_lock);
    // Recorded so DrainSocket keeps reading until n bytes are buffered.
    m_wanted = n;
    while (true) {
        ++m_turns.Read;
        const qsizetype unread = m_buffer.size() - m_bufferPos;
        if (unread >= n) {
            out = m_buffer.mid(m_bufferPos, n);
            m_bufferPos += n;
            if (m_bufferPos == m_buffer.size()) {
                m_buffer.clear();
                m_bufferPos = 0;
            } else if (m_bufferPos > 65536 && m_bufferPos > m_buffer.size() / 2) {
                m_buffer.remove(0, m_bufferPos);
                m_bufferPos = 0;
            }
            m_wanted = 0;
            if (m_readPaused) {
                m_readPaused = false;
                // Posted, not run, because m_lock is held here.
                m_io.Post([this] { DrainSocket(); });
            }
            return ReadStatus::Ok;
        }
        if (m_readPaused) {
            // The reader wants more than the buffer holds: let the I/O thread go on reading.
            m_readPaused = false;
            m_io.Post([this] { DrainSocket(); });
        }
        if (!m_connected.load())
            return ReadStatus::Closed;
        if ((stop && stop->load()) || mainthread::ShuttingDown())
            return ReadStatus::Stopped;
        const qint64 left = deadlineMsecs - AppClock().msecs();
        if (left <= 0)
            return ReadStatus::TimedOut;
        // Data, a close and a stop all wake this wait; on the real clock it only has to look
        // at the deadline now and then, which keeps an idle session asleep.
        const qint64 slice = AppClock().MovesByItself() ? std::min<qint64>(left, IdleReadSliceMs) : 20;
        m_changed.wait_for(lock, std::chrono::milliseconds(slice));
    }
}
