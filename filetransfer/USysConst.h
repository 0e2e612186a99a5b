#pragma once
// The parameters one transfer library instance works with: who we are, the header key, the
// receive folder, the file server chosen at sync and its relay port. Written by the API and
// the UDP link, read by every thread of the library (each field under the record's lock).
#include "filetransfer/UProtocol.h"
#include "platform/Gbk.h"

#include <QByteArray>
#include <QMutex>
#include <QString>
#include <QStringList>
#include <functional>

namespace transfer {

// The host callback: name=value lines (and leading plain lines for a file request); the host
// may write "Result" back.
using TPeerLinkEvent = std::function<void(QStringList& lines)>;

class TSysParam {
public:
    QString LocalId() const { return get(m_localId); }
    void SetLocalId(const QString& v)
    {
        QMutexLocker l(&m_lock);
        m_localId = v.left(10);
        m_localIdBytes = gbk::encode(m_localId).left(kSenderIdSize);
    }
    QString UCID() const { return get(m_ucid); }
    void SetUCID(const QString& v)
    {
        QMutexLocker l(&m_lock);
        m_ucid = v.left(20);
        m_ucidBytes = gbk::encode(m_ucid).left(kAccountSize);
    }
    QByteArray UCIDBytes() const
    {
        QMutexLocker l(&m_lock);
        return m_ucidBytes;
    }
    // A filled header (own ids, fresh random sequence) without converting the ids again.
    TTransHeader NewHeader() const
    {
        QMutexLocker l(&m_lock);
        return FillHeaderBytes(m_localIdBytes, m_ucidBytes);
    }
    QString UserName() const { return get(m_userName); }
    void SetUserName(const QString& v) { set(m_userName, v); }
    QByteArray HeaderKey() const
    {
        QMutexLocker l(&m_lock);
        return m_key;
    }
    void SetHeaderKey(const QByteArray& v)
    {
        QMutexLocker l(&m_lock);
        m_key = v;
    }
    QString ReceiveDir() const { return get(m_receiveDir); }
    void SetReceiveDir(const QString& v) { set(m_receiveDir, v); }
    QString ProgramDir() const { return get(m_programDir); }
    void SetProgramDir(const QString& v) { set(m_programDir, v); }
    QString ServerHost() const { return get(m_serverHost); }
    void SetServerHost(const QString& v) { set(m_serverHost, v); }
    int ServerUDPPort() const { return geti(m_serverUdpPort); }
    void SetServerUDPPort(int v) { seti(m_serverUdpPort, v); }
    int RelayTCPPort() const { return geti(m_relayPort); }
    void SetRelayTCPPort(int v) { seti(m_relayPort, v); }

    // Main thread only.
    TPeerLinkEvent OnPeerLinkEvent;

private:
    QString get(const QString& f) const
    {
        QMutexLocker l(&m_lock);
        return f;
    }
    void set(QString& f, const QString& v)
    {
        QMutexLocker l(&m_lock);
        f = v;
    }
    int geti(const int& f) const
    {
        QMutexLocker l(&m_lock);
        return f;
    }
    void seti(int& f, int v)
    {
        QMutexLocker l(&m_lock);
        f = v;
    }

    mutable QMutex m_lock;
    QString m_localId, m_ucid, m_userName, m_receiveDir, m_programDir, m_serverHost;
    QByteArray m_key;
    QByteArray m_localIdBytes, m_ucidBytes;
    int m_serverUdpPort = 0;
    int m_relayPort = 0;
};

// The far end of a link.
struct TLinkTransHost {
    QString GroupID;
    QString UCID; // the peer that must answer "F" on a direct link; empty on relay links
    quint8 PeerTag = 0;
    QString Host;
    int Port = 0;
};

} // namespace transfer
