// Chat history over 100 000 stored rows of one colleague: the time to read page 1, 100
// and 5 000 of 20 rows (the goal is flat, at most 20 ms each), and the search over
// 50 000 rows of which one in ten carries a picture (rows per second), with the largest
// delay the owner's event loop sees while the worker searches.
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

THistoryFixture& PagingFixture()
{
    static THistoryFixture fixture(QStringLiteral("7"), 100000, 0);
    return fixture;
}

void BM_HistoryPage(benchmark::State& state)
{
    THistoryFixture& f = PagingFixture();
    const TTalkHistoryStore store(&f.db, f.conn);
    const THistoryScope scope = THistoryScope::colleague(QStringLiteral("7"));
    const int page = int(state.range(0));
    for (auto _ : state) {
        const int count = store.Count(scope);
        const std::vector<TDItem> rows =
            store.Rows(scope, (page - 1) * talkhistory::PageSize, talkhistory::PageSize);
        if (count != 100000 || rows.size() != size_t(talkhistory::PageSize))
            state.SkipWithError("wrong page");
    }
    state.SetLabel("count + page of 20");
}
BENCHMARK(BM_HistoryPage)->Arg(1)->Arg(100)->Arg(5000)->Unit(benchmark::kMillisecond);

void BM_HistorySearch(benchmark::State& state)
{
    static THistoryFixture f(QStringLiteral("7"), 50000, 10);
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
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
