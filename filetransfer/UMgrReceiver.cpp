/*
 * Maps each transfer tag to one handler under a recursive mutex, and Register replaces any handler
 * already under that tag. DispatchData calls the handler while still holding the lock, so calls
 * from other threads wait for it, and the handler itself may register or unregister on the same
 * thread. An empty handler is skipped.
 */
#include "filetransfer/UMgrReceiver.h"

namespace transfer {

void TDataDispathReceiver::Register(quint8 tag, TDataHandler handler)
{
    QMutexLocker lock(&m_lock);
    m_handlers[tag] = std::move(handler);
}

void TDataDispathReceiver::Unregister(quint8 tag)
{
    QMutexLocker lock(&m_lock);
    m_handlers.erase(tag);
}

bool TDataDispathReceiver::IsRegistered(quint8 tag) const
{
    QMutexLocker lock(&m_lock);
    return m_handlers.count(tag) > 0;
}

void TDataDispathReceiver::DispatchData(const TTransPacket& packet, TConnection& connection, int flag)
{
    QMutexLocker lock(&m_lock);
    const auto it = m_handlers.find(packet.Header.Tag);
    if (it == m_handlers.end() || !it->second)
        return;
    try {
        it->second(packet, connection, flag);
    } catch (...) {
    }
}

} // namespace transfer
