#pragma once
// The running client holds a lock file in its program folder and listens on a local
// socket named after that folder. The update program asks it to quit through the socket
// and knows it has ended once the lock can be taken.
#include <QLocalServer>
#include <QLockFile>
#include <QObject>
#include <QString>
#include <QThread>
#include <functional>
#include <memory>

namespace clientlock {

// The lock file of the client of an installation ("temp/tavimouc.lock").
QString LockPath(const QString& programDir);
// The local socket name of the client of an installation (one per folder).
QString ServerName(const QString& programDir);

enum class QuitResult {
    NotRunning, // no client holds the lock
    Ended,      // a client held it and has ended
    Failed,     // a client held it and is still running after the deadline
};

// Asks the client of the installation to quit and waits until its lock is free. When
// the client neither answers nor ends before the deadline, the process named in the lock
// is sent SIGTERM and given a little longer, but only when that process is proven to be
// this folder's client (IsClientOf); otherwise it is left alone and the result is Failed.
// A lock file that no process holds (one copied from another folder, say) is no client.
QuitResult RequestQuit(const QString& programDir, int timeoutMs = 10000);

// Whether a process holds the lock file: a file merely present (left over, or copied
// with its folder) names a process that may be anybody.
bool IsHeld(const QString& lockPath);

// Whether pid is a running client of programDir: a program named like the client
// whose current folder is programDir (the client works in its program folder).
bool IsClientOf(qint64 pid, const QString& programDir);

// Set (to "1") in the environment of a client the update program starts again after replacing
// its files: the person did not start it, and its windows leave the keys where they are (with
// the update program's box that waits) until the person clicks or types in it. The client takes
// it out of its environment at once.
inline constexpr char StartedAgainVariable[] = "TAVIMO_STARTED_AGAIN";
// Starts the client of an installation again (detached, in its program folder), telling it so.
bool StartAgain(const QString& programDir);

} // namespace clientlock

// The client's side: takes the lock and serves quit requests on a thread of its own, so
// that a request is answered even while the client's main thread is busy.
class TClientQuitListener {
public:
    TClientQuitListener();
    ~TClientQuitListener();
    TClientQuitListener(const TClientQuitListener&) = delete;
    TClientQuitListener& operator=(const TClientQuitListener&) = delete;

    // Takes the lock and starts listening. False when another client of the same folder
    // holds the lock or the socket cannot be opened (the client still runs; it just
    // cannot be asked to quit). onQuit runs on the listener's thread.
    bool Start(const QString& programDir, std::function<void()> onQuit);

private:
    bool takeOverCopiedLock(const QString& programDir);
    void acceptConnection();

    std::unique_ptr<QLockFile> m_lock;
    std::unique_ptr<QThread> m_thread;
    QObject* m_context = nullptr; // lives on m_thread; owns the server
    QLocalServer* m_server = nullptr;
    std::function<void()> m_onQuit;
};
