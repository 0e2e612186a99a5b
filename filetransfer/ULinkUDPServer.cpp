/*
 * Talks to the file servers over one UDP socket: it takes the server list, syncs with the enabled
 * servers, logs in to the first that answers and keeps that login alive. Other packets go to
 * transfer handlers. Reliable packets go through TUDPServerSendThread, which numbers them and
 * resends them on its own thread until acknowledged or kMaxSends is reached. It also filters
 * received duplicates by account and sequence. Datagrams arrive through a QSocketNotifier and
 * drive a status machine from ssNoInit through ssSyncServer and ssLogining to ssLogin. A QTimer
 * drives resyncs, the login fallback and keep-alives.
 */
#include "filetransfer/ULinkUDPServer.h"

#include "filetransfer/ULibFun.h"
#include "filetransfer/USysDebugLog.h"
#include "platform/Clock.h"
#include "platform/Gbk.h"
#include "platform/IniFile.h"

#include <QDir>
#include <QRandomGenerator>
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace transfer {

QString StatusName(TUDPServerStatus s)
{
    // Indexed by the enum value, so the names must stay in the enum's order.
    static const char* names[] = {"ssNoInit", "ssSyncServer",  "ssLogining",
                                  "ssLogin",  "ssLoginFailed", "ssLogOut"};
    return QString::fromLatin1(names[int(s)]);
}

// ---- socket ----

TUdpSocket::~TUdpSocket()
{
    Close();
}

bool TUdpSocket::Bind(quint16 port)
{
    Close();
    // Non-blocking, so Receive returns false instead of waiting once no datagram is queued.
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    addr.sin_addr.s_addr = htonl(INADDR_ANY);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        ::close(fd);
        return false;
    }
    socklen_t len = sizeof addr;
    // Reads back the bound port; with port 0 the system chose it.
    getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    m_port = ntohs(addr.sin_port);
    m_fd = fd;
    return true;
}

void TUdpSocket::Close()
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
}

void TUdpSocket::SendTo(const QString& host, int port, const QByteArray& bytes) const
{
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(quint16(port));
    // Only a dotted IPv4 literal works as host; a name, a closed socket or empty bytes send
    // nothing, and send errors are not reported.
    if (m_fd < 0 || bytes.isEmpty() || inet_pton(AF_INET, host.toLatin1().constData(), &addr.sin_addr) != 1)
        return;
    ::sendto(m_fd, bytes.constData(), size_t(bytes.size()), 0, reinterpret_cast<sockaddr*>(&addr),
             sizeof addr);
}

bool TUdpSocket::Receive(QByteArray& data, QString& host, int& port) const
{
    // 64 KiB holds the largest UDP datagram, so nothing is cut short.
    char buf[65536];
    sockaddr_in addr{};
    socklen_t len = sizeof addr;
    const ssize_t n = ::recvfrom(m_fd, buf, sizeof buf, 0, reinterpret_cast<sockaddr*>(&addr), &len);
    // False both when nothing is waiting and on error, which ends the drain loop in readPending.
    if (n < 0)
        return false;
    data = QByteArray(buf, n);
    char text[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &addr.sin_addr, text, sizeof text);
    host = QString::fromLatin1(text);
    port = ntohs(addr.sin_port);
    return true;
}

// ---- retry thread ----

TUDPServerSendThread::TUDPServerSendThread(TUdpSocket& socket, TSysParam& param)
    : m_socket(socket), m_param(param), m_sequence(QRandomGenerator::global()->generate())
{
    m_thread = std::thread([this] { run(); });
}

TUDPServerSendThread::~TUDPServerSendThread()
{
    // The flag is set before the wake, and run checks it under the wake lock before waiting, so
    // the wake cannot be missed.
    m_stopped = true;
    {
        QMutexLocker lock(&m_wakeLock);
        m_wake.wakeAll();
    }
    m_thread.join();
}

quint32 TUDPServerSendThread::NextSequence()
{
    QMutexLocker lock(&m_lock);
    // Counts up to 0xFFFFFFFE and then wraps to 1, so 0 and 0xFFFFFFFF are never returned;
    // reliable and unreliable sends share this counter.
    m_sequence = m_sequence >= 0xFFFFFFFEu ? 1 : m_sequence + 1;
    return m_sequence;
}

void TUDPServerSendThread::Queue(const QString& host, int port, const QString& key, TTransPacket packet)
{
    packet.Header.Sequence = NextSequence();
    Retry r;
    r.sequence = packet.Header.Sequence;
    r.key = key;
    r.host = host;
    r.port = port;
    // Encoded once here, so every resend sends the same bytes with the same sequence; an empty
    // encoding is not queued.
    r.bytes = EncodePacket(packet, m_param.HeaderKey());
    if (r.bytes.isEmpty())
        return;
    {
        QMutexLocker lock(&m_lock);
        m_pending.push_back(std::move(r));
    }
    QMutexLocker lock(&m_wakeLock);
    // m_queued makes run skip its next wait even when the pass already running missed this entry.
    m_queued = true;
    m_wake.wakeAll();
}

bool TUDPServerSendThread::Acknowledge(const TTransPacket& packet)
{
    const QString account = packet.AccountText();
    QMutexLocker lock(&m_lock);
    for (auto it = m_pending.begin(); it != m_pending.end(); ++it) {
        // An acknowledgment removes the entry with the same key and sequence; false when none is
        // pending, e.g. a second ack for the same packet.
        if (it->key == account && it->sequence == packet.Header.Sequence) {
            m_pending.erase(it);
            return true;
        }
    }
    return false;
}

void TUDPServerSendThread::SendAck(const QString& host, int port, const TTransPacket& received)
{
    TTransPacket ack;
    // The ack keeps the received header, including sequence and command, is marked with kFlagAck,
    // and is sent once, not queued.
    ack.Header = received.Header;
    ack.Header.Flag = kFlagAck;
    ack.Header.SenderId = gbk::encode(m_param.LocalId()).left(kSenderIdSize);
    ack.Header.Account = gbk::encode(m_param.UCID()).left(kAccountSize);
    // When the received packet carried a prefix, its account text is echoed back in the body.
    if (received.Header.PrefixLength != 0)
        SetBody(ack, gbk::encode(received.AccountText()), {});
    else
        SetBody(ack, {}, {});
    m_socket.SendTo(host, port, EncodePacket(ack, m_param.HeaderKey()));
}

bool TUDPServerSendThread::IsDuplicate(const TTransPacket& packet)
{
    const QString account = packet.AccountText();
    QMutexLocker lock(&m_lock);
    // A packet is a duplicate when the same account and sequence were seen within kReceiptKeepMs;
    // only new ones are recorded.
    for (const Receipt& r : m_receipts)
        if (r.sequence == packet.Header.Sequence && r.account == account)
            return true;
    const qint64 now = AppClock().msecs();
    // Receipts are kept in the order they came: the old ones go here too, as passes only run
    // while something waits to be resent.
    while (!m_receipts.empty() && now - m_receipts.front().time > kReceiptKeepMs)
        m_receipts.pop_front();
    m_receipts.push_back({now, packet.Header.Sequence, account});
    return false;
}

int TUDPServerSendThread::PendingCount() const
{
    QMutexLocker lock(&m_lock);
    return int(m_pending.size());
}

int TUDPServerSendThread::Pass()
{
    const qint64 now = AppClock().msecs();
    std::vector<Retry> toSend;
    qint64 next = -1;
    {
        QMutexLocker lock(&m_lock);
        for (auto it = m_pending.begin(); it != m_pending.end();) {
            // An entry is dropped after kMaxSends sends without acknowledgment; nothing tells the
            // sender.
            if (it->sends >= kMaxSends) {
                it = m_pending.erase(it);
                continue;
            }
            // New entries go out on the first pass, later sends come every kResendMs after the
            // last one.
            if (it->sends == 0 || now - it->lastSend >= kResendMs) {
                ++it->sends;
                it->lastSend = now;
                toSend.push_back(*it);
            }
            // next becomes the shortest wait over the remaining entries, e.g. kResendMs for one
            // sent now, two thirds of it for one sent a third of kResendMs ago; with nothing
            // pending it stays -1.
            const qint64 due = std::max<qint64>(0, it->lastSend + kResendMs - now);
            next = next < 0 ? due : std::min(next, due);
            ++it;
        }
        m_receipts.remove_if([now](const Receipt& r) { return now - r.time > kReceiptKeepMs; });
    }
    // Sending happens after the lock is released, so Acknowledge and Queue do not wait on the
    // socket.
    for (const Retry& r : toSend)
        m_socket.SendTo(r.host, r.port, r.bytes);
    return int(next);
}

void TUDPServerSendThread::run()
{
    while (!m_stopped) {
        {
            QMutexLocker lock(&m_wakeLock);
            // Cleared before the pass, so a Queue during the pass leaves it set and the wait below
            // is skipped.
            m_queued = false;
        }
        int wait = 200;
        try {
            const int due = Pass();
            // The computed delay is used only with a clock that advances by itself; otherwise the
            // thread polls every 200 ms.
            if (AppClock().MovesByItself())
                wait = due; // -1: until a packet is queued
        } catch (...) {
            // After an exception the pass is tried again in 10 ms.
            wait = 10;
        }
        QMutexLocker lock(&m_wakeLock);
        if (!m_stopped && !m_queued) {
            if (wait < 0)
                m_wake.wait(&m_wakeLock);
            else
                m_wake.wait(&m_wakeLock, ulong(wait));
        }
    }
}

// ---- link ----

TUDPServerLink::TUDPServerLink(TSysParam& param, TSysDebugLog& log, quint16 port)
    : m_param(param), m_log(log), m_requestedPort(port)
{
    // The retry thread keeps a reference to m_socket, which lives as long as this object.
    m_retry = std::make_unique<TUDPServerSendThread>(m_socket, m_param);
    m_timer.setInterval(1000);
    connect(&m_timer, &QTimer::timeout, this, &TUDPServerLink::OnTimer);
}

TUDPServerLink::~TUDPServerLink()
{
    // Logout goes first while the socket is still open, and the retry thread is stopped before the
    // socket it writes to is closed.
    Logout();
    m_timer.stop();
    m_retry.reset();
    m_notifier.reset();
    m_socket.Close();
    SaveServerFile();
}

QString TUDPServerLink::ServerFile() const
{
    return QDir(m_param.ProgramDir()).filePath(QStringLiteral("TransServer.dat"));
}

bool TUDPServerLink::SetServerList(const QStringList& lines)
{
    if (m_servers.empty()) {
        for (const QString& line : lines) {
            const qsizetype eq = line.indexOf(u'=');
            if (eq <= 0)
                continue;
            bool ok = false;
            const int port = line.mid(eq + 1).trimmed().toInt(&ok);
            if (ok && port > 0 && port < 65536)
                m_servers.push_back({line.left(eq).trimmed(), port, 0, true});
        }
    }
    return !m_servers.empty();
}

bool TUDPServerLink::LoadServerFile()
{
    // Each section gives one server; sections without an address or with a port outside 1..65535
    // are skipped, and a list already present is kept.
    if (m_servers.empty() && !m_param.ProgramDir().isEmpty()) {
        const TIniFile ini(ServerFile());
        for (const QString& section : ini.ReadSections()) {
            TServerHostData d;
            d.Addr = ini.ReadString(section, QStringLiteral("Addr"));
            d.UDPPort = ini.ReadInteger(section, QStringLiteral("UDPPort"), 0);
            d.Enabled = ini.ReadBool(section, QStringLiteral("Enabled"), false);
            if (!d.Addr.isEmpty() && d.UDPPort > 0 && d.UDPPort < 65536)
                m_servers.push_back(d);
        }
    }
    return !m_servers.empty();
}

bool TUDPServerLink::SaveServerFile() const
{
    if (m_servers.empty() || m_param.ProgramDir().isEmpty())
        return false;
    TIniFile ini(ServerFile());
    for (size_t i = 0; i < m_servers.size(); ++i) {
        const QString section = QStringLiteral("Host%1").arg(i);
        ini.WriteString(section, QStringLiteral("Addr"), m_servers[i].Addr);
        ini.WriteInteger(section, QStringLiteral("UDPPort"), m_servers[i].UDPPort);
        // The TCP port is always written as 0.
        ini.WriteInteger(section, QStringLiteral("TCPPort"), 0);
        ini.WriteBool(section, QStringLiteral("Enabled"), m_servers[i].Enabled);
    }
    return true;
}

bool TUDPServerLink::Activate()
{
    if (Active())
        return true;
    if (!m_socket.Bind(m_requestedPort))
        return false;
    // The notifier calls readPending on this object's thread whenever datagrams wait.
    m_notifier = std::make_unique<QSocketNotifier>(m_socket.Fd(), QSocketNotifier::Read);
    connect(m_notifier.get(), &QSocketNotifier::activated, this, &TUDPServerLink::readPending);
    return true;
}

void TUDPServerLink::Deactivate()
{
    m_notifier.reset();
    m_socket.Close();
}

void TUDPServerLink::readPending()
{
    QByteArray data;
    QString host;
    int port = 0;
    while (m_socket.Receive(data, host, port))
        HandleDatagram(data, host, port);
}

void TUDPServerLink::Send(const QString& host, int port, bool reliable, const QString& key,
                          const TTransPacket& packet)
{
    // Reliable packets get their sequence in the retry queue; unreliable ones take one from the
    // same counter and go out once.
    if (reliable) {
        m_retry->Queue(host, port, key, packet);
        return;
    }
    TTransPacket copy = packet;
    copy.Header.Sequence = m_retry->NextSequence();
    m_socket.SendTo(host, port, EncodePacket(copy, m_param.HeaderKey()));
}

void TUDPServerLink::SendToServer(bool reliable, const QString& key, const TTransPacket& packet)
{
    Send(m_param.ServerHost(), m_param.ServerUDPPort(), reliable, key, packet);
}

int TUDPServerLink::UDPPortOf(const QString& host) const
{
    for (const TServerHostData& d : m_servers)
        if (d.Addr == host)
            return d.UDPPort;
    return 0;
}

void TUDPServerLink::Sync()
{
    if (m_servers.empty())
        return;
    // The local id is set to our own account before syncing; the first server answer in
    // ssSyncServer replaces it.
    m_param.SetLocalId(m_param.UCID());
    TTransPacket p;
    p.Header = m_param.NewHeader();
    p.Header.Command = CmdSync;
    for (const TServerHostData& d : m_servers)
        if (d.Enabled)
            Send(d.Addr, d.UDPPort, true, {}, p);
    m_log.WriteDebugLog(QStringLiteral("开始同步文件服务器列表"));
}

void TUDPServerLink::sendLogin(quint8 command)
{
    TTransPacket p;
    p.Header = m_param.NewHeader();
    p.Header.Command = command;
    p.Header.Mode = kModeLogin;
    // The body is account, user name, "0" and the listening port, separated by line feeds; the
    // port is 0 when no ListenerPort callback is set.
    const int port = ListenerPort ? ListenerPort() : 0;
    SetBody(p, {},
            gbk::encode(m_param.UCID() + u'\n' + m_param.UserName() + QStringLiteral("\n0\n") +
                        QString::number(port)));
    SendToServer(true, {}, p);
}

bool TUDPServerLink::fromServer(const QString& host) const
{
    // Only packets from the host chosen during sync count as server answers.
    return host == m_param.ServerHost();
}

void TUDPServerLink::takeRelayPort(const QByteArray& body)
{
    // The first line-feed separated field is the port, and anything that is not a number in
    // 1..65535 stores 0; e.g. "7001\nx\ny" gives 7001.
    const QStringList fields = gbk::decode(body).split(u'\n');
    bool ok = false;
    const int port = fields[0].toInt(&ok);
    m_param.SetRelayTCPPort(ok && port > 0 && port < 65536 ? port : 0);
}

void TUDPServerLink::HandleDatagram(const QByteArray& data, const QString& host, int port)
{
    TTransPacket p;
    if (!DecodePacket(data, m_param.HeaderKey(), p))
        return; // not a packet of ours, or lengths that do not hold
    // Acks only clear retry entries and are never acknowledged themselves.
    if (p.Header.Flag == kFlagAck) {
        m_retry->Acknowledge(p);
        return;
    }
    // Every other packet is acknowledged before the duplicate check, so a resend whose first ack
    // was lost is acknowledged again but handled only once.
    m_retry->SendAck(host, port, p);
    if (m_retry->IsDuplicate(p))
        return;
    switch (p.Header.Command) {
    case CmdServerList:
        handleServerList(p, host);
        break;
    case CmdKeepAliveAnswer:
        if (!fromServer(host))
            break;
        m_status = TUDPServerStatus::ssLogin;
        // An empty body or one with exactly three lines answers the open keep-alive, the
        // three-line form also carrying the relay port; any other body leaves the keep-alive open.
        if (p.Body.isEmpty()) {
            m_keepAliveOpen = false;
        } else if (gbk::decode(p.Body).split(u'\n').size() == 3) {
            takeRelayPort(p.Body);
            m_keepAliveOpen = false;
        }
        break;
    case CmdLoginAnswer:
        m_log.WriteDebugLog(QStringLiteral("返回登录信息"));
        // Ignored unless a login is in progress and the answer comes from the chosen server.
        if (m_status != TUDPServerStatus::ssLogining || !fromServer(host))
            break;
        if (p.Header.Flag != kFlagOk) {
            m_status = TUDPServerStatus::ssLoginFailed;
            break;
        }
        m_status = TUDPServerStatus::ssLogin;
        if (!p.Body.isEmpty()) {
            // A non-empty body must have three lines; otherwise the status stays ssLogin without
            // the keep-alive state being cleared.
            if (gbk::decode(p.Body).split(u'\n').size() != 3)
                break;
            takeRelayPort(p.Body);
        }
        m_keepAliveOpen = false;
        m_keepAliveMisses = 0;
        m_log.WriteDebugLog(QStringLiteral("登录文件服务器成功"));
        break;
    case CmdFileRequest:
        // File requests are taken only while logged in, from the chosen server, and not when they
        // carry our own account.
        if (m_status == TUDPServerStatus::ssLogin && fromServer(host) && p.AccountText() != m_param.UCID() &&
            OnFileRequest)
            OnFileRequest(p);
        break;
    default:
        // Anything else, from any host, goes to the transfer handler when one is set.
        if (OnTransferPacket)
            OnTransferPacket(p, host, port);
        break;
    }
}

void TUDPServerLink::handleServerList(const TTransPacket& p, const QString& host)
{
    // In ssNoInit the packet carries the list; in ssSyncServer a server-list packet is the first
    // server's answer to Sync; other statuses ignore it.
    if (m_status == TUDPServerStatus::ssNoInit) {
        if (p.Body.isEmpty())
            return;
        const QString body = gbk::decode(p.Body);
        const qsizetype tab = body.indexOf(u'\t');
        const QString enabled = tab < 0 ? QString() : body.left(tab);
        const QString listPart = tab < 0 ? body : body.mid(tab + 1);
        std::vector<TServerHostData> list;
        for (const QString& entry : listPart.split(u'\r', Qt::SkipEmptyParts)) {
            const qsizetype lf = entry.indexOf(u'\n');
            if (lf < 0)
                continue;
            TServerHostData d;
            d.Addr = entry.left(lf);
            bool ok = false;
            const int udp = entry.mid(lf + 1).toInt(&ok);
            d.UDPPort = ok && udp > 0 && udp < 65536 ? udp : 0;
            d.Enabled = d.UDPPort != 0 && enabled.contains(entry);
            list.push_back(d);
        }
        if (list.empty())
            return;
        // Entries with an invalid port are kept, disabled and with port 0.
        m_servers = list;
        m_status = TUDPServerStatus::ssSyncServer;
        TickEverySecond();
        m_log.WriteDebugLog(QStringLiteral("返回文件服务器列表"));
        Sync();
    } else if (m_status == TUDPServerStatus::ssSyncServer) {
        // The answering host becomes the server; its UDP port comes from the list (0 when absent),
        // and its sender id becomes our local id.
        m_param.SetServerHost(host);
        m_param.SetServerUDPPort(UDPPortOf(host));
        m_param.SetLocalId(p.SenderIdText());
        m_status = TUDPServerStatus::ssLogining;
        TickEverySecond();
        m_timer.start();
        m_log.WriteDebugLog(QStringLiteral("KeepAlive Start"));
        sendLogin(CmdLogin);
        m_log.WriteDebugLog(
            QStringLiteral("开始登录文件服务器[%1:%2]").arg(host).arg(m_param.ServerUDPPort()));
    }
}

void TUDPServerLink::OnTimer()
{
    // Adds the ticks a longer interval skipped, so m_tick counts seconds as if the timer fired
    // every second.
    m_tick += m_skipped;
    m_skipped = 0;
    TimerTick();
    int interval = 1;
    if (m_status == TUDPServerStatus::ssLogin) {
        // The next tick that does something when signed in: the keep-alive's.
        int next = m_tick + 1;
        // After a keep-alive resets m_tick to 0, next stops at 26 because 25 is a multiple of 5,
        // giving a 26 s interval and m_skipped 25. The next timeout raises m_tick to 25, and
        // TimerTick makes it 26 and sends the keep-alive.
        while (next <= 24 || next % 5 == 0 || next % 7 == 0)
            ++next;
        interval = next - m_tick;
    }
    m_skipped = interval - 1;
    if (m_timer.interval() != interval * 1000)
        m_timer.setInterval(interval * 1000);
}

void TUDPServerLink::TickEverySecond()
{
    // Drops the ticks counted for a long interval, so the next timeout adds none.
    m_skipped = 0;
    if (m_timer.interval() != 1000)
        m_timer.setInterval(1000);
}

void TUDPServerLink::TimerTick()
{
    ++m_tick;
    // Every fifth tick resends Sync while syncing, and every seventh tick that is not also a fifth
    // falls back to syncing during login. Any other tick above 24 resets the count and sends a
    // keep-alive when logged in. m_tick is not reset when login starts, so the fallback can come
    // within seven seconds.
    if (m_tick % 5 == 0) {
        if (m_status == TUDPServerStatus::ssSyncServer)
            Sync();
    } else if (m_tick % 7 == 0) {
        if (m_status == TUDPServerStatus::ssLogining) {
            m_status = TUDPServerStatus::ssSyncServer;
            Sync();
        }
    } else if (m_tick > 24) {
        m_tick = 0;
        if (m_status == TUDPServerStatus::ssLogin)
            sendKeepAlive();
        else
            m_log.WriteDebugLog(QStringLiteral("心跳动包没发送[%1]!").arg(StatusName(m_status)));
    }
}

void TUDPServerLink::sendKeepAlive()
{
    // An unanswered previous keep-alive counts as a miss; the third in a row is logged and the
    // count restarts, with the status left as it is.
    if (m_keepAliveOpen) {
        if (++m_keepAliveMisses > 2) {
            m_log.WriteDebugLog(QStringLiteral("心跳包超时"));
            m_keepAliveMisses = 0;
        }
    }
    sendLogin(CmdKeepAlive);
    // Only every 30th keep-alive is logged.
    if (++m_keepAliveCount >= 30) {
        m_log.WriteDebugLog(QStringLiteral("keepAlive"));
        m_keepAliveCount = 0;
    }
    m_keepAliveOpen = true;
}

void TUDPServerLink::Logout()
{
    if (m_status == TUDPServerStatus::ssNoInit || !Active())
        return;
    TTransPacket p;
    p.Header = m_param.NewHeader();
    p.Header.Command = CmdLogout;
    SetBody(p, {}, gbk::encode(m_param.UCID()));
    // The logout is sent kLogoutSends times unreliably instead of through the retry queue.
    for (int i = 0; i < kLogoutSends; ++i)
        SendToServer(false, {}, p);
    m_status = TUDPServerStatus::ssNoInit;
}

} // namespace transfer
