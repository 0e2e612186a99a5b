/*
 * Keeps a bounded, thread-shared log of server events. add stamps each event with a running index
 * and the milliseconds since construction, appends it, drops the oldest past the cap, then wakes
 * waiters. Indices are absolute: first_ is the index of the oldest kept event, so first_ +
 * events_.size() is the next index and never goes back when old events are dropped. since and find
 * turn an absolute index into a deque position by subtracting first_, and waitNew blocks until
 * that next index passes a value the reader already saw.
 */
#include "tests/support/testserver/TsEventLog.h"

#include <chrono>

namespace testserver {

void EventLog::add(Event e)
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // The index counts every event ever added. For example, first_ 5 with 3 kept gives index
        // 8, whatever was dropped.
        e.index = first_ + qint64(events_.size());
        e.msecs = clock_.elapsed();
        events_.push_back(std::move(e));
        // Trimming after the append keeps at most cap_ events. Each drop advances first_, so the
        // remaining events keep their indices.
        while (events_.size() > cap_) {
            events_.pop_front();
            ++first_;
        }
    }
    // Notified after the lock is released, so woken waiters can take the mutex at once.
    changed_.notify_all();
}

QList<Event> EventLog::since(qint64 from) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    QList<Event> out;
    // A from below first_ starts at the oldest kept event. A from at or past the end gives an
    // empty list.
    for (qint64 i = std::max<qint64>(first_, from); i < first_ + qint64(events_.size()); ++i)
        out.append(events_[size_t(i - first_)]);
    return out;
}

qint64 EventLog::size() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    // This is the total ever added, not the number kept; callers pass it back as from or known.
    return first_ + qint64(events_.size());
}

void EventLog::setCap(size_t cap)
{
    std::lock_guard<std::mutex> lock(mutex_);
    // A cap of 0 becomes 1. The new cap takes effect on the next add, not here.
    cap_ = std::max<size_t>(1, cap);
}

std::optional<Event> EventLog::find(const EventPredicate& pred, qint64 from) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    // Same clamped walk as since, stopping at the first match and returning a copy of it.
    for (qint64 i = std::max<qint64>(first_, from); i < first_ + qint64(events_.size()); ++i)
        if (pred(events_[size_t(i - first_)]))
            return events_[size_t(i - first_)];
    return std::nullopt;
}

void EventLog::waitNew(qint64 known, int ms) const
{
    std::unique_lock<std::mutex> lock(mutex_);
    // The predicate returns at once if events came after known before the call, and it ignores
    // spurious wakeups. A timeout is not reported to the caller.
    changed_.wait_for(lock, std::chrono::milliseconds(ms),
                      [&] { return first_ + qint64(events_.size()) > known; });
}

QString EventLog::describe(const Event& e)
{
    // Indexed by int(e.kind), so the entries must stay in EventKind's order.
    static const char* const names[] = {
        "Listening", "Connected",   "Disconnected", "PacketIn", "PacketOut", "LoggedIn", "LoginRefused",
        "Dropped",   "AckReceived", "PushResent",   "Queued",   "Flushed",   "Note"};
    QString s = QStringLiteral("#%1 %2ms %3 s%4")
                    .arg(e.index)
                    .arg(e.msecs)
                    .arg(QLatin1String(names[int(e.kind)]))
                    .arg(e.session);
    if (e.user)
        s += QStringLiteral(" u%1").arg(e.user);
    // Packets always show code, seq, the four header flags and up to 300 characters of text. Other
    // kinds show code and seq only when they are non-zero.
    if (e.kind == EventKind::PacketIn || e.kind == EventKind::PacketOut) {
        s += QStringLiteral(" code %1 seq %2 r%3a%4e%5c%6")
                 .arg(e.code)
                 .arg(e.seq)
                 .arg(e.header.reply)
                 .arg(e.header.ack)
                 .arg(e.header.enciphered)
                 .arg(e.header.compressed);
        if (!e.text.isEmpty())
            s += QLatin1Char(' ') + e.text.left(300);
    } else {
        if (e.code)
            s += QStringLiteral(" code %1").arg(e.code);
        if (e.seq)
            s += QStringLiteral(" seq %1").arg(e.seq);
    }
    if (!e.note.isEmpty())
        s += QStringLiteral(" (") + e.note + QLatin1Char(')');
    return s;
}

} // namespace testserver
