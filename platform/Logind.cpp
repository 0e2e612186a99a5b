/*
 * Subscribes, on the given D-Bus connection, to the login manager's PrepareForSleep and
 * PrepareForShutdown signals and turns their boolean argument into the watcher's own signals.
 * Watching() is true only when both subscriptions succeeded; on a disconnected bus the constructor
 * returns early and it stays false.
 */
#include "platform/Logind.h"

namespace {
const char* const kService = "org.freedesktop.login1";
const char* const kPath = "/org/freedesktop/login1";
const char* const kInterface = "org.freedesktop.login1.Manager";
} // namespace

TLogindWatcher::TLogindWatcher(const QDBusConnection& bus, QObject* parent) : QObject(parent)
{
    // QDBusConnection::connect is not const, so a local copy of the connection is made.
    QDBusConnection connection(bus);
    if (!connection.isConnected())
        return;
    const bool sleep = connection.connect(QString::fromLatin1(kService), QString::fromLatin1(kPath),
                                          QString::fromLatin1(kInterface), QStringLiteral("PrepareForSleep"),
                                          this, SLOT(onPrepareForSleep(bool)));
    const bool shutdown = connection.connect(
        QString::fromLatin1(kService), QString::fromLatin1(kPath), QString::fromLatin1(kInterface),
        QStringLiteral("PrepareForShutdown"), this, SLOT(onPrepareForShutdown(bool)));
    m_watching = sleep && shutdown;
}

void TLogindWatcher::onPrepareForSleep(bool start)
{
    // The signal carries true before the suspend and false after waking.
    if (start)
        emit suspending();
    else
        emit resumed();
}

void TLogindWatcher::onPrepareForShutdown(bool start)
{
    // Only the start of a shutdown is reported; false, a shutdown called off, emits nothing.
    if (start)
        emit sessionEnding();
}
