#include "platform/MainThread.h"

#include "platform/ThreadMailbox.h"

#include <QCoreApplication>
#include <QThread>
#include <atomic>
#include <condition_variable>
#include <cstdio>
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

// Posted work waits in a mailbox on the main thread (see TThreadMailbox): whatever the poster
// wrote before posting is visible to the main thread. The mailbox is made on the main thread
// when the application object is, before any network thread can post to it, and never freed:
// posters may outlive main().
TThreadMailbox* g_mailbox = nullptr;

void MakeMailbox()
{
    if (!g_mailbox)
        g_mailbox = new TThreadMailbox;
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(MakeMailbox)

namespace {

TThreadMailbox& Mailbox()
{
    return *g_mailbox;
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
    Mailbox().Post(std::move(fn));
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
    Mailbox().Post([state, fn = std::move(fn)] {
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
    });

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
