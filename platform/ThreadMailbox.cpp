#include "platform/ThreadMailbox.h"

#include <QMetaObject>
#include <QThread>
#include <condition_variable>

void TThreadMailbox::Post(std::function<void()> fn)
{
    {
        std::lock_guard guard(m_lock);
        m_items.push_back(std::move(fn));
    }
    // One wake-up per item: each runs the oldest waiting item. Called by name, so that the
    // queued call is built and freed inside Qt and holds nothing of ours.
    QMetaObject::invokeMethod(this, "Drain", Qt::QueuedConnection);
}

void TThreadMailbox::RunAndWait(const std::function<void()>& fn)
{
    if (QThread::currentThread() == thread()) {
        fn();
        return;
    }
    std::mutex lock;
    std::condition_variable finished;
    bool done = false;
    Post([&] {
        fn();
        std::lock_guard guard(lock);
        done = true;
        finished.notify_one();
    });
    std::unique_lock wait(lock);
    finished.wait(wait, [&] { return done; });
}

void TThreadMailbox::Drain()
{
    std::function<void()> fn;
    {
        std::lock_guard guard(m_lock);
        if (m_items.empty())
            return;
        fn = std::move(m_items.front());
        m_items.pop_front();
    }
    fn();
}
