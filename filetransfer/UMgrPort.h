#pragma once
// Free local ports for the listener and the UDP socket: random draws from 8327 up that no
// TCP or UDP socket of the machine uses.
#include <QMutex>
#include <QSet>
#include <functional>

namespace transfer {

class TListPortManager {
public:
    static constexpr int MinPort = 8327;
    // A free port, or 0 after 100 draws that were all in use.
    quint16 GetFreePort();
    // Ports in use (the TCP and UDP tables); replaceable for tests.
    std::function<QSet<int>()> PortsInUse;

private:
    QMutex m_lock;
};

QSet<int> SystemPortsInUse();

} // namespace transfer
