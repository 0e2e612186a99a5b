#pragma once
// TDeferredCall: runs one piece of work "later" on the main thread. The thread hands
// its work method to the main thread, waits until it has returned, then runs the
// optional completion method on itself and frees itself.
//
// The work method therefore runs after the current event handler has returned and may
// touch windows; the completion method runs on the worker thread and must not. A
// holder keeps a QPointer<TDeferredCall>: it becomes null once the thread has ended and
// freed itself.
#include <QMutex>
#include <QPointer>
#include <QThread>
#include <atomic>
#include <functional>

class TDeferredCall : public QThread {
    Q_OBJECT
public:
    using TMethod = std::function<void()>;

    // Creates the thread and starts it; it frees itself when it ends.
    static QPointer<TDeferredCall> Create(TMethod work);

    // Sets the completion method (run on the worker thread after the work method).
    // Set it right after Create, on the main thread: the work cannot have run yet.
    void SetCompletion(TMethod completion);
    // Marks the thread stopped. A work method already running finishes normally; one
    // not started yet still runs, as the main thread serves it.
    void Stop();
    bool Stopped() const { return m_stopped.load(); }

protected:
    void run() override;

private:
    explicit TDeferredCall(TMethod work);
    ~TDeferredCall() override;

    QMutex m_lock;
    TMethod m_work;
    TMethod m_completion;
    std::atomic<bool> m_stopped{false};
};
