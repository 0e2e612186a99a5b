// The quick search against 10 000 colleagues and 50 000 address-book customers.
//
// Reports the keystroke-to-result latency (Start to resultsReady on the main thread) for
// a mix of typed texts, its median and its maximum (the slowest keystroke), and the
// longest stretch the main thread was busy while searches ran (a 1 ms timer measures the
// gaps of the event loop). The customers are read into memory once before (the box does
// it at the click or the first character); "x_reread" is a keystroke after another
// connection changed a customer, which reads them again. Baseline "x_scan": one plain pass
// over the customer table without a condition.
// Goals: the slowest keystroke within 16 ms; the main thread never blocked beyond 16 ms.
#include "bench/BenchMain.h"
#include "core/QvDb.h"
#include "mainwindow/QuickSearch.h"
#include "tests/support/client/SearchData.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <vector>

namespace {

struct Fixture {
    testsupport::CustomerDb customers;
    TQvDatabase& db = customers.db;
    const QString& connection = customers.conn;
    TColleagueSnapshot colleagues = testsupport::LargeColleagueList();

    Fixture() { testsupport::AddManyCustomers(customers, 50000); }
};

Fixture& fixture()
{
    static Fixture& f = bench::Keep(std::make_unique<Fixture>());
    return f;
}

const char* const Texts[] = {"13", "同事99", "客户4", "0755", "单位12", "无此人", "138", "客户49999"};

void BM_Scan(benchmark::State& state)
{
    Fixture& f = fixture();
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        TDbCursor rows = f.db.OpenCursor(
            f.connection, QStringLiteral("select 记录编号, 姓名, 手机, 电话, 单位 from 用户表"));
        int n = 0;
        while (rows.next())
            ++n;
        benchmark::DoNotOptimize(n);
        state.SetIterationTime(double(t.nsecsElapsed()) / 1e9);
    }
}

// Milliseconds from Start to the result on the main thread.
double keystroke(TQuickSearch& search, const QString& text)
{
    QEventLoop loop;
    QObject::connect(&search, &TQuickSearch::resultsReady, &loop, &QEventLoop::quit);
    QElapsedTimer t;
    t.start();
    search.Start(text);
    loop.exec();
    return double(t.nsecsElapsed()) / 1e6;
}

void BM_KeystrokeToResult(benchmark::State& state)
{
    Fixture& f = fixture();
    TQuickSearch search;
    search.SetColleagues(f.colleagues);
    search.SetDatabase(&f.db, f.connection);
    keystroke(search, QStringLiteral("客户")); // the customers read, as the box has them by now
    std::vector<double> latencies;
    qint64 worstGapMs = 0;
    QElapsedTimer gap;
    QTimer ticker;
    ticker.setInterval(1);
    QObject::connect(&ticker, &QTimer::timeout, [&] { worstGapMs = std::max(worstGapMs, gap.restart()); });
    for (auto _ : state) {
        for (const char* text : Texts) {
            gap.start();
            ticker.start();
            latencies.push_back(keystroke(search, QString::fromUtf8(text)));
            ticker.stop();
        }
        state.SetIterationTime(latencies.back() / 1e3);
    }
    std::sort(latencies.begin(), latencies.end());
    state.counters["median_ms"] = latencies[latencies.size() / 2];
    state.counters["max_ms"] = latencies.back();
    state.counters["main_thread_worst_gap_ms"] = double(worstGapMs);
}

void BM_Reread(benchmark::State& state)
{
    Fixture& f = fixture();
    TQuickSearch search;
    search.SetColleagues(f.colleagues);
    search.SetDatabase(&f.db, f.connection);
    keystroke(search, QStringLiteral("客户"));
    int round = 0;
    for (auto _ : state) {
        f.db.Exec(f.connection, QStringLiteral("update 用户表 set 单位 = ? where 记录编号 = 1"),
                  {QStringLiteral("单位%1").arg(++round)});
        state.SetIterationTime(keystroke(search, QStringLiteral("无此人")) / 1e3);
    }
}

} // namespace

BENCHMARK(BM_Scan)->Name("x_scan")->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_KeystrokeToResult)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_Reread)->Name("x_reread")->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

int main(int argc, char** argv)
{
    return RunWidgetBenchmarks(argc, argv, [] { fixture(); });
}
