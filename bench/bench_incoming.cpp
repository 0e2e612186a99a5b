// Received chat lines through the whole main window: a signed-in Tform_main against the
// in-process test communication server gets 1000 pushed lines from one colleague whose
// conversation is closed, so each one is decoded, checked against the duplicates, stored in
// 聊天记录, added to the recent contacts, queued on the node and listed as waiting.
//
// Reported: the main-thread time per message (mean and worst; the goals are 0.5 ms mean and
// 16 ms worst, one frame) and the time from the first push to the last acknowledgement as a
// ratio to its bound: every packet the client writes is followed by a 10 ms pause, so 1000
// acknowledgements need at least 10 s.
//
// Also reported: a handler that keeps the main thread busy for five seconds while a balance
// query (the keep-alive) is answered and 50 lines are pushed: whether the receive thread read
// the answer meanwhile, and how long after the handler the answer was handled and the last
// line acknowledged.
#include "bench/BenchMain.h"
#include "core/DataModule.h"
#include "core/GlobalParameter.h"
#include "core/U_Actions.h"
#include "core/U_BaseClass.h"
#include "mainwindow/w_main.h"
#include "platform/IniFile.h"
#include "platform/MessageBox.h"
#include "session/Conversations.h"
#include "session/UserSettings.h"
#include "tests/support/testserver/TestCommServer.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QThread>
#include <benchmark/benchmark.h>

namespace {

constexpr qint64 kDemo = 10000001;
constexpr qint64 kLisi = 10000002;
constexpr int kMessages = 1000;
constexpr double kPausePerPacketMs = 10.0;

// A main window signed in as demo against the in-process test server.
struct SignedInWindow {
    QTemporaryDir home;
    testserver::TestCommServer server{testserver::DemoCompany()};
    std::unique_ptr<TDataModule1> module;
    std::unique_ptr<Tform_main> form;

    // Empty when signed in, else what went wrong.
    QString Start()
    {
        qputenv("TAVIMO_HOME", home.path().toUtf8());
        InitAppFolders();
        // The benchmarks lie in build/bench, the programs and their data files in build/bin.
        const QString shipped = QCoreApplication::applicationDirPath() + QStringLiteral("/../bin/skins/蓝色");
        QDir().mkpath(home.filePath("skins/蓝色"));
        for (const QString& name : QDir(shipped).entryList(QDir::Files))
            QFile::copy(shipped + u'/' + name, home.filePath("skins/蓝色/") + name);
        TSkinMessage::SetResponder([](TMessageKind, const QString&) { return mrOk; });
        if (!server.start())
            return QStringLiteral("test server did not start");
        {
            TIniFile ini(GlobalConfigPath);
            ini.WriteInteger("CurrentConfig", "UseGate", 1);
            ini.WriteString("CurrentConfig", "GateIp", "127.0.0.1");
            ini.WriteInteger("CurrentConfig", "GatePort", server.port());
        }
        static quint16 listenPort = 19900;
        module = std::make_unique<TDataModule1>(listenPort, quint16(listenPort + 20));
        listenPort += 21;
        if (!module->DataModuleCreate())
            return QStringLiteral("data module");
        form = std::make_unique<Tform_main>();
        form->ExitProcess = [](int) {};
        form->PlaySoundFile = [](const QString&) {};
        form->show();
        form->ComboBox_userid->setCurrentText("demo");
        form->spSkinPasswordEdit1->setText("123456");
        form->Edit_compid->setText("8001");
        form->Button_login->click();
        if (!server.waitFor(testserver::isPacketIn(31, kDemo), 10000) ||
            !server.waitUntil([&] { return form->Bars.ColleagueBar->FindMemberNode(QString::number(kLisi)); },
                              5000))
            return QStringLiteral("sign-in");
        UserPrefs.AutoOpenTalkOther = false;
        server.updatePolicy([](testserver::Policy& p) {
            p.recordPackets = false;
            p.resendIntervalMs = 600000;
        });
        return {};
    }
    ~SignedInWindow()
    {
        form.reset();
        module.reset();
        TSkinMessage::SetResponder(nullptr);
        qunsetenv("TAVIMO_HOME");
    }
};

int AcksOf29(const testserver::TestCommServer& server, qint64 from)
{
    int acks = 0;
    for (const auto& e : server.events(from))
        acks += e.kind == testserver::EventKind::AckReceived && e.code == 29;
    return acks;
}

// Arg 0: lines with the plain form only (the rich form is rebuilt); 1: both forms.
void BM_IncomingChatLines(benchmark::State& state)
{
    const bool withRichForm = state.range(0) != 0;
    SignedInWindow window;
    if (const QString error = window.Start(); !error.isEmpty()) {
        state.SkipWithError(error.toStdString().c_str());
        return;
    }
    testserver::TestCommServer& server = window.server;
    Tform_main* form = window.form.get();

    // Time every packet's handling on the main thread.
    QList<double> handling;
    QvClient->SetOnReceive([&](quint8 code, const QByteArray& body) {
        QElapsedTimer t;
        t.start();
        form->DispatchServerCommand(code, body);
        if (code == 29)
            handling << double(t.nsecsElapsed()) / 1e6;
    });

    for (auto _ : state) {
        handling.clear();
        const qint64 from = server.mark();
        QElapsedTimer total;
        total.start();
        const QString now = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
        for (int i = 0; i < kMessages; ++i) {
            const QString text = QStringLiteral("第%1条消息，测试接收的速度。").arg(i);
            if (!withRichForm) {
                server.pushChat(kLisi, kDemo, text);
                continue;
            }
            // Both forms, as a chat window writes them.
            const QString rich =
                QStringLiteral("<html><body><p style=\"margin-left:16px\"><span style=\"font-family:'宋体'; "
                               "font-size:9pt; color:#0000ff;\">%1</span></p></body></html>")
                    .arg(text);
            const QString body =
                QStringLiteral("<root><消息类型>0</消息类型><id>%1</id><发送时间>%2</"
                               "发送时间><目标好友id>%3,</目标好友id>"
                               "<消息内容>%4</消息内容><扩展内容>%5</扩展内容></root>")
                    .arg(kLisi)
                    .arg(now)
                    .arg(kDemo)
                    .arg(testserver::codec::escape(rich), testserver::codec::base64Text(text));
            testserver::PushOptions options;
            options.compress = true;
            server.push(kDemo, 29, body, options);
        }
        const bool done = server.waitUntil(
            [&] { return AcksOf29(server, from) >= kMessages && handling.size() >= kMessages; }, 120000);
        const double seconds = double(total.nsecsElapsed()) / 1e9;
        if (!done) {
            state.SkipWithError("not every push was acknowledged");
            break;
        }
        double sum = 0, worst = 0;
        for (double ms : handling) {
            sum += ms;
            worst = std::max(worst, ms);
        }
        const double bound = kMessages * kPausePerPacketMs / 1000.0;
        state.counters["main_ms_mean"] = sum / double(handling.size());
        state.counters["main_ms_worst"] = worst;
        state.counters["to_last_ack_s"] = seconds;
        state.counters["ack_bound_s"] = bound;
        state.counters["ratio_to_bound"] = seconds / bound;
        state.counters["queued"] =
            Conversations().UnreadCount(TConversations::ColleagueKey(QString::number(kLisi)));
    }
}
BENCHMARK(BM_IncomingChatLines)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

void BM_BusyMainThread(benchmark::State& state)
{
    constexpr int kBusyMs = 5000;
    constexpr int kLines = 50;
    SignedInWindow window;
    if (const QString error = window.Start(); !error.isEmpty()) {
        state.SkipWithError(error.toStdString().c_str());
        return;
    }
    testserver::TestCommServer& server = window.server;
    Tform_main* form = window.form.get();
    TSignInFlow& flow = *form->SignIn;
    QElapsedTimer sinceBusyEnd;
    bool readWhileBusy = false;
    bool armed = false; // the next line starts the busy handler
    QvClient->SetOnReceive([&](quint8 code, const QByteArray& body) {
        form->DispatchServerCommand(code, body);
        if (code != 29 || !armed)
            return;
        armed = false;
        // The keep-alive query goes out and lines arrive while this handler holds the thread.
        auto query = std::make_unique<TQvQueryAccuAction>(QvClient);
        const quint32 sequence = query->Sequence;
        QvClient->PostAction(std::move(query));
        for (int i = 0; i < kLines; ++i)
            server.pushChat(kLisi, kDemo, QStringLiteral("第%1条").arg(i));
        QElapsedTimer busy;
        busy.start();
        bool written = false;
        while (busy.elapsed() < kBusyMs) {
            const QList<quint32> awaited = QvClient->AwaitedReplies();
            written = written || awaited.contains(sequence);
            readWhileBusy = written && !awaited.contains(sequence);
            QThread::msleep(1);
        }
        sinceBusyEnd.start();
    });
    for (auto _ : state) {
        const QDateTime aliveBefore = flow.LastAliveTime;
        const qint64 from = server.mark();
        armed = true;
        server.pushChat(kLisi, kDemo, QStringLiteral("请稍忙五秒"));
        const bool alive = server.waitUntil(
            [&] { return sinceBusyEnd.isValid() && flow.LastAliveTime > aliveBefore; }, 30000);
        const double aliveMs = double(sinceBusyEnd.nsecsElapsed()) / 1e6;
        const bool acked = server.waitUntil([&] { return AcksOf29(server, from) >= kLines + 1; }, 30000);
        const double ackedMs = double(sinceBusyEnd.nsecsElapsed()) / 1e6;
        if (!alive || !acked) {
            state.SkipWithError(!alive ? "the keep-alive was not handled"
                                       : "the lines were not acknowledged");
            break;
        }
        state.counters["reply_read_while_busy"] = readWhileBusy ? 1 : 0;
        state.counters["keepalive_handled_after_ms"] = aliveMs;
        state.counters["last_ack_after_ms"] = ackedMs;
    }
}
BENCHMARK(BM_BusyMainThread)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    return RunWidgetBenchmarks(argc, argv);
}
