#include "platform/ClientLock.h"

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLocalSocket>
#include <QTimer>
#include <csignal>

namespace clientlock {

namespace {

constexpr char QuitLine[] = "quit\n";
constexpr char AnswerLine[] = "ok\n";

QString folderKey(const QString& programDir)
{
    const QString canonical = QDir::cleanPath(QFileInfo(programDir).absoluteFilePath());
    return QString::fromLatin1(
        QCryptographicHash::hash(canonical.toUtf8(), QCryptographicHash::Sha1).toHex().left(16));
}

std::unique_ptr<QLockFile> makeLock(const QString& programDir)
{
    QDir().mkpath(QFileInfo(LockPath(programDir)).path());
    auto lock = std::make_unique<QLockFile>(LockPath(programDir));
    // The client holds its lock for hours: only a dead holder makes it stale.
    lock->setStaleLockTime(0);
    return lock;
}

} // namespace

QString LockPath(const QString& programDir)
{
    return QDir(programDir).filePath(QStringLiteral("temp/tavimouc.lock"));
}

QString ServerName(const QString& programDir)
{
    return QStringLiteral("tavimouc-") + folderKey(programDir);
}

QuitResult RequestQuit(const QString& programDir, int timeoutMs)
{
    auto probe = makeLock(programDir);
    if (probe->tryLock(0)) {
        probe->unlock();
        return QuitResult::NotRunning;
    }
    QLocalSocket socket;
    socket.connectToServer(ServerName(programDir));
    if (socket.waitForConnected(2000)) {
        socket.write(QuitLine);
        socket.waitForBytesWritten(2000);
        socket.waitForReadyRead(2000);
    }
    if (probe->tryLock(timeoutMs)) {
        probe->unlock();
        return QuitResult::Ended;
    }
    qint64 pid = 0;
    QString host, app;
    if (probe->getLockInfo(&pid, &host, &app) && pid > 0) {
        ::kill(static_cast<pid_t>(pid), SIGTERM);
        if (probe->tryLock(3000)) {
            probe->unlock();
            return QuitResult::Ended;
        }
    }
    return QuitResult::Failed;
}

} // namespace clientlock

TClientQuitListener::TClientQuitListener(QObject* parent) : QObject(parent)
{
    connect(&m_server, &QLocalServer::newConnection, this, &TClientQuitListener::acceptConnection);
}

TClientQuitListener::~TClientQuitListener()
{
    m_server.close();
    if (m_lock)
        m_lock->unlock();
}

bool TClientQuitListener::Start(const QString& programDir, std::function<void()> onQuit)
{
    m_lock = clientlock::makeLock(programDir);
    if (!m_lock->tryLock(0)) {
        m_lock.reset();
        return false;
    }
    m_onQuit = std::move(onQuit);
    const QString name = clientlock::ServerName(programDir);
    // The lock is ours, so a socket left under this name belongs to a client that died.
    QLocalServer::removeServer(name);
    m_server.setSocketOptions(QLocalServer::UserAccessOption);
    return m_server.listen(name);
}

void TClientQuitListener::acceptConnection()
{
    while (QLocalSocket* socket = m_server.nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
            if (!socket->canReadLine()) {
                if (socket->bytesAvailable() > 64)
                    socket->abort();
                return;
            }
            if (socket->readLine(64) != clientlock::QuitLine) {
                socket->abort();
                return;
            }
            socket->write(clientlock::AnswerLine);
            socket->waitForBytesWritten(1000);
            if (m_onQuit)
                m_onQuit();
        });
    }
}
