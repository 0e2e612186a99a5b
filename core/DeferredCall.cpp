/*
 * Hands one work method to the main thread from a self-deleting worker thread and waits for it,
 * then runs the optional completion method on the worker. The methods are copied out under the
 * mutex, and every exception from either method is caught and logged.
 */
#include "core/DeferredCall.h"

#include "core/WriteLog.h"
#include "platform/MainThread.h"

#include <exception>

namespace {

void runGuarded(const TDeferredCall::TMethod& method, const char* what)
{
    try {
        method();
    } catch (const std::exception& e) {
        AppLog().Add(QStringLiteral("TDeferredCall: %1 failed: %2")
                         .arg(QLatin1String(what), QString::fromLocal8Bit(e.what())));
    } catch (...) {
        AppLog().Add(QStringLiteral("TDeferredCall: %1 failed").arg(QLatin1String(what)));
    }
}

} // namespace

QPointer<TDeferredCall> TDeferredCall::Create(TMethod work)
{
    // The thread owns itself: it is deleted (on the creating thread) once finished.
    auto* thread = new TDeferredCall(std::move(work));
    // deleteLater takes effect on the creating thread after run has returned; the QPointer
    // returned then becomes null.
    connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    QPointer<TDeferredCall> handle(thread);
    thread->start();
    return handle;
}

TDeferredCall::TDeferredCall(TMethod work) : m_work(std::move(work)) {}

TDeferredCall::~TDeferredCall()
{
    QMutexLocker guard(&m_lock);
    m_work = nullptr;
    m_completion = nullptr;
}

void TDeferredCall::SetCompletion(TMethod completion)
{
    QMutexLocker guard(&m_lock);
    m_completion = std::move(completion);
}

void TDeferredCall::Stop()
{
    m_stopped.store(true);
    requestInterruption();
}

void TDeferredCall::run()
{
    TMethod work;
    {
        QMutexLocker guard(&m_lock);
        // Taken under the lock as a copy, so the call itself runs unlocked and is unaffected by
        // the destructor clearing the member.
        work = m_work;
    }
    if (work)
        mainthread::RunAndWait([&work] { runGuarded(work, "work"); });
    TMethod completion;
    {
        QMutexLocker guard(&m_lock);
        completion = m_completion;
    }
    // Runs on the worker thread, after the work; it must not touch windows.
    if (completion)
        runGuarded(completion, "completion");
    // Stopped reads true after any finished run, whether or not Stop was called.
    m_stopped.store(true);
}
