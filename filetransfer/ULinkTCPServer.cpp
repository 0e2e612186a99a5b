#include "filetransfer/ULinkTCPServer.h"

#include <QHostAddress>
#include <QHostInfo>

namespace transfer {

TTCPServerLink::TTCPServerLink(TSysParam& param, quint16 port) : m_param(param), m_port(port) {}

TTCPServerLink::~TTCPServerLink()
{
    Deactivate();
}

bool TTCPServerLink::Activate()
{
    if (Active())
        return true;
    if (!m_listen.Listen(m_port))
        return false;
    m_port = m_listen.Port();
    m_stopped = false;
    m_acceptThread = std::thread([this] { acceptLoop(); });
    return true;
}

void TTCPServerLink::Deactivate()
{
    m_stopped = true;
    m_listen.Wake();
    if (m_acceptThread.joinable())
        m_acceptThread.join();
    m_listen.Close();
    reap(true);
}

QString TTCPServerLink::LocalAddress() const
{
    {
        QMutexLocker lock(&m_lock);
        if (!m_address.isEmpty())
            return m_address;
    }
    QString last;
    for (const QHostAddress& a : QHostInfo::fromName(QHostInfo::localHostName()).addresses())
        if (a.protocol() == QAbstractSocket::IPv4Protocol)
            last = a.toString();
    return last;
}

void TTCPServerLink::SetLocalAddress(const QString& address)
{
    QMutexLocker lock(&m_lock);
    m_address = address;
}

void TTCPServerLink::acceptLoop()
{
    while (!m_stopped) {
        const int fd = m_listen.Accept(1000);
        reap(false);
        if (fd < 0)
            continue;
        auto c = std::make_unique<Connection>(fd);
        Connection* raw = c.get();
        QMutexLocker lock(&m_lock);
        m_connections.push_back(std::move(c));
        raw->thread = std::thread([this, raw] {
            serve(*raw);
            raw->done = true;
        });
    }
}

void TTCPServerLink::reap(bool all)
{
    std::list<std::unique_ptr<Connection>> gone;
    {
        QMutexLocker lock(&m_lock);
        for (auto it = m_connections.begin(); it != m_connections.end();) {
            if (all || (*it)->done) {
                (*it)->socket.Close();
                gone.push_back(std::move(*it));
                it = m_connections.erase(it);
            } else {
                ++it;
            }
        }
    }
    for (auto& c : gone)
        if (c->thread.joinable())
            c->thread.join();
}

void TTCPServerLink::serve(Connection& c)
{
    while (!m_stopped && c.socket.Connected()) {
        const QByteArray key = m_param.HeaderKey();
        TTransPacket packet;
        const TSocket::Read r = c.socket.ReadPacket(key, packet, 15200);
        if (r == TSocket::Read::Closed || r == TSocket::Read::Bad)
            break;
        if (r != TSocket::Read::Packet)
            continue;
        if (packet.Header.Command == CmdHello) {
            TTransPacket answer;
            answer.Header = m_param.NewHeader();
            answer.Header.Command = CmdHelloAnswer;
            answer.Header.Marker = kMarker;
            c.socket.Write(EncodePacket(answer, key));
        } else {
            m_receiver.DispatchData(packet, c, 1);
        }
    }
    c.socket.Close();
}

} // namespace transfer
