// The signed-in main window at rest: a session with 10 000 colleagues in its directory,
// then a few seconds in which nothing happens. Reports the share of one core the process
// used while at rest (target below 1 %) and its wake-ups per second (context switches of
// the client's threads; the test server's thread is left out). Baseline "x_spin": one second of CPU burnt on
// purpose, to show the scale.
#include "bench/BenchMain.h"
#include "core/DataModule.h"
#include "core/GlobalParameter.h"
#include "core/U_BaseClass.h"
#include "mainwindow/w_main.h"
#include "platform/IniFile.h"
#include "platform/MessageBox.h"
#include "tests/support/testserver/TestCommServer.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <benchmark/benchmark.h>
#include <unistd.h>

using namespace testserver;

namespace {

struct Usage {
    double cpuSeconds = 0;
    long switches = 0;
};

// The process without the test server's thread (which serves the session from inside
// this process): CPU time from each thread's stat, wake-ups from its voluntary context
// switches (the thread slept and was woken; preemptions are not wake-ups).
Usage usage()
{
    Usage total;
    const double tick = double(sysconf(_SC_CLK_TCK));
    for (const QString& tid :
         QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        const QString base = QStringLiteral("/proc/self/task/") + tid;
        QFile comm(base + QStringLiteral("/comm"));
        if (comm.open(QIODevice::ReadOnly) && comm.readAll().trimmed() == "testcommserver")
            continue;
        QFile stat(base + QStringLiteral("/stat"));
        if (stat.open(QIODevice::ReadOnly)) {
            const QByteArray line = stat.readAll();
            // Fields after the name in parentheses: state is the 3rd, utime and stime the 14th and 15th.
            const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
            if (fields.size() > 12)
                total.cpuSeconds += double(fields[11].toLongLong() + fields[12].toLongLong()) / tick;
        }
        QFile status(base + QStringLiteral("/status"));
        if (status.open(QIODevice::ReadOnly)) {
            for (const QByteArray& row : status.readAll().split('\n'))
                if (row.startsWith("voluntary_ctxt_switches:"))
                    total.switches += row.mid(24).trimmed().toLong();
        }
    }
    return total;
}

// Runs the event loop for ms milliseconds, sleeping while nothing happens (processEvents
// with a time limit never waits, so a loop of it would spin).
void pump(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

void BM_Spin(benchmark::State& state)
{
    for (auto _ : state) {
        const Usage before = usage();
        QElapsedTimer t;
        t.start();
        volatile double x = 0;
        while (t.elapsed() < 1000)
            x = x + 1;
        const Usage after = usage();
        state.counters["cpu_percent"] = 100.0 * (after.cpuSeconds - before.cpuSeconds);
        state.SetIterationTime(1.0);
    }
}

void BM_SignedInAtRest(benchmark::State& state)
{
    QTemporaryDir home;
    qputenv("TAVIMO_HOME", home.path().toUtf8());
    InitAppFolders();
    // The shipped skins, as an installation has them.
    const QString shipped = QStringLiteral(TAVIMO_BIN_DIR) + QStringLiteral("/skins/");
    for (const QString& colour : QDir(shipped).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QDir().mkpath(home.filePath("skins/" + colour));
        for (const QString& file : QDir(shipped + colour).entryList(QDir::Files))
            QFile::copy(shipped + colour + u'/' + file, home.filePath("skins/" + colour + u'/' + file));
    }
    TSkinMessage::SetResponder([](TMessageKind, const QString&) { return mrOk; });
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
    TestCommServer server(data);
    server.start();
    TIniFile ini(AppPaths().GlobalConfigPath);
    ini.WriteInteger("CurrentConfig", "UseGate", 1);
    ini.WriteString("CurrentConfig", "GateIp", "127.0.0.1");
    ini.WriteInteger("CurrentConfig", "GatePort", server.port());
    TDataModule1 module(19950, 19970);
    module.DataModuleCreate();
    auto form = std::make_unique<Tform_main>();
    form->ExitProcess = [](int) {};
    form->show();
    form->findChild<QComboBox*>(QStringLiteral("ComboBox_userid"))->setCurrentText(QStringLiteral("demo"));
    form->findChild<QLineEdit*>(QStringLiteral("spSkinPasswordEdit1"))->setText(QStringLiteral("123456"));
    form->findChild<QLineEdit*>(QStringLiteral("Edit_compid"))->setText(QStringLiteral("8001"));
    form->findChild<QPushButton*>(QStringLiteral("Button_login"))->click();
    server.waitUntil([&] { return form->MainUIEntered(); }, 20000);
    pump(3000); // the first lists and pictures settle

    for (auto _ : state) {
        const Usage before = usage();
        QElapsedTimer t;
        t.start();
        pump(5000);
        const Usage after = usage();
        const double seconds = double(t.elapsed()) / 1000.0;
        state.counters["cpu_percent"] = 100.0 * (after.cpuSeconds - before.cpuSeconds) / seconds;
        state.counters["wakeups_per_s"] = double(after.switches - before.switches) / seconds;
        state.counters["signed_in"] = form->MainUIEntered() ? 1 : 0;
        state.SetIterationTime(seconds);
    }
    form.reset();
    TSkinMessage::SetResponder(nullptr);
}

} // namespace

BENCHMARK(BM_Spin)->Name("x_spin")->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_SignedInAtRest)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

int main(int argc, char** argv)
{
    return RunWidgetBenchmarks(argc, argv);
}
