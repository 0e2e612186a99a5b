// Received chat lines through the whole main window: a signed-in Tform_main against the
// in-process test communication server gets 1000 pushed lines from one colleague whose
// conversation is closed, so each one is decoded, checked against the duplicates, stored in
// 聊天记录, added to the recent contacts, queued on the node and listed as waiting.
//
// Reported: the main-thread time per message (mean and worst; the goals are 0.5 ms mean and
// 16 ms worst, one frame) and the time from the first push to the last acknowledgement
// (acknowledgements are not held to the pause the client keeps between its other packets).
//
// The 5 000-push burst: every line is stored, and the figure is how long after the last row
// was stored its server had the last acknowledgement (goal: within one send pass, 100 ms; a
// push not yet acknowledged when the client dies is delivered again on its next sign-in).
//
// Also reported: a handler that keeps the main thread busy for five seconds while a balance
// query (the keep-alive) is answered and 50 lines are pushed: whether the receive thread read
// the answer meanwhile, and how long after the handler the answer was handled and the last
// line acknowledged.
#include "bench/BenchMain.h"
#include "core/QvDb.h"
#include "core/U_Actions.h"
#include "core/U_BaseClass.h"
#include "mainwindow/w_main.h"
#include "session/Conversations.h"
#include "session/UserSettings.h"
#include "tests/support/client/MainSession.h"
#include "tests/support/testserver/TestCommServer.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QThread>
#include <benchmark/benchmark.h>

namespace {

constexpr qint64 kDemo = 10000001;
constexpr qint64 kLisi = 10000002;
constexpr int kMessages = 1000;

// A main window signed in as demo against the in-process test server (declared after it, so
// the window goes first).
struct SignedInWindow {
    testserver::TestCommServer server{testserver::DemoCompany()};
    clienttest::TMainSession session;
    Tform_main* form = nullptr;

    // Empty when signed in, else what went wrong.
    QString Start()
    {
        if (!server.start())
            return QStringLiteral("test server did not start");
        const bool signedIn = session.SignIn(QStringLiteral("demo"), server.port(), [&] {
            return session.form->Bars.ColleagueBar->FindMemberNode(QString::number(kLisi)) != nullptr;
        });
        if (!signedIn || !server.waitFor(testserver::isPacketIn(31, kDemo), 10000))
            return QStringLiteral("sign-in");
        form = session.form.get();
        CurrentAccount().Prefs.AutoOpenTalkOther = false;
        server.updatePolicy([](testserver::Policy& p) {
            p.recordPackets = false;
            p.resendIntervalMs = 600000;
        });
        return {};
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
    Tform_main* form = window.form;

    // Time every packet's handling on the main thread.
    QList<double> handling;
    CurrentAccount().Client->SetOnReceive([&](quint8 code, const QByteArray& body) {
        QElapsedTimer t;
        t.start();
        form->Session->Receive(code, body);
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
        state.counters["main_ms_mean"] = sum / double(handling.size());
        state.counters["main_ms_worst"] = worst;
        state.counters["to_last_ack_s"] = seconds;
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
    Tform_main* form = window.form;
    TSignInFlow& flow = *form->SignIn;
    QElapsedTimer sinceBusyEnd;
    bool readWhileBusy = false;
    bool armed = false; // the next line starts the busy handler
    CurrentAccount().Client->SetOnReceive([&](quint8 code, const QByteArray& body) {
        form->Session->Receive(code, body);
        if (code != 29 || !armed)
            return;
        armed = false;
        // The keep-alive query goes out and lines arrive while this handler holds the thread.
        auto query = std::make_unique<TQvQueryAccuAction>(CurrentAccount().Client);
        const quint32 sequence = query->Sequence;
        CurrentAccount().Client->PostAction(std::move(query));
        for (int i = 0; i < kLines; ++i)
            server.pushChat(kLisi, kDemo, QStringLiteral("第%1条").arg(i));
        QElapsedTimer busy;
        busy.start();
        bool written = false;
        while (busy.elapsed() < kBusyMs) {
            const QList<quint32> awaited = CurrentAccount().Client->AwaitedReplies();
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

int UnackedOf(const testserver::TestCommServer& server, qint64 user)
{
    int unacked = 0;
    for (const testserver::SessionInfo& s : server.sessions())
        unacked += s.user == user ? s.unackedPushes : 0;
    return unacked;
}

int StoredLines()
{
    const TDbRows r = CurrentAccount().Database->Query(CurrentAccount().Database->LogConnection,
                                                       QStringLiteral("select count(*) as n from 聊天记录"));
    return r.ok && !r.isEmpty() ? r.value(0, QStringLiteral("n")).toInt() : -1;
}

void BM_BurstLastAckAfterLastRow(benchmark::State& state)
{
    constexpr int kBurst = 5000;
    constexpr double kGoalMs = 100.0; // one send pass
    SignedInWindow window;
    if (const QString error = window.Start(); !error.isEmpty()) {
        state.SkipWithError(error.toStdString().c_str());
        return;
    }
    testserver::TestCommServer& server = window.server;
    Tform_main* form = window.form;
    QElapsedTimer clock;
    clock.start();
    int handled = 0;
    qint64 lastRowNs = 0;
    CurrentAccount().Client->SetOnReceive([&](quint8 code, const QByteArray& body) {
        form->Session->Receive(code, body);
        if (code == 29) {
            ++handled;
            lastRowNs = clock.nsecsElapsed(); // the handler has stored the line
        }
    });
    for (auto _ : state) {
        handled = 0;
        const int before = StoredLines();
        const qint64 start = clock.nsecsElapsed();
        for (int i = 0; i < kBurst; ++i)
            server.pushChat(kLisi, kDemo, QStringLiteral("突发第%1条").arg(i));
        qint64 ackedNs = 0;
        const bool done = server.waitUntil(
            [&] {
                if (handled < kBurst || UnackedOf(server, kDemo) > 0)
                    return false;
                ackedNs = clock.nsecsElapsed();
                return true;
            },
            600000);
        if (!done) {
            state.SkipWithError("the burst was not stored and acknowledged");
            break;
        }
        const double afterMs = double(ackedNs - lastRowNs) / 1e6;
        state.counters["rows_stored"] = StoredLines() - before;
        state.counters["burst_stored_s"] = double(lastRowNs - start) / 1e9;
        state.counters["last_ack_after_last_row_ms"] = afterMs;
        state.counters["goal_ms"] = kGoalMs;
        state.counters["ratio_to_goal"] = afterMs / kGoalMs;
    }
}
BENCHMARK(BM_BurstLastAckAfterLastRow)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    return RunWidgetBenchmarks(argc, argv);
}
