/*
 * Checks the window-message layer over Qt objects. HandleOf gives a QObject a handle. SendMessage
 * and SendRecord deliver before they return and hand back the handler's result. PostRecord waits
 * for the event loop. A record carried by a message is freed whether the receiver takes it or not,
 * and a handle whose object is gone receives nothing. The file also checks the keyed and plain
 * handle lists, and that mainthread::RunAndWait runs work on the main thread for a worker, but
 * abandons it once shutdown is announced.
 */
#include "platform/MainThread.h"
#include "platform/WindowMessages.h"
#include "platform/WindowRegistry.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <atomic>
#include <gtest/gtest.h>
#include <thread>

namespace {

// Counts live records so a test can see that every record is freed exactly once.
struct Record {
    // Inline, so the counter needs no separate definition; the tests read it right after a send, a
    // post or a processed queue.
    static inline int alive = 0;
    QString text;
    explicit Record(QString t) : text(std::move(t)) { ++alive; }
    ~Record() { --alive; }
};

// Turns each window message into an "offset:wParam[:record text]" line in received and answers 42,
// so a test sees both delivery order and the value a send returns.
struct Window : QObject {
    QStringList received;
    // When false, the handler leaves the record inside the message; the second test uses this to
    // show that an untaken record is still freed.
    bool takeRecords = true;
    bool event(QEvent* e) override
    {
        // If DispatchWindowMessage reports the event handled, the base handler is skipped;
        // anything else falls through to QObject::event.
        return DispatchWindowMessage(e,
                                     [this](TWindowMessageEvent& m) {
                                         // For SendMessage(h, WM_OPEN_TALK, 7), this builds
                                         // "45:7", the first line the first test expects.
                                         QString line = QString::number(m.message() - WM_USER) + u':' +
                                                        QString::number(m.wParam());
                                         if (takeRecords)
                                             if (auto r = m.TakeRecord<Record>())
                                                 line += u':' + r->text;
                                         received << line;
                                         // Becomes the return value of SendMessage and SendRecord,
                                         // which the first test compares with 42.
                                         m.result = 42;
                                         return true;
                                     }) ||
               QObject::event(e);
    }
};

} // namespace

TEST(WindowMessages, SendAndPostDeliverAndReceiverFreesRecords)
{
    Window w;
    const HWND h = HandleOf(&w);
    EXPECT_EQ(SendMessage(h, WM_OPEN_TALK, 7), 42);
    EXPECT_EQ(SendRecord(h, WM_NEW_MESSAGE, std::make_unique<Record>("hi")), 42);
    EXPECT_EQ(Record::alive, 0);
    EXPECT_TRUE(PostRecord(h, WM_MEETING_MESSAGE, std::make_unique<Record>("later"), 3));
    EXPECT_EQ(w.received.size(), 2); // posted: not yet
    // Runs the queued post, so the list ends with both sends first and the post last, carrying its
    // wParam 3 and its record text.
    QCoreApplication::processEvents();
    EXPECT_EQ(w.received, (QStringList{"45:7", "43:0:hi", "42:3:later"}));
    EXPECT_EQ(Record::alive, 0);
}

TEST(WindowMessages, RecordsNobodyTookAreFreedAndGoneWindowsGetNothing)
{
    HWND gone = 0;
    {
        Window w;
        w.takeRecords = false;
        gone = HandleOf(&w);
        // The record is not taken, yet the count is back to 0 once the send returns.
        SendRecord(gone, WM_NEW_MESSAGE, std::make_unique<Record>("ignored"));
        EXPECT_EQ(Record::alive, 0);
        PostRecord(gone, WM_NEW_MESSAGE, std::make_unique<Record>("pending"));
        // The posted record lives on in the queue after its window is gone.
        EXPECT_EQ(Record::alive, 1);
    } // window destroyed with the message still queued
    // The queued post is dropped for the destroyed window, and its record is freed with it.
    QCoreApplication::processEvents();
    EXPECT_EQ(Record::alive, 0);
    EXPECT_EQ(WindowOf(gone), nullptr);
    EXPECT_EQ(SendMessage(gone, WM_OPEN_TALK), 0);
    // The refused record is freed at once, as the count after it shows.
    EXPECT_FALSE(PostRecord(gone, WM_NEW_MESSAGE, std::make_unique<Record>("x")));
    EXPECT_EQ(Record::alive, 0);
}

TEST(WindowRegistry, KeysHandlesAndRemoval)
{
    TWindowRegistry open;
    open.Add(QStringLiteral("1001"), 0x1000);
    open.Add(QStringLiteral("企业短信"), 0x1001);
    // A composite key holding a U+00FF character is kept apart from the plain "1001" key.
    open.Add(QStringLiteral("dept") + QChar(0xFF) + QStringLiteral("1001"), 0x1002);
    EXPECT_EQ(open.Find(QStringLiteral("企业短信")), HWND(0x1001));
    // Value gives the handle as decimal text, here "4096".
    EXPECT_EQ(open.Value("1001"), QString::number(0x1000));
    open.Remove("1001", 0x9999); // another window's handle: stays
    EXPECT_TRUE(open.Contains("1001"));
    // Removing by handle alone drops the key that points to it and leaves the other two.
    open.RemoveHandle(0x1000);
    EXPECT_FALSE(open.Contains("1001"));
    EXPECT_EQ(open.Count(), 2);

    THandleList talk;
    talk.Add(5);
    talk.Add(5);
    talk.Add(6);
    talk.Remove(5);
    EXPECT_EQ(talk.Items(), QStringList{"6"});
}

TEST(MainThread, WorkerHandsOverAndShutdownNeverDeadlocks)
{
    std::atomic<bool> ranOnMain{false};
    bool result = false;
    std::thread worker(
        [&] { result = mainthread::RunAndWait([&] { ranOnMain = mainthread::IsMainThread(); }); });
    QElapsedTimer t;
    t.start();
    // Pumps in 10 ms slices for at most 5 seconds; calling join before this would leave the worker
    // waiting on a main thread that is itself stuck in join.
    while (!ranOnMain && t.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    worker.join();
    EXPECT_TRUE(result);
    EXPECT_TRUE(ranOnMain);

    // The main thread stops pumping events and announces shutdown: the worker gives up.
    std::atomic<bool> ran{false};
    std::atomic<int> looks{0}; // the first look is before the hand-over, later ones while waiting
    std::thread blocked(
        [&] { result = mainthread::RunAndWait([&] { ran = true; }, [&] { return ++looks < 0; }); });
    while (looks < 2)
        std::this_thread::yield();
    mainthread::SetShuttingDown(true);
    blocked.join();
    // Cleared again so later tests start without the shutdown flag.
    mainthread::SetShuttingDown(false);
    EXPECT_FALSE(result);
    QCoreApplication::processEvents();
    EXPECT_FALSE(ran); // abandoned work is never run later
}
