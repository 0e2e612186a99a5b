#pragma once
// The program's clock. Everything that waits minutes (deadlines, resends, keep-alive)
// asks this clock, so a test can move time forward instead of sleeping.
#include <QDateTime>
#include <QMutex>
#include <atomic>

class TClock {
public:
    virtual ~TClock() = default;
    // Milliseconds on a monotonic scale (only differences matter).
    virtual qint64 msecs() const = 0;
    // Local wall-clock time.
    virtual QDateTime now() const = 0;
    // True when msecs() moves with real time, so a waiter may sleep until its deadline;
    // other clocks move when told, and waiters look at them often.
    virtual bool MovesByItself() const { return false; }
};

class TSystemClock : public TClock {
public:
    qint64 msecs() const override;
    QDateTime now() const override;
    bool MovesByItself() const override { return true; }
};

// A clock that moves only when told to.
class TManualClock : public TClock {
public:
    explicit TManualClock(QDateTime start = QDateTime(QDate(2026, 1, 1), QTime(9, 0)));
    qint64 msecs() const override { return m_msecs.load(); }
    QDateTime now() const override;
    void advance(qint64 ms) { m_msecs += ms; }

private:
    std::atomic<qint64> m_msecs{1'000'000};
    QDateTime m_start;
};

// The clock in force; the system clock unless a test installed another.
TClock& AppClock();
// Installs a clock (not owned; nullptr restores the system clock).
void SetAppClock(TClock* clock);
