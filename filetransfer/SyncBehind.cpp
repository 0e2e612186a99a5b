/*
 * Runs fdatasync on a thread of its own each time Request sets m_wanted; requests made while a
 * sync runs merge into one later sync. The lock is dropped during the sync, so Request never waits
 * for it, and a failure sticks in m_failed for Finish to return after the join.
 */
#include "filetransfer/SyncBehind.h"

#include <unistd.h>

namespace transfer {

TSyncBehind::TSyncBehind(int fd) : m_fd(fd)
{
    m_thread = std::thread([this] { run(); });
}

TSyncBehind::~TSyncBehind()
{
    Finish();
}

void TSyncBehind::Request()
{
    {
        std::lock_guard lock(m_lock);
        m_wanted = true;
    }
    m_wake.notify_one();
}

bool TSyncBehind::Finish()
{
    {
        std::lock_guard lock(m_lock);
        m_stopping = true;
    }
    m_wake.notify_one();
    if (m_thread.joinable())
        m_thread.join();
    std::lock_guard lock(m_lock);
    return !m_failed;
}

void TSyncBehind::run()
{
    std::unique_lock lock(m_lock);
    for (;;) {
        m_wake.wait(lock, [this] { return m_wanted || m_stopping; });
        // Stopping is checked first, so a request still pending at Finish is dropped.
        if (m_stopping)
            return;
        m_wanted = false;
        lock.unlock();
        const bool ok = ::fdatasync(m_fd) == 0;
        lock.lock();
        m_failed = m_failed || !ok;
    }
}

} // namespace transfer
