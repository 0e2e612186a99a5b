/*
 * Checks TDeferredCall: work handed to Create runs on the application's main thread only after the
 * current event handler has returned, the completion set afterwards runs on another thread, and
 * the object then deletes itself, so a QPointer to it turns null. Each test waits for that null
 * pointer. The waits must let main-thread events run, since the work is served there.
 */
#include "core/DeferredCall.h"
#include "tests/support/client/ClientTestUtil.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <QTimer>
#include <gtest/gtest.h>
#include <stdexcept>

namespace {
using clienttest::WaitFor;
} // namespace

TEST(DeferredCall, WorkRunsOnMainThreadAfterTheHandlerThenCompletionOnWorker)
{
    QStringList order;
    QThread* workThread = nullptr;
    QThread* completionThread = nullptr;
    QPointer<TDeferredCall> holder;
    bool handlerDone = false;
    // A "button handler": starts the thread and keeps going for a while.
    QTimer::singleShot(0, [&] {
        holder = TDeferredCall::Create([&] {
            workThread = QThread::currentThread();
            // Records whether the handler had finished when the work ran. The 50 ms sleep below
            // keeps the main thread busy, so the work cannot start before the handler ends.
            order << (handlerDone ? "work after handler" : "work inside handler");
        });
        holder->SetCompletion([&] { completionThread = QThread::currentThread(); });
        QThread::msleep(50);
        handlerDone = true;
    });
    ASSERT_TRUE(WaitFor([&] { return handlerDone && holder.isNull(); })); // ended and freed itself
    EXPECT_EQ(order, QStringList{"work after handler"});
    EXPECT_EQ(workThread, QCoreApplication::instance()->thread());
    ASSERT_NE(completionThread, nullptr);
    EXPECT_NE(completionThread, QCoreApplication::instance()->thread());
}

TEST(DeferredCall, TwoThreadsBothServedAndAThrowingWorkStillEnds)
{
    int served = 0;
    QPointer<TDeferredCall> first = TDeferredCall::Create([&] {
        ++served;
        throw std::runtime_error("broken");
    });
    QPointer<TDeferredCall> second = TDeferredCall::Create([&] { ++served; });
    bool completed = false;
    second->SetCompletion([&] { completed = true; });
    // A throwing work still ends its object, so both pointers turn null and the second completion
    // still runs.
    ASSERT_TRUE(WaitFor([&] { return first.isNull() && second.isNull(); }));
    EXPECT_EQ(served, 2);
    EXPECT_TRUE(completed);
}

TEST(DeferredCall, StopMarksTheThreadButWorkStillRuns)
{
    bool ran = false;
    QPointer<TDeferredCall> thread = TDeferredCall::Create([&] { ran = true; });
    // Stop only sets the flag that Stopped reads. The queued work still runs and the object still
    // frees itself.
    thread->Stop();
    EXPECT_TRUE(thread->Stopped());
    ASSERT_TRUE(WaitFor([&] { return thread.isNull(); }));
    EXPECT_TRUE(ran);
}
