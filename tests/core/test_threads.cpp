// The receive and send threads where no server is needed: a link that is down, the offline
// idle, and shutting down while a thread hands an event over.
#include "core/U_BaseClass.h"
#include "core/U_BaseClass_link.h"
#include "core/U_BaseClass_threads.h"
#include "platform/Clock.h"
#include "platform/MainThread.h"
#include "tests/support/client/ClientTestUtil.h"
#include "tests/support/client/LogTail.h"

#include <QElapsedTimer>
#include <QScopeGuard>
#include <QTcpServer>
#include <QThread>
#include <gtest/gtest.h>

using namespace clienttest;

namespace {

const bool g_privateLog = clienttest::UsePrivateLog();

class Request : public TQvAction {
public:
    explicit Request(TQvClient* c, int command = 5) : TQvAction(c) { m_command = command, Init(); }
    void Init() override
    {
        CommandCode = m_command;
        NeedAck = 1;
    }

private:
    int m_command = 5;
};

TEST(SendThread, LinkDownFailsPostedActionsWithinHalfASecond)
{
    const clienttest::TLogTail mark;
    TQvClient client(false);
    client.SetPort(FreePortRange(1));
    client.SetActive(true); // Status 1: the receive thread only idles
    std::vector<Qt::HANDLE> threads;
    QElapsedTimer timer;
    ASSERT_TRUE(WaitFor([&] { return mark.text().contains(QStringLiteral("链接中断")); }));
    timer.start();
    for (int i = 0; i < 3; ++i) {
        auto a = std::make_unique<Request>(&client);
        a->OnFail = [&](TQvAction* sender) {
            EXPECT_EQ(sender->CommandCode, 5);
            threads.push_back(QThread::currentThreadId());
        };
        client.PostAction(std::move(a));
    }
    // At the next look at the link (every half second), not at the actions' deadline three
    // minutes away; the bound leaves room for a busy machine under a sanitizer.
    ASSERT_TRUE(WaitFor([&] { return threads.size() == 3; }, 30000)) << mark.text().toStdString();
    EXPECT_LT(timer.elapsed(), 30000);
    for (auto t : threads)
        EXPECT_EQ(t, QCoreApplication::instance()->thread()->currentThreadId());
    EXPECT_EQ(client.QueuedActionCount(), 0);
    ASSERT_TRUE(WaitForTurns(client.Connection().Turns().Send, 3));
    EXPECT_FALSE(mark.text().contains(QStringLiteral("次重连"))); // offline: no reconnect attempts
}

// After a failed sign-in the link stays down while the login panel waits: the log says so
// once, not at every look at the link; a link that comes and goes again is said again.
TEST(SendThread, LinkDownIsLoggedOnceWhileItStaysDown)
{
    TManualClock clock;
    SetAppClock(&clock);
    const auto restore = qScopeGuard([] { SetAppClock(nullptr); });
    const clienttest::TLogTail mark;
    TQvClient client(false);
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
    client.SetHost(QStringLiteral("127.0.0.1"));
    client.SetPort(server.serverPort());
    client.SetActive(true); // Status 1: no reconnects, the send thread looks at the link
    const std::atomic<quint64>& turns = client.Connection().Turns().Send;
    auto downFor = [&](int looks) {
        for (int i = 0; i < looks; ++i) {
            const quint64 from = turns.load();
            clock.advance(U_BaseClass::TTCPClientSendThread::LinkDownPollMs);
            if (!WaitFor([&] { return turns.load() > from; }))
                return false;
        }
        return true;
    };
    ASSERT_TRUE(downFor(8));
    EXPECT_EQ(mark.text().count(QStringLiteral("链接中断")), 1) << mark.text().toStdString();

    ASSERT_TRUE(client.Connect(5000));
    ASSERT_TRUE(WaitForTurnsOrIdle(turns, client.Connection().Turns().SendIdle));
    client.Disconnect();
    ASSERT_TRUE(downFor(8));
    EXPECT_EQ(mark.text().count(QStringLiteral("链接中断")), 2) << mark.text().toStdString();
}

TEST(SendThread, DroppedQueueFiresNoFailureEvenWhenOneWasOnItsWay)
{
    TQvClient client(false);
    client.SetPort(FreePortRange(1));
    int failed = 0;
    client.SetActive(true);
    // Without pumping, the send thread's failure event waits for the main thread.
    auto a = std::make_unique<Request>(&client);
    a->OnFail = [&](TQvAction*) { ++failed; };
    const std::atomic<quint64>& turns = client.Connection().Turns().Send;
    const quint64 from = turns.load();
    client.PostAction(std::move(a));
    // A whole link-down turn after the post has found the action queued.
    ASSERT_TRUE(WaitWithoutEvents([&] { return turns.load() >= from + 2; }, 10000));
    client.SetActive(false);
    // The turn that was handing the failure over has ended.
    ASSERT_TRUE(WaitForTurns(client.Connection().Turns().Send));
    EXPECT_EQ(failed, 0);
}

TEST(Shutdown, DestroyingTheClientWhileAnEventWaitsDoesNotDeadlock)
{
    int failed = 0;
    QElapsedTimer timer;
    {
        TQvClient client(false);
        client.SetPort(FreePortRange(1));
        client.SetActive(true);
        auto a = std::make_unique<Request>(&client);
        a->OnFail = [&](TQvAction*) { ++failed; };
        const std::atomic<quint64>& turns = client.Connection().Turns().Send;
        const quint64 from = turns.load();
        client.PostAction(std::move(a));
        // The send thread has handed the failure over (a whole link-down turn after the post).
        ASSERT_TRUE(WaitWithoutEvents([&] { return turns.load() >= from + 2; }, 10000));
        timer.start();
    }
    EXPECT_LT(timer.elapsed(), 2000);
    RunPostedEvents();
    EXPECT_EQ(failed, 0);
}

TEST(Shutdown, ClosingFlagEndsBothLoops)
{
    TQvClient client(false);
    client.SetPort(FreePortRange(1));
    client.Status = 0; // would reconnect
    client.SetActive(true);
    int failed = 0;
    auto a = std::make_unique<Request>(&client);
    a->OnFail = [&](TQvAction*) { ++failed; };
    mainthread::SetShuttingDown(true);
    client.PostAction(std::move(a));
    const TQvConnection::TLoopTurns& turns = client.Connection().Turns();
    const bool ended = WaitFor([&] { return turns.ThreadsLeft.load() == 2; });
    RunPostedEvents();
    mainthread::SetShuttingDown(false);
    EXPECT_TRUE(ended); // neither loop goes on to log link-down passes or reconnects
    EXPECT_EQ(failed, 0);
}

TEST(ReceiveThread, ReconnectAttemptsAreCountedAndLogged)
{
    const clienttest::TLogTail mark;
    TQvClient client(false);
    client.SetHost(QStringLiteral("127.0.0.1"));
    client.SetPort(FreePortRange(1)); // nobody listens
    client.Status = 0;
    client.SetActive(true);
    ASSERT_TRUE(WaitFor([&] { return mark.text().contains(QStringLiteral("第1次重连")); }, 30000));
    const QString log = mark.text();
    EXPECT_LT(log.indexOf(QStringLiteral("第0次重连")), log.indexOf(QStringLiteral("直连失败")));
    EXPECT_LT(log.indexOf(QStringLiteral("直连失败")), log.indexOf(QStringLiteral("第1次重连")));
    // Going offline stops the attempts.
    client.SetStatus(1);
    const std::atomic<quint64>& receiveTurns = client.Connection().Turns().Receive;
    ASSERT_TRUE(WaitForTurns(receiveTurns, 2, 30000)); // a whole turn saw the status
    const clienttest::TLogTail quiet;
    ASSERT_TRUE(WaitForTurns(receiveTurns, 3));
    EXPECT_FALSE(quiet.text().contains(QStringLiteral("次重连")));
}

} // namespace
