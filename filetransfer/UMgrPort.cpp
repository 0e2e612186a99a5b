/*
 * Finds a local port that no TCP or UDP socket of the machine holds. It collects the local ports
 * listed in the Linux /proc/net tables, then draws random candidates until one is not among them.
 * Callers are serialised by a mutex, and a test can replace the lookup through PortsInUse.
 */
#include "filetransfer/UMgrPort.h"

#include <QFile>
#include <QRandomGenerator>

namespace transfer {

QSet<int> SystemPortsInUse()
{
    QSet<int> used;
    for (const char* table : {"/proc/net/tcp", "/proc/net/tcp6", "/proc/net/udp", "/proc/net/udp6"}) {
        QFile f(QString::fromLatin1(table));
        // A table that cannot be opened is skipped, so the set may end up empty and then the first
        // draw is accepted.
        if (!f.open(QIODevice::ReadOnly))
            continue;
        f.readLine(); // column titles
        while (!f.atEnd()) {
            const QList<QByteArray> cols = f.readLine().simplified().split(' ');
            if (cols.size() < 2)
                continue;
            const QByteArray local = cols[1];
            bool ok = false;
            // The local address ends in the port in hex; for example, "0100007F:1F90" gives 8080.
            const int port = local.mid(local.lastIndexOf(':') + 1).toInt(&ok, 16);
            if (ok)
                used.insert(port);
        }
    }
    return used;
}

quint16 TListPortManager::GetFreePort()
{
    QMutexLocker lock(&m_lock);
    const QSet<int> used = PortsInUse ? PortsInUse() : SystemPortsInUse();
    for (int i = 0; i < 100; ++i) {
        // Draws fall in 0 to 32499. Any draw below 8327 is moved up by 8327, for example 100
        // becomes 8427, so every candidate lies between 8327 and 32499.
        int n = int(QRandomGenerator::global()->bounded(32500));
        if (n < MinPort)
            n += MinPort;
        if (!used.contains(n))
            return quint16(n);
    }
    return 0;
}

} // namespace transfer
