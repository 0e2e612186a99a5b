// The SMS workbench on large jobs, each measured against its floor in the same run:
// - loading 50 000 receivers from a number file (read, check, each once, the tree) against
//   reading the file's lines;
// - merging a personalised message for 50 000 receivers against the bare bound lookups of
//   the same rows.
// The counter "ratio" is the workbench's time over the floor's.
#include "bench/BenchMain.h"
#include "core/GlobalParameter.h"
#include "core/QvDb.h"
#include "services/sms/MergeMessages.h"
#include "services/sms/Receivers.h"
#include "services/sms/w_pelgram.h"
#include "tests/support/client/TestDatabase.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTreeWidget>

namespace {

constexpr int kCount = 50000;

QString Number(int i)
{
    return QStringLiteral("138%1").arg(i, 8, 10, QLatin1Char('0'));
}

void BM_ReceiversFromFile(benchmark::State& state)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("numbers.txt"));
    {
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        for (int i = 0; i < kCount; ++i)
            file.write((Number(i % (kCount - 100)) + QStringLiteral("\r\n")).toLatin1()); // a few repeats
    }
    qint64 floorNs = 0, loadNs = 0, logicNs = 0;
    TForm_pelgram window;
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        QFile file(path);
        file.open(QIODevice::ReadOnly);
        const QStringList lines = QString::fromUtf8(file.readAll()).split(QStringLiteral("\r\n"));
        benchmark::DoNotOptimize(lines.size());
        floorNs += t.nsecsElapsed();

        t.restart();
        TReceivers receivers;
        for (const QString& n : sms::NumbersOfLines(*sms::ReadReceiverFile(path)))
            receivers.Add(n);
        logicNs += t.nsecsElapsed();

        t.restart();
        window.LoadNumberFile(path);
        loadNs += t.nsecsElapsed();
        if (window.ReceiverNumbers.Count() != kCount - 100)
            state.SkipWithError("wrong count");
    }
    state.counters["ratio"] = double(loadNs) / double(floorNs);
    state.counters["ratio_without_tree"] = double(logicNs) / double(floorNs);
    state.counters["load_ms"] = double(loadNs) / 1e6 / double(state.iterations());
}
BENCHMARK(BM_ReceiversFromFile)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_MergeMessages(benchmark::State& state)
{
    clienttest::TAccountDb account;
    if (!account.Prepare(QStringLiteral("bench")) || !account.db->OpenUser()) {
        state.SkipWithError("no database");
        return;
    }
    TQvDatabase& db = *account.db;
    db.BeginTransaction(db.UserConnection);
    for (int i = 0; i < kCount; ++i)
        db.ExecSQL(db.UserConnection, QStringLiteral("insert into 用户表(手机, 姓名, 性别) values (?, ?, ?)"),
                   {Number(i), QStringLiteral("客户%1").arg(i), i % 2});
    db.Commit(db.UserConnection);
    TReceivers receivers;
    for (int i = 0; i < kCount; ++i)
        receivers.Add(Number(i));
    const sms::TMergeSource source{&db, db.UserConnection, sms::MergeFields(db.FieldsAdmin())};
    const QString content =
        QStringLiteral("尊敬的[姓名][性别]，您好：本周六上午九点在公司召开客户答谢会，敬请光临。");
    qint64 floorNs = 0, mergeNs = 0;
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        qsizetype rows = 0;
        const QStringList& numbers = receivers.Numbers();
        for (qsizetype at = 0; at < numbers.size(); at += source.BatchSize) {
            QString marks;
            QVariantList params;
            for (const QString& n : numbers.mid(at, source.BatchSize)) {
                marks += marks.isEmpty() ? QStringLiteral("?") : QStringLiteral(",?");
                params << n;
            }
            rows +=
                qsizetype(db.Query(db.UserConnection,
                                   QStringLiteral("select 手机, [姓名], [性别] from 用户表 where 手机 in (") +
                                       marks + u')',
                                   params)
                              .rows.size());
        }
        benchmark::DoNotOptimize(rows);
        floorNs += t.nsecsElapsed();
        t.restart();
        sms::MergeMessages(receivers, content, source);
        mergeNs += t.nsecsElapsed();
    }
    state.counters["ratio"] = double(mergeNs) / double(floorNs);
    state.counters["merge_ms"] = double(mergeNs) / 1e6 / double(state.iterations());
}
BENCHMARK(BM_MergeMessages)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char** argv)
{
    return RunWidgetBenchmarks(argc, argv);
}
