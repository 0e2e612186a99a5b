/*
 * TCP sockets with the descriptor kept in an atomic, so Close on another thread can take it away
 * from a reader. Reads go through receive into one buffer; ReadPacket decodes a header once, keeps
 * it across calls and hands out the packet when its body is in. A non-blocking pipe per socket
 * lets Wake and Close end a poll. TListenSocket pairs a non-blocking listener with its own pipe
 * for Accept and Pause.
 */
#include "filetransfer/SockIo.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <utility>

namespace transfer {

namespace {

void makePipe(int fds[2])
{
    // On failure both ends are -1; every later use checks for that, so the socket simply cannot be
    // woken.
    if (pipe2(fds, O_NONBLOCK | O_CLOEXEC) != 0)
        fds[0] = fds[1] = -1;
}

void closePipe(int fds[2])
{
    for (int i = 0; i < 2; ++i)
        if (fds[i] >= 0)
            ::close(fds[i]);
}

void drainPipe(int fd)
{
    char buf[64];
    // The pipe is non-blocking, so the loop ends once it is empty; every poke is drained and the
    // next poll does not return at once.
    while (::read(fd, buf, sizeof buf) > 0) {
    }
}

void poke(int fd)
{
    if (fd >= 0) {
        const char c = 1;
        // A full pipe already holds a byte that will wake the reader, so a failed write changes
        // nothing.
        [[maybe_unused]] const ssize_t n = ::write(fd, &c, 1);
    }
}

} // namespace

TSocket::TSocket()
{
    makePipe(m_wake);
}

TSocket::TSocket(int fd, bool wakeable) : m_fd(fd), m_wakeable(wakeable)
{
    if (wakeable)
        makePipe(m_wake);
    setOptions();
}

TSocket::~TSocket()
{
    Close();
    closePipe(m_wake);
}

void TSocket::setOptions()
{
    const int fd = m_fd.load();
    const int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    if (!m_wakeable)
        return;
    // Wakeable sockets block in a read only for an answer that is due (AnswerWaitMs) and in
    // a write while the peer's window is full (as long as Write's poll would wait); every
    // other wait is a poll that Wake can end.
    const int flags = fcntl(fd, F_GETFL);
    // The socket must block for SO_RCVTIMEO and SO_SNDTIMEO to bound the reads and writes.
    if (flags >= 0 && (flags & O_NONBLOCK))
        fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    // AnswerWaitMs 50 gives {0, 50000}: 50 ms in microseconds.
    const timeval answer{0, AnswerWaitMs * 1000};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &answer, sizeof answer);
    // 15.2 s, the same as the 15200 ms poll in Write.
    const timeval write{15, 200 * 1000};
    setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &write, sizeof write);
}

bool TSocket::Connect(const QString& host, quint16 port, int timeoutMs)
{
    // The old descriptor is taken out atomically before it is closed, so a reader sees -1 rather
    // than a closed number.
    const int old = m_fd.exchange(-1);
    if (old >= 0)
        ::close(old);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    if (inet_pton(AF_INET, host.toLatin1().constData(), &addr.sin_addr) != 1)
        return false;
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    int rc = ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    // A non-blocking connect finishes in the background: writability within timeoutMs, then
    // SO_ERROR of zero, means it connected.
    if (rc != 0 && errno == EINPROGRESS) {
        pollfd p{fd, POLLOUT, 0};
        rc = ::poll(&p, 1, timeoutMs) == 1 ? 0 : -1;
        int err = 0;
        socklen_t len = sizeof err;
        if (rc == 0 && (getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) != 0 || err != 0))
            rc = -1;
    }
    if (rc != 0) {
        ::close(fd);
        return false;
    }
    m_fd = fd;
    setOptions();
    // Bytes kept from an earlier connection must not be read as the start of this one's packets.
    ClearPending();
    return true;
}

bool TSocket::Write(const QByteArray& bytes)
{
    QMutexLocker lock(&m_writeLock);
    const int fd = m_fd.load();
    if (fd < 0)
        return false;
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::send(fd, bytes.constData() + done, size_t(bytes.size() - done), MSG_NOSIGNAL);
        if (n > 0) {
            done += n;
            continue;
        }
        // A wakeable socket blocks in send, so EAGAIN here means SO_SNDTIMEO ran out.
        if (n < 0 && errno == EAGAIN && m_wakeable)
            return false; // its send time-out (SO_SNDTIMEO) has passed
        // A non-blocking socket waits up to 15200 ms for room and sends the rest; a poll that
        // times out or fails ends the write with false.
        if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
            pollfd p{fd, POLLOUT, 0};
            if (::poll(&p, 1, 15200) == 1)
                continue;
        }
        return false;
    }
    return true;
}

void TSocket::Close()
{
    // shutdown also ends a recv blocked on another thread, which is all that wakes a socket with
    // no pipe.
    const int fd = m_fd.exchange(-1);
    if (fd >= 0) {
        ::shutdown(fd, SHUT_RDWR);
        ::close(fd);
    }
    // A reader in poll wakes, finds m_fd at -1 and returns Closed.
    poke(m_wake[1]);
}

void TSocket::Wake()
{
    poke(m_wake[1]);
}

void TSocket::ClearPending()
{
    m_begin = m_end = 0;
    m_haveHeader = false;
}

TSocket::Read TSocket::ReadPacket(const QByteArray& key, TTransPacket& out, int timeoutMs, bool answerDue)
{
    for (;;) {
        const int fd = m_fd.load();
        if (fd < 0)
            return Read::Closed;
        if (!m_haveHeader && held() >= size_t(kHeaderSize)) {
            if (!DecodeHeader(m_buffer.data() + m_begin, key, m_header))
                return Read::Bad;
            m_haveHeader = true;
        }
        // Example: with a decoded BodyLength of 100, the packet is handed out once kHeaderSize +
        // 100 bytes are held; any bytes after it stay for the next call.
        if (m_haveHeader && held() >= size_t(kHeaderSize + m_header.BodyLength)) {
            // The caller's packet keeps its buffers for the next one: a transfer reads a
            // packet per block, and none of them needs to allocate.
            std::swap(out.Header, m_header);
            out.Body.resize(out.Header.BodyLength);
            memcpy(out.Body.data(), m_buffer.data() + m_begin + kHeaderSize, size_t(out.Header.BodyLength));
            m_begin += size_t(kHeaderSize + out.Header.BodyLength);
            m_haveHeader = false;
            return Read::Packet;
        }
        if (!m_wakeable) {
            // Nobody wakes this reader but Close, which shuts the socket down: one blocking read.
            if (m_recvTimeout != timeoutMs) {
                // Example: 1500 ms gives {1, 500000}. The option is set again only when the
                // time-out changes.
                timeval tv{timeoutMs / 1000, (timeoutMs % 1000) * 1000};
                setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
                m_recvTimeout = timeoutMs;
            }
            const ssize_t n = receive(fd, 0);
            if (n > 0) {
                // After each piece the loop goes on only if a header or a whole packet is now
                // complete; otherwise the caller gets control back to check its deadline.
                if (!m_haveHeader && held() >= size_t(kHeaderSize))
                    continue;
                if (m_haveHeader && held() >= size_t(kHeaderSize + m_header.BodyLength))
                    continue;
                return Read::Timeout; // the rest of the packet has not come yet
            }
            // EAGAIN from a blocking recv means SO_RCVTIMEO passed with nothing read.
            if (n < 0 && errno == EAGAIN)
                return Read::Timeout;
            if (n < 0 && errno == EINTR)
                continue;
            return Read::Closed;
        }
        if (answerDue) {
            // The answer comes at once: the read itself waits for it (SO_RCVTIMEO).
            const ssize_t n = receive(fd, 0);
            if (n > 0)
                continue;
            if (n == 0)
                return Read::Closed;
            if (errno == EINTR)
                continue;
            if (errno != EAGAIN)
                return Read::Closed;
            answerDue = false; // not in time: wait as for anything else
        }
        pollfd p[2] = {{fd, POLLIN, 0}, {m_wake[0], POLLIN, 0}};
        // With no pipe only the socket is polled.
        const int rc = ::poll(p, m_wake[0] >= 0 ? 2 : 1, timeoutMs);
        if (rc == 0)
            return Read::Timeout;
        if (rc < 0) {
            if (errno == EINTR)
                continue;
            return Read::Closed;
        }
        // A wake-up is taken before data; bytes already held stay. Close pokes too, so the
        // descriptor tells Closed from Woken.
        if (m_wake[0] >= 0 && (p[1].revents & POLLIN)) {
            drainPipe(m_wake[0]);
            return m_fd.load() < 0 ? Read::Closed : Read::Woken;
        }
        // MSG_DONTWAIT because the socket blocks: data seen by poll may be gone, and EAGAIN then
        // only loops back to poll.
        const ssize_t n = receive(fd, MSG_DONTWAIT);
        if (n == 0)
            return Read::Closed;
        if (n < 0) {
            if (errno == EAGAIN || errno == EINTR)
                continue;
            return Read::Closed;
        }
    }
}

ssize_t TSocket::receive(int fd, int flags)
{
    // The buffer is sized on first use to kReadBytes past one largest packet.
    if (m_buffer.empty())
        m_buffer.resize(size_t(kReadBytes + kHeaderSize + kMaxBody));
    // What is held (less than a packet) moves to the front, so a whole read always fits.
    if (m_begin == m_end) {
        // Nothing held: reuse the buffer from its start without copying.
        m_begin = m_end = 0;
    } else if (m_buffer.size() - m_end < size_t(kReadBytes)) {
        memmove(m_buffer.data(), m_buffer.data() + m_begin, held());
        m_end -= m_begin;
        m_begin = 0;
    }
    // recv may fill all the room left after m_end, not just kReadBytes.
    const ssize_t n = ::recv(fd, m_buffer.data() + m_end, m_buffer.size() - m_end, flags);
    if (n > 0)
        m_end += size_t(n);
    return n;
}

TListenSocket::~TListenSocket()
{
    Close();
    closePipe(m_wake);
}

bool TListenSocket::Listen(quint16 port)
{
    Close();
    // The pipe is made once and survives Close, so a Wake between listens still reaches the next
    // Accept or Pause.
    if (m_wake[0] < 0)
        makePipe(m_wake);
    // Not blocking: a connection that goes away between poll and accept must not hold the loop.
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        return false;
    const int one = 1;
    // Lets the port be bound again while old connections on it are still closing.
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    addr.sin_addr.s_addr = htonl(INADDR_ANY);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd, 64) != 0) {
        ::close(fd);
        return false;
    }
    socklen_t len = sizeof addr;
    // Reads back the bound port, so Listen(0) reports the one the kernel chose.
    getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    m_port = ntohs(addr.sin_port);
    m_fd = fd;
    return true;
}

int TListenSocket::Accept(int timeoutMs, bool* failed)
{
    if (failed)
        *failed = false;
    if (m_fd < 0)
        return -1;
    pollfd p[2] = {{m_fd, POLLIN, 0}, {m_wake[0], POLLIN, 0}};
    // poll ignores a negative descriptor, so no pipe means only the listener is watched; a
    // time-out or poll error returns -1.
    if (::poll(p, 2, timeoutMs) <= 0)
        return -1;
    // A wake-up wins over a waiting connection, which stays queued for a later Accept.
    if (p[1].revents & POLLIN) {
        drainPipe(m_wake[0]);
        return -1;
    }
    const int fd = ::accept4(m_fd, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0 && failed)
        *failed = errno != EAGAIN && errno != EINTR && errno != ECONNABORTED; // EWOULDBLOCK is EAGAIN
    return fd;
}

void TListenSocket::Pause(int ms)
{
    pollfd p{m_wake[0], POLLIN, 0};
    // With no pipe, poll watches nothing and just sleeps ms.
    if (::poll(&p, m_wake[0] >= 0 ? 1 : 0, ms) > 0)
        drainPipe(m_wake[0]);
}

void TListenSocket::Wake()
{
    poke(m_wake[1]);
}

void TListenSocket::Close()
{
    // Close does not poke the pipe; a waiting Accept or Pause ends only through Wake or its own
    // time-out.
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
}

} // namespace transfer
