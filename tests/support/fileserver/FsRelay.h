#pragma once
// The relay half of the test file server: one blocking thread per connection, so packets are
// forwarded as soon as they are read. A connection names its account with its first packet
// "p" (body = account); every packet with a routing prefix then goes, unchanged, to the
// connection of the account the prefix names. A packet for an account not connected yet waits
// for it (at most 64 per account: the two ends of a transfer connect in either order). Bare
// headers (command 0) are dropped; an impossible header closes the connection.
#include <QByteArray>
#include <QHostAddress>
#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

namespace fileserver {

class FsRelay {
public:
    explicit FsRelay(QByteArray key);
    ~FsRelay();

    bool start(const QHostAddress& host, quint16 port);
    quint16 port() const { return m_port; }
    // Closes every connection and stops accepting new ones.
    void cut();
    void setDrop(int command, bool drop);
    int connections() const;

private:
    struct Conn {
        int fd = -1;
        // Taken per packet by the thread forwarding to this connection: kept off the line of
        // what the connection's own thread reads.
        alignas(64) std::mutex write;
    };
    void acceptLoop();
    void serve(std::shared_ptr<Conn> c);

    QByteArray m_key;
    int m_listen = -1;
    quint16 m_port = 0;
    std::atomic<bool> m_stopped{false};
    std::thread m_accept;
    mutable std::mutex m_lock;
    std::map<QByteArray, std::shared_ptr<Conn>> m_byAccount;
    std::set<std::shared_ptr<Conn>> m_conns;
    std::vector<std::thread> m_threads;
    std::set<int> m_drop;
    std::atomic<quint64> m_routes{0}; // counts changes of the accounts and the drops
    static constexpr size_t kMaxWaiting = 64;
    std::map<QByteArray, std::vector<QByteArray>> m_waiting;
};

} // namespace fileserver
