#pragma once
// Makes a file's written data durable behind its writer: Request asks a thread of its own to
// sync the file, so the writer goes on at once and a final sync has little left to wait for.
// Finish (before the file is closed) ends the thread and tells whether every sync succeeded;
// a failed sync is remembered, since the kernel reports a write-back error only once.
#include <condition_variable>
#include <mutex>
#include <thread>

namespace transfer {

class TSyncBehind {
public:
    explicit TSyncBehind(int fd);
    ~TSyncBehind();
    TSyncBehind(const TSyncBehind&) = delete;
    TSyncBehind& operator=(const TSyncBehind&) = delete;

    // Syncs what was written so far (after a sync already running, if any).
    void Request();
    // Waits for a running sync (one only asked for is left to the caller's own); false when
    // any sync failed.
    bool Finish();

private:
    void run();

    const int m_fd;
    std::mutex m_lock;
    std::condition_variable m_wake;
    bool m_wanted = false;
    bool m_stopping = false;
    bool m_failed = false;
    std::thread m_thread;
};

} // namespace transfer
