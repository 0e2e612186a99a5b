// The inbox with 100 000 rows (a third read, a tenth of them replies with a number): the
// first page (the newest 500 unread rows) and the first page of a query (content, dates and
// state), each read through the inbox store and shown by the inbox window, against the same
// statement run on bare SQLite with every value read as text.
//
// Counters: "ratio_to_sqlite" of the store's read (goal <= 1.5) and "window_ratio" of the
// window's opening (the list built too) against the same bare query.
#include "bench/BenchMain.h"
#include "core/GlobalParameter.h"
#include "core/QvDb.h"
#include "platform/MessageBox.h"
#include "services/sms/Inbox.h"
#include "services/sms/w_RecvLog.h"
#include "session/ChatLog.h"

#include <QComboBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <benchmark/benchmark.h>
#include <sqlite3.h>

namespace {

// Rows inserted once by the fixture. With i running from 0 to 99999, i % 3 == 0 marks 33 334 rows
// read, and i % 10 == 0 gives 10 000 rows a number.
constexpr int kRows = 100000;

// Fixture holding the seeded user database opened through TQvDatabase, and a second read-only
// SQLite handle on the same log file for the baseline.
struct TInboxBench {
    QTemporaryDir home;
    std::unique_ptr<TQvDatabase> db;
    sqlite3* bare = nullptr;

    TInboxBench()
    {
        // Set before InitAppFolders so the application folders are placed inside the temporary
        // directory, which is removed together with the fixture.
        qputenv("TAVIMO_HOME", home.path().toUtf8());
        InitAppFolders();
        CurrentAccount().UserDir = AppPaths().ProgramDir + QStringLiteral("bench/");
        db = std::make_unique<TQvDatabase>();
        db->Account = QStringLiteral("bench");
        db->OpenUser();
        // Answers every message box with mrOk so that nothing waits for a click while the window
        // runs. The destructor resets it to nullptr.
        TSkinMessage::SetResponder([](TMessageKind, const QString&) { return mrOk; });
        // All 100 000 inserts share this one transaction, which is committed once below.
        TDbTransaction tx(*db, db->LogConnection);
        const QDateTime start(QDate(2026, 1, 1), QTime(8, 0));
        // Row i is stamped 97 s after row i-1, so the newest row has the largest i. Every tenth
        // row gets a number: i = 20 gives the suffix 0020, from i % 10000 padded to four digits
        // with zeros.
        for (int i = 0; i < kRows; ++i)
            db->ExecSQL(
                db->LogConnection,
                QStringLiteral("insert into 收件表(号码,内容,时间,阅读标志) values(?,?,?,?)"),
                {i % 10 == 0 ? QStringLiteral("1381234%1").arg(i % 10000, 4, 10, QChar(u'0')) : QString(),
                 QStringLiteral("通知%1：您的订单已发货，请注意查收。回复TD退订").arg(i),
                 start.addSecs(qint64(i) * 97).toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")), i % 3 == 0});
        tx.commit();
        EnsureInboxIndex(db.get()); // as the sign-in makes it
        // Opened after the commit and the index build, so the bare handle sees every row and the
        // same index.
        sqlite3_open_v2(TQvDatabase::PathOfConnection(db->LogConnection).toUtf8().constData(), &bare,
                        SQLITE_OPEN_READONLY, nullptr);
    }
    // Closes the bare handle first, then both store connections, and undoes the responder and user
    // folder set in the constructor.
    ~TInboxBench()
    {
        sqlite3_close(bare);
        TSkinMessage::SetResponder(nullptr);
        TQvDatabase::CloseConnections(db->UserConnection);
        TQvDatabase::CloseConnections(db->LogConnection);
        CurrentAccount().UserDir.clear();
    }

    // The statement on bare SQLite, every value read; ms.
    double Bare(const TInboxFilter& filter, int* rows)
    {
        // Same columns, state condition, order and page cap as the window's list. The filter's SQL
        // is appended directly after the state<>1 condition.
        const QByteArray sql =
            (QStringLiteral("select 时间, 编号, 内容, 阅读标志, 号码 from 收件表 where 状态<>1") +
             filter.Sql +
             QStringLiteral(" order by 时间 desc, 编号 desc limit %1").arg(TForm_RecvLog::PageSize))
                .toUtf8();
        // The timer starts before prepare, so compiling the statement counts against the baseline
        // too.
        QElapsedTimer timer;
        timer.start();
        sqlite3_stmt* stmt = nullptr;
        sqlite3_prepare_v2(bare, sql.constData(), -1, &stmt, nullptr);
        for (int i = 0; i < filter.Params.size(); ++i) {
            const QByteArray text = filter.Params[i].toString().toUtf8();
            // SQLite parameters are 1-based. SQLITE_TRANSIENT makes SQLite copy the text, because
            // the buffer is destroyed at the end of the loop body.
            sqlite3_bind_text(stmt, i + 1, text.constData(), int(text.size()), SQLITE_TRANSIENT);
        }
        int n = 0;
        while (sqlite3_step(stmt) == SQLITE_ROW) {
            // Every one of the five columns is fetched as text, so the bare side also pays for
            // reading each value.
            for (int c = 0; c < 5; ++c)
                benchmark::DoNotOptimize(sqlite3_column_text(stmt, c));
            ++n;
        }
        sqlite3_finalize(stmt);
        *rows = n;
        return timer.nsecsElapsed() / 1e6;
    }

    double Store(const TInboxFilter& filter, int* rows)
    {
        QElapsedTimer timer;
        timer.start();
        // The timed span covers building the TInbox and one Load with no callback, capped at one
        // page.
        const auto loaded = TInbox(db.get()).Load(filter, nullptr, TForm_RecvLog::PageSize);
        *rows = int(loaded.size());
        return timer.nsecsElapsed() / 1e6;
    }
};

// Same content, date range and state index 1 that Run's page 3 branch types into the query tab, so
// the store read and the window query cover the same rows.
TInboxFilter QueryFilter()
{
    TInboxQuery q;
    q.Content = QStringLiteral("订单已发货");
    q.From = QDate(2026, 2, 1);
    q.To = QDate(2026, 3, 31);
    q.State = 1;
    return TInbox::QueryFilter(q);
}

void Run(benchmark::State& state, const TInboxFilter& filter, int page)
{
    // A static local, so the 100 000-row fixture is built on the first Run and reused by both
    // benchmarks.
    static TInboxBench& bench = ::bench::Keep(std::make_unique<TInboxBench>());
    double bare = 0, store = 0, window = 0;
    int bareRows = 0, storeRows = 0;
    for (auto _ : state) {
        bare += bench.Bare(filter, &bareRows);
        const double read = bench.Store(filter, &storeRows);
        store += read;
        QElapsedTimer timer;
        timer.start();
        // Window time covers constructing the form and, for page 3, filling the query tab and
        // running the query.
        TForm_RecvLog w(TInbox(bench.db.get()));
        if (page == 3) {
            w.PageControl1->setCurrentIndex(3);
            w.Edit1->setText(QStringLiteral("2026-02-01"));
            w.Edit2->setText(QStringLiteral("2026-03-31"));
            w.RecvMsg->setText(QStringLiteral("订单已发货"));
            w.RecvStateItems->setCurrentIndex(1);
            w.Button1Click();
        }
        const double ms = timer.nsecsElapsed() / 1e6;
        window += ms;
        // Manual time is the store read in seconds, so the reported benchmark time is the store's
        // read. The window's time goes only to the counters.
        state.SetIterationTime(read / 1000.0);
    }
    // Row counts come from the last iteration. A mismatch means the store and the bare statement
    // disagree, so no ratio is reported.
    if (bareRows != storeRows) {
        state.SkipWithError(QStringLiteral("the store read %1 rows, bare SQLite %2")
                                .arg(storeRows)
                                .arg(bareRows)
                                .toUtf8()
                                .constData());
        return;
    }
    state.counters["rows"] = bareRows;
    state.counters["ms_sqlite"] = bare / double(state.iterations());
    state.counters["ms_store"] = store / double(state.iterations());
    state.counters["ms_window"] = window / double(state.iterations());
    // Both ratios use times summed over all iterations. std::max keeps a zero bare total from
    // dividing by zero. Example: 20 runs totalling 60 ms for the store and 50 ms bare give 1.2.
    state.counters["ratio_to_sqlite"] = store / std::max(bare, 1e-6);
    state.counters["window_ratio"] = window / std::max(bare, 1e-6);
}

void BM_InboxFirstPage(benchmark::State& state)
{
    // Page 0 skips the query branch in Run, so the window is only opened.
    Run(state, TInbox::PageFilter(TInboxPage::Unread), 0);
}
BENCHMARK(BM_InboxFirstPage)->UseManualTime()->Iterations(20)->Unit(benchmark::kMillisecond);

void BM_InboxQuery(benchmark::State& state)
{
    Run(state, QueryFilter(), 3);
}
BENCHMARK(BM_InboxQuery)->UseManualTime()->Iterations(20)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    return RunWidgetBenchmarks(argc, argv);
}
