// Showing one line in the one-to-one chat window: from the line's rich form until the window
// has laid it out, scrolled to its end and painted once, for the shapes that cost the most.
// The goal is 0.5 s or less for each shape (counter "goal_ms"; "ms_shown" is the time taken).
//
// Reported as ratios in one run: each shape against a short line shown in the same window
// (counter "ratio_to_short"). The shapes a person may send (a rich form under the send bound)
// are shown whole: 300 000 characters of prose, a pasted log of 2 000 lines, 9 999
// paragraphs, one word of 49 999 characters, one word of 300 000 characters (the longest run
// without a break a line may send), 38 000 Chinese characters (the most a line may send),
// and as many lines as one line lays out (MaxLineParagraphs). A line far past the send bound
// (a million paragraphs) is shown cut.
#include "bench/BenchAccount.h"
#include "bench/BenchMain.h"
#include "conversations/ChatLineView.h"
#include "conversations/MessageDocument.h"
#include "conversations/URichEdit.h"
#include "conversations/w_othertalk.h"
#include "session/Conversations.h"
#include "session/Session.h"
#include "tests/support/TextShapes.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QElapsedTimer>
#include <QScrollBar>
#include <QTextBrowser>
#include <QTextEdit>
#include <benchmark/benchmark.h>
#include <functional>

namespace {

using textshapes::Log;
using textshapes::Prose;

constexpr double GoalMs = 500;

struct TLineBench {
    TBenchAccount account;
    QWidget owner;

    // Shows the line as a received line in a new window of the usual size, lays it out,
    // scrolls to its end and paints once; the time in ms.
    double Show(const QByteArray& rich)
    {
        auto* window = new TForm_othertalk(&owner);
        window->Members.AddMember(QStringLiteral("2002"));
        window->show();
        window->grab();
        TChatLine line;
        line.SenderId = 2002;
        line.SenderName = QStringLiteral("李四");
        line.Time = QDateTime::currentDateTime();
        line.Content = rich;
        QElapsedTimer timer;
        timer.start();
        AppendChatLine(window->Memo2, TConversations::ColleagueKey(QStringLiteral("2002")), line);
        window->Memo2->document()->documentLayout()->documentSize();
        window->Memo2->verticalScrollBar()->setValue(window->Memo2->verticalScrollBar()->maximum());
        window->grab();
        const double ms = timer.nsecsElapsed() / 1e6;
        delete window;
        return ms;
    }
};

TLineBench& Bench()
{
    static TLineBench& bench = bench::Keep(std::make_unique<TLineBench>());
    return bench;
}

// The rich form the input box sends for this text (its lines become paragraphs).
QByteArray Sent(const QString& text)
{
    QTextEdit input;
    input.setPlainText(text);
    return MessageFormsOf(&input).rich;
}

void Run(benchmark::State& state, const QByteArray& rich)
{
    TLineBench& bench = Bench();
    const QByteArray brief = Sent(QStringLiteral("好的"));
    double total = 0, shortTotal = 0;
    for (auto _ : state) {
        shortTotal += bench.Show(brief);
        const double ms = bench.Show(rich);
        total += ms;
        state.SetIterationTime(ms / 1000.0);
    }
    state.counters["ms_shown"] = total / double(state.iterations());
    state.counters["goal_ms"] = GoalMs;
    state.counters["ratio_to_short"] = total / std::max(shortTotal, 1e-6);
    state.counters["rich_KB"] = double(rich.size()) / 1024;
}

void BM_Prose300000(benchmark::State& state)
{
    Run(state, Sent(Prose(300000)));
}
BENCHMARK(BM_Prose300000)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

void BM_Log2000Lines(benchmark::State& state)
{
    Run(state, Sent(Log(2000)));
}
BENCHMARK(BM_Log2000Lines)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

void BM_Paragraphs(benchmark::State& state)
{
    Run(state, Sent(QStringList(int(state.range(0)), QStringLiteral("ok")).join(u'\n')));
}
// 9 999 paragraphs, and as many lines as a line lays out (MaxLineParagraphs).
BENCHMARK(BM_Paragraphs)
    ->Arg(9999)
    ->Arg(messagedoc::MaxLineParagraphs)
    ->UseManualTime()
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);

void BM_Word(benchmark::State& state)
{
    Run(state, Sent(QString(state.range(0), u'x')));
}
BENCHMARK(BM_Word)->Arg(49999)->Arg(300000)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

void BM_Chinese38000(benchmark::State& state)
{
    QString text;
    for (int i = 0; i < 38000; ++i)
        text += QChar(0x4E00 + (i * 7919) % 0x5000);
    Run(state, Sent(text));
}
BENCHMARK(BM_Chinese38000)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

void BM_MillionParagraphsPastTheSendBound(benchmark::State& state)
{
    Run(state, "{\\rtf1\\ansi\\ansicpg936 begin" + QByteArray("\\par\r\n").repeated(1000000) + "end}");
}
BENCHMARK(BM_MillionParagraphsPastTheSendBound)
    ->UseManualTime()
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    return RunWidgetBenchmarks(argc, argv);
}
