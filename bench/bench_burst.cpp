// A burst of pushed chat lines to stored rows: a signed-in Tform_main against the in-process
// test communication server, the server's writes held back while it queues 1 000 lines from one
// colleague whose conversation is closed, then let go at once. Measured from the release to the
// moment the last of them is committed in 聊天记录 (read through a connection of its own, so
// rows of a transaction not yet committed do not count) and to the server's last
// acknowledgement.
//
// In the same run, the yardstick: 1 000 rows of the same table inserted with a raw sqlite3
// prepared statement, each row its own transaction (journal and synchronous settings as the
// client's). Goal: burst to stored <= 5x the raw commit per row.
//
// The same burst into an open chat window: measured until the lines are stored and the last
// one shows in the window, laid out, against a burst to a closed conversation in the same run
// (from another colleague, so that the open window starts empty). Each burst starts once the
// client has done what the one before left it to do. Goal: open <= 1.5x closed.
#include "bench/BenchMain.h"
#include "conversations/w_othertalk.h"
#include "core/DataModule.h"
#include "core/QvDb.h"
#include "mainwindow/uUCGroupBar.h"
#include "mainwindow/w_main.h"
#include "session/UserSettings.h"
#include "tests/support/client/MainSession.h"
#include "tests/support/testserver/TestCommServer.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QEvent>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextLayout>
#include <QTimer>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <functional>
#include <sqlite3.h>

namespace {

constexpr qint64 kDemo = 10000001;
constexpr qint64 kLisi = 10000002;
constexpr qint64 kWangwu = 10000003;
constexpr int kLines = 1000;

struct SignedInWindow {
    testserver::TestCommServer server{testserver::DemoCompany()};
    clienttest::TMainSession session;

    bool Start()
    {
        if (!server.start())
            return false;
        const bool signedIn = session.SignIn(QStringLiteral("demo"), server.port(), [&] {
            return session.form->Bars.ColleagueBar->FindMemberNode(QString::number(kLisi)) != nullptr;
        });
        if (!signedIn || !server.waitFor(testserver::isPacketIn(31, kDemo), 10000))
            return false;
        CurrentAccount().Prefs.AutoOpenTalkOther = false;
        server.updatePolicy([](testserver::Policy& p) {
            p.recordPackets = false;
            p.resendIntervalMs = 600000;
        });
        return true;
    }
};

// Committed rows of 聊天记录, through a connection of this benchmark's own.
class TCommittedRows {
public:
    explicit TCommittedRows(const QString& path)
    {
        sqlite3_open_v2(path.toUtf8().constData(), &m_db, SQLITE_OPEN_READONLY, nullptr);
        sqlite3_prepare_v2(m_db, "select count(*) from 聊天记录", -1, &m_count, nullptr);
        sqlite3_prepare_v2(m_db, "select ifnull(max(ID), 0) from 聊天记录", -1, &m_last, nullptr);
    }
    ~TCommittedRows()
    {
        sqlite3_finalize(m_last);
        sqlite3_finalize(m_count);
        sqlite3_close(m_db);
    }
    int Count() { return Value(m_count); }
    // The ID of the last committed row: the rows committed since are the IDs above it, found
    // without counting the whole table (which grows from round to round).
    int LastId() { return Value(m_last); }

private:
    static int Value(sqlite3_stmt* query)
    {
        int n = -1;
        if (query && sqlite3_step(query) == SQLITE_ROW)
            n = sqlite3_column_int(query, 0);
        sqlite3_reset(query);
        return n;
    }

    sqlite3* m_db = nullptr;
    sqlite3_stmt* m_count = nullptr;
    sqlite3_stmt* m_last = nullptr;
};

int UnackedOf(const testserver::TestCommServer& server, qint64 user)
{
    int unacked = 0;
    for (const testserver::SessionInfo& s : server.sessions())
        unacked += s.user == user ? s.unackedPushes : 0;
    return unacked;
}

// Seconds for kLines rows inserted one transaction each, as the client's table has them.
double RawCommitPerRowSeconds()
{
    QTemporaryDir dir;
    sqlite3* db = nullptr;
    sqlite3_open_v2(dir.filePath(QStringLiteral("raw.db")).toUtf8().constData(), &db,
                    SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    sqlite3_exec(
        db,
        "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;"
        "create table 聊天记录(ID integer primary key autoincrement, 好友ID text, 好友姓名 text,"
        " 聊天内容 blob, 聊天时间 text, 会议ID text, 未送达 integer, 投递标识 text, 记录类型 integer);"
        "create unique index 投递标识 on 聊天记录(投递标识);",
        nullptr, nullptr, nullptr);
    sqlite3_stmt* insert = nullptr;
    sqlite3_prepare_v2(
        db,
        "insert into 聊天记录(好友ID, 好友姓名, 聊天内容, 聊天时间, 会议ID, 投递标识, 记录类型) "
        "values(?, ?, ?, ?, ?, ?, ?)",
        -1, &insert, nullptr);
    const QByteArray content =
        QStringLiteral("<html><body><p>突发第123条</p></body></html>").toUtf8(); // a typical row
    QElapsedTimer t;
    t.start();
    for (int i = 0; i < kLines; ++i) {
        const QByteArray time = QDateTime::currentDateTime().toString(Qt::ISODate).toUtf8();
        const QByteArray identity = QByteArray::number(i) + ":0123456789abcdef0123456789abcdef01234567";
        sqlite3_bind_text(insert, 1, "10000002", -1, SQLITE_STATIC);
        sqlite3_bind_text(insert, 2, "李四", -1, SQLITE_STATIC);
        sqlite3_bind_blob(insert, 3, content.constData(), int(content.size()), SQLITE_TRANSIENT);
        sqlite3_bind_text(insert, 4, time.constData(), int(time.size()), SQLITE_TRANSIENT);
        sqlite3_bind_text(insert, 5, "0", -1, SQLITE_STATIC);
        sqlite3_bind_text(insert, 6, identity.constData(), int(identity.size()), SQLITE_TRANSIENT);
        sqlite3_bind_int(insert, 7, 0);
        sqlite3_step(insert);
        sqlite3_reset(insert);
    }
    const double seconds = double(t.nsecsElapsed()) / 1e9;
    sqlite3_finalize(insert);
    sqlite3_close(db);
    return seconds;
}

void BM_BurstToStored(benchmark::State& state)
{
    SignedInWindow window;
    if (!window.Start()) {
        state.SkipWithError("sign-in");
        return;
    }
    testserver::TestCommServer& server = window.server;
    TCommittedRows rows(CurrentAccount().Database->LogDbPath);
    for (auto _ : state) {
        const int before = rows.Count();
        server.stallLink(kDemo, true);
        for (int i = 0; i < kLines; ++i)
            server.pushChat(kLisi, kDemo, QStringLiteral("突发第%1条").arg(i));
        QElapsedTimer t;
        t.start();
        server.stallLink(kDemo, false);
        double storedSeconds = 0;
        const bool stored = server.waitUntil(
            [&] {
                if (rows.Count() - before < kLines)
                    return false;
                storedSeconds = double(t.nsecsElapsed()) / 1e9;
                return true;
            },
            120000);
        const bool acked = stored && server.waitUntil([&] { return UnackedOf(server, kDemo) == 0; }, 120000);
        const double ackedSeconds = double(t.nsecsElapsed()) / 1e9;
        if (!acked) {
            state.SkipWithError("the burst was not stored and acknowledged");
            break;
        }
        const double raw = RawCommitPerRowSeconds();
        state.counters["stored_ms"] = storedSeconds * 1000;
        state.counters["last_ack_ms"] = ackedSeconds * 1000;
        state.counters["raw_commit_per_row_ms"] = raw * 1000;
        state.counters["ratio_stored_vs_raw"] = storedSeconds / raw;
        state.counters["goal_ratio"] = 5;
        state.SetIterationTime(storedSeconds);
    }
}
BENCHMARK(BM_BurstToStored)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// Runs the client's event loop until `done` holds, looked at every millisecond; the loop waits
// only while no events wait, so that the figure has no pauses of its own in it.
bool RunUntil(const std::function<bool()>& done, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    bool due = true;
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, [&due] { due = true; });
    tick.start(1);
    while (true) {
        if (due) {
            due = false;
            if (done())
                return true;
        }
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
}

// Receives an event posted behind all those waiting.
class TLastInLine : public QObject {
public:
    bool reached = false;
    bool event(QEvent* event) override
    {
        if (event->type() != QEvent::User)
            return QObject::event(event);
        reached = true;
        return true;
    }
};

// Lets the client finish what the last burst left it to do after the lines were stored (the
// arrival pop-up hears of each line through a posted message), so that none of it falls into
// the next figure: every event posted meanwhile is delivered, also those that posted others.
void Settle()
{
    TLastInLine last;
    for (int pass = 0; pass < 3; ++pass) {
        last.reached = false;
        QCoreApplication::postEvent(&last, new QEvent(QEvent::User), Qt::LowEventPriority);
        while (!last.reached)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
}

// Seconds from the release of kLines lines from `sender` until they are stored and `shown`
// holds; negative when they were not.
double BurstSeconds(SignedInWindow& window, TCommittedRows& rows, qint64 sender,
                    const std::function<bool()>& shown)
{
    testserver::TestCommServer& server = window.server;
    Settle();
    const int before = rows.LastId();
    server.stallLink(kDemo, true);
    for (int i = 0; i < kLines; ++i)
        server.pushChat(sender, kDemo, QStringLiteral("突发第%1条").arg(i));
    QElapsedTimer t;
    t.start();
    server.stallLink(kDemo, false);
    const bool done = RunUntil([&] { return rows.LastId() - before >= kLines && shown(); }, 120000);
    const double seconds = double(t.nsecsElapsed()) / 1e9;
    if (!done || !server.waitUntil([&] { return UnackedOf(server, kDemo) == 0; }, 120000))
        return -1;
    return seconds;
}

// Opens the chat window of `colleague` (its waiting lines shown and read); null when it did not.
TForm_othertalk* OpenTalk(Tform_main& form, qint64 colleague)
{
    form.OpenFriendTalk(form.Bars.ColleagueBar,
                        form.Bars.ColleagueBar->FindMemberNode(QString::number(colleague)));
    return qobject_cast<TForm_othertalk*>(
        WindowOf(CurrentAccount().Data->OpenWindows.Find(QString::number(colleague))));
}

void BM_BurstIntoOpenWindow(benchmark::State& state)
{
    SignedInWindow window;
    if (!window.Start()) {
        state.SkipWithError("sign-in");
        return;
    }
    Tform_main& form = *window.session.form;
    TCommittedRows rows(CurrentAccount().Database->LogDbPath);
    const QString last = QStringLiteral("突发第%1条").arg(kLines - 1);
    // The best of several rounds of each case, taken in turn, so that a moment of other work on
    // the machine (which only ever adds time) does not decide the ratio. Each round starts as
    // the first: no lines wait for 李四 and 王五's window opens empty.
    constexpr int kRounds = 9;
    for (auto _ : state) {
        double closed = 1e9;
        double open = 1e9;
        for (int round = 0; round < kRounds && closed > 0 && open > 0; ++round) {
            closed = std::min(closed, BurstSeconds(window, rows, kLisi, [] { return true; }));
            delete OpenTalk(form, kLisi); // takes the waiting lines
            TForm_othertalk* talk = OpenTalk(form, kWangwu);
            if (!talk) {
                open = -1;
                break;
            }
            open = std::min(open, BurstSeconds(window, rows, kWangwu, [&] {
                                // The last line's content stands just before the empty block
                                // the display ends on, laid out (and so every line before
                                // it), and the display, drawn again, stands on it.
                                QTextBrowser* display = talk->Memo2;
                                const QTextBlock shown = display->document()->lastBlock().previous();
                                const QScrollBar* bar = display->verticalScrollBar();
                                return shown.text().contains(last) && shown.layout()->lineCount() > 0 &&
                                       display->updatesEnabled() && bar->value() == bar->maximum();
                            }));
            delete talk;
        }
        if (closed < 0 || open < 0) {
            state.SkipWithError("a burst was not stored, shown and acknowledged");
            break;
        }
        state.counters["closed_ms"] = closed * 1000;
        state.counters["open_ms"] = open * 1000;
        state.counters["ratio_open_vs_closed"] = open / closed;
        state.counters["goal_ratio"] = 1.5;
        state.SetIterationTime(open);
    }
}
BENCHMARK(BM_BurstIntoOpenWindow)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    return RunWidgetBenchmarks(argc, argv);
}
