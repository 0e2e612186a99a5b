/*
 * Each accepted socket gets a serve thread. serve reads packets, finds the target connection under
 * m_lock and writes to it under that connection's write mutex. m_routes grows on every change to
 * the account map or the drop set, which lets serve reuse its last route without the lock until
 * something changes. cut and the destructor shut sockets down so that blocked accept and recv
 * calls return and the threads can be joined.
 */
#include "tests/support/fileserver/FsRelay.h"

#include "tests/support/fileserver/FsCodec.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

namespace fileserver {

FsRelay::FsRelay(QByteArray key) : m_key(std::move(key)) {}

// cut comes first so that every recv returns and no new thread is added. The threads are swapped
// out under the lock and joined outside it, because a finishing serve takes m_lock itself.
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
    // With port 0 the kernel picks a free port, and getsockname reads back which one.
    socklen_t len = sizeof a;
    getsockname(m_listen, reinterpret_cast<sockaddr*>(&a), &len);
    m_port = ntohs(a.sin_port);
    m_accept = std::thread([this] { acceptLoop(); });
    return true;
}

void FsRelay::cut()
{
    // shutdown wakes the accept thread blocked in accept4, which then fails and returns. The
    // socket is closed only after that thread is joined.
    m_stopped = true;
    if (m_listen >= 0)
        ::shutdown(m_listen, SHUT_RDWR);
    if (m_accept.joinable())
        m_accept.join();
    if (m_listen >= 0)
        ::close(m_listen);
    m_listen = -1;
    std::lock_guard lock(m_lock);
    // The connections are only shut down: each serve thread's recv then returns 0, and that thread
    // closes its own descriptor.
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
    // A changed drop set must invalidate every serve thread's cached route.
    m_routes.fetch_add(1);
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

// Packets are read into one buffer and forwarded from it: a transfer through the relay moves a
// small block per round trip, so the hop does no more per packet than a plain forwarder would
// (one read, the header's three routing fields, one write).
void FsRelay::serve(std::shared_ptr<Conn> c)
{
    // Many packets fit in the buffer. Whole packets are forwarded straight from it; a partial one
    // stays for the next recv.
    std::vector<char> buffer(256 * 1024);
    size_t begin = 0, end = 0;
    const int fd = c->fd;
    QByteArray account;
    struct {
        quint8 command = 0;
        QByteArray prefix;
        std::shared_ptr<Conn> target;
        quint64 routes = 0;
    } last; // where the last forwarded packet went
    QByteArray stream(kHeader, '\0');
    Rc4(m_key, stream.data(), kHeader);
    for (;;) {
        // When everything has been consumed, the buffer restarts at 0. Otherwise the unread tail
        // moves to the front once there is less room than one maximal packet (43 + 2161 = 2204
        // bytes), so a complete packet always fits.
        if (begin == end) {
            begin = end = 0;
        } else if (buffer.size() - end < size_t(kHeader + kMaxBody)) {
            std::memmove(buffer.data(), buffer.data() + begin, end - begin);
            end -= begin;
            begin = 0;
        }
        const ssize_t n = ::recv(fd, buffer.data() + end, buffer.size() - end, 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        end += size_t(n);
        bool bad = false;
        while (end - begin >= size_t(kHeader)) {
            const char* at = buffer.data() + begin;
            const FsRoute route = ReadRoute(at, stream.constData());
            // With untrustworthy lengths the packet boundaries are lost, so the connection is
            // closed.
            if (!route.valid) {
                bad = true;
                break;
            }
            const size_t size = size_t(kHeader + route.bodyLength);
            if (end - begin < size)
                break;
            begin += size;
            const QByteArray prefix = QByteArray::fromRawData(at + kHeader, route.prefixLength);
            // The routes change only when an account connects or goes, or a drop is set: until
            // then a packet like the last one, for the same account, goes where that one went,
            // without the lock both directions of a transfer would otherwise take per packet.
            if (last.target && route.command == last.command && last.routes == m_routes.load() &&
                prefix == last.prefix) {
                std::lock_guard w(last.target->write);
                ::send(last.target->fd, at, size, MSG_NOSIGNAL);
                continue;
            }
            std::shared_ptr<Conn> target;
            std::vector<QByteArray> waited;
            {
                std::lock_guard lock(m_lock);
                last = {};
                // last was cleared just above, so a dropped command also stops the fast path from
                // bypassing the drop.
                if (m_drop.count(route.command))
                    continue;
                // The whole body of "p" is the account. Registering it takes out the packets that
                // waited for that account, which are then sent to this connection.
                if (route.command == 'p') {
                    account = QByteArray(at + kHeader, route.bodyLength);
                    m_byAccount[account] = c;
                    m_routes.fetch_add(1);
                    target = c;
                    waited.swap(m_waiting[account]);
                    m_waiting.erase(account);
                } else if (route.prefixLength != 0) {
                    const auto it = m_byAccount.find(prefix);
                    if (it != m_byAccount.end()) {
                        target = it->second;
                        last = {route.command, QByteArray(prefix.constData(), prefix.size()), target,
                                m_routes.load()};
                    } else {
                        // The key is a copy: the prefix is a view of the read buffer.
                        std::vector<QByteArray>& queue =
                            m_waiting[QByteArray(prefix.constData(), prefix.size())];
                        // At most kMaxWaiting packets are kept per absent account; later ones are
                        // discarded.
                        if (queue.size() < kMaxWaiting)
                            queue.emplace_back(at, qsizetype(size));
                    }
                }
            }
            // Also reached by packets that are neither "p" nor prefixed, so those are not
            // forwarded.
            if (!target)
                continue;
            std::lock_guard w(target->write);
            if (route.command == 'p') {
                for (const QByteArray& bytes : waited)
                    ::send(target->fd, bytes.constData(), size_t(bytes.size()), MSG_NOSIGNAL);
            } else {
                ::send(target->fd, at, size, MSG_NOSIGNAL);
            }
        }
        if (bad)
            break;
    }
    std::lock_guard lock(m_lock);
    // The account is forgotten only while it still maps to this connection, so a newer connection
    // that named the same account keeps its route.
    if (!account.isEmpty() && m_byAccount[account] == c)
        m_byAccount.erase(account);
    m_routes.fetch_add(1);
    m_conns.erase(c);
    ::shutdown(c->fd, SHUT_RDWR);
    // Taking the write mutex lets any thread still sending to this connection finish before the
    // descriptor is closed and set to -1.
    std::lock_guard w(c->write);
    ::close(c->fd);
    c->fd = -1;
}

} // namespace fileserver
