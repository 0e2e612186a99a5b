#include "platform/MainThread.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>

namespace mainthread {
namespace {

std::atomic<bool> g_shuttingDown{false};

struct Handover {
    std::mutex lock;
    std::condition_variable done;
    bool started = false;
    bool finished = false;
    bool abandoned = false;
};

// Posted work waits here, in posting order, under a standard mutex: whatever the poster
// wrote before posting is visible to the main thread (also to the thread sanitizer, which
// does not see through Qt's own event queue).
struct PostQueue {
    std::mutex lock;
    std::deque<std::function<void()>> items;
};

PostQueue& Posted()
{
    static PostQueue* queue = new PostQueue; // never freed: posters may outlive main()
    return *queue;
}

void RunOnePosted()
{
    std::function<void()> fn;
    {
        PostQueue& q = Posted();
        std::lock_guard guard(q.lock);
        if (q.items.empty())
            return;
        fn = std::move(q.items.front());
        q.items.pop_front();
    }
    fn();
}

} // namespace

bool IsMainThread()
{
    auto* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

void SetShuttingDown(bool on)
{
    g_shuttingDown.store(on);
}
bool ShuttingDown()
{
    return g_shuttingDown.load();
}

void Post(std::function<void()> fn)
{
    auto* app = QCoreApplication::instance();
    if (!app)
        return;
    {
        PostQueue& q = Posted();
        std::lock_guard guard(q.lock);
        q.items.push_back(std::move(fn));
    }
    // One wake-up per item: each runs the oldest waiting item.
    QMetaObject::invokeMethod(
        app, [] { RunOnePosted(); }, Qt::QueuedConnection);
}

bool RunAndWait(std::function<void()> fn, const std::function<bool()>& cancelled)
{
    auto* app = QCoreApplication::instance();
    if (!app || ShuttingDown() || (cancelled && cancelled()))
        return false;
    if (IsMainThread()) {
        fn();
        return true;
    }
    auto state = std::make_shared<Handover>();
    QMetaObject::invokeMethod(
        app,
        [state, fn = std::move(fn)] {
            {
                std::lock_guard guard(state->lock);
                if (state->abandoned)
                    return;
                state->started = true;
            }
            try {
                fn();
            } catch (const std::exception& e) {
                std::fprintf(stderr, "main-thread handler failed: %s\n", e.what());
            } catch (...) {
                std::fprintf(stderr, "main-thread handler failed\n");
            }
            std::lock_guard guard(state->lock);
            state->finished = true;
            state->done.notify_all();
        },
        Qt::QueuedConnection);

    std::unique_lock wait(state->lock);
    while (!state->finished) {
        // Wake regularly so that a shutdown never leaves this thread waiting for a
        // main thread that no longer runs its event loop.
        state->done.wait_for(wait, std::chrono::milliseconds(20));
        if (!state->started && !state->finished &&
            (ShuttingDown() || QCoreApplication::closingDown() || (cancelled && cancelled()))) {
            state->abandoned = true;
            return false;
        }
    }
    return true;
}

} // namespace mainthread
