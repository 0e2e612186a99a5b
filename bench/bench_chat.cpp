// The one-to-one chat window: opening it with 200 queued messages until its first paint,
// and sending a 300 KB message from the send key until the server packet is built.
//
// Reported as ratios in one run: the open with 200 messages against the open of an empty
// window (counter "ratio_to_empty"; the queued messages should cost about the same per
// message, not grow with the number), and the 300 KB send against a send of a short line
// (counter "ratio_to_short"). Each queued message holds a face and two lines of text.
#include "bench/BenchAccount.h"
#include "bench/BenchMain.h"
#include "conversations/URichEdit.h"
#include "conversations/w_othertalk.h"
#include "core/U_Actions.h"
#include "platform/WindowMessages.h"
#include "session/Conversations.h"
#include "session/Session.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QTextEdit>
#include <benchmark/benchmark.h>

namespace {

struct TChatBench {
    TBenchAccount account;
    QWidget owner;
    QByteArray message; // one queued message's rich form

    TChatBench()
    {
        QTextEdit input;
        input.setPlainText(QStringLiteral("下午三点在三楼会议室开会，请带上上周的报表。\n收到请回复。"));
        message = MessageFormsOf(&input).rich;
    }

    // Creates the window, replays the queued messages as the main window does, shows it
    // and paints it once; the time in ms.
    double Open(int queued)
    {
        for (int i = 0; i < queued; ++i) {
            TChatLine line;
            line.SenderId = 2002;
            line.SenderName = QStringLiteral("李四");
            line.Time = QDateTime::currentDateTime();
            line.Content = message;
            Conversations().Add(TConversations::ColleagueKey(QStringLiteral("2002")), line);
        }
        QElapsedTimer timer;
        timer.start();
        auto* window = new TForm_othertalk(&owner);
        window->Members.AddMember(QStringLiteral("2002"));
        window->show();
        window->ShowUnread(false);
        window->grab(); // the first paint
        const double ms = timer.nsecsElapsed() / 1e6;
        delete window;
        return ms;
    }

    // Sends the text with the send key; the time until the server packet is built, in ms.
    double Send(const QString& text)
    {
        auto* window = new TForm_othertalk(&owner);
        window->Members.AddMember(QStringLiteral("2002"));
        window->show();
        window->memo_talk->setPlainText(text);
        QByteArray packet;
        account.session->TapDeliveries([&packet](std::unique_ptr<TQvAction> action, TQvAction::TActionEvent) {
            packet = action->PackServerPacket();
        });
        QElapsedTimer timer;
        timer.start();
        QKeyEvent key(QEvent::KeyPress, Qt::Key_Return, Qt::ControlModifier);
        QCoreApplication::sendEvent(window->memo_talk, &key);
        const double ms = timer.nsecsElapsed() / 1e6;
        delete window;
        return packet.isEmpty() ? -1 : ms;
    }
};

void BM_OpenChatWith200Queued(benchmark::State& state)
{
    TChatBench bench;
    double full = 0, empty = 0;
    for (auto _ : state) {
        empty += bench.Open(0);
        const double ms = bench.Open(200);
        full += ms;
        state.SetIterationTime(ms / 1000.0);
    }
    state.counters["ms_first_paint"] = full / double(state.iterations());
    state.counters["ratio_to_empty"] = full / std::max(empty, 1e-6);
}
BENCHMARK(BM_OpenChatWith200Queued)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

void BM_Send300KMessage(benchmark::State& state)
{
    TChatBench bench;
    // About 300 KB of RTF: code page 936 text becomes \'xx escapes, four bytes a byte.
    const QString large(36000, QChar(0x4E2D));
    double total = 0, shortTotal = 0;
    for (auto _ : state) {
        shortTotal += bench.Send(QStringLiteral("好的"));
        const double ms = bench.Send(large);
        if (ms < 0) {
            state.SkipWithError("the message was refused");
            return;
        }
        total += ms;
        state.SetIterationTime(ms / 1000.0);
    }
    state.counters["ms_key_to_packet"] = total / double(state.iterations());
    state.counters["ratio_to_short"] = total / std::max(shortTotal, 1e-6);
}
BENCHMARK(BM_Send300KMessage)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    return RunWidgetBenchmarks(argc, argv);
}
