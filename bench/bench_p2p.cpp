// Direct delivery of one message to a 50-member department of which 10 peers are silent
// (their links never answer): the wall time until every copy is handed over - 40 packets
// written to listening peers and one server copy for the 10 silent ones.
//
// Runs inside a private network namespace (root needed; see tests/support/NetNamespace.h):
// two peer listeners at 10.77.0.2 and 10.77.0.3 stand for the 40 answering colleagues,
// the silent ones have addresses of the namespace's subnet that nobody holds.
//
// BM_ParallelLinks is TSendP2pClient::Deliver (links in parallel); BM_SequentialLinks is the
// same work one link after the other, the way a delivery thread would do it without
// parallel links. The counter "timeouts" is the wall time in connect time-outs (1 s):
// parallel links keep it near 1 whatever the number of silent peers; one after the
// other it grows by one per silent peer (about 10 here).
#include "core/U_Actions.h"
#include "core/U_BaseClass.h"
#include "session/SendP2pClient.h"
#include "tests/support/NetNamespace.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QHash>
#include <atomic>
#include <benchmark/benchmark.h>
#include <cstdio>

namespace {

constexpr int Members = 50;
constexpr int Silent = 10;

struct Department {
    TNetNamespace ns;
    QString error;
    std::unique_ptr<TQvClient> sender, peerB, peerC;
    std::atomic<int> received{0};
    QHash<QString, TPeerRecipient> directory;
    QString targets;

    bool Start()
    {
        if (!ns.Enter({"10.77.0.1", "10.77.0.2", "10.77.0.3"}, &error))
            return false;
        sender = std::make_unique<TQvClient>(false);
        sender->LocalIP = QStringLiteral("10.77.0.1");
        peerB = std::make_unique<TQvClient>(true, 29600, 29620);
        peerC = std::make_unique<TQvClient>(true, 29630, 29650);
        for (TQvClient* p : {peerB.get(), peerC.get()})
            p->OnPeerReceive = [this](quint8, const QByteArray&, const QString&) { ++received; };
        for (int i = 0; i < Members; ++i) {
            const QString id = QString::number(30001 + i);
            TPeerRecipient r{id, presence::Online, true, {}, 0};
            if (i < Silent) {
                r.IP = QStringLiteral("10.77.1.%1").arg(i + 1); // nobody answers
                r.Port = 9051;
            } else {
                TQvClient* peer = i % 2 ? peerB.get() : peerC.get();
                r.IP = peer == peerB.get() ? QStringLiteral("10.77.0.2") : QStringLiteral("10.77.0.3");
                r.Port = peer->ListenPort;
            }
            directory.insert(id, r);
            targets += id + u',';
        }
        return peerB->ListenPort > 0 && peerC->ListenPort > 0;
    }

    std::unique_ptr<TSendP2pClient> Delivery(QString* rest)
    {
        auto a = std::make_unique<TQvSendMessageAction>(sender.get());
        a->SenderId = 30000;
        a->SendTime = QDateTime::currentDateTime();
        a->SetContent(QStringLiteral("部门通知"));
        a->Targets = targets;
        auto find = [this](const QString& id) -> std::optional<TPeerRecipient> {
            return directory.value(id);
        };
        auto d = std::make_unique<TSendP2pClient>(std::move(a), *sender, QStringLiteral("30000"), find,
                                                  std::function<QList<TPeerRecipient>()>());
        d->Post = [rest](std::unique_ptr<TQvAction> copy) {
            *rest = dynamic_cast<TQvSendMessageAction&>(*copy).Targets;
        };
        return d;
    }

    // Waits until the listeners have handed over what was written (not part of the timing).
    void Drain(int expected)
    {
        QElapsedTimer t;
        t.start();
        while (received.load() < expected && t.elapsed() < 5000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
};

Department* g_department = nullptr;

void Report(benchmark::State& state, qint64 totalMs, const QString& rest)
{
    const double perRun = double(totalMs) / double(state.iterations());
    state.counters["wall_ms"] = perRun;
    state.counters["timeouts"] = perRun / TQvAction::PeerConnectLimitMs;
    state.counters["server_copy_ids"] = double(rest.count(u','));
    state.counters["delivered"] = double(g_department->received.load()) / double(state.iterations());
}

void BM_ParallelLinks(benchmark::State& state)
{
    if (!g_department) {
        state.SkipWithError("no network namespace");
        return;
    }
    g_department->received = 0;
    QString rest;
    qint64 total = 0;
    int runs = 0;
    for (auto _ : state) {
        auto d = g_department->Delivery(&rest);
        QElapsedTimer t;
        t.start();
        d->Deliver();
        total += t.elapsed();
        state.PauseTiming();
        // The listeners hand each packet to this (main) thread; let them, so that the
        // next run finds them idle.
        g_department->Drain(++runs * (Members - Silent));
        state.ResumeTiming();
    }
    Report(state, total, rest);
}
BENCHMARK(BM_ParallelLinks)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void BM_SequentialLinks(benchmark::State& state)
{
    if (!g_department) {
        state.SkipWithError("no network namespace");
        return;
    }
    g_department->received = 0;
    QString rest;
    qint64 total = 0;
    for (auto _ : state) {
        auto d = g_department->Delivery(&rest);
        QElapsedTimer t;
        t.start();
        QStringList unreached;
        for (const TPeerRecipient& r : d->Recipients()) {
            if (!r.Reachable() || !d->Action().SendToPeer(r.IP, quint16(r.Port), d->SourceAddress))
                unreached << r.Id;
        }
        rest = unreached.join(u',') + u',';
        total += t.elapsed();
        state.PauseTiming();
        g_department->Drain(Members - Silent);
        state.ResumeTiming();
    }
    Report(state, total, rest);
}
BENCHMARK(BM_SequentialLinks)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    Department department;
    if (department.Start())
        g_department = &department;
    else
        std::fprintf(stderr, "bench_p2p: %s\n", qPrintable(department.error));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    g_department = nullptr;
    department.peerB.reset();
    department.peerC.reset();
    return 0;
}
