#include "tests/support/fileserver/FsRelay.h"

#include "tests/support/fileserver/FsCodec.h"

#include <arpa/inet.h>
#include <cerrno>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

namespace fileserver {

FsRelay::FsRelay(QByteArray key) : m_key(std::move(key)) {}

FsRelay::~FsRelay()
{
    cut();
    std::vector<std::thread> threads;
    {
        std::lock_guard lock(m_lock);
        threads.swap(m_threads);
    }
    for (std::thread& t : threads)
        t.join();
}

bool FsRelay::start(const QHostAddress& host, quint16 port)
{
    m_listen = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int one = 1;
    setsockopt(m_listen, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(host.toIPv4Address());
    if (::bind(m_listen, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(m_listen, 16) != 0)
        return false;
    socklen_t len = sizeof a;
    getsockname(m_listen, reinterpret_cast<sockaddr*>(&a), &len);
    m_port = ntohs(a.sin_port);
    m_accept = std::thread([this] { acceptLoop(); });
    return true;
}

void FsRelay::cut()
{
    m_stopped = true;
    if (m_listen >= 0)
        ::shutdown(m_listen, SHUT_RDWR);
    if (m_accept.joinable())
        m_accept.join();
    if (m_listen >= 0)
        ::close(m_listen);
    m_listen = -1;
    std::lock_guard lock(m_lock);
    for (const auto& c : m_conns)
        ::shutdown(c->fd, SHUT_RDWR);
}

void FsRelay::setDrop(int command, bool drop)
{
    std::lock_guard lock(m_lock);
    if (drop)
        m_drop.insert(command);
    else
        m_drop.erase(command);
}

int FsRelay::connections() const
{
    std::lock_guard lock(m_lock);
    return int(m_byAccount.size());
}

void FsRelay::acceptLoop()
{
    while (!m_stopped) {
        const int fd = ::accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        const int one = 1;
        setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        auto c = std::make_shared<Conn>();
        c->fd = fd;
        std::lock_guard lock(m_lock);
        if (m_stopped) {
            ::close(fd);
            return;
        }
        m_conns.insert(c);
        m_threads.emplace_back([this, c] { serve(c); });
    }
}

void FsRelay::serve(std::shared_ptr<Conn> c)
{
    QByteArray buffer;
    QByteArray account;
    char chunk[65536];
    for (;;) {
        const ssize_t n = ::recv(c->fd, chunk, sizeof chunk, 0);
        if (n <= 0 && !(n < 0 && errno == EINTR))
            break;
        if (n > 0)
            buffer.append(chunk, n);
        bool bad = false;
        while (buffer.size() >= kHeader) {
            FsPacket p;
            quint16 length = 0;
            if (!DecodeHeader(buffer.constData(), m_key, p, length)) {
                bad = true;
                break;
            }
            if (buffer.size() < kHeader + length)
                break;
            const QByteArray raw = buffer.left(kHeader + length);
            buffer.remove(0, kHeader + length);
            p.body = raw.mid(kHeader);
            std::shared_ptr<Conn> target;
            std::vector<QByteArray> out;
            {
                std::lock_guard lock(m_lock);
                if (m_drop.count(p.command))
                    continue;
                if (p.command == 'p') {
                    account = p.body;
                    m_byAccount[account] = c;
                    target = c;
                    out.swap(m_waiting[account]);
                    m_waiting.erase(account);
                } else if (p.prefixLength != 0) {
                    const auto it = m_byAccount.find(p.prefix());
                    if (it != m_byAccount.end()) {
                        target = it->second;
                        out.push_back(raw);
                    } else if (m_waiting[p.prefix()].size() < kMaxWaiting) {
                        m_waiting[p.prefix()].push_back(raw);
                    }
                }
            }
            if (target) {
                std::lock_guard w(target->write);
                for (const QByteArray& bytes : out)
                    ::send(target->fd, bytes.constData(), size_t(bytes.size()), MSG_NOSIGNAL);
            }
        }
        if (bad)
            break;
    }
    std::lock_guard lock(m_lock);
    if (!account.isEmpty() && m_byAccount[account] == c)
        m_byAccount.erase(account);
    m_conns.erase(c);
    ::shutdown(c->fd, SHUT_RDWR);
    std::lock_guard w(c->write);
    ::close(c->fd);
    c->fd = -1;
}

} // namespace fileserver
