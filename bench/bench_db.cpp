// Inserts per second into 聊天记录 and 用户表 through TQvDatabase (Jet text, bound values)
// against a raw sqlite3 prepared statement on the same schema and settings, in one
// transaction and one transaction per row; and the adapter's translation cost per statement.
// Prints the ratios adapter / raw at the end.
#include "core/JetSql.h"
#include "core/QvDb.h"
#include "core/QvDbCatalog.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QMap>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <sqlite3.h>

namespace {

constexpr int kRows = 100000;

// Gives each run a fresh database file in its own temporary directory, holding one catalog table
// with its columns and indexes. The destructor body closes the adapter's connections first. The
// members are then destroyed in reverse order, so the directory is removed last.
struct TFixture {
    QTemporaryDir dir;
    QString conn;
    TQvDatabase db;

    explicit TFixture(const char* table)
    {
        const QString path = dir.filePath(QStringLiteral("bench.mdb"));
        TQvDatabase::CreateMdbFile(path);
        conn = TQvDatabase::ConnectionStringFor(path);
        // The table definition comes from the catalog, so the adapter path and the raw path insert
        // into the same schema and indexes.
        const TQvTableDef* t = FindQvTable(QString::fromUtf8(table));
        db.CreateTable(conn, t->name, t->columns);
        db.CreateIndexes(conn, t->name, t->indexes);
    }
    ~TFixture() { TQvDatabase::CloseConnections(conn); }
};

// Builds the 600-byte chat body once, so every row and both paths bind identical bytes. Each byte
// is i*31 truncated to char: byte 2 is 62, and byte 9 is 279, which wraps to 23.
const QByteArray& chatBody()
{
    static const QByteArray body = [] {
        QByteArray b(600, 'x');
        for (int i = 0; i < b.size(); ++i)
            b[i] = char(i * 31);
        return b;
    }();
    return body;
}

// Both insert texts are in Jet form, with placeholders and a literal '0' for 会议ID. rawInsert
// writes the same inserts directly in SQLite syntax.
const char* kChatJet = "insert into 聊天记录(好友ID, 好友姓名, 聊天内容, 会议ID) values(?, ?, ?, '0')";
const char* kUserJet = "insert into 用户表(姓名, 手机, 组别, 备注) values(?, ?, 1, ?)";

// Refills params for row i. Chat rows cycle through 50 colleagues: i=123 gives 好友ID "100023" and
// 好友姓名 同事23. For user rows, the phone is 138 followed by i padded to 8 digits, so i=42 gives
// 13800000042.
void bindRow(bool chat, int i, QVariantList& params)
{
    if (chat)
        params = {QString::number(100000 + i % 50), QStringLiteral("同事%1").arg(i % 50), chatBody()};
    else
        params = {QStringLiteral("客户%1").arg(i), QStringLiteral("138%1").arg(i, 8, 10, QLatin1Char('0')),
                  QStringLiteral("无")};
}

// Setup and teardown run with timing paused, so only the insert loop is measured. A new fixture
// per iteration means every run starts with an empty table.
void adapterInsert(benchmark::State& state, bool chat, bool oneTransaction)
{
    for (auto _ : state) {
        state.PauseTiming();
        auto fx = std::make_unique<TFixture>(chat ? "聊天记录" : "用户表");
        const QString sql = QString::fromUtf8(chat ? kChatJet : kUserJet);
        QVariantList params;
        state.ResumeTiming();
        // Without BeginTransaction, each ExecSQL runs outside an explicit transaction; this is the
        // per-row case.
        if (oneTransaction)
            fx->db.BeginTransaction(fx->conn);
        for (int i = 0; i < kRows; ++i) {
            bindRow(chat, i, params);
            // A result other than 1 marks the benchmark as errored, but the remaining rows are
            // still inserted.
            if (fx->db.ExecSQL(fx->conn, sql, params) != 1)
                state.SkipWithError("insert failed");
        }
        if (oneTransaction)
            fx->db.Commit(fx->conn);
        state.PauseTiming();
        // Closing connections and deleting the temporary directory happen while timing is paused.
        fx.reset();
        state.ResumeTiming();
    }
    // kIsRate divides the count by the measured seconds. For example, 100000 rows in 2 s reports
    // 50000 inserts/s.
    state.counters["inserts/s"] =
        benchmark::Counter(double(kRows) * state.iterations(), benchmark::Counter::kIsRate);
}

// The fixture is used only to create the file and schema. The adapter's connections are then
// closed, so the raw handle opened on the same path is the only user.
void rawInsert(benchmark::State& state, bool chat, bool oneTransaction)
{
    for (auto _ : state) {
        state.PauseTiming();
        auto fx = std::make_unique<TFixture>(chat ? "聊天记录" : "用户表");
        TQvDatabase::CloseConnections(fx->conn);
        sqlite3* db = nullptr;
        sqlite3_open_v2(TQvDatabase::PathOfConnection(fx->conn).toUtf8().constData(), &db,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
        sqlite3_exec(db, "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL", nullptr, nullptr, nullptr);
        const QByteArray sql =
            chat ? QByteArray("INSERT INTO 聊天记录(好友ID, 好友姓名, 聊天内容, 会议ID) VALUES(?, ?, ?, '0')")
                 : QByteArray("INSERT INTO 用户表(姓名, 手机, 组别, 备注) VALUES(?, ?, 1, ?)");
        sqlite3_stmt* stmt = nullptr;
        // The statement is prepared once, outside timing, and rebound on every row.
        sqlite3_prepare_v2(db, sql.constData(), -1, &stmt, nullptr);
        QVariantList params;
        state.ResumeTiming();
        if (oneTransaction)
            sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
        for (int i = 0; i < kRows; ++i) {
            bindRow(chat, i, params);
            // SQLITE_TRANSIENT makes SQLite copy each buffer at bind time, so these locals can go
            // out of scope after the bind.
            const QByteArray a = params[0].toString().toUtf8();
            const QByteArray b = params[1].toString().toUtf8();
            sqlite3_bind_text(stmt, 1, a.constData(), int(a.size()), SQLITE_TRANSIENT);
            sqlite3_bind_text(stmt, 2, b.constData(), int(b.size()), SQLITE_TRANSIENT);
            if (chat) {
                const QByteArray& body = chatBody();
                // The body is bound as a blob straight from chatBody rather than converted through
                // params[2].
                sqlite3_bind_blob(stmt, 3, body.constData(), int(body.size()), SQLITE_TRANSIENT);
            } else {
                const QByteArray c = params[2].toString().toUtf8();
                sqlite3_bind_text(stmt, 3, c.constData(), int(c.size()), SQLITE_TRANSIENT);
            }
            if (sqlite3_step(stmt) != SQLITE_DONE)
                state.SkipWithError("insert failed");
            // Reset returns the statement to its start so the next row can step it. The old
            // bindings stay in place until the next row overwrites them.
            sqlite3_reset(stmt);
        }
        if (oneTransaction)
            sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
        state.PauseTiming();
        // The statement must be finalized before close. Otherwise sqlite3_close returns
        // SQLITE_BUSY and leaves the handle open.
        sqlite3_finalize(stmt);
        sqlite3_close(db);
        fx.reset();
        state.ResumeTiming();
    }
    state.counters["inserts/s"] =
        benchmark::Counter(double(kRows) * state.iterations(), benchmark::Counter::kIsRate);
}

void BM_Raw_Chat_OneTransaction(benchmark::State& s)
{
    rawInsert(s, true, true);
}
void BM_Adapter_Chat_OneTransaction(benchmark::State& s)
{
    adapterInsert(s, true, true);
}
void BM_Raw_Chat_PerRow(benchmark::State& s)
{
    rawInsert(s, true, false);
}
void BM_Adapter_Chat_PerRow(benchmark::State& s)
{
    adapterInsert(s, true, false);
}
void BM_Raw_Users_OneTransaction(benchmark::State& s)
{
    rawInsert(s, false, true);
}
void BM_Adapter_Users_OneTransaction(benchmark::State& s)
{
    adapterInsert(s, false, true);
}
void BM_Raw_Users_PerRow(benchmark::State& s)
{
    rawInsert(s, false, false);
}
void BM_Adapter_Users_PerRow(benchmark::State& s)
{
    adapterInsert(s, false, false);
}

// Each insert benchmark runs once, with 100000 rows. Iterations(1) adds the suffix "/iterations:1"
// to the run name, which main uses to find the rate.
BENCHMARK(BM_Raw_Chat_OneTransaction)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Adapter_Chat_OneTransaction)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Raw_Chat_PerRow)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Adapter_Chat_PerRow)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Raw_Users_OneTransaction)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Adapter_Users_OneTransaction)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Raw_Users_PerRow)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Adapter_Users_PerRow)->Iterations(1)->Unit(benchmark::kMillisecond);

// Translation cost of one statement (no cache), for statements of different shapes.
const char* const kStatements[] = {
    "insert into 聊天记录(好友ID, 好友姓名, 聊天内容, 会议ID) values(?, ?, ?, '0')",
    "select * from  用户表 where 姓名 like ? or 手机 like ? or 电话 like ? or 单位 like ?",
    "select * from  UserFieldsEx order by iif(EnableInList,0,1),iif(ListIndex=0,100,ListIndex),id ",
    "delete * from UserFieldsEx where left(FieldName,2)<>\"EX\" ",
    "SELECT 用户表.手机 as "
    "code,\"尊敬的\"+iif(性别=0,\"先生\",\"女士\")+\"，生日\"+iif(isnull(生日),\"\",cstr(year(生日))+\"-\" "
    "+ cstr(month(生日)))+\"快乐\" as Content FROM 用户表",
    "create table 用户表(记录编号 autoincrement(1,1) primary key, 姓名 varchar(20) not null default '', 生日 "
    "datetime null "
    "default now, 到期时间 datetime not null default dateadd(\"m\", 60, now), 备注 memo not null default '')",
};

void BM_Translate(benchmark::State& state)
{
    // DenseRange runs this benchmark once for each index into kStatements, from 0 through 5.
    const QString sql = QString::fromUtf8(kStatements[state.range(0)]);
    for (auto _ : state)
        benchmark::DoNotOptimize(jetsql::Translate(sql));
    state.SetLabel(sql.left(40).toStdString());
}
BENCHMARK(BM_Translate)->DenseRange(0, int(std::size(kStatements)) - 1);

// Uses the same insert text on every iteration, so the result can be set beside BM_Translate/0 for
// that statement.
void BM_TranslateCached(benchmark::State& state)
{
    const QString sql = QString::fromUtf8(kStatements[0]);
    for (auto _ : state)
        benchmark::DoNotOptimize(jetsql::TranslateCached(sql));
}
BENCHMARK(BM_TranslateCached);

// Keeps the insert rates so that the ratios can be printed after the table.
class TRatioReporter : public benchmark::ConsoleReporter {
public:
    // Lets the console print first, then stores the rate under the full run name. Runs without an
    // inserts/s counter, such as the translate benchmarks, are left out.
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& r : runs) {
            const auto it = r.counters.find("inserts/s");
            if (it != r.counters.end())
                rates[QString::fromStdString(r.benchmark_name())] = it->second.value;
        }
    }
    QMap<QString, double> rates;
};

} // namespace

int main(int argc, char** argv)
{
    // The application object exists for the whole run, before any fixture or statement is built.
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    TRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\nadapter / raw sqlite3 (inserts per second):\n");
    // The ratio is adapter rate over raw rate, so raw 50000/s and adapter 40000/s print 0.80. A
    // run filtered out on the command line reads as 0 from value(), and its line is skipped.
    for (const char* kind : {"Chat_OneTransaction", "Chat_PerRow", "Users_OneTransaction", "Users_PerRow"}) {
        const double raw =
            reporter.rates.value(QStringLiteral("BM_Raw_%1/iterations:1").arg(QLatin1String(kind)));
        const double ours =
            reporter.rates.value(QStringLiteral("BM_Adapter_%1/iterations:1").arg(QLatin1String(kind)));
        if (raw > 0 && ours > 0)
            std::printf("  %-22s raw %10.0f/s  adapter %10.0f/s  ratio %.2f\n", kind, raw, ours, ours / raw);
    }
    benchmark::Shutdown();
    return 0;
}
