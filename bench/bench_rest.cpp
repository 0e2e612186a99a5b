// The signed-in main window at rest, thread by thread: a session with 10 000 colleagues in its
// directory settles until two minutes after sign-in (past the minute after which the open votes
// wait in the pending list and the quiet chats are looked at), then a minute in which the user
// does nothing: the exchange the client has with its server once a minute is counted once, as
// it is at rest, and not as a burst inside a shorter look. Reported: the wake-ups per second
// of the whole client (voluntary context switches: the thread slept and was woken; the test
// server's threads are left out) and of each of its threads by name, and the share of one core
// it used. Run with the demo company's open vote (it waits in the pending list; there is no
// notification area here) and without any vote. Goal: at most 0.5 wake-ups a second with the
// vote waiting.
#include "bench/BenchMain.h"
#include "tests/support/client/MainSession.h"
#include "tests/support/testserver/TestCommServer.h"

#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QMap>
#include <QTimer>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <unistd.h>

using namespace testserver;

namespace {

struct TThreadUsage {
    double cpuSeconds = 0;
    long switches = 0;
};

// Per thread name (threads of one name summed), without the test server's.
QMap<QString, TThreadUsage> Usage()
{
    QMap<QString, TThreadUsage> usage;
    const double tick = double(sysconf(_SC_CLK_TCK));
    const QString self = QString::number(getpid());
    for (const QString& tid :
         QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        const QString base = QStringLiteral("/proc/self/task/") + tid;
        QFile comm(base + QStringLiteral("/comm"));
        if (!comm.open(QIODevice::ReadOnly))
            continue;
        QString name = QString::fromUtf8(comm.readAll().trimmed());
        if (name.startsWith(QStringLiteral("testcommserver")) || name.startsWith(QStringLiteral("ts-")))
            continue;
        if (tid == self)
            name = QStringLiteral("main");
        TThreadUsage& u = usage[name];
        QFile stat(base + QStringLiteral("/stat"));
        if (stat.open(QIODevice::ReadOnly)) {
            const QByteArray line = stat.readAll();
            const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
            if (fields.size() > 12)
                u.cpuSeconds += double(fields[11].toLongLong() + fields[12].toLongLong()) / tick;
        }
        QFile status(base + QStringLiteral("/status"));
        if (status.open(QIODevice::ReadOnly)) {
            for (const QByteArray& row : status.readAll().split('\n'))
                if (row.startsWith("voluntary_ctxt_switches:"))
                    u.switches += row.mid(24).trimmed().toLong();
        }
    }
    return usage;
}

// Runs the event loop for ms milliseconds, sleeping while nothing happens.
void Pump(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

CompanyData TenThousandColleagues(bool withVotes)
{
    CompanyData data = DemoCompany();
    Company& company = data.companies[0];
    for (int i = 0; i < 10000; ++i) {
        Account a;
        a.account = QStringLiteral("u%1").arg(i);
        a.password = QStringLiteral("x");
        a.id = 20000000 + i;
        a.departments = {company.departments[i % company.departments.size()].id};
        a.name = QStringLiteral("同事%1").arg(i);
        a.mobile = QStringLiteral("139%1").arg(i, 8, 10, QChar(u'0'));
        a.presence = i % 3 == 0 ? 0 : 1;
        company.accounts.append(a);
    }
    if (!withVotes)
        company.votes.clear();
    return data;
}

void BM_AtRestByThread(benchmark::State& state)
{
    const bool withVote = state.range(0) != 0;
    TestCommServer server(TenThousandColleagues(withVote));
    clienttest::TMainSession session;
    if (!server.start() || !session.SignIn(QStringLiteral("demo"), server.port(), {}, 60000)) {
        state.SkipWithError("sign-in");
        return;
    }
    QElapsedTimer signedIn;
    signedIn.start();
    // BENCH_REST_SETTLE_SECONDS: how long after sign-in the rest begins (default two minutes,
    // so that what the minute after sign-in starts is at rest too).
    const int settleMs = qEnvironmentVariableIsSet("BENCH_REST_SETTLE_SECONDS")
                             ? qEnvironmentVariableIntValue("BENCH_REST_SETTLE_SECONDS") * 1000
                             : 120000;
    Pump(std::max(3000, settleMs - int(signedIn.elapsed()))); // lists, pictures and the minute settle
    // BENCH_REST_SECONDS: another length of the rest (to look at the threads from outside meanwhile).
    const int restMs = qEnvironmentVariableIntValue("BENCH_REST_SECONDS") * 1000;
    for (auto _ : state) {
        const QMap<QString, TThreadUsage> before = Usage();
        QElapsedTimer t;
        t.start();
        fprintf(stderr, "at rest from now, pid %d\n", int(getpid()));
        Pump(restMs > 0 ? restMs : 60000);
        const QMap<QString, TThreadUsage> after = Usage();
        const double seconds = double(t.elapsed()) / 1000.0;
        double cpu = 0, wakeups = 0;
        for (auto it = after.cbegin(); it != after.cend(); ++it) {
            const TThreadUsage was = before.value(it.key());
            const double perSecond = double(it.value().switches - was.switches) / seconds;
            cpu += it.value().cpuSeconds - was.cpuSeconds;
            wakeups += perSecond;
            if (perSecond >= 0.05)
                state.counters["w_" + it.key().toStdString()] = perSecond;
        }
        state.counters["cpu_percent"] = 100.0 * cpu / seconds;
        state.counters["wakeups_per_s"] = wakeups;
        state.counters["goal_wakeups_per_s"] = 0.5;
        state.counters["open_vote"] = withVote ? 1 : 0;
        state.counters["signed_in"] = session.form->MainUIEntered() ? 1 : 0;
        state.SetIterationTime(seconds);
    }
}
BENCHMARK(BM_AtRestByThread)
    ->ArgName("open_vote")
    ->Arg(1)
    ->Arg(0)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

} // namespace

int main(int argc, char** argv)
{
    return RunWidgetBenchmarks(argc, argv);
}
