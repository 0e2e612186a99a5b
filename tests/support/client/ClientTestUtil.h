#pragma once
// Helpers for the session tests: free port ranges and waiting with the event loop running.
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QFile>
#include <QRandomGenerator>
#include <QTcpServer>
#include <QThread>
#include <QTimer>
#include <atomic>
#include <functional>
#include <memory>
#include <vector>

namespace clienttest {

// A range of count consecutive ports that are free right now (tests run in parallel
// processes, so each picks its own random range).
inline quint16 FreePortRange(int count)
{
    for (int attempt = 0; attempt < 200; ++attempt) {
        const quint16 base = quint16(20000 + QRandomGenerator::global()->bounded(40000));
        bool free = true;
        for (int i = 0; i < count && free; ++i) {
            QTcpServer probe;
            free = probe.listen(QHostAddress::Any, quint16(base + i));
        }
        if (free)
            return base;
    }
    return 0;
}

// Processes events until pred holds or ms pass. The default budget is generous: it is spent
// only when something is wrong, and a machine busy with many test programs at once can take
// seconds for what takes milliseconds alone.
// Between two looks at pred the thread serves its events for up to 2 ms, sleeping while
// there are none, so a waiting test leaves the processor to the threads it waits for.
inline bool WaitFor(const std::function<bool()>& pred, int ms = 30000)
{
    QDeadlineTimer deadline(ms);
    while (!pred()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::sendPostedEvents();
        QEventLoop loop;
        QTimer::singleShot(2, Qt::PreciseTimer, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return true;
}

// Waits until pred holds or ms pass without serving this thread's events: for tests in
// which a network thread must find the main thread busy.
inline bool WaitWithoutEvents(const std::function<bool()>& pred, int ms = 30000)
{
    QDeadlineTimer deadline(ms);
    while (!pred()) {
        if (deadline.hasExpired())
            return false;
        QThread::msleep(5);
    }
    return true;
}

// Runs the events already posted to this thread, calls handed over from other threads
// included.
inline void RunPostedEvents()
{
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
}

// The number of threads this process runs now (Linux), -1 when it cannot be read.
inline int ThreadCount()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("Threads:"))
            return line.mid(8).trimmed().toInt();
    return -1;
}

// Waits (serving events) until a loop's turn counter went at least turns further: the
// turn that was under way when the wait began has ended, and so has whatever that loop
// was to do about what happened before.
inline bool WaitForTurns(const std::atomic<quint64>& counter, quint64 turns = 2, int ms = 30000)
{
    const quint64 from = counter.load();
    return WaitFor([&] { return counter.load() >= from + turns; }, ms);
}

// The same for a loop that makes no turns while it has no work (the send thread with nothing
// queued): found waiting for work, it has ended whatever it was to do.
inline bool WaitForTurnsOrIdle(const std::atomic<quint64>& counter, const std::atomic<bool>& idle,
                               quint64 turns = 2, int ms = 30000)
{
    const quint64 from = counter.load();
    return WaitFor([&] { return idle.load() || counter.load() >= from + turns; }, ms);
}

} // namespace clienttest
