// Chat history of one colleague at 10 000 and 1 000 000 stored rows: the time to count
// and read the first, a middle and the last page of 20 (the middle one reached from the
// page before it), as the ratio of the two sizes (goal: flat, at most 2x, and at most
// 2 ms at a million rows); the old way (count walked, rows skipped) at the middle page
// for comparison. And the search over
// 50 000 rows of which one in ten carries a picture (rows per second), with the largest
// delay the owner's event loop sees while the worker searches.
#include "bench/BenchMain.h"
#include "conversations/RtfWriter.h"
#include "conversations/TalkHistory.h"
#include "conversations/TalkHistorySearch.h"
#include "core/QvDb.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QImage>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <cstdio>

namespace {

struct THistoryFixture {
    QTemporaryDir dir;
    QString conn;
    TQvDatabase db;

    THistoryFixture(const QString& friendId, int rows, int pictureEvery)
    {
        const QString path = dir.filePath(QStringLiteral("bench.mdb"));
        TQvDatabase::CreateMdbFile(path);
        conn = TQvDatabase::ConnectionStringFor(path);
        const TQvTableDef* t = FindQvTable(QStringLiteral("聊天记录"));
        db.CreateTable(conn, t->name, t->columns);
        QImage image(32, 32, QImage::Format_RGB32);
        image.fill(Qt::red);
        QBuffer png;
        png.open(QIODevice::WriteOnly);
        image.save(&png, "PNG");
        db.BeginTransaction(conn);
        for (int i = 0; i < rows; ++i) {
            MessageContent content;
            content.appendText(
                QStringLiteral("第%1条消息 hello world, some ordinary words of a chat line").arg(i));
            if (pictureEvery > 0 && i % pictureEvery == 0) {
                MessagePicture picture;
                picture.data = png.data();
                picture.kind = PictureKind::Png;
                content.appendPicture(picture);
            }
            db.ExecSQL(conn,
                       QStringLiteral("insert into 聊天记录(好友ID, 好友姓名, 聊天时间, 聊天内容, 会议ID) "
                                      "values(?, '张三', ?, ?, '0')"),
                       {friendId,
                        QDateTime(QDate(2026, 1, 1), QTime(0, 0))
                            .addSecs(i)
                            .toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")),
                        WriteRtf(content)});
        }
        db.Commit(conn);
    }
    ~THistoryFixture() { TQvDatabase::CloseConnections(conn); }
};

// One colleague's rows, every row the same stored message (the paging reads keys, not texts).
struct TPagingFixture {
    QTemporaryDir dir;
    QString conn;
    TQvDatabase db;
    int rows;
    THistoryMark middle; // two pages before the middle one

    explicit TPagingFixture(int rowCount) : rows(rowCount)
    {
        const QString path = dir.filePath(QStringLiteral("paging.mdb"));
        TQvDatabase::CreateMdbFile(path);
        conn = TQvDatabase::ConnectionStringFor(path);
        const TQvTableDef* t = FindQvTable(QStringLiteral("聊天记录"));
        db.CreateTable(conn, t->name, t->columns);
        MessageContent content;
        content.appendText(QStringLiteral("hello world, some ordinary words of a chat line"));
        const QByteArray rtf = WriteRtf(content);
        db.BeginTransaction(conn);
        for (int i = 0; i < rowCount; ++i) {
            // Another colleague's row now and then, as a real log interleaves them.
            if (i % 10 == 0)
                db.ExecSQL(
                    conn,
                    QStringLiteral("insert into 聊天记录(好友ID, 好友姓名, 聊天时间, 聊天内容, 会议ID) "
                                   "values('8', '李四', '2026-01-01 00:00:00', ?, '0')"),
                    {rtf});
            db.ExecSQL(conn,
                       QStringLiteral("insert into 聊天记录(好友ID, 好友姓名, 聊天时间, 聊天内容, 会议ID) "
                                      "values('7', '张三', '2026-01-01 00:00:00', ?, '0')"),
                       {rtf});
        }
        db.Commit(conn);
        // The first use makes the index and the kept counts once; not part of a page.
        TTalkHistoryStore(&db, conn).Count(THistoryScope::colleague(QStringLiteral("7")));
    }
    ~TPagingFixture() { TQvDatabase::CloseConnections(conn); }
};

TPagingFixture& Paging(int rows)
{
    static TPagingFixture& small = bench::Keep(std::make_unique<TPagingFixture>(10000));
    static TPagingFixture& large = bench::Keep(std::make_unique<TPagingFixture>(1000000));
    return rows == small.rows ? small : large;
}

enum WhichPage { First, Middle, Last };

// One page as the pane shows it after a click: the kept count, then the page's rows; the
// middle page is reached with "<" from the page before it (its mark), the page before
// that one reached the same way.
double PageMs(TPagingFixture& f, WhichPage which, bool byOffset)
{
    const TTalkHistoryStore store(&f.db, f.conn);
    const THistoryScope scope = THistoryScope::colleague(QStringLiteral("7"));
    const int pages = THistoryPager::PageCount(f.rows);
    const int start = which == First    ? 1
                      : which == Middle ? (pages / 2) * talkhistory::PageSize + 1
                                        : THistoryPager::OldestStart(f.rows);
    THistoryMark mark;
    if (which == Middle && !byOffset) {
        // The reader jumped to the middle once (rows skipped on the index, not timed) and
        // has been paging with "<" since: the page before this one was just read by key.
        if (f.middle.size == 0)
            store.PanePage(scope, f.rows, start - 2 * talkhistory::PageSize, nullptr, &f.middle);
        mark = f.middle;
        store.PanePage(scope, f.rows, start - talkhistory::PageSize, nullptr, &mark);
    }
    QElapsedTimer timer;
    timer.start();
    std::vector<TDItem> items;
    int count = 0;
    if (byOffset) { // the count walked and the rows skipped, as every page did before
        const TDbRows counted = f.db.Query(
            f.conn, QStringLiteral("select count(*) as n from 聊天记录 where 会议ID='0' and 好友ID='7'"));
        count = counted.value(0, QStringLiteral("n")).toInt();
        items = store.Rows(scope, start - 1, THistoryPager::RowsOnPage(count, start));
    } else {
        count = store.Count(scope);
        items = store.PanePage(scope, count, start, nullptr, &mark);
    }
    const double ms = double(timer.nsecsElapsed()) / 1e6;
    if (count != f.rows || int(items.size()) != THistoryPager::RowsOnPage(f.rows, start))
        return -1;
    return ms;
}

// Reports the page at 10 000 and at 1 000 000 rows (median of the runs) and their ratio
// (goal: at most 2, and at most 2 ms at a million rows).
void BM_HistoryPage(benchmark::State& state)
{
    const auto which = WhichPage(state.range(0));
    const bool byOffset = state.range(1) != 0;
    TPagingFixture& small = Paging(10000);
    TPagingFixture& large = Paging(1000000);
    std::vector<double> smallMs, largeMs;
    for (auto _ : state) {
        const double s = PageMs(small, which, byOffset);
        const double l = PageMs(large, which, byOffset);
        if (s < 0 || l < 0) {
            state.SkipWithError("wrong page");
            return;
        }
        smallMs.push_back(s);
        largeMs.push_back(l);
        state.SetIterationTime(l / 1e3);
    }
    const auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    };
    state.counters["ms_10k"] = median(smallMs);
    state.counters["ms_1m"] = median(largeMs);
    state.counters["ratio_1m_to_10k"] = median(largeMs) / median(smallMs);
    static const char* const names[] = {"first", "middle", "last"};
    state.SetLabel(std::string(names[which]) + (byOffset ? " page, counted and skipped" : " page by key"));
}
BENCHMARK(BM_HistoryPage)
    ->ArgsProduct({{First, Middle, Last}, {0}})
    ->Args({Middle, 1})
    ->Iterations(25)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

void BM_HistorySearch(benchmark::State& state)
{
    static THistoryFixture& f =
        bench::Keep(std::make_unique<THistoryFixture>(QStringLiteral("7"), 50000, 10));
    qint64 rows = 0;
    qint64 worstGapMs = 0;
    for (auto _ : state) {
        TTalkHistorySearch search;
        QEventLoop loop;
        QObject::connect(&search, &TTalkHistorySearch::finished, &loop, [&](const THistorySearchResult& r) {
            rows += r.rowsRead;
            loop.quit();
        });
        QElapsedTimer gap;
        QTimer tick;
        tick.setInterval(5);
        QObject::connect(&tick, &QTimer::timeout, &loop,
                         [&] { worstGapMs = qMax(worstGapMs, gap.restart()); });
        search.Start(&f.db, f.conn, {THistoryScope(), QStringLiteral("第49999条"), {}, {}});
        gap.start();
        tick.start();
        loop.exec();
    }
    state.counters["rows_per_s"] = benchmark::Counter(double(rows), benchmark::Counter::kIsRate);
    state.counters["worst_event_gap_ms"] = double(worstGapMs);
}
BENCHMARK(BM_HistorySearch)->Iterations(2)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    bench::RunBenchmarks(argc, argv);
    return 0;
}
