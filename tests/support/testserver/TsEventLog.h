#pragma once
// The test communication server's record of everything it saw and did; shared between the engine thread
// (writer) and the test thread (reader).
#include "tests/support/testserver/TestCommServer.h"

#include <QElapsedTimer>
#include <condition_variable>
#include <deque>
#include <mutex>

namespace testserver {

class EventLog {
public:
    EventLog() { clock_.start(); }

    void add(Event e);
    QList<Event> since(qint64 from) const;
    qint64 size() const;
    // Index of the first event at or after `from` matching pred, or -1.
    std::optional<Event> find(const EventPredicate& pred, qint64 from) const;
    // Waits up to ms for a new event (or returns at once when one came after `known`).
    void waitNew(qint64 known, int ms) const;

    // Keeps at most cap events (the oldest go first; indices stay as they were).
    void setCap(size_t cap);

    static QString describe(const Event& e);

private:
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    std::deque<Event> events_;
    qint64 first_ = 0; // index of events_.front()
    size_t cap_ = 200000;
    QElapsedTimer clock_;
};

} // namespace testserver
