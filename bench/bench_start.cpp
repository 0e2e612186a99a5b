// The start of the client.
//
// start_locale: the client's start, from its process being started to its first window (its main
// window shown; it takes its lock just after), under a Chinese locale (zh_CN.UTF-8) and under
// another one (C.UTF-8), the two started in turn in one run. Reports the time of each and the
// difference, other minus Chinese, in milliseconds (goal: at most 100 ms).
#include "bench/BenchMain.h"
#include "platform/ClientLock.h"
#include "tests/support/client/ClientTestUtil.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <limits>

namespace {

QString clientProgram()
{
    return QStringLiteral(TAVIMO_BIN_DIR) + QStringLiteral("/tavimouc");
}

// An installation of the client's own: the shipped skins in a folder of its own.
struct TClientHome {
    QTemporaryDir dir;
    TClientHome()
    {
        const QString shipped = QStringLiteral(TAVIMO_BIN_DIR) + QStringLiteral("/skins/");
        for (const QString& colour : QDir(shipped).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
            QDir().mkpath(dir.filePath(QStringLiteral("skins/") + colour));
            for (const QString& file : QDir(shipped + colour).entryList(QDir::Files))
                QFile::copy(shipped + colour + u'/' + file,
                            dir.filePath(QStringLiteral("skins/") + colour + u'/' + file));
        }
    }
};

// Starts the client of home under the locale LANG names (no other locale variable set) and
// returns the milliseconds to its first window; ends it again. -1 when it did not come up.
double startToFirstWindowMs(const TClientHome& home, const char* lang)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"LC_ALL", "LANGUAGE", "LC_TIME", "LC_MESSAGES"})
        env.remove(QString::fromLatin1(name));
    env.insert(QStringLiteral("LANG"), QString::fromLatin1(lang));
    env.insert(QStringLiteral("TAVIMO_HOME"), home.dir.path());
    env.insert(QStringLiteral("TAVIMO_AUTO_ANSWER"), QStringLiteral("1"));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    QProcess client;
    client.setProcessEnvironment(env);
    client.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    const QString lock = clientlock::LockPath(home.dir.path());
    QElapsedTimer clock;
    clock.start();
    client.start(clientProgram(), {});
    clienttest::WaitFor([&] { return client.state() == QProcess::NotRunning || clientlock::IsHeld(lock); },
                        std::numeric_limits<int>::max());
    const double ms = double(clock.nsecsElapsed()) / 1e6;
    const bool up = client.state() != QProcess::NotRunning;
    if (up && clientlock::RequestQuit(home.dir.path(), 10000) != clientlock::QuitResult::Ended)
        client.kill();
    client.waitForFinished(30000);
    return up ? ms : -1;
}

void BM_StartUnderAnotherLocale(benchmark::State& state)
{
    TClientHome home;
    (void)startToFirstWindowMs(home, "C.UTF-8"); // the program's files read once before the runs
    double chinese = 0, other = 0;
    int runs = 0;
    bool allUp = true;
    for (auto _ : state) {
        // In turn, the first of the pair changing, so that neither is always the one after the other.
        const bool chineseFirst = runs % 2 == 0;
        const double first = startToFirstWindowMs(home, chineseFirst ? "zh_CN.UTF-8" : "C.UTF-8");
        const double second = startToFirstWindowMs(home, chineseFirst ? "C.UTF-8" : "zh_CN.UTF-8");
        allUp = allUp && first >= 0 && second >= 0;
        chinese += chineseFirst ? first : second;
        other += chineseFirst ? second : first;
        ++runs;
        state.SetIterationTime((first + second) / 1000.0);
    }
    state.counters["chinese_ms"] = chinese / runs;
    state.counters["c_utf8_ms"] = other / runs;
    state.counters["difference_ms"] = (other - chinese) / runs;
    state.counters["all_came_up"] = allUp ? 1 : 0;
}

} // namespace

BENCHMARK(BM_StartUnderAnotherLocale)
    ->Name("start_locale")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(6);

int main(int argc, char** argv)
{
    return RunWidgetBenchmarks(argc, argv);
}
