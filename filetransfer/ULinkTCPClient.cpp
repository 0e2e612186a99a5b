/*
 * Outgoing link per host and port, driven by a thread that sleeps until Wake. On waking it takes
 * the queue and connects, using the hello handshake for direct peers or a relay login. It then
 * alternates writing queued packets with reading answers, which go to the shared receiver. Queue
 * and Wake may be called from any thread, and Connect is serialised with the thread by
 * m_connectLock. The manager hands out links by host and port with a reference count and destroys
 * a link, joining its thread, when the last reference is released.
 */
#include "filetransfer/ULinkTCPClient.h"

#include "platform/Clock.h"
#include "platform/Gbk.h"

#include <QDeadlineTimer>

namespace transfer {

TTCPClientLink::TTCPClientLink(quint32 id, const TLinkTransHost& host, TSysParam& param,
                               TDataDispathReceiver& receiver)
    : m_id(id), m_host(host), m_param(param), m_receiver(receiver)
{
    // The thread starts last in the constructor so run sees every member set; it then waits for
    // the first Wake.
    m_thread = std::thread([this] { run(); });
}

TTCPClientLink::~TTCPClientLink()
{
    stop();
}

TLinkTransHost TTCPClientLink::Host() const
{
    return m_host;
}

void TTCPClientLink::stop()
{
    if (!m_thread.joinable())
        return;
    // Setting m_stopped before waking and closing means the wake wait or a blocked read ends with
    // the loop condition already false; the joinable check makes a second call return at once.
    m_stopped = true;
    Wake();
    m_socket.Close();
    m_thread.join();
}

bool TTCPClientLink::Connect()
{
    QMutexLocker lock(&m_connectLock);
    // Any exception from the socket or the encoding becomes a failed connect.
    try {
        return connectLocked();
    } catch (...) {
        return false;
    }
}

bool TTCPClientLink::connectLocked()
{
    if (m_socket.Connected())
        return true;
    // A loopback host is never connected, and a stopped link starts no new connection.
    if (m_host.Host == u"127.0.0.1" || m_stopped)
        return false;
    m_state = StateConnecting;
    if (!m_socket.Connect(m_host.Host, quint16(m_host.Port), kConnectTimeoutMs))
        return false;
    const QByteArray key = m_param.HeaderKey();
    TTransPacket p;
    p.Header = m_param.NewHeader();
    p.Header.Marker = kMarker;
    // With no peer account the connection is used as it is; a relay link first sends its own
    // account in the relay login, and a failed write closes the socket.
    if (m_host.UCID.isEmpty()) {
        if (m_relay) {
            p.Header.Command = CmdRelayLogin;
            SetBody(p, {}, gbk::encode(m_param.UCID()));
            if (!m_socket.Write(EncodePacket(p, key))) {
                m_socket.Close();
                return false;
            }
        }
        return true;
    }
    p.Header.Command = CmdHello;
    TTransPacket answer;
    // A failed hello write counts as a closed read, so the loop below is skipped; Woken reads are
    // retried with whatever remains of kReadTimeoutMs.
    TSocket::Read r = m_socket.Write(EncodePacket(p, key)) ? TSocket::Read::Woken : TSocket::Read::Closed;
    QDeadlineTimer deadline(kReadTimeoutMs);
    while (r == TSocket::Read::Woken && !deadline.hasExpired() && !m_stopped)
        r = m_socket.ReadPacket(key, answer, int(deadline.remainingTime()));
    // The peer is accepted only when it answers with the hello answer carrying exactly the account
    // the host record expects.
    if (r != TSocket::Read::Packet || answer.Header.Command != CmdHelloAnswer ||
        answer.AccountText() != m_host.UCID) {
        m_socket.Close();
        return false;
    }
    return true;
}

void TTCPClientLink::Queue(const QByteArray& packet)
{
    QMutexLocker lock(&m_queueLock);
    m_queue.push_back(packet);
}

void TTCPClientLink::Wake()
{
    {
        QMutexLocker lock(&m_wakeLock);
        m_woken = true;
        // Setting m_woken under the lock keeps a Wake that comes before run reaches its wait from
        // being lost; the socket wake makes a read in progress return Woken so new queue entries
        // get written.
        m_wakeCond.wakeAll();
    }
    m_socket.Wake();
}

bool TTCPClientLink::Write(const QByteArray& bytes)
{
    // Writes from handlers answering on this link count as activity for the idle limit.
    m_lastActivity = AppClock().msecs();
    return m_socket.Write(bytes);
}

void TTCPClientLink::run()
{
    std::deque<QByteArray> own;
    while (!m_stopped) {
        m_state = StateDown;
        {
            QMutexLocker lock(&m_wakeLock);
            while (!m_woken && !m_stopped)
                m_wakeCond.wait(&m_wakeLock);
            m_woken = false;
        }
        if (m_stopped)
            break;
        own.clear(); // what an earlier connection did not write is dropped
        {
            QMutexLocker lock(&m_queueLock);
            // Swapping takes everything queued before the connect attempt, so a failed connect
            // drops those packets as well.
            own.swap(m_queue);
        }
        if (!Connect())
            continue;
        m_state = StateConnected;
        m_lastActivity = AppClock().msecs();
        int failureRun = 0;
        // Set far in the past so the first timed-out read starts a run at 0.
        qint64 lastFailure = -1'000'000;
        const QByteArray key = m_param.HeaderKey();
        bool answerDue = false; // a packet was just handled (and answered, in a transfer)
        TTransPacket packet;    // its buffers serve every packet of the connection
        while (!m_stopped && m_socket.Connected()) {
            {
                QMutexLocker lock(&m_queueLock);
                while (!m_queue.empty()) {
                    own.push_back(std::move(m_queue.front()));
                    m_queue.pop_front();
                }
            }
            bool failed = false;
            while (!own.empty()) {
                m_lastActivity = AppClock().msecs();
                if (!m_socket.Write(own.front()))
                    failed = true;
                own.pop_front();
            }
            TSocket::Read r =
                failed ? TSocket::Read::Closed : m_socket.ReadPacket(key, packet, kReadTimeoutMs, answerDue);
            answerDue = false;
            if (r == TSocket::Read::Packet) {
                if (packet.Header.Command != CmdIgnored)
                    m_receiver.DispatchData(packet, *this, 1);
                m_lastActivity = AppClock().msecs();
                answerDue = true;
                continue;
            }
            if (r == TSocket::Read::Woken)
                continue;
            if (r == TSocket::Read::Bad || r == TSocket::Read::Closed) {
                m_socket.Close();
                break;
            }
            // A read that waited its full time.
            const qint64 now = AppClock().msecs();
            // Timed-out reads less than a second apart form a run; once the run reaches 10, or 60
            // s (kIdleLimitMs) pass without reads or writes, the connection is closed. E.g. a
            // timeout 300 ms after the previous one raises the run by one, and one 2 s later sets
            // it back to 0.
            failureRun = now - lastFailure < 1000 ? failureRun + 1 : 0;
            lastFailure = now;
            if (failureRun >= 10 || now - m_lastActivity >= kIdleLimitMs)
                m_socket.Close();
        }
        QMutexLocker lock(&m_queueLock);
        // Packets queued while the connection was ending set m_woken, so the next turn reconnects
        // without waiting for another Wake.
        if (!m_queue.empty()) {
            QMutexLocker wl(&m_wakeLock);
            m_woken = true;
        }
    }
    m_state = StateDown;
}

TTCPClientLinkManager::TTCPClientLinkManager(TSysParam& param) : m_param(param) {}

TTCPClientLinkManager::~TTCPClientLinkManager()
{
    QMutexLocker lock(&m_lock);
    // Each destroyed link stops and joins its thread while the list lock is held.
    m_links.clear();
}

TTCPClientLink* TTCPClientLinkManager::GetLink(const TLinkTransHost& host)
{
    QMutexLocker lock(&m_lock);
    for (auto& link : m_links) {
        // Links are matched on host and port only; the account and relay flag of the new request
        // are not compared.
        if (link->m_host.Host == host.Host && link->m_host.Port == host.Port) {
            ++link->m_refCount;
            return link.get();
        }
    }
    m_links.push_back(std::make_unique<TTCPClientLink>(m_nextId++, host, m_param, m_receiver));
    m_links.back()->m_refCount = 1;
    return m_links.back().get();
}

void TTCPClientLinkManager::Send(TTCPClientLink*& link, const QByteArray& packet, const TLinkTransHost& host)
{
    // When the caller's link is for another host or port, its reference is released before the
    // matching link is taken, so each holder keeps exactly one reference.
    if (!link || link->m_host.Host != host.Host || link->m_host.Port != host.Port) {
        if (link)
            ReleaseLink(link->Id());
        link = GetLink(host);
    }
    link->Queue(packet);
    link->Wake();
}

void TTCPClientLinkManager::ReleaseLink(quint32 id)
{
    std::unique_ptr<TTCPClientLink> gone;
    {
        QMutexLocker lock(&m_lock);
        for (auto it = m_links.begin(); it != m_links.end(); ++it) {
            if ((*it)->Id() == id) {
                // Only the last release removes the link; an unknown id changes nothing.
                if (--(*it)->m_refCount <= 0) {
                    gone = std::move(*it);
                    m_links.erase(it);
                }
                break;
            }
        }
    }
    gone.reset(); // stops its thread outside the list lock
}

int TTCPClientLinkManager::LinkCount() const
{
    QMutexLocker lock(&m_lock);
    return int(m_links.size());
}

} // namespace transfer
