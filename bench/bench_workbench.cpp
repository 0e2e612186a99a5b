// The SMS workbench on large jobs, each measured against its floor in the same run:
// - loading 50 000 receivers from a number file (read, check, each once, the tree, until the
//   window has them) against reading the file's lines; goal: ratio within 3;
// - merging a personalised message for 50 000 receivers against the bare bound lookups of
//   the same rows; goal: ratio within 2;
// - the longest stretch the main thread is busy while the workbench loads those receivers
//   and while it sends a mass message and a one-to-one job to them (a 1 ms timer measures
//   the gaps of the event loop, "main_thread_worst_gap_ms" by the clock and
//   "main_thread_worst_busy_ms" by the main thread's own processor time within a gap, which a
//   busy machine that leaves the thread waiting does not stretch); goal: no gap beyond 16 ms.
// The counter "ratio" is the workbench's fastest run over the floor's fastest, both taken in
// the same iterations (the fastest runs are the ones a busy machine disturbed least);
// "cpu_ratio" compares processor time (of the whole process while the workbench loads, its
// worker included).
#include "bench/BenchMain.h"
#include "core/DataModule.h"
#include "core/GlobalParameter.h"
#include "core/QvDb.h"
#include "core/U_BaseClass.h"
#include "platform/MessageBox.h"
#include "services/sms/MergeMessages.h"
#include "services/sms/PictureMemo.h"
#include "services/sms/Receivers.h"
#include "services/sms/SmsServices.h"
#include "services/sms/w_pelgram.h"
#include "session/Session.h"
#include "tests/support/client/TestDatabase.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <ctime>
#include <limits>

namespace {

constexpr int kCount = 50000;
constexpr qint64 kNever = std::numeric_limits<qint64>::max();

qint64 CpuNs(clockid_t clock)
{
    timespec t{};
    clock_gettime(clock, &t);
    return qint64(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

// The gaps between the turns of the main thread's event loop, seen by a 1 ms timer.
struct TGapProbe {
    static constexpr qint64 Limit = 16'000'000;
    QTimer ticker;
    QElapsedTimer gap;
    qint64 cpuAt = 0;
    qint64 worstNs = 0, worstBusyNs = 0;
    int longGaps = 0, longBusy = 0;

    TGapProbe()
    {
        ticker.setInterval(1);
        QObject::connect(&ticker, &QTimer::timeout, [this] { Tick(); });
    }
    void Start()
    {
        gap.start();
        cpuAt = CpuNs(CLOCK_THREAD_CPUTIME_ID);
        ticker.start();
    }
    void Stop()
    {
        Tick();
        ticker.stop();
    }
    void Tick()
    {
        const qint64 ns = gap.nsecsElapsed();
        const qint64 cpu = CpuNs(CLOCK_THREAD_CPUTIME_ID);
        worstNs = std::max(worstNs, ns);
        worstBusyNs = std::max(worstBusyNs, cpu - cpuAt);
        longGaps += ns > Limit;
        longBusy += cpu - cpuAt > Limit;
        gap.restart();
        cpuAt = cpu;
    }
    void Report(benchmark::State& state) const
    {
        state.counters["main_thread_worst_gap_ms"] = double(worstNs) / 1e6;
        state.counters["gaps_over_16ms"] = longGaps;
        state.counters["main_thread_worst_busy_ms"] = double(worstBusyNs) / 1e6;
        state.counters["busy_over_16ms"] = longBusy;
    }
};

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
    qint64 floorNs = kNever, loadNs = kNever, logicNs = kNever, floorCpu = kNever, loadCpu = kNever;
    TForm_pelgram window;
    window.show();
    QCoreApplication::processEvents(); // the window's first layout and paint are not the load's
    TGapProbe probe;
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        qint64 cpu = CpuNs(CLOCK_THREAD_CPUTIME_ID);
        QFile file(path);
        file.open(QIODevice::ReadOnly);
        const QStringList lines = QString::fromUtf8(file.readAll()).split(QStringLiteral("\r\n"));
        benchmark::DoNotOptimize(lines.size());
        floorNs = std::min(floorNs, t.nsecsElapsed());
        floorCpu = std::min(floorCpu, CpuNs(CLOCK_THREAD_CPUTIME_ID) - cpu);

        t.restart();
        TReceivers receivers;
        for (const QString& n : sms::NumbersOfLines(*sms::ReadReceiverFile(path)))
            receivers.Add(n);
        logicNs = std::min(logicNs, t.nsecsElapsed());

        QEventLoop loop;
        QObject::connect(&window, &TForm_pelgram::receiversLoaded, &loop, &QEventLoop::quit);
        t.restart();
        cpu = CpuNs(CLOCK_PROCESS_CPUTIME_ID);
        probe.Start();
        window.LoadNumberFile(path);
        if (window.Loading())
            loop.exec();
        loadNs = std::min(loadNs, t.nsecsElapsed());
        loadCpu = std::min(loadCpu, CpuNs(CLOCK_PROCESS_CPUTIME_ID) - cpu);
        probe.Stop();
        if (window.ReceiverNumbers.Count() != kCount - 100)
            state.SkipWithError("wrong count");
    }
    state.counters["ratio"] = double(loadNs) / double(floorNs);
    state.counters["cpu_ratio"] = double(loadCpu) / double(floorCpu);
    probe.Report(state);
    state.counters["ratio_without_tree"] = double(logicNs) / double(floorNs);
    state.counters["load_ms"] = double(loadNs) / 1e6;
}
BENCHMARK(BM_ReceiversFromFile)->Unit(benchmark::kMillisecond)->Iterations(10);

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
    qint64 floorNs = kNever, mergeNs = kNever, floorCpu = kNever, mergeCpu = kNever;
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        qint64 cpu = CpuNs(CLOCK_THREAD_CPUTIME_ID);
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
        floorNs = std::min(floorNs, t.nsecsElapsed());
        floorCpu = std::min(floorCpu, CpuNs(CLOCK_THREAD_CPUTIME_ID) - cpu);
        t.restart();
        cpu = CpuNs(CLOCK_THREAD_CPUTIME_ID);
        sms::MergeMessages(receivers, content, source);
        mergeNs = std::min(mergeNs, t.nsecsElapsed());
        mergeCpu = std::min(mergeCpu, CpuNs(CLOCK_THREAD_CPUTIME_ID) - cpu);
    }
    state.counters["ratio"] = double(mergeNs) / double(floorNs);
    state.counters["cpu_ratio"] = double(mergeCpu) / double(floorCpu);
    state.counters["merge_ms"] = double(mergeNs) / 1e6;
}
BENCHMARK(BM_MergeMessages)->Unit(benchmark::kMillisecond)->Iterations(5);

// Sending to 50 000 receivers: a mass message and a one-to-one job, each from the click to its
// requests handed to a sink in place of the session, with the main thread's longest gap.
void BM_SendStall(benchmark::State& state)
{
    TQvClient client(false);
    client.Status = 0;
    TQvClient* before = CurrentAccount().Client;
    CurrentAccount().Client = &client;
    TSkinMessage::SetResponder([](TMessageKind, const QString&) { return mrYes; });
    qsizetype posted = 0;
    TSession session(client);
    session.SetPoster([&](std::unique_ptr<TQvAction>) { ++posted; });
    sms::WireSession(session);
    QStringList numbers;
    for (int i = 0; i < kCount; ++i)
        numbers << Number(i);
    TForm_pelgram window;
    window.show();
    window.AddReceivers(numbers);
    window.Editor->setPlainText(QStringLiteral("本周六上午九点在公司召开客户答谢会，敬请光临。"));
    QCoreApplication::processEvents();
    qint64 sendNs = 0;
    TGapProbe probe;
    const auto send = [&] {
        QEventLoop loop;
        QObject::connect(&window, &TForm_pelgram::sendPrepared, &loop, &QEventLoop::quit);
        QElapsedTimer t;
        t.start();
        probe.Start();
        window.Button10Click();
        if (window.Preparing())
            loop.exec();
        probe.Stop();
        sendNs += t.nsecsElapsed();
    };
    for (auto _ : state) {
        window.SendMode.clear();
        send();
        window.SendMode = QStringLiteral("一对一");
        for (const QString& n : numbers)
            window.ReceiverNumbers.SetContent(n, QStringLiteral("尊敬的客户") + n + QStringLiteral("，您好"));
        send();
    }
    if (posted != 2 * qsizetype(state.iterations()) * kCount / 100)
        state.SkipWithError("not every batch was sent");
    state.counters["send_ms"] = double(sendNs) / 1e6 / double(2 * state.iterations());
    probe.Report(state);
    TSkinMessage::SetResponder(nullptr);
    CurrentAccount().Client = before;
}
BENCHMARK(BM_SendStall)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char** argv)
{
    return RunWidgetBenchmarks(argc, argv);
}
