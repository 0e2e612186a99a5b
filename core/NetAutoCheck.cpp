#include "core/NetAutoCheck.h"

#include "core/GlobalParameter.h"
#include "core/SeverInfo.h"
#include "core/Socks.h"
#include "platform/MainThread.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QTcpSocket>

TNetChecker::TNetChecker(QString host, quint16 port, int proxyClass, QString proxyHost, quint16 proxyPort,
                         QString proxyUser, QString proxyPassword, int index, int timeoutMs)
    : Host(std::move(host)), Port(port), ProxyClass(proxyClass), ProxyHost(std::move(proxyHost)),
      ProxyPort(proxyPort), ProxyUser(std::move(proxyUser)), ProxyPassword(std::move(proxyPassword)),
      Index(index), TimeoutMs(timeoutMs), m_self(this)
{
}

TNetChecker::~TNetChecker()
{
    Terminate();
    wait();
}

void TNetChecker::run()
{
    socks::TProxy proxy;
    const socks::TProxy* through = nullptr;
    if (ProxyClass == 1 || ProxyClass == 2) {
        proxy.version = ProxyClass == 1 ? socks::TVersion::Socks5 : socks::TVersion::Socks4a;
        proxy.host = ProxyHost;
        proxy.port = ProxyPort;
        proxy.user = ProxyUser;
        proxy.password = ProxyPassword;
        through = &proxy;
    }
    {
        QTcpSocket socket;
        QElapsedTimer clock;
        clock.start();
        Result = -1;
        if (socks::ConnectTo(socket, through, Host, Port, QDeadlineTimer(TimeoutMs), &FailText,
                             &m_terminated)) {
            Connected = true;
            ElapsedMs = clock.elapsed();
            Result = 1;
        }
        socket.abort();
    }
    if (Terminated())
        return;
    // Hand over to the main thread without waiting for it. The probe may be gone, or
    // terminated, by the time the main thread gets there: both are checked there.
    mainthread::Post([self = m_self] {
        TNetChecker* probe = self.data();
        if (!probe || probe->Terminated() || !probe->OnChecked)
            return;
        const auto handler = probe->OnChecked; // the handler may free the probe
        handler(*probe);
    });
}

TNetAutoCheck::TNetAutoCheck() = default;

TNetAutoCheck::~TNetAutoCheck()
{
    stopAll();
    Probes.clear(); // each probe waits for its thread, which ends promptly once stopped
}

void TNetAutoCheck::SetProxyFromSettings()
{
    ProxyClass = CurrentAccount().Server.ProxyClass;
    ProxyHost = CurrentAccount().Server.ProxyHost;
    ProxyPort = CurrentAccount().Server.ProxyPort;
    ProxyUser = CurrentAccount().Server.ProxyUser;
    ProxyPassword = CurrentAccount().Server.ProxyPass;
}

void TNetAutoCheck::Start()
{
    stopAll();
    Probes.clear();
    Finished = false;
    FailedCount = 0;
    WinnerIndex = -1;
    const quint64 run = ++m_run;

    const int count = Servers ? Servers->Count : 0;
    for (int i = 0; i < count; ++i) {
        bool ok = false;
        const uint port = Servers->Ports.value(i).trimmed().toUInt(&ok);
        if (!ok || port > 65535)
            continue; // a port that is not a number: no probe for this server
        auto probe =
            std::make_unique<TNetChecker>(Servers->Hosts.value(i), quint16(port), ProxyClass, ProxyHost,
                                          quint16(ProxyPort), ProxyUser, ProxyPassword, i, TimeoutMs);
        probe->OnChecked = [this](TNetChecker& p) { collect(p); };
        probe->start();
        Probes.push_back(std::move(probe));
    }
    if (Probes.empty()) {
        // Nothing to probe: report "no server" instead of never reporting.
        mainthread::Post([self = QPointer<TNetAutoCheck>(this), run] {
            TNetAutoCheck* check = self.data();
            if (check && run == check->m_run && !check->Finished)
                check->finish(-1);
        });
    }
}

void TNetAutoCheck::collect(TNetChecker& probe)
{
    if (Finished)
        return;
    if (Servers)
        Servers->SetProbeResult(probe.Index, probe.ElapsedMs, probe.Result);
    if (probe.Connected)
        finish(probe.Index);
    else if (++FailedCount == int(Probes.size()))
        finish(-1);
}

void TNetAutoCheck::finish(int winner)
{
    Finished = true;
    WinnerIndex = winner;
    Cancel(); // the other probes' results are no longer wanted
    // Last step: the handler may start another run or free this object.
    if (!Cancelled && OnDone) {
        const auto handler = OnDone;
        handler(*this);
    }
}

void TNetAutoCheck::Cancel()
{
    stopAll();
}

void TNetAutoCheck::stopAll()
{
    for (const auto& probe : Probes)
        if (!probe->Terminated())
            probe->Terminate();
}
