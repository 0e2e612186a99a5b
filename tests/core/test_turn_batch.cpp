// Work done once per turn of the main thread's event loop: rows stored while network events
// are handled commit together at the end of the turn, and what waits for them (a push's
// acknowledgement) runs only after that commit; a call asked for by many events runs once.
#include "core/QvDb.h"
#include "core/TurnBatch.h"
#include "platform/NetworkEvent.h"
#include "tests/support/client/TestDatabase.h"

#include <QCoreApplication>
#include <gtest/gtest.h>
#include <thread>

namespace {

class TurnBatch : public ::testing::Test, protected clienttest::TDbFile {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Create(QStringLiteral("log.mdb")));
        ASSERT_EQ(db.ExecSQL(conn, QStringLiteral("create table t(a integer)")), 0);
    }
    // Rows another connection (another thread's) sees: only committed ones.
    int Committed()
    {
        int n = -1;
        std::thread reader([&] {
            const TDbRows r = db.Query(conn, QStringLiteral("select count(*) as n from t"));
            n = r.ok && !r.isEmpty() ? r.value(0, QStringLiteral("n")).toInt() : -1;
            TQvDatabase::CloseThreadConnections();
        });
        reader.join();
        return n;
    }
    void Insert(int a)
    {
        turnbatch::Join(conn);
        ASSERT_EQ(db.ExecSQL(conn, QStringLiteral("insert into t(a) values(?)"), {a}), 1);
    }
};

TEST_F(TurnBatch, RowsOfATurnCommitTogetherBeforeWhatWaitsForThem)
{
    QList<int> committedWhenAcknowledged;
    for (int i = 0; i < 3; ++i) {
        Insert(i);
        turnbatch::AfterCommit([&](bool committed) {
            EXPECT_TRUE(committed);
            committedWhenAcknowledged << Committed();
        });
    }
    EXPECT_TRUE(turnbatch::Open());
    EXPECT_EQ(Committed(), 0);
    EXPECT_TRUE(committedWhenAcknowledged.isEmpty());
    QCoreApplication::processEvents();
    EXPECT_FALSE(turnbatch::Open());
    EXPECT_EQ(committedWhenAcknowledged, (QList<int>{3, 3, 3}));

    // Nothing open: what waits runs at once.
    bool ran = false;
    turnbatch::AfterCommit([&](bool committed) { ran = committed; });
    EXPECT_TRUE(ran);

    // A file closing first commits the rows of the turn.
    Insert(9);
    TQvDatabase::CloseConnections(conn);
    EXPECT_FALSE(turnbatch::Open());
    EXPECT_EQ(Committed(), 4);
    QCoreApplication::processEvents();
    EXPECT_EQ(Committed(), 4);
}

TEST_F(TurnBatch, AFailedStatementOfTheTurnLeavesTheOtherRows)
{
    Insert(1);
    EXPECT_LT(db.ExecSQL(conn, QStringLiteral("insert into nowhere(a) values(1)")), 0);
    Insert(2);
    QCoreApplication::processEvents();
    EXPECT_EQ(Committed(), 2);
}

TEST(TurnCall, RunsOncePerTurnForNetworkEventsAndAtOnceOtherwise)
{
    QObject context;
    int runs = 0;
    TTurnCall call(&context, [&] { ++runs; });
    call.Request();
    EXPECT_EQ(runs, 1);
    {
        networkevent::TScope handling;
        call.Request();
        call.Request();
        call.Request();
    }
    EXPECT_EQ(runs, 1);
    QCoreApplication::processEvents();
    EXPECT_EQ(runs, 2);
    QCoreApplication::processEvents();
    EXPECT_EQ(runs, 2);

    // Flushed early (something reads what it updates): the queued run does nothing more.
    {
        networkevent::TScope handling;
        call.Request();
    }
    call.Flush();
    EXPECT_EQ(runs, 3);
    QCoreApplication::processEvents();
    EXPECT_EQ(runs, 3);
}

} // namespace
