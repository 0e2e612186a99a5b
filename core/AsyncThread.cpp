/*
 * Runs one work method on the main thread from a self-deleting worker thread, then runs an
 * optional completion method on the worker itself. Work and completion are read under the mutex,
 * so the destructor and SetCompletion can change them while the thread runs. Exceptions from
 * either method are logged and never leave the thread.
 */
#include "core/AsyncThread.h"

#include "core/WriteLog.h"
#include "platform/MainThread.h"

#include <exception>

namespace {

void runGuarded(const TAsyncThread::TMethod& method, const char* what)
{
    try {
        method();
    } catch (const std::exception& e) {
        AppLog().Add(QStringLiteral("TAsyncThread: %1 failed: %2")
                         .arg(QLatin1String(what), QString::fromLocal8Bit(e.what())));
    } catch (...) {
        AppLog().Add(QStringLiteral("TAsyncThread: %1 failed").arg(QLatin1String(what)));
    }
}

} // namespace

QPointer<TAsyncThread> TAsyncThread::Create(TMethod work)
{
    // The thread owns itself: it is deleted (on the creating thread) once finished.
    auto* thread = new TAsyncThread(std::move(work));
    // deleteLater runs on the thread that created the object, so the object is freed there once
    // run has returned.
    connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    QPointer<TAsyncThread> handle(thread);
    thread->start();
    return handle;
}

TAsyncThread::TAsyncThread(TMethod work) : m_work(std::move(work)) {}

TAsyncThread::~TAsyncThread()
{
    QMutexLocker guard(&m_lock);
    m_work = nullptr;
    m_completion = nullptr;
}

void TAsyncThread::SetCompletion(TMethod completion)
{
    QMutexLocker guard(&m_lock);
    m_completion = std::move(completion);
}

void TAsyncThread::Stop()
{
    m_stopped.store(true);
    requestInterruption();
}

void TAsyncThread::run()
{
    TMethod work;
    {
        QMutexLocker guard(&m_lock);
        // Copies the method under the lock so that it is not called while the lock is held, and
        // stays valid if the destructor clears the member.
        work = m_work;
    }
    if (work)
        mainthread::RunAndWait([&work] { runGuarded(work, "work"); });
    TMethod completion;
    {
        QMutexLocker guard(&m_lock);
        completion = m_completion;
    }
    // The completion runs here on the worker thread, after the work has returned.
    if (completion)
        runGuarded(completion, "completion");
    // Also set when Stop was never called, so Stopped reads true after every finished run.
    m_stopped.store(true);
}
