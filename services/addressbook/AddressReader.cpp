// TAddressReader: the address book's own reading thread (see AddressBookService.h).
#include "core/QvDb.h"
#include "services/addressbook/AddressBookService.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

// The lock guards work, busy and ending; the two condition variables share it, so Queue, Wait and
// the destructor see one consistent state.
struct TAddressReader::TState {
    std::mutex lock;
    std::condition_variable wake; // work queued, or the end
    std::condition_variable idle; // the queue ran empty
    std::deque<std::function<void()>> work;
    bool busy = false;
    bool ending = false;
    std::thread thread;

    void Run()
    {
        std::unique_lock guard(lock);
        for (;;) {
            // The loop leaves only when the queue is empty, so after ending is set it still runs
            // every item queued before it stops.
            wake.wait(guard, [this] { return ending || !work.empty(); });
            if (work.empty())
                break;
            std::function<void()> next = std::move(work.front());
            work.pop_front();
            // busy is set before the lock is released: otherwise Wait could see an empty queue and
            // return while the last item is still running.
            busy = true;
            guard.unlock();
            next();
            next = nullptr; // what it held goes here, off the caller's thread
            guard.lock();
            busy = false;
            if (work.empty())
                idle.notify_all();
        }
        guard.unlock();
        // Called on the reader thread itself after the loop, so the connections this thread opened
        // close here.
        TQvDatabase::CloseThreadConnections();
    }
};

TAddressReader::TAddressReader() : d(std::make_unique<TState>())
{
    // The raw pointer is valid for the whole thread: the destructor joins before d is destroyed.
    d->thread = std::thread([state = d.get()] { state->Run(); });
}

TAddressReader::~TAddressReader()
{
    {
        std::lock_guard guard(d->lock);
        d->ending = true;
    }
    d->wake.notify_one();
    d->thread.join();
}

void TAddressReader::Queue(std::function<void()> work)
{
    {
        std::lock_guard guard(d->lock);
        d->work.push_back(std::move(work));
    }
    d->wake.notify_one();
}

void TAddressReader::Wait()
{
    std::unique_lock guard(d->lock);
    // Work that any thread queues during the wait keeps it waiting until that work is done too.
    d->idle.wait(guard, [this] { return d->work.empty() && !d->busy; });
}
