#pragma once
// Registry of packet handlers by transfer tag. Links and listener connections hand every
// packet they read to it; the handler registered under the packet's tag gets it, with the
// connection to answer on. Dispatch runs under the registry's lock, so unregistering waits
// for a running handler.
#include "filetransfer/UProtocol.h"

#include <QRecursiveMutex>
#include <functional>
#include <map>

namespace transfer {

class TConnection {
public:
    virtual ~TConnection() = default;
    virtual bool Write(const QByteArray& bytes) = 0;
    // Identity of the connection, for checking that packets come from the expected peer.
    virtual quintptr ConnectionId() const = 0;
};

using TDataHandler = std::function<void(const TTransPacket& packet, TConnection& connection, int flag)>;

class TDataDispathReceiver {
public:
    void Register(quint8 tag, TDataHandler handler);
    void Unregister(quint8 tag);
    bool IsRegistered(quint8 tag) const;
    // Calls the handler of the packet's tag; an exception of a handler is swallowed.
    void DispatchData(const TTransPacket& packet, TConnection& connection, int flag);

private:
    mutable QRecursiveMutex m_lock;
    std::map<quint8, TDataHandler> m_handlers;
};

} // namespace transfer
