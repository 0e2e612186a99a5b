// Loading an address book of 50 000 customers in 500 groups into the 通讯录 page's tree.
//
// "x_read": the bare read of the same rows with SQLite's own interface (every column of
// 目录表 and 用户表 stepped through as text), the baseline. "load": LoadAddressBook to
// loaded() with the tree shown, reported with its ratio to the baseline, and the longest
// stretch the main thread was busy meanwhile (a 1 ms timer measures the gaps of the event
// loop; gaps_over_16ms counts the longer ones). Goals: ratio within 1.5; the main thread
// never blocked beyond 16 ms. "model_read": the model's own read (off the main thread).
#include "bench/BenchMain.h"
#include "core/QvDb.h"
#include "mainwindow/AddressBookPage.h"
#include "mainwindow/uUCGroupBar.h"
#include "tests/support/client/TestDatabase.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <QWidget>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <memory>
#include <sqlite3.h>

namespace {

constexpr int Groups = 500;
constexpr int Customers = 50000;

struct Fixture : clienttest::TAccountDb {
    double readMs = 0; // the last baseline measured

    Fixture()
    {
        if (!Prepare(QStringLiteral("bench")) || !db->OpenUser())
            qFatal("no account database");
        const QString& c = db->UserConnection;
        db->BeginTransaction(c);
        // The account's own groups and 497 more: a tenth at the top, the rest under them.
        QList<int> ids;
        const TDbRows own = db->Query(c, QStringLiteral("select 目录编号 from 目录表"));
        for (const QVariantList& row : own.rows)
            ids << row.value(0).toInt();
        QList<int> top = ids;
        for (int i = int(ids.size()); i < Groups; ++i) {
            const int parent = i < Groups / 10 ? 0 : top.at(i % top.size());
            const int id =
                int(db->Exec(c, QStringLiteral("insert into 目录表(目录名称,上级目录) values(?,?)"),
                             {QStringLiteral("组%1").arg(i), parent})
                        .lastInsertId);
            ids << id;
            if (parent == 0)
                top << id;
        }
        for (int i = 0; i < Customers; ++i)
            db->Exec(c,
                     QStringLiteral("insert into 用户表(姓名,手机,单位,地址,组别,性别) values(?,?,?,?,?,?)"),
                     {QStringLiteral("客户%1").arg(i), QStringLiteral("139%1").arg(i, 8, 10, QChar(u'0')),
                      QStringLiteral("单位%1").arg(i % 300), QStringLiteral("某市某路%1号").arg(i),
                      ids.at(i % ids.size()), i % 2});
        db->Commit(c);
    }
};

Fixture& fixture()
{
    static Fixture& f = bench::Keep(std::make_unique<Fixture>());
    return f;
}

void BM_Read(benchmark::State& state)
{
    Fixture& f = fixture();
    sqlite3* handle = nullptr;
    if (sqlite3_open_v2(f.db->UserDbPath.toUtf8().constData(), &handle, SQLITE_OPEN_READONLY, nullptr) !=
        SQLITE_OK) {
        state.SkipWithError("cannot open the account database");
        return;
    }
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        qint64 bytes = 0;
        for (const char* sql : {"select * from 目录表", "select * from 用户表"}) {
            sqlite3_stmt* stmt = nullptr;
            sqlite3_prepare_v2(handle, sql, -1, &stmt, nullptr);
            while (sqlite3_step(stmt) == SQLITE_ROW)
                for (int i = 0, n = sqlite3_column_count(stmt); i < n; ++i)
                    bytes += sqlite3_column_bytes(stmt, i) + (sqlite3_column_text(stmt, i) != nullptr);
            sqlite3_finalize(stmt);
        }
        benchmark::DoNotOptimize(bytes);
        f.readMs = double(t.nsecsElapsed()) / 1e6;
        state.SetIterationTime(f.readMs / 1e3);
    }
    sqlite3_close(handle);
}

// The model's own read of both tables (the part of the load that runs off the main thread).
void BM_ModelRead(benchmark::State& state)
{
    Fixture& f = fixture();
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        const TAddressBookData data = TAddressBook::Read(*f.db, f.db->UserConnection);
        benchmark::DoNotOptimize(data.index.customers.Size());
        state.SetIterationTime(double(t.nsecsElapsed()) / 1e9);
    }
}

void BM_Load(benchmark::State& state)
{
    Fixture& f = fixture();
    QWidget owner;
    auto* bar = new TUCGroupBar(&owner);
    owner.resize(260, 600);
    owner.show();
    TAddressBookPage page(&owner, bar);
    page.SetDatabase(f.db.get(), f.db->UserConnection);
    qint64 worstGapNs = 0;
    int longGaps = 0; // gaps beyond 16 ms
    QElapsedTimer gap;
    QTimer ticker;
    ticker.setInterval(1);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        worstGapNs = std::max(worstGapNs, gap.nsecsElapsed());
        longGaps += gap.nsecsElapsed() > 16'000'000;
        gap.restart();
    });
    double totalMs = 0;
    for (auto _ : state) {
        QEventLoop loop;
        QObject::connect(&page, &TAddressBookPage::loaded, &loop, &QEventLoop::quit);
        QElapsedTimer t;
        t.start();
        gap.start();
        ticker.start();
        page.LoadAddressBook();
        if (page.Loading())
            loop.exec();
        const double ms = double(t.nsecsElapsed()) / 1e6;
        ticker.stop();
        totalMs += ms;
        state.SetIterationTime(ms / 1e3);
    }
    if (page.Book()->CustomerCount() != Customers || page.Book()->GroupCount() != Groups)
        state.SkipWithError("the address book is not complete");
    const double meanMs = totalMs / double(state.iterations());
    state.counters["ratio_to_read"] = f.readMs > 0 ? meanMs / f.readMs : 0;
    state.counters["main_thread_worst_gap_ms"] = double(worstGapNs) / 1e6;
    state.counters["gaps_over_16ms"] = longGaps;
}

} // namespace

BENCHMARK(BM_Read)->Name("x_read")->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_ModelRead)->Name("model_read")->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Load)->Name("load")->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

int main(int argc, char** argv)
{
    return RunWidgetBenchmarks(argc, argv, [] { fixture(); });
}
