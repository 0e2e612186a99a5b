#pragma once
// Blocking TCP sockets for the link and listener threads: connect with a time limit, whole
// writes (serialised, so handlers on other threads may answer on the same connection) and
// packet reads that keep a partly read packet for the next pass. A reader can be woken
// from another thread.
#include "filetransfer/UProtocol.h"

#include <QByteArray>
#include <QMutex>
#include <QString>
#include <atomic>
#include <sys/types.h>
#include <vector>

namespace transfer {

class TSocket {
public:
    TSocket();
    // Takes an accepted connection. A socket that is not wakeable has no wake pipe: only
    // Close interrupts its reads, and each read returns after every piece of a packet, so
    // that its reader can hold a deadline.
    TSocket(int fd, bool wakeable);
    ~TSocket();
    TSocket(const TSocket&) = delete;
    TSocket& operator=(const TSocket&) = delete;

    // IPv4 only; false on refusal, time-out or a bad address.
    bool Connect(const QString& host, quint16 port, int timeoutMs);
    bool Connected() const { return m_fd.load() >= 0; }
    bool Write(const QByteArray& bytes);
    void Close();
    // Makes a reader waiting in ReadPacket return Woken (when the socket is wakeable).
    void Wake();

    enum class Read { Packet, Timeout, Woken, Closed, Bad };
    // Reads one packet, waiting at most timeoutMs for more bytes. Bytes already read stay
    // for the next call on Timeout and Woken. Bad: an impossible header (the caller closes).
    // answerDue: the reader has just written what the peer answers at once (a block of a
    // transfer): a wakeable socket first waits for it in the read itself, up to AnswerWaitMs,
    // without the wake-up through poll that Wake needs; only then does Wake end the wait.
    Read ReadPacket(const QByteArray& key, TTransPacket& out, int timeoutMs, bool answerDue = false);
    static constexpr int AnswerWaitMs = 50;
    void ClearPending();
    // Part of a packet has been read.
    bool HasPending() const { return m_end > m_begin; }

private:
    static constexpr qsizetype kReadBytes = 64 * 1024;

    void setOptions();
    // One recv of up to kReadBytes after the bytes held; recv's result (and errno).
    ssize_t receive(int fd, int flags);
    size_t held() const { return m_end - m_begin; }

    std::atomic<int> m_fd{-1};
    int m_wake[2] = {-1, -1};
    QMutex m_writeLock;
    // Bytes read and not yet handed out are m_buffer[m_begin, m_end): never more than a packet's
    // worth, as a packet is handed out before the next read.
    std::vector<char> m_buffer;
    size_t m_begin = 0, m_end = 0;
    bool m_haveHeader = false;
    bool m_wakeable = true;
    int m_recvTimeout = -1;
    TTransHeader m_header;
};

// A listening TCP socket on all addresses; port 0 picks one.
class TListenSocket {
public:
    ~TListenSocket();
    bool Listen(quint16 port);
    quint16 Port() const { return m_port; }
    // A new connection's descriptor, -1 after timeoutMs or when woken or closed; failed
    // tells a refused accept (no descriptors left, no memory) from those.
    int Accept(int timeoutMs, bool* failed = nullptr);
    // Waits ms, or less when woken.
    void Pause(int ms);
    void Wake();
    void Close();
    bool Listening() const { return m_fd >= 0; }

private:
    int m_fd = -1;
    int m_wake[2] = {-1, -1};
    quint16 m_port = 0;
};

} // namespace transfer
