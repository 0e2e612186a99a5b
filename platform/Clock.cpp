/*
 * Keeps the clock in force in an atomic pointer that starts at a static system clock; a test
 * installs a TManualClock and restores the default with nullptr.
 */
#include "platform/Clock.h"

#include <QElapsedTimer>

namespace {
TSystemClock g_systemClock;
std::atomic<TClock*> g_clock{&g_systemClock};
} // namespace

qint64 TSystemClock::msecs() const
{
    static const QElapsedTimer started = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return started.elapsed() + 1'000'000;
}

QDateTime TSystemClock::now() const
{
    return QDateTime::currentDateTime();
}

TManualClock::TManualClock(QDateTime start) : m_start(std::move(start)) {}

QDateTime TManualClock::now() const
{
    // m_msecs starts at 1,000,000, so now() equals m_start until advance is called; advance(60000)
    // then gives m_start plus one minute.
    return m_start.addMSecs(m_msecs.load() - 1'000'000);
}

TClock& AppClock()
{
    return *g_clock.load();
}

void SetAppClock(TClock* clock)
{
    g_clock.store(clock ? clock : &g_systemClock);
}
