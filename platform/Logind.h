#pragma once
// Power and session events of the login manager over D-Bus: the suspend about to happen,
// the resume, and the end of the session (shutdown). Without a reachable login manager
// nothing is ever reported.
#include <QDBusConnection>
#include <QObject>

class TLogindWatcher : public QObject {
    Q_OBJECT
public:
    // Watches the given bus (the system bus in the program, a private bus in tests).
    explicit TLogindWatcher(const QDBusConnection& bus, QObject* parent = nullptr);
    bool Watching() const { return m_watching; }

signals:
    void suspending();
    void resumed();
    void sessionEnding();

private slots:
    void onPrepareForSleep(bool start);
    void onPrepareForShutdown(bool start);

private:
    bool m_watching = false;
};
