// Importing 100 000 customers from a CSV file and from an .xlsx workbook with paired columns.
//
// Baselines, per kind: "x_read_<kind>", reading the file alone (the table reader, the table
// released), and "x_insert", a bare SQLite insert of the same rows (one prepared statement,
// values bound, one transaction, SQLite's own interface, the client's connection settings).
// Each timed write starts from an empty table and a folded-back log. "import_<kind>":
// TTableImport::Execute, from the file to the rows in 用户表, reported with its ratio to
// read + insert (goal: within 1.5) and the growth of the peak resident memory during the import
// (peak_growth_mb). Each round of an import benchmark times the read, the insert and the import
// in turn, and each ratio compares the fastest round of each: "ratio_to_read_insert" by the
// clock, "cpu_ratio_to_read_insert" by the thread's processor time, which a busy machine
// disturbs less.
//
// "x_unzip_scan_xlsx": unpacking every part of a 100 000-row workbook whose texts are shared
// strings (as spreadsheet programs save them) with libzip and stepping through each part's XML
// tokens, the floor of "read_xlsx": the table reader on the same file, reported with its ratio
// to the floor (goal: within 2).
//
// "x_unzip_long_cell": unpacking every part of a workbook of 6 MB whose one shared string is
// 300 million characters long (deflated to under 1 MB, beside a stored part of 5 MB that lifts
// the unpacked bound past it) with libzip, the bytes dropped: the floor of "read_long_cell",
// the table reader on the same file (the cell cut to its bound as it is read), reported with
// its ratio to the floor (goal: within 3), its own time in seconds and the growth of the peak
// resident memory while it reads (peak_growth_mb).
//
// Workbooks of a few MB that the reader must refuse within 30 s ("seconds") and 1 GB
// ("peak_growth_mb"): "refuse_issue_workbook", one shared string of 950 million characters
// (refused at the unpacked bound); "refuse_dense_markup", a sheet of 200 million empty elements,
// the densest markup the XML reader meets (refused at the unpacked bound); "refuse_padded_rows",
// two million rows padded to 25 cells (refused by what the table would hold).
#include "bench/BenchMain.h"
#include "core/QvDb.h"
#include "core/tables/Tables.h"
#include "services/imports/TableImport.h"
#include "tests/support/LongCellWorkbook.h"
#include "tests/support/client/TestDatabase.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QXmlStreamReader>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <ctime>
#include <limits>
#include <malloc.h>
#include <sqlite3.h>
#include <xlsxwriter.h>
#include <zip.h>

namespace {

constexpr int Rows = 100000;

QString Name(int i)
{
    return QStringLiteral("客户%1").arg(i);
}
qint64 Mobile(int i)
{
    return 13900000000LL + i;
}
QString Company(int i)
{
    return QStringLiteral("单位%1").arg(i % 300);
}
QString Address(int i)
{
    return QStringLiteral("某市某路%1号").arg(i);
}
QString Note(int i)
{
    return QStringLiteral("备注%1").arg(i % 97);
}

// Resident memory now and its peak since the last reset, in kB (Linux).
qint64 StatusKb(const char* field)
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith(field))
            return line.mid(qsizetype(strlen(field))).trimmed().split(' ').value(0).toLongLong();
    return 0;
}
double CpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

// The fastest of the runs of one step, by the clock and by processor time.
struct TBest {
    double ms = std::numeric_limits<double>::max();
    double cpuMs = std::numeric_limits<double>::max();
    void Add(double wall, double cpu)
    {
        ms = std::min(ms, wall);
        cpuMs = std::min(cpuMs, cpu);
    }
};

// Gives the free heap back first, so that the peak counts what the import itself needs.
void ResetPeak()
{
    malloc_trim(0);
    QFile f(QStringLiteral("/proc/self/clear_refs"));
    if (f.open(QIODevice::WriteOnly))
        f.write("5");
}

struct Fixture : clienttest::TAccountDb {
    QTemporaryDir files;
    QString csv, xlsx, shared;     // shared: the workbook with a shared-strings part
    std::map<QString, TBest> read; // the reads timed alone, by kind (the unzip floor among them)

    Fixture()
    {
        if (!Prepare(QStringLiteral("bench")) || !db->OpenUser())
            qFatal("no account database");
        csv = files.filePath(QStringLiteral("客户.csv"));
        QFile f(csv);
        if (!f.open(QIODevice::WriteOnly))
            qFatal("cannot write the CSV file");
        QByteArray text;
        for (int i = 0; i < Rows; ++i)
            text += QStringLiteral("%1,%2,%3,%4,%5\r\n")
                        .arg(Name(i))
                        .arg(Mobile(i))
                        .arg(Company(i), Address(i), Note(i))
                        .toUtf8();
        f.write(text);
        f.close();

        xlsx = files.filePath(QStringLiteral("客户.xlsx"));
        lxw_workbook_options options{};
        options.constant_memory = LXW_TRUE;
        lxw_workbook* book = workbook_new_opt(QFile::encodeName(xlsx).constData(), &options);
        lxw_worksheet* sheet = workbook_add_worksheet(book, "客户");
        for (int i = 0; i < Rows; ++i) {
            const lxw_row_t r = lxw_row_t(i);
            worksheet_write_string(sheet, r, 0, Name(i).toUtf8().constData(), nullptr);
            worksheet_write_number(sheet, r, 1, double(Mobile(i)), nullptr); // a number, as users type them
            worksheet_write_string(sheet, r, 2, Company(i).toUtf8().constData(), nullptr);
            worksheet_write_string(sheet, r, 3, Address(i).toUtf8().constData(), nullptr);
            worksheet_write_string(sheet, r, 4, Note(i).toUtf8().constData(), nullptr);
        }
        if (workbook_close(book) != LXW_NO_ERROR)
            qFatal("cannot write the workbook");

        shared = files.filePath(QStringLiteral("共享.xlsx"));
        book = workbook_new(QFile::encodeName(shared).constData());
        sheet = workbook_add_worksheet(book, "客户");
        for (int i = 0; i < Rows; ++i) {
            const lxw_row_t r = lxw_row_t(i);
            worksheet_write_string(sheet, r, 0, Name(i).toUtf8().constData(), nullptr);
            worksheet_write_number(sheet, r, 1, double(Mobile(i)), nullptr);
            worksheet_write_string(sheet, r, 2, Company(i).toUtf8().constData(), nullptr);
            worksheet_write_string(sheet, r, 3, Address(i).toUtf8().constData(), nullptr);
            worksheet_write_string(sheet, r, 4, Note(i).toUtf8().constData(), nullptr);
        }
        if (workbook_close(book) != LXW_NO_ERROR)
            qFatal("cannot write the shared-strings workbook");
    }

    // The hostile workbooks by name, written when first asked for.
    const QString& Hostile(const QString& name, const longcell::TLongCell& shape)
    {
        QString& path = hostile[name];
        if (path.isEmpty()) {
            path = files.filePath(name + QStringLiteral(".xlsx"));
            if (!longcell::WriteLongCell(path, shape))
                qFatal("cannot write a hostile workbook");
        }
        return path;
    }
    const QString& LongCell() { return Hostile(QStringLiteral("long"), {300'000'000}); }
    std::map<QString, QString> hostile;

    void ClearCustomers() { db->Exec(db->UserConnection, QStringLiteral("delete from 用户表")); }
    // Every timed write starts from the same file: the rows deleted and the write-ahead log
    // folded back into the database (a checkpoint falls on no one run by chance).
    void Settle() { db->Exec(db->UserConnection, QStringLiteral("pragma wal_checkpoint(truncate)")); }
};

Fixture& fixture()
{
    static Fixture& f = bench::Keep(std::make_unique<Fixture>());
    return f;
}

const QString& FileOf(Fixture& f, const QString& kind)
{
    return kind == u"csv" ? f.csv : f.xlsx;
}

QString FirstTable(const QString& path)
{
    QStringList names;
    tables::GetTableNames(path, names);
    return names.value(0);
}

// One timed read of the table; false when it was not read whole.
bool TimeRead(const QString& path, const QString& table, TBest& best)
{
    ResetPeak(); // every timed step starts from a trimmed heap, as the import does
    QElapsedTimer t;
    t.start();
    const double cpu = CpuMs();
    {
        tables::TTable out; // released inside the timing, as the import releases it
        if (!tables::ReadTable(path, table, out) || out.rows.size() != size_t(Rows))
            return false;
    }
    best.Add(double(t.nsecsElapsed()) / 1e6, CpuMs() - cpu);
    return true;
}

// The bare insert of the CSV's rows: SQLite's own interface on a connection of its own with the
// client's settings, the rows the import stores (the birthday's stand-in included).
class TBareInsert {
public:
    explicit TBareInsert(Fixture& f) : m_f(f)
    {
        tables::ReadTable(f.csv, FirstTable(f.csv), m_table);
        m_group = f.db->Query(f.db->UserConnection, QStringLiteral("select min(目录编号) from 目录表"))
                      .rows.front()
                      .value(0)
                      .toInt();
        if (sqlite3_open_v2(f.db->UserDbPath.toUtf8().constData(), &m_handle, SQLITE_OPEN_READWRITE,
                            nullptr) != SQLITE_OK) {
            sqlite3_close(m_handle);
            m_handle = nullptr;
            return;
        }
        sqlite3_exec(m_handle, "pragma synchronous=normal", nullptr, nullptr, nullptr);
    }
    ~TBareInsert() { sqlite3_close(m_handle); }
    TBareInsert(const TBareInsert&) = delete;
    TBareInsert& operator=(const TBareInsert&) = delete;

    bool Ok() const { return m_handle && m_table.rows.size() == size_t(Rows); }

    // One timed insert into the emptied table; the rows are deleted again afterwards.
    void Run(TBest& best)
    {
        static const QByteArray birthday = QByteArrayLiteral("1920-12-31 00:00:00");
        m_f.ClearCustomers();
        m_f.Settle();
        ResetPeak();
        QElapsedTimer t;
        t.start();
        const double cpu = CpuMs();
        sqlite3_exec(m_handle, "begin", nullptr, nullptr, nullptr);
        sqlite3_stmt* stmt = nullptr;
        sqlite3_prepare_v2(m_handle,
                           "insert into 用户表(组别,姓名,手机,单位,地址,备注,生日) values(?,?,?,?,?,?,?)", -1,
                           &stmt, nullptr);
        for (const QStringList& row : m_table.rows) {
            sqlite3_bind_int(stmt, 1, m_group);
            for (int c = 0; c < 5; ++c) {
                const QByteArray value = row[c].toUtf8();
                sqlite3_bind_text(stmt, c + 2, value.constData(), int(value.size()), SQLITE_TRANSIENT);
            }
            sqlite3_bind_text(stmt, 7, birthday.constData(), int(birthday.size()), SQLITE_STATIC);
            sqlite3_step(stmt);
            sqlite3_reset(stmt);
        }
        sqlite3_finalize(stmt);
        sqlite3_exec(m_handle, "commit", nullptr, nullptr, nullptr);
        best.Add(double(t.nsecsElapsed()) / 1e6, CpuMs() - cpu);
        m_f.ClearCustomers();
    }

private:
    Fixture& m_f;
    tables::TTable m_table;
    int m_group = 0;
    sqlite3* m_handle = nullptr;
};

void BM_Read(benchmark::State& state, const QString& kind)
{
    Fixture& f = fixture();
    const QString path = FileOf(f, kind);
    const QString table = FirstTable(path);
    for (auto _ : state) {
        TBest one;
        if (!TimeRead(path, table, one)) {
            state.SkipWithError("the file was not read whole");
            return;
        }
        f.read[kind].Add(one.ms, one.cpuMs);
        state.SetIterationTime(one.ms / 1e3);
    }
}

void BM_Insert(benchmark::State& state)
{
    TBareInsert insert(fixture());
    if (!insert.Ok()) {
        state.SkipWithError("cannot open the account database");
        return;
    }
    for (auto _ : state) {
        TBest one;
        insert.Run(one);
        state.SetIterationTime(one.ms / 1e3);
    }
}

// Each round times the read, the bare insert and the import in turn, so that a machine that is
// slower for a while slows all three alike; the ratio compares the fastest of each.
void BM_Import(benchmark::State& state, const QString& kind)
{
    Fixture& f = fixture();
    const QString path = FileOf(f, kind);
    const QString table = FirstTable(path);
    TBareInsert bare(f);
    if (!bare.Ok()) {
        state.SkipWithError("cannot open the account database");
        return;
    }
    TBest best, read, insert;
    qint64 peakGrowthKb = 0;
    for (auto _ : state) {
        if (!TimeRead(path, table, read)) {
            state.SkipWithError("the file was not read whole");
            return;
        }
        bare.Run(insert);
        f.ClearCustomers();
        f.Settle();
        TTableImport import(*f.db, f.db->UserConnection);
        import.SourceFile = path;
        import.Table = table;
        import.Pairs = {{"F1", "姓名"}, {"F2", "手机"}, {"F3", "单位"}, { "F4", "地址" }};
        import.Unpaired = {QStringLiteral("F5")};
        ResetPeak();
        const qint64 before = StatusKb("VmRSS:");
        QElapsedTimer t;
        t.start();
        const double cpu = CpuMs();
        const TImportResult result = import.Execute();
        const double ms = double(t.nsecsElapsed()) / 1e6;
        best.Add(ms, CpuMs() - cpu);
        peakGrowthKb = std::max(peakGrowthKb, StatusKb("VmHWM:") - before);
        if (!result.finished || result.imported != Rows) {
            state.SkipWithError(
                ("the import did not write every row: " + result.error.toStdString()).c_str());
            return;
        }
        state.SetIterationTime(ms / 1e3);
    }
    f.ClearCustomers();
    state.counters["ratio_to_read_insert"] = best.ms / (read.ms + insert.ms);
    state.counters["cpu_ratio_to_read_insert"] = best.cpuMs / (read.cpuMs + insert.cpuMs);
    state.counters["peak_growth_mb"] = double(peakGrowthKb) / 1024.0;
    state.counters["file_mb"] = double(QFileInfo(path).size()) / (1 << 20);
}

// Every XML part of the package unpacked and its tokens stepped through: the work no reader of
// the format can skip.
void BM_UnzipScan(benchmark::State& state)
{
    Fixture& f = fixture();
    for (auto _ : state) {
        ResetPeak();
        QElapsedTimer t;
        t.start();
        const double cpu = CpuMs();
        int rc = 0;
        zip_t* archive = zip_open(QFile::encodeName(f.shared).constData(), ZIP_RDONLY, &rc);
        if (!archive) {
            state.SkipWithError("cannot open the workbook");
            return;
        }
        qint64 tokens = 0;
        for (zip_int64_t i = 0; i < zip_get_num_entries(archive, 0); ++i) {
            const QByteArray name = zip_get_name(archive, zip_uint64_t(i), 0);
            if (!name.endsWith(".xml") && !name.endsWith(".rels"))
                continue;
            zip_file_t* file = zip_fopen_index(archive, zip_uint64_t(i), 0);
            QByteArray bytes;
            char buffer[65536];
            for (zip_int64_t n; (n = zip_fread(file, buffer, sizeof buffer)) > 0;)
                bytes.append(buffer, qsizetype(n));
            zip_fclose(file);
            QXmlStreamReader xml(bytes);
            while (!xml.atEnd())
                tokens += xml.readNext() != QXmlStreamReader::Invalid;
        }
        zip_discard(archive);
        benchmark::DoNotOptimize(tokens);
        const double ms = double(t.nsecsElapsed()) / 1e6;
        f.read[QStringLiteral("unzip")].Add(ms, CpuMs() - cpu);
        state.SetIterationTime(ms / 1e3);
    }
}

// The table reader on the same workbook, against the floor above.
void BM_ReadShared(benchmark::State& state)
{
    Fixture& f = fixture();
    const QString table = FirstTable(f.shared);
    TBest best;
    for (auto _ : state) {
        ResetPeak();
        QElapsedTimer t;
        t.start();
        const double cpu = CpuMs();
        tables::TTable out;
        if (!tables::ReadTable(f.shared, table, out) || out.rows.size() != size_t(Rows) ||
            out.rows.back().value(1) != QString::number(Mobile(Rows - 1))) {
            state.SkipWithError("the workbook was not read whole");
            return;
        }
        const double ms = double(t.nsecsElapsed()) / 1e6;
        best.Add(ms, CpuMs() - cpu);
        state.SetIterationTime(ms / 1e3);
    }
    const TBest& floor = f.read[QStringLiteral("unzip")];
    state.counters["ratio_to_unzip_scan"] = best.ms / floor.ms;
    state.counters["cpu_ratio_to_unzip_scan"] = best.cpuMs / floor.cpuMs;
}

// Every part of the long-cell workbook unpacked, the bytes dropped.
void BM_UnzipLongCell(benchmark::State& state)
{
    Fixture& f = fixture();
    const QString& path = f.LongCell();
    for (auto _ : state) {
        ResetPeak();
        QElapsedTimer t;
        t.start();
        const double cpu = CpuMs();
        int rc = 0;
        zip_t* archive = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, &rc);
        if (!archive) {
            state.SkipWithError("cannot open the workbook");
            return;
        }
        qint64 bytes = 0;
        QByteArray buffer(64 << 10, Qt::Uninitialized);
        for (zip_int64_t i = 0; i < zip_get_num_entries(archive, 0); ++i) {
            zip_file_t* file = zip_fopen_index(archive, zip_uint64_t(i), 0);
            for (zip_int64_t n; (n = zip_fread(file, buffer.data(), zip_uint64_t(buffer.size()))) > 0;)
                bytes += n;
            zip_fclose(file);
        }
        zip_discard(archive);
        benchmark::DoNotOptimize(bytes);
        const double ms = double(t.nsecsElapsed()) / 1e6;
        f.read[QStringLiteral("long cell")].Add(ms, CpuMs() - cpu);
        state.SetIterationTime(ms / 1e3);
    }
}

// One timed read of path as the windows read it (sheet "Sheet1$"), by the clock and by processor
// time, with the growth of the peak resident memory; the reason it was refused, empty when read.
struct TOneRead {
    double ms = 0, cpuMs = 0;
    qint64 peakGrowthKb = 0;
    QString refused;
    tables::TTable table;
};
TOneRead ReadOnce(const QString& path)
{
    TOneRead one;
    ResetPeak();
    const qint64 before = StatusKb("VmRSS:");
    QElapsedTimer t;
    t.start();
    const double cpu = CpuMs();
    if (!tables::ReadTable(path, QStringLiteral("Sheet1$"), one.table, &one.refused) && one.refused.isEmpty())
        one.refused = QStringLiteral("?");
    one.ms = double(t.nsecsElapsed()) / 1e6;
    one.cpuMs = CpuMs() - cpu;
    one.peakGrowthKb = StatusKb("VmHWM:") - before;
    return one;
}

// The table reader on the long-cell workbook, against the floor above.
void BM_ReadLongCell(benchmark::State& state)
{
    Fixture& f = fixture();
    const QString& path = f.LongCell();
    TBest best;
    qint64 peakGrowthKb = 0;
    for (auto _ : state) {
        const TOneRead one = ReadOnce(path);
        if (!one.refused.isEmpty() || one.table.rows.size() != 1 ||
            one.table.rows[0].value(1).size() != 65536) {
            state.SkipWithError(("the workbook was not read: " + one.refused.toStdString()).c_str());
            return;
        }
        best.Add(one.ms, one.cpuMs);
        peakGrowthKb = std::max(peakGrowthKb, one.peakGrowthKb);
        state.SetIterationTime(one.ms / 1e3);
    }
    const TBest& floor = f.read[QStringLiteral("long cell")];
    state.counters["ratio_to_unzip"] = best.ms / floor.ms;
    state.counters["cpu_ratio_to_unzip"] = best.cpuMs / floor.cpuMs;
    state.counters["seconds"] = best.ms / 1e3;
    state.counters["peak_growth_mb"] = double(peakGrowthKb) / 1024.0;
    state.counters["file_mb"] = double(QFileInfo(path).size()) / (1 << 20);
}

// A hostile workbook refused with its reason: the slowest and the largest of the runs.
void BM_Refuse(benchmark::State& state, const QString& name, const longcell::TLongCell& shape,
               const QString& reason)
{
    Fixture& f = fixture();
    const QString& path = f.Hostile(name, shape);
    double ms = 0, cpuMs = 0;
    qint64 peakGrowthKb = 0;
    for (auto _ : state) {
        const TOneRead one = ReadOnce(path);
        if (!one.refused.contains(reason)) {
            state.SkipWithError(
                ("the workbook was not refused as it should be: " + one.refused.toStdString()).c_str());
            return;
        }
        ms = std::max(ms, one.ms);
        cpuMs = std::max(cpuMs, one.cpuMs);
        peakGrowthKb = std::max(peakGrowthKb, one.peakGrowthKb);
        state.SetIterationTime(one.ms / 1e3);
    }
    state.counters["seconds"] = ms / 1e3;
    state.counters["cpu_seconds"] = cpuMs / 1e3;
    state.counters["peak_growth_mb"] = double(peakGrowthKb) / 1024.0;
    state.counters["file_mb"] = double(QFileInfo(path).size()) / (1 << 20);
}

} // namespace

BENCHMARK(BM_UnzipLongCell)
    ->Name("x_unzip_long_cell")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2);
BENCHMARK(BM_ReadLongCell)
    ->Name("read_long_cell")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2);
BENCHMARK_CAPTURE(BM_Refuse, issue, QStringLiteral("issue"), longcell::TLongCell{950'000'000},
                  QStringLiteral("解压后超过"))
    ->Name("refuse_issue_workbook")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2);
BENCHMARK_CAPTURE(BM_Refuse, dense, QStringLiteral("dense"),
                  longcell::TLongCell{1, false, 0, 0, 1, 200'000'000}, QStringLiteral("解压后超过"))
    ->Name("refuse_dense_markup")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK_CAPTURE(BM_Refuse, padded, QStringLiteral("padded"),
                  longcell::TLongCell{1, false, 1'990'000, 0, 25}, QStringLiteral("表格太大"))
    ->Name("refuse_padded_rows")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2);
BENCHMARK(BM_UnzipScan)
    ->Name("x_unzip_scan_xlsx")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
BENCHMARK(BM_ReadShared)->Name("read_xlsx")->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(BM_Read, csv, QStringLiteral("csv"))
    ->Name("x_read_csv")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
BENCHMARK_CAPTURE(BM_Read, xlsx, QStringLiteral("xlsx"))
    ->Name("x_read_xlsx")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
BENCHMARK(BM_Insert)->Name("x_insert")->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(BM_Import, csv, QStringLiteral("csv"))
    ->Name("import_csv")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);
BENCHMARK_CAPTURE(BM_Import, xlsx, QStringLiteral("xlsx"))
    ->Name("import_xlsx")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);

int main(int argc, char** argv)
{
    return RunWidgetBenchmarks(argc, argv, [] { fixture(); });
}
