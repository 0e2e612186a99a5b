// The start of the client, in two measures.
//
// start_locale: the client's start, from its process being started to its first window (its main
// window shown; it takes its lock just after), under a Chinese locale (zh_CN.UTF-8) and under
// another one (C.UTF-8), the two started in turn in one run. Reports the time of each and the
// difference, other minus Chinese, in milliseconds (goal: at most 100 ms).
//
// History: from the login button to the main view listing the colleagues, a real main window
// (Tform_main) against the in-process test communication server, each start a new data module
// and window on the program folder the starts before left, as the next run of the program finds
// it. The account's history database holds 500 MB of chat lines (BENCH_START_HISTORY_MB another
// size), against an empty one, in the same run. After a run that ended normally the large
// history is settled by the stamp of that close and its header. Goal: at most 0.2 s more than the
// start with the empty history. After a run that did not end normally (ended by a signal, or the
// file changed outside: the stamp is missing) the history is read whole before it is used, on a
// worker thread; that start is reported, not bounded.
#include "bench/BenchMain.h"
#include "core/QvDb.h"
#include "core/QvDb_check.h"
#include "mainwindow/uUCGroupBar.h"
#include "mainwindow/w_main.h"
#include "platform/ClientLock.h"
#include "tests/support/client/ClientTestUtil.h"
#include "tests/support/client/MainSession.h"
#include "tests/support/testserver/TestCommServer.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <limits>
#include <memory>
#include <sqlite3.h>
#include <vector>

namespace {

// ---- Locale -------------------------------------------------------------------------------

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

namespace {

constexpr qint64 kLisi = 10000002;

// ---- The shared way to start --------------------------------------------------------------

// A program folder of its own with the account demo in it, and the starts of the client on it.
class TStartFolder {
public:
    explicit TStartFolder(testserver::TestCommServer& server) : m_server(server) {}

    // Points the program at this folder and the server (the process-wide folders follow).
    bool Enter()
    {
        if (!m_prepared) {
            m_prepared = m_session.Prepare(m_server.port());
            return m_prepared;
        }
        if (!m_session.Enter())
            return false;
        clienttest::TMainSession::PointAt(m_server.port());
        return true;
    }

    // One start: seconds from the login button to the main view with the colleague list; the
    // run then ends normally (the window and data module go, the databases close). -1 when the
    // start did not come to the main view.
    double Start()
    {
        if (!Enter() || !m_session.OpenWindow())
            return -1;
        QElapsedTimer t;
        t.start();
        m_session.Login(QStringLiteral("demo"));
        const bool entered = clienttest::WaitFor(
            [&] {
                return m_session.form->MainUIEntered() &&
                       m_session.form->Bars.ColleagueBar->FindMemberNode(QString::number(kLisi)) != nullptr;
            },
            600000);
        const double seconds = double(t.nsecsElapsed()) / 1e9;
        End();
        return entered ? seconds : -1;
    }

    QString LogDb() const { return m_session.home.filePath(QStringLiteral("demo/Cdemo_log.mdb")); }

private:
    void End()
    {
        TQvDatabase* db = CurrentAccount().Database;
        const QStringList connections =
            db ? QStringList{db->UserConnection, db->LogConnection, db->SharedConnection} : QStringList();
        m_session.SignOut();
        for (const QString& c : connections)
            if (!c.isEmpty())
                TQvDatabase::CloseConnections(c);
    }

    testserver::TestCommServer& m_server;
    clienttest::TMainSession m_session;
    bool m_prepared = false;
};

// The test server and its program folders, kept for the whole run.
struct TStartFixture {
    testserver::TestCommServer server{testserver::DemoCompany()};
    std::vector<std::unique_ptr<TStartFolder>> folders;

    TStartFixture()
    {
        server.start();
        server.updatePolicy([](testserver::Policy& p) { p.recordPackets = false; });
    }
    TStartFolder& NewFolder()
    {
        folders.push_back(std::make_unique<TStartFolder>(server));
        return *folders.back();
    }
};

TStartFixture& Fixture()
{
    static TStartFixture* fixture = &bench::Keep(std::make_unique<TStartFixture>());
    return *fixture;
}

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? -1 : values[values.size() / 2];
}

// ---- History ------------------------------------------------------------------------------

int HistoryMegabytes()
{
    const int set = qEnvironmentVariableIntValue("BENCH_START_HISTORY_MB");
    return set > 0 ? set : 500;
}

// Fills 聊天记录 with lines of 1 000 bytes until the file holds the size, with SQLite itself
// (in pieces, so that the -wal stays small).
bool FillHistory(const QString& path, int megabytes)
{
    sqlite3* db = nullptr;
    bool ok = sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READWRITE, nullptr) ==
              SQLITE_OK;
    const QByteArray sql =
        "insert into 聊天记录(好友ID, 好友姓名, 聊天内容, 聊天时间, 会议ID, 记录类型) "
        "with recursive n(i) as (select 1 union all select i + 1 from n where i < 10000) "
        "select '10000002', '李四', randomblob(1000), '2024-01-01 10:00:00', '0', 0 from n";
    while (ok && QFileInfo(path).size() < qint64(megabytes) * 1024 * 1024)
        ok = sqlite3_exec(db, sql.constData(), nullptr, nullptr, nullptr) == SQLITE_OK &&
             sqlite3_exec(db, "pragma wal_checkpoint(truncate)", nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_close_v2(db);
    return ok;
}

struct THistories {
    TStartFolder* empty = nullptr;
    TStartFolder* large = nullptr;
    bool ok = false;
};

// Two folders, each started once (the account's databases made); the large one's history then
// filled and started once more (read whole once, as after any change outside), so that both
// come from a run that ended normally.
THistories& Histories()
{
    static THistories h = [] {
        THistories made;
        TStartFixture& f = Fixture();
        made.empty = &f.NewFolder();
        made.large = &f.NewFolder();
        made.ok = made.empty->Start() > 0 && made.large->Start() > 0 &&
                  FillHistory(made.large->LogDb(), HistoryMegabytes()) && made.large->Start() > 0 &&
                  made.empty->Start() > 0;
        return made;
    }();
    return h;
}

// Starts the client three times from each history and reports the medians. When the last run
// did not end normally, the large history has no stamp of a normal close and is read whole.
void CompareStarts(benchmark::State& state, bool lastRunEndedNormally)
{
    THistories& h = Histories();
    if (!h.ok) {
        state.SkipWithError("the histories could not be made");
        return;
    }
    for (auto _ : state) {
        std::vector<double> empty, large;
        for (int i = 0; i < 3; ++i) {
            empty.push_back(h.empty->Start());
            if (!lastRunEndedNormally)
                QFile::remove(qvdb::ClosedStampPath(h.large->LogDb()));
            large.push_back(h.large->Start());
        }
        if (*std::min_element(empty.begin(), empty.end()) < 0 ||
            *std::min_element(large.begin(), large.end()) < 0) {
            state.SkipWithError("a start did not come to the main view");
            break;
        }
        const double e = Median(empty);
        const double l = Median(large);
        state.counters["history_mb"] = double(QFileInfo(h.large->LogDb()).size()) / (1024 * 1024);
        state.counters["empty_ms"] = e * 1000;
        state.counters["large_ms"] = l * 1000;
        state.counters["difference_ms"] = (l - e) * 1000;
        state.counters["ratio_large_vs_empty"] = l / e;
        if (lastRunEndedNormally)
            state.counters["goal_difference_ms"] = 200;
        state.SetIterationTime(l);
    }
}

void BM_StartWithLargeHistory(benchmark::State& state)
{
    CompareStarts(state, true);
}
BENCHMARK(BM_StartWithLargeHistory)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_StartWithLargeHistoryAfterARunThatDidNotEndNormally(benchmark::State& state)
{
    CompareStarts(state, false);
}
BENCHMARK(BM_StartWithLargeHistoryAfterARunThatDidNotEndNormally)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    return RunWidgetBenchmarks(argc, argv);
}
