#pragma once
// The connection probe: TNetAutoCheck tries a TCP connect to every listed server at
// once, one TNetChecker thread each (directly or through the SOCKS proxy of the
// settings), and reports on the main thread the first server that connected, or that
// none did.
#include <QObject>
#include <QPointer>
#include <QString>
#include <QThread>
#include <atomic>
#include <functional>
#include <memory>
#include <vector>

class TSeverInfo;

// One probe: a connect with a time limit, then the connection is closed at once
// without sending a byte. Created and owned by TNetAutoCheck; its result is handed to
// the main thread (OnChecked) unless it was terminated first.
class TNetChecker : public QThread {
    Q_OBJECT
public:
    TNetChecker(QString host, quint16 port, int proxyClass, QString proxyHost, quint16 proxyPort,
                QString proxyUser, QString proxyPassword, int index, int timeoutMs);
    ~TNetChecker() override;

    // Asks the probe to stop; its result will not be collected. Main thread.
    void Terminate() { m_terminated.store(true); }
    bool Terminated() const { return m_terminated.load(); }

    const QString Host;
    const quint16 Port;
    const int ProxyClass;
    const QString ProxyHost;
    const quint16 ProxyPort;
    const QString ProxyUser;
    const QString ProxyPassword;
    const int Index;
    const int TimeoutMs;

    // Results, written by the probe thread before it hands over and read on the main
    // thread afterwards.
    qint64 ElapsedMs = 0;
    int Result = -1; // 1 connected, -1 not
    bool Connected = false;
    QString FailText;

    // Runs on the main thread once the probe has finished (sender = the probe).
    std::function<void(TNetChecker&)> OnChecked;

protected:
    void run() override;

private:
    std::atomic<bool> m_terminated{false};
    const QPointer<TNetChecker> m_self; // made on the main thread, copied by the probe thread
};

class TNetAutoCheck : public QObject {
    Q_OBJECT
public:
    static constexpr int ConnectTimeoutMs = 2000;

    TNetAutoCheck();
    ~TNetAutoCheck() override;

    // Copies ProxyClass, ProxyHost, ProxyPort, ProxyUser and ProxyPass of the settings.
    void SetProxyFromSettings();
    // Starts a run: one probe per server of Servers. With no server, or none whose port
    // is a number, OnDone reports WinnerIndex -1 from the event loop right away.
    void Start();
    // Stops every probe; their results are no longer collected.
    void Cancel();

    bool Finished = false;
    int FailedCount = 0;
    std::vector<std::unique_ptr<TNetChecker>> Probes;
    bool Cancelled = false;        // set by the caller to suppress OnDone
    TSeverInfo* Servers = nullptr; // not owned
    // 0 no proxy; 1 SOCKS 5 (the settings' meaning of class 1); 2 SOCKS 4A; any other
    // value connects directly.
    int ProxyClass = 0;
    QString ProxyHost;
    int ProxyPort = 0;
    QString ProxyUser;
    QString ProxyPassword;
    int WinnerIndex = -1;
    int TimeoutMs = ConnectTimeoutMs;
    // The outcome is known (sender = the auto-check). Runs on the main thread, once a run.
    std::function<void(TNetAutoCheck&)> OnDone;

private:
    void collect(TNetChecker& probe);
    void finish(int winner);
    void stopAll();
    quint64 m_run = 0;
};
