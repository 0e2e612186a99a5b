// TQvClient: the session object.
#include "core/GlobalParameter.h"
#include "core/UEncrypt.h"
#include "core/U_BaseClass.h"
#include "core/U_BaseClass_link.h"
#include "core/U_BaseClass_threads.h"
#include "core/VideoMeetingClient.h"
#include "core/WriteLog.h"
#include "core/u_Utils.h"
#include "platform/MainThread.h"
#include "platform/NetworkEvent.h"

#include <QCoreApplication>
#include <QThread>
#include <utility>

namespace {
// The built-in server address; the sign-in replaces it with the chosen server.
const char* const BuiltInHost = "127.0.0.1";
} // namespace

TQvClient::TQvClient(bool listen, quint16 firstListenPort, quint16 lastListenPort)
    : Host(QString::fromLatin1(BuiltInHost))
{
    LocalIP = DetectLocalIP();
    m_connection = std::make_unique<TQvConnection>();
    m_connection->SetTarget(Host, quint16(Port));
    AttachMeetingThread(*this); // the web-meeting list, suspended until the user is online
    m_receiveThread = std::make_unique<U_BaseClass::TTCPClientThread>(*this, *m_connection);
    m_sendThread = std::make_unique<U_BaseClass::TTCPClientSendThread>(*this, *m_connection);
    if (listen) {
        m_listener = std::make_unique<TQvPeerListener>(*this, m_connection->Io());
        ListenPort = m_listener->Listen(firstListenPort, lastListenPort);
    }
}

TQvClient::~TQvClient()
{
    // From here on no event is handed to the main thread, and those already posted find
    // the client gone when they run.
    *m_alive = false;
    m_stopping = true;
    ++m_queueEpoch;
    if (m_listener)
        m_listener->Stop();
    m_receiveThread->Stop();
    m_sendThread->Stop();
    m_receiveThread.reset();
    m_sendThread.reset(); // frees every queued action without events
    m_listener.reset();
    m_connection.reset();
    MeetingThread.reset();
}

void TQvClient::SetHost(const QString& host)
{
    Host = host;
    m_connection->SetTarget(Host, quint16(Port));
}

void TQvClient::SetPort(int port)
{
    Port = port;
    m_connection->SetTarget(Host, quint16(Port));
}

void TQvClient::SetUseProxy(bool on)
{
    if (!on) {
        m_connection->SetProxy(QNetworkProxy(QNetworkProxy::NoProxy));
        return;
    }
    QNetworkProxy proxy(QNetworkProxy::Socks5Proxy, CurrentAccount().Server.ProxyHost,
                        quint16(CurrentAccount().Server.ProxyPort));
    if (!CurrentAccount().Server.ProxyPass.isEmpty()) {
        proxy.setUser(CurrentAccount().Server.ProxyUser);
        proxy.setPassword(CurrentAccount().Server.ProxyPass);
    }
    m_connection->SetProxy(proxy);
}

void TQvClient::SetActive(bool on)
{
    if (!m_receiveThread || Stopping())
        return;
    if (on) {
        m_active = true;
        m_receiveThread->SetPaused(false);
        m_sendThread->SetPaused(false);
        if (!m_started.exchange(true)) {
            m_receiveThread->start();
            m_sendThread->start();
        }
        return;
    }
    m_active = false;
    m_receiveThread->SetPaused(true);
    m_sendThread->SetPaused(true);
    ++m_queueEpoch; // failure events already on their way do not run either
    m_sendThread->ClearQueue();
}

void TQvClient::PostAction(std::unique_ptr<TQvAction> action)
{
    if (!action || Stopping())
        return;
    m_sendThread->Append(std::shared_ptr<TQvAction>(std::move(action)));
}

quint32 TQvClient::NextSequence()
{
    std::lock_guard lock(m_sequenceLock);
    return ++SequenceCounter;
}

void TQvClient::SetStatus(quint8 status)
{
    Status = status;
    if (MeetingThreadSwitch)
        MeetingThreadSwitch(status != 1);
    if (OnStatusChanged)
        OnStatusChanged(this);
}

void TQvClient::SetOnReceive(TReceiveEvent handler)
{
    OnReceive = std::move(handler);
}

void TQvClient::ClearAwaitedReplies()
{
    m_sendThread->ClearAwaited();
}

void TQvClient::CipherBody(const QByteArray& header, QByteArray& body)
{
    TRC4::Apply(header.left(TQvPacketHeader::Size), body);
}

bool TQvClient::Connect(int timeoutMs)
{
    return m_connection->Connect(timeoutMs < 0 ? ConnectTimeout : timeoutMs);
}

void TQvClient::ConnectAsync(int timeoutMs, std::function<void(bool connected)> done)
{
    m_connection->ConnectAsync(timeoutMs < 0 ? ConnectTimeout : timeoutMs, std::move(done));
}

void TQvClient::Disconnect()
{
    const quint64 link = m_connection->LinkId();
    m_connection->Disconnect();
    if (!m_started.load() || Stopping())
        return;
    // Closed here on purpose: what was queued or awaited on the closed link fails now (its
    // OnFail posted), as after a loss. Left to the
    // send thread's next look, it could instead be written on a link made meanwhile (going
    // offline and back at once), ahead of that link's login, and answered after it.
    ClearAwaitedReplies();
    m_sendThread->FailForLostLink(link);
}

bool TQvClient::Connected() const
{
    return m_connection->Connected();
}

int TQvClient::QueuedActionCount() const
{
    return m_sendThread->Count();
}

QList<quint32> TQvClient::AwaitedReplies() const
{
    return m_sendThread->Awaited();
}

QString TQvClient::DetectLocalIP()
{
    return GetLocalIP();
}

void TQvClient::HandToMain(std::function<void()> fn)
{
    if (IsClosing() || Stopping())
        return;
    mainthread::Post([this, alive = m_alive, fn = std::move(fn)] {
        if (!*alive || IsClosing())
            return;
        networkevent::TScope handling;
        // An event that runs while a push is handled (inside an event loop of its handler) is
        // not that push's handling: what the client keeps about the push is set aside meanwhile.
        const quint64 outerLink = std::exchange(HandledPushLink, 0);
        const quint32 outerSequence = std::exchange(HandledPushSequence, 0);
        const int outerLevel = std::exchange(m_pushLoopLevel, -1);
        const bool outerUnstored = std::exchange(m_pushUnstored, false);
        const bool outerFailed = std::exchange(m_pushFailed, false);
        auto outerDone = std::exchange(m_pushDone, {});
        try {
            fn();
        } catch (...) {
            AppLog().Add(QStringLiteral("处理有异常"));
        }
        if (!*alive)
            return;
        HandledPushLink = outerLink;
        HandledPushSequence = outerSequence;
        m_pushLoopLevel = outerLevel;
        m_pushUnstored = outerUnstored;
        m_pushFailed = outerFailed;
        m_pushDone = std::move(outerDone);
    });
}

bool TQvClient::HandlingPush() const
{
    return HandledPushLink != 0 && m_pushLoopLevel == QThread::currentThread()->loopLevel();
}

void TQvClient::FireFail(std::shared_ptr<TQvAction> action, quint64 epoch)
{
    if (!action->OnFail)
        return;
    HandToMain([this, action = std::move(action), epoch] {
        if (epoch == m_queueEpoch.load() && action->OnFail)
            action->OnFail(action.get());
    });
}
