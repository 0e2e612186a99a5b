/*
 * Implements both sides of the quit handshake for the client of one installation folder. The lock
 * file path and the socket name both derive from the program folder, the name from a hash of its
 * absolute cleaned path, so each folder gets its own socket. RequestQuit, on the updater's side,
 * probes the lock, sends "quit" over the socket and waits until the lock can be taken; it falls
 * back to SIGTERM only for a process proven to be this folder's client. TClientQuitListener, on
 * the client's side, takes the lock (replacing a copied lock file if needed), serves the socket on
 * its own thread and calls onQuit after answering. IsHeld uses flock to tell a held lock from a
 * file that merely exists.
 */
#include "platform/ClientLock.h"

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLocalSocket>
#include <QProcess>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace clientlock {

namespace {

constexpr char QuitLine[] = "quit\n";
constexpr char AnswerLine[] = "ok\n";

QString folderKey(const QString& programDir)
{
    // cleanPath of the absolute path makes "dir/" and "dir/./" give the same key; symbolic links
    // are not resolved.
    const QString canonical = QDir::cleanPath(QFileInfo(programDir).absoluteFilePath());
    // The first 16 hex digits of the SHA-1 digest keep the socket name short.
    return QString::fromLatin1(
        QCryptographicHash::hash(canonical.toUtf8(), QCryptographicHash::Sha1).toHex().left(16));
}

std::unique_ptr<QLockFile> makeLock(const QString& programDir)
{
    // The temp folder is created first, since the lock file cannot be created in a folder that
    // does not exist.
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

bool IsHeld(const QString& lockPath)
{
    // The client's lock keeps an exclusive flock on its file for as long as it runs.
    const int fd = ::open(QFile::encodeName(lockPath).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    // Only EWOULDBLOCK counts as held, meaning another descriptor holds a conflicting lock. A
    // missing file (open failed above), any other error, or getting the shared lock all count as
    // not held.
    const bool held = ::flock(fd, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    ::close(fd); // also drops the shared lock when it was taken
    return held;
}

bool IsClientOf(qint64 pid, const QString& programDir)
{
    if (pid <= 0)
        return false;
    const QString proc = QStringLiteral("/proc/%1/").arg(pid);
    // If the /proc link cannot be read, the target is empty, the name does not match and the
    // answer is false.
    const QFileInfo program(QFile::symLinkTarget(proc + QStringLiteral("exe")));
    if (program.fileName() != QLatin1String("tavimouc"))
        return false;
    // Both sides are canonical paths, so a link to the program folder still matches. An unreadable
    // cwd link gives an empty path and false.
    const QString folder = QFileInfo(QFile::symLinkTarget(proc + QStringLiteral("cwd"))).canonicalFilePath();
    return !folder.isEmpty() && folder == QFileInfo(programDir).canonicalFilePath();
}

bool StartAgain(const QString& programDir)
{
    QProcess client;
    client.setProgram(QDir(programDir).filePath(QStringLiteral("tavimouc")));
    client.setWorkingDirectory(programDir);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(StartedAgainVariable), QStringLiteral("1"));
    client.setProcessEnvironment(environment);
    // Detached, so the result only tells whether the program could be started, not whether it
    // keeps running.
    return client.startDetached();
}

QuitResult RequestQuit(const QString& programDir, int timeoutMs)
{
    auto probe = makeLock(programDir);
    // A successful probe means no client holds the lock; it is released at once so the probe does
    // not hold the lock itself.
    if (probe->tryLock(0)) {
        probe->unlock();
        return QuitResult::NotRunning;
    }
    // The probe failed, yet no process holds the file, for example a copied file naming a living,
    // unrelated pid. That is reported as NotRunning, not as a client.
    if (!IsHeld(LockPath(programDir)))
        return QuitResult::NotRunning;
    // A client that has only just started may hold the lock before it listens: keep trying
    // to reach it until it has ended or the deadline passes.
    QElapsedTimer timer;
    timer.start();
    bool asked = false;
    while (timer.elapsed() < timeoutMs) {
        // Only one quit line is sent per call. Until a connection succeeds, each round waits up to
        // 500 ms to connect and then 100 ms for the lock, so a 10000 ms deadline allows about 16
        // rounds.
        if (!asked) {
            QLocalSocket socket;
            socket.connectToServer(ServerName(programDir));
            if (socket.waitForConnected(500)) {
                socket.write(QuitLine);
                socket.waitForBytesWritten(1000);
                // The answer line is waited for but not checked; whether the client has ended is
                // judged only from the lock.
                socket.waitForReadyRead(1000);
                asked = true;
            }
        }
        if (probe->tryLock(100)) {
            probe->unlock();
            return QuitResult::Ended;
        }
    }
    qint64 pid = 0;
    QString host, app;
    // Only after the deadline, and only if the lock is still held by the pid it names and that pid
    // is this folder's client, is SIGTERM sent, followed by up to 3 more seconds for the lock.
    if (probe->getLockInfo(&pid, &host, &app) && IsHeld(LockPath(programDir)) &&
        IsClientOf(pid, programDir)) {
        ::kill(static_cast<pid_t>(pid), SIGTERM);
        if (probe->tryLock(3000)) {
            probe->unlock();
            return QuitResult::Ended;
        }
    }
    return QuitResult::Failed;
}

} // namespace clientlock

TClientQuitListener::TClientQuitListener() = default;

// The server is deleted on its own thread, with the call blocking until that is done, before the
// thread is stopped. m_context is deleted only after wait() returns, and the lock is released
// last, so RequestQuit sees the lock free only after the listener has stopped.
TClientQuitListener::~TClientQuitListener()
{
    if (m_thread) {
        QMetaObject::invokeMethod(
            m_context, [this] { delete m_server; }, Qt::BlockingQueuedConnection);
        m_thread->quit();
        m_thread->wait();
        delete m_context; // its thread has ended
    }
    if (m_lock)
        m_lock->unlock();
}

bool TClientQuitListener::Start(const QString& programDir, std::function<void()> onQuit)
{
    m_lock = clientlock::makeLock(programDir);
    // If the lock is neither free nor a copied file that can be taken over, the lock object is
    // dropped and no thread is started.
    if (!m_lock->tryLock(0) && !takeOverCopiedLock(programDir)) {
        m_lock.reset();
        return false;
    }
    m_onQuit = std::move(onQuit);
    m_thread = std::make_unique<QThread>();
    m_thread->setObjectName(QStringLiteral("quit listener"));
    m_context = new QObject;
    m_context->moveToThread(m_thread.get());
    m_thread->start();
    const QString name = clientlock::ServerName(programDir);
    bool listening = false;
    // BlockingQueuedConnection waits until the lambda has run on the listener thread. That makes
    // capturing name and listening by reference valid, and listening is set before it is returned.
    // If listen fails, the lock stays held and the thread keeps running until the destructor.
    QMetaObject::invokeMethod(
        m_context,
        [this, &name, &listening] {
            m_server = new QLocalServer(m_context);
            QObject::connect(m_server, &QLocalServer::newConnection, m_server,
                             [this] { acceptConnection(); });
            // The lock is ours, so a socket left under this name belongs to a client that died.
            QLocalServer::removeServer(name);
            // UserAccessOption restricts the socket to the user running the client.
            m_server->setSocketOptions(QLocalServer::UserAccessOption);
            listening = m_server->listen(name);
        },
        Qt::BlockingQueuedConnection);
    return listening;
}

bool TClientQuitListener::takeOverCopiedLock(const QString& programDir)
{
    // A lock file that no process holds and that names no client of this folder came with
    // a copy of another installation: it is ours to replace.
    const QString path = clientlock::LockPath(programDir);
    qint64 pid = 0;
    QString host, app;
    // The file is refused if its lock info cannot be read, if a process holds it, or if the pid it
    // names is a living client of this folder.
    if (!m_lock->getLockInfo(&pid, &host, &app) || clientlock::IsHeld(path) ||
        clientlock::IsClientOf(pid, programDir))
        return false;
    // If another process takes the lock between the remove and tryLock, tryLock fails and Start
    // reports false.
    return QFile::remove(path) && m_lock->tryLock(0);
}

void TClientQuitListener::acceptConnection()
{
    // Drains every pending connection on each signal, so connections that arrive together are all
    // served.
    while (QLocalSocket* socket = m_server->nextPendingConnection()) {
        QObject::connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        QObject::connect(socket, &QLocalSocket::readyRead, socket, [this, socket] {
            // A partial line waits for more data; more than 64 bytes without a newline aborts the
            // connection so its buffer cannot keep growing.
            if (!socket->canReadLine()) {
                if (socket->bytesAvailable() > 64)
                    socket->abort();
                return;
            }
            // readLine(64) reads at most 63 bytes, and the line must equal "quit\n" exactly.
            if (socket->readLine(64) != clientlock::QuitLine) {
                socket->abort();
                return;
            }
            socket->write(clientlock::AnswerLine);
            socket->waitForBytesWritten(1000);
            // onQuit runs on the listener thread after the answer has been written, once for each
            // valid request, so it may run more than once.
            if (m_onQuit)
                m_onQuit();
        });
    }
}
