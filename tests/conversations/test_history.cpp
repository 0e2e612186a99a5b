// The history component: pages of the chat windows' panes, period bounds, reading pages
// from the log database, the search and its stop, and clearing one contact's rows.
#include "HistoryFixture.h"
#include "conversations/TalkHistory.h"
#include "conversations/TalkHistorySearch.h"

#include <QSignalSpy>

namespace {

TEST(HistoryPager, PagesCountFromTheNewestRow)
{
    // The five commands whose resulting start position is checked.
    enum Op { NewestOp, OldestOp, OlderOp, NewerOp, Typed };
    struct Case {
        int rows;
        Op op;
        int from;          // start before the command
        const char* typed; // for Typed
        // A start of 0 means that no start results; the page-number and row-count checks are then
        // skipped.
        int start;         // start after it (0: unchanged)
        int pageNumber;
        int shown;
    };
    const Case cases[] = {
        {45, NewestOp, 41, "", 1, 3, 20}, {45, OldestOp, 1, "", 41, 1, 5}, {45, Typed, 41, "3", 1, 3, 20},
        {45, Typed, 1, "9", 41, 1, 5},    {45, Typed, 1, "2", 21, 2, 20},  {40, OldestOp, 1, "", 21, 1, 20},
        {40, Typed, 21, "2", 1, 2, 20},   {40, Typed, 1, "5", 21, 1, 20},  {40, NewerOp, 1, "", 1, 2, 20},
        {40, OlderOp, 21, "", 21, 1, 20}, {45, OlderOp, 21, "", 41, 1, 5}, {21, OldestOp, 1, "", 21, 1, 1},
        {20, OldestOp, 1, "", 1, 1, 20},  {45, Typed, 1, "0", 0, 0, 0},    {45, Typed, 1, "x", 0, 0, 0},
        {45, Typed, 1, "-2", 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.rows << " rows, op " << c.op << " from " << c.from << " '" << c.typed << "'");
        int start = 0;
        switch (c.op) {
        case NewestOp:
            start = THistoryPager::Newest();
            break;
        case OldestOp:
            start = THistoryPager::Oldest(c.rows);
            break;
        case OlderOp:
            start = THistoryPager::Older(c.rows, c.from);
            break;
        case NewerOp:
            start = THistoryPager::Newer(c.from);
            break;
        case Typed:
            // TypedPage returns an empty optional for input it refuses, and value_or maps that to
            // 0.
            start = THistoryPager::TypedPage(c.rows, QString::fromUtf8(c.typed)).value_or(0);
            break;
        }
        EXPECT_EQ(start, c.start);
        if (c.start == 0)
            continue;
        EXPECT_EQ(THistoryPager::PageNumber(c.rows, start), c.pageNumber);
        EXPECT_EQ(THistoryPager::RowsOnPage(c.rows, start), c.shown);
    }
    EXPECT_EQ(THistoryPager::PageCount(0), 0);
    // The page count rounds up, so 21 rows need 2 pages. No rows means 0 pages, not 1.
    EXPECT_EQ(THistoryPager::PageCount(21), 2);
}

TEST(HistoryPeriods, BoundsKeepTheDayOrFallBackToTheMonthsLastDay)
{
    struct Case {
        QDateTime now;
        int index;
        const char* bound;
    };
    const QDateTime noon(QDate(2026, 3, 31), QTime(12, 30, 15));
    // Indexes -1 and 0 give fixed strings. Indexes 1 to 3 go 3, 7 and 14 days back and keep the
    // time of day. Indexes 4 to 7 go 1, 3, 6 and 12 months back at midnight, with the day clamped
    // to the target month's last day.
    const Case cases[] = {
        {noon, -1, "000000000"},
        {noon, 0, "0000000000"},
        {noon, 1, "2026-03-28 12:30:15"},
        {noon, 2, "2026-03-24 12:30:15"},
        {noon, 3, "2026-03-17 12:30:15"},
        {noon, 4, "2026-02-28 00:00:00"}, // 31 February does not exist
        {noon, 5, "2025-12-31 00:00:00"},
        {noon, 6, "2025-09-30 00:00:00"},
        {noon, 7, "2025-03-31 00:00:00"},
        {QDateTime(QDate(2028, 2, 29), QTime(8, 0)), 7, "2027-02-28 00:00:00"},
        {QDateTime(QDate(2026, 1, 15), QTime(8, 0)), 4, "2025-12-15 00:00:00"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PeriodLowerBound(c.index, c.now), QString::fromUtf8(c.bound)) << c.index;

    // Range 0 runs from midnight seven days before the given day to that day's last second. Range
    // 2 starts one year back, and index 3 gives no range.
    const auto week = ViewerSearchRange(0, QDate(2026, 12, 13));
    ASSERT_TRUE(week);
    EXPECT_EQ(week->from, QStringLiteral("2026-12-06 00:00:00"));
    EXPECT_EQ(week->to, QStringLiteral("2026-12-13 23:59:59"));
    EXPECT_EQ(ViewerSearchRange(2, QDate(2026, 12, 13))->from, QStringLiteral("2025-12-13 00:00:00"));
    EXPECT_FALSE(ViewerSearchRange(3, QDate(2026, 12, 13)));
}

using HistoryStore = HistoryDb;

TEST_F(HistoryStore, PagesReadTheRightRowsOldestFirst)
{
    AddColleagueRows(QStringLiteral("7"), 45);
    AddChat(QStringLiteral("8"), QStringLiteral("0"), QStringLiteral("李四"),
            QStringLiteral("2026-12-02 08:00:00"), QStringLiteral("other"));
    // This meeting row for colleague 7 stays outside the colleague scope, so that scope still
    // counts 45.
    AddChat(QStringLiteral("7"), QStringLiteral("m1"), QStringLiteral("张三"),
            QStringLiteral("2026-12-02 08:00:00"), QStringLiteral("in a meeting"));
    const TTalkHistoryStore store(&db, conn);
    const THistoryScope scope = THistoryScope::colleague(QStringLiteral("7"));
    ASSERT_EQ(store.Count(scope), 45);

    struct Case {
        int start;
        int firstText, lastText; // "msg N" of the first and last item shown
    };
    // Position 1 is the newest row (msg 45).
    for (const Case& c : {Case{1, 26, 45}, Case{21, 6, 25}, Case{41, 1, 5}}) {
        bool ok = false;
        // PanePage takes the row count from the caller instead of counting again.
        const std::vector<TDItem> page = store.PanePage(scope, 45, c.start, &ok);
        ASSERT_TRUE(ok);
        ASSERT_FALSE(page.empty());
        EXPECT_EQ(StoredMessageText(page.front().Content), QStringLiteral("msg %1").arg(c.firstText));
        EXPECT_EQ(StoredMessageText(page.back().Content), QStringLiteral("msg %1").arg(c.lastText));
        EXPECT_EQ(int(page.size()), c.lastText - c.firstText + 1);
    }
    // Rows skips 0 rows from the newest and takes 1. The newest row in scope is msg 45, because
    // the meeting row is excluded.
    const std::vector<TDItem> newest = store.Rows(scope, 0, 1);
    ASSERT_EQ(newest.size(), 1u);
    EXPECT_EQ(newest[0].Speaker, QStringLiteral("张三"));
    EXPECT_EQ(newest[0].Time, QStringLiteral("2026-12-01 08:45:00"));
    EXPECT_EQ(store.Count(THistoryScope::meeting(QStringLiteral("m1"))), 1);
    // An empty scope counts the whole table: 45 + 1 + 1 = 47.
    EXPECT_EQ(store.Count(THistoryScope()), 47);
}

// The kept counts match a count of the rows through rows stored before the first use,
// inserts, deletes and a row moved to another contact, for every kind of scope.
TEST_F(HistoryStore, KeptCountsFollowEveryChangeOfTheRows)
{
    AddColleagueRows(QStringLiteral("7"), 5);
    AddChat(QStringLiteral("7"), QStringLiteral("m1"), QStringLiteral("张三"),
            QStringLiteral("2026-12-02 08:00:00"), QStringLiteral("in a meeting"));
    // A row with a null 好友ID matches none of the colleague conditions below until it is set to an
    // empty string.
    ASSERT_GE(db.ExecSQL(conn, QStringLiteral("insert into 聊天记录(好友ID, 会议ID) values(null, '0')")), 0);
    const TTalkHistoryStore store(&db, conn);
    // Compares each scope's count from the store with a fresh count of the matching rows. An empty
    // condition counts the whole table, and the step name labels any failure.
    const auto expectTrue = [&](const char* step) {
        const std::pair<THistoryScope, QString> scopes[] = {
            {THistoryScope::colleague(QStringLiteral("7")), QStringLiteral("会议ID='0' and 好友ID='7'")},
            {THistoryScope::colleague(QStringLiteral("8")), QStringLiteral("会议ID='0' and 好友ID='8'")},
            {THistoryScope::colleague(QString()), QStringLiteral("会议ID='0' and 好友ID=''")},
            {THistoryScope::meeting(QStringLiteral("m1")), QStringLiteral("会议ID='m1'")},
            {THistoryScope::system(), QStringLiteral("会议ID='0' and 好友ID='0'")},
            {THistoryScope(), QString()},
        };
        for (const auto& [scope, condition] : scopes)
            EXPECT_EQ(store.Count(scope), CountWhere(condition)) << step << " " << condition.toStdString();
    };
    expectTrue("stored before");
    AddColleagueRows(QStringLiteral("8"), 3);
    AddChat(QStringLiteral("9"), QStringLiteral("m1"), QStringLiteral("李四"),
            QStringLiteral("2026-12-02 08:01:00"), QStringLiteral("also in the meeting"));
    AddChat(QStringLiteral("0"), QStringLiteral("0"), QStringLiteral("系统"),
            QStringLiteral("2026-12-02 08:02:00"), QStringLiteral("s"));
    expectTrue("inserted");
    ASSERT_GE(db.ExecSQL(conn, QStringLiteral(
                                   "update 聊天记录 set 好友ID='8' where ID=(select min(ID) from 聊天记录)")),
              0);
    ASSERT_GE(db.ExecSQL(conn, QStringLiteral("update 聊天记录 set 好友ID='' where 好友ID is null")), 0);
    expectTrue("moved");
    // Clear returns the number of rows deleted: the meeting rows of colleagues 7 and 9.
    EXPECT_EQ(store.Clear(THistoryScope::meeting(QStringLiteral("m1"))), 2);
    ASSERT_GE(db.ExecSQL(conn, QStringLiteral("delete from 聊天记录 where 好友ID='8'")), 0);
    expectTrue("deleted");
    EXPECT_EQ(store.Count(THistoryScope::colleague(QStringLiteral("7"))), 4);
}

// Every way to a page (from either end, from the page read before, far or near) gives the
// rows the plain skip from the newest row gives.
TEST_F(HistoryStore, PagesReadByKeyMatchTheSkippedRows)
{
    AddColleagueRows(QStringLiteral("7"), 30);
    // Other contacts' rows between the two batches leave the scope's IDs non-contiguous, so a page
    // read by key must skip them.
    for (int i = 0; i < 3; ++i) // other contacts' rows between
        AddChat(QStringLiteral("8"), QStringLiteral("0"), QStringLiteral("李四"),
                QStringLiteral("2026-12-02 08:00:00"), QStringLiteral("other"));
    AddColleagueRows(QStringLiteral("7"), 75);
    const TTalkHistoryStore store(&db, conn);
    const THistoryScope scope = THistoryScope::colleague(QStringLiteral("7"));
    const int rows = store.Count(scope);
    ASSERT_EQ(rows, 105);
    const auto ids = [](const std::vector<TDItem>& items) {
        std::vector<qint64> out;
        for (const TDItem& item : items)
            out.push_back(item.ID);
        return out;
    };
    // Walks of page starts: older and newer by one page, jumps both ways, the ends, and a
    // start off the page grid.
    const std::vector<std::vector<int>> walks = {
        {1, 21, 41, 61, 81, 101},
        {101, 81, 61, 41, 21, 1},
        {1, 81, 21, 101, 41},
        {41, 45, 44, 105, 86},
    };
    for (const std::vector<int>& walk : walks) {
        // One mark per walk, so each read may start from where the previous read left it.
        THistoryMark mark;
        for (const int start : walk) {
            bool ok = false;
            const std::vector<TDItem> page =
                store.Page(scope, rows, start, talkhistory::PageSize, &mark, &ok);
            ASSERT_TRUE(ok);
            // Each page must equal the plain read that skips start − 1 rows from the newest, and
            // the mark must record the new start.
            EXPECT_EQ(ids(page), ids(store.Rows(scope, start - 1, talkhistory::PageSize))) << start;
            EXPECT_EQ(mark.start, start);
        }
    }
    // A mark taken at another count is not used: the rows come from the ends again.
    THistoryMark mark;
    // Takes a mark at 105 rows. After two more rows the count is 107, and the read at start 61
    // must match a skip of 60.
    store.Page(scope, rows, 41, talkhistory::PageSize, &mark);
    AddColleagueRows(QStringLiteral("7"), 2);
    EXPECT_EQ(ids(store.Page(scope, rows + 2, 61, talkhistory::PageSize, &mark)),
              ids(store.Rows(scope, 60, talkhistory::PageSize)));
    // Start 108 lies past the 107 rows, so the read is empty.
    EXPECT_TRUE(store.Page(scope, rows + 2, 108, talkhistory::PageSize, &mark).empty());
}

TEST_F(HistoryStore, SearchMatchesShownTextExactlyNewestFirst)
{
    AddChat(QStringLiteral("7"), QStringLiteral("0"), QStringLiteral("张三"),
            QStringLiteral("2026-12-01 09:00:00"), QStringLiteral("xab"));
    AddChat(QStringLiteral("7"), QStringLiteral("0"), QStringLiteral("张三"),
            QStringLiteral("2026-12-02 09:00:00"), QStringLiteral("see ab here"));
    AddChat(QStringLiteral("0"), QStringLiteral("0"), QStringLiteral("系统"),
            QStringLiteral("2026-12-03 09:00:00"), QStringLiteral("system AB ab"));
    AddChat(QStringLiteral("9"), QStringLiteral("m'1"), QStringLiteral("王五"),
            QStringLiteral("2026-12-04 09:00:00"), QStringLiteral("meeting ab"));
    // Never set, so every search here runs to the end.
    const std::atomic<bool> go{false};
    struct Case {
        THistoryScope scope;
        const char* text;
        const char* from;
        std::vector<const char*> names; // speakers of the hits, in order
    };
    // The match is case-sensitive and counts the leading space: " ab" skips "xab", and "AB" finds
    // one row. Hits come newest first, the from bound drops the older colleague row, and a quote
    // inside a meeting ID is matched as given.
    const Case cases[] = {
        {THistoryScope(), " ab", "", {"王五", "系统", "张三"}},
        {THistoryScope(), "ab", "", {"王五", "系统", "张三", "张三"}},
        {THistoryScope(), "AB", "", {"系统"}},
        {THistoryScope::colleague(QStringLiteral("7")), "ab", "", {"张三", "张三"}},
        {THistoryScope::colleague(QStringLiteral("7")), "ab", "2026-12-02 00:00:00", {"张三"}},
        {THistoryScope::meeting(QStringLiteral("m'1")), "ab", "", {"王五"}},
        {THistoryScope(), "nowhere", "", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        THistoryQuery query{c.scope, QString::fromUtf8(c.text), QString::fromUtf8(c.from), {}};
        int steps = 0;
        const THistorySearchResult result = RunHistorySearch(&db, conn, query, go, [&steps] { ++steps; });
        ASSERT_EQ(result.state, THistorySearchResult::Done);
        ASSERT_EQ(result.found.size(), c.names.size());
        for (size_t i = 0; i < c.names.size(); ++i)
            EXPECT_EQ(result.found[i].Speaker, QString::fromUtf8(c.names[i]));
        // The callback runs once for each row read, so its count equals rowsRead.
        EXPECT_EQ(steps, result.rowsRead);
    }
}

TEST_F(HistoryStore, SearchStopsBeforeTheNextRowAndReportsAFailingStatement)
{
    AddColleagueRows(QStringLiteral("7"), 50);
    std::atomic<bool> stop{false};
    int read = 0;
    // The callback sets the stop flag on the 10th row, and the search must stop before reading an
    // 11th.
    const THistorySearchResult stopped =
        RunHistorySearch(&db, conn, {THistoryScope(), QStringLiteral("msg"), {}, {}}, stop, [&] {
            if (++read == 10)
                stop = true;
        });
    EXPECT_EQ(stopped.state, THistorySearchResult::Stopped);
    EXPECT_EQ(stopped.rowsRead, 10);

    // With the table dropped, the statement fails; the result reports Failed and carries the error
    // text.
    ASSERT_GE(db.ExecSQL(conn, QStringLiteral("drop table 聊天记录")), 0);
    stop = false;
    const THistorySearchResult failed =
        RunHistorySearch(&db, conn, {THistoryScope(), QStringLiteral("x"), {}, {}}, stop);
    EXPECT_EQ(failed.state, THistorySearchResult::Failed);
    EXPECT_FALSE(failed.error.isEmpty());
}

TEST_F(HistoryStore, StoppedWorkerHandsNothingOver)
{
    // 3000 rows, so the first search should still be running when the second Start and the Stop
    // arrive.
    AddColleagueRows(QStringLiteral("7"), 3000);
    TTalkHistorySearch search;
    QSignalSpy finished(&search, &TTalkHistorySearch::finished);
    ASSERT_TRUE(search.Start(&db, conn, {THistoryScope(), QStringLiteral("msg 1"), {}, {}}));
    // A Start while a search is running is refused.
    EXPECT_FALSE(search.Start(&db, conn, {THistoryScope(), QStringLiteral("msg"), {}, {}}));
    search.Stop();
    // After Stop the search is no longer running, and even after events are processed no finished
    // signal arrives.
    EXPECT_FALSE(search.Running());
    QCoreApplication::processEvents();
    EXPECT_EQ(finished.count(), 0);

    // A search left to run hands its hits over once.
    ASSERT_TRUE(search.Start(&db, conn, {THistoryScope(), QStringLiteral("msg 300"), {}, {}}));
    ASSERT_TRUE(WaitUntil([&] { return finished.count() == 1; }));
    // The first argument of the finished signal carries the result.
    const auto result = finished.at(0).at(0).value<THistorySearchResult>();
    EXPECT_EQ(result.state, THistorySearchResult::Done);
    // "msg 300" matches msg 300 and msg 3000. The newer one, msg 3000, comes first.
    ASSERT_EQ(result.found.size(), 2u);
    EXPECT_EQ(StoredMessageText(result.found[0].Content), QStringLiteral("msg 3000"));
    EXPECT_EQ(StoredMessageText(result.found[1].Content), QStringLiteral("msg 300"));
}

TEST_F(HistoryStore, ClearingAMeetingWithQuotesDeletesOnlyItsRows)
{
    // Quotes in the meeting ID must be matched literally, so only the two rows with this exact ID
    // go.
    const QString tricky = QStringLiteral("m' or '1'='1");
    AddChat(QStringLiteral("1"), tricky, QStringLiteral("a"), QStringLiteral("2026-12-01 09:00:00"),
            QStringLiteral("x"));
    AddChat(QStringLiteral("1"), tricky, QStringLiteral("a"), QStringLiteral("2026-12-01 09:01:00"),
            QStringLiteral("y"));
    AddChat(QStringLiteral("1"), QStringLiteral("m"), QStringLiteral("a"),
            QStringLiteral("2026-12-01 09:02:00"), QStringLiteral("z"));
    AddColleagueRows(QStringLiteral("7"), 3);
    AddChat(QStringLiteral("0"), QStringLiteral("0"), QStringLiteral("系统"),
            QStringLiteral("2026-12-01 09:03:00"), QStringLiteral("s"));
    const TTalkHistoryStore store(&db, conn);
    EXPECT_EQ(store.Clear(THistoryScope::meeting(tricky)), 2);
    // The table keeps the "m" meeting row, colleague 7's three rows and the system row.
    EXPECT_EQ(CountWhere({}), 5);
    EXPECT_EQ(store.Clear(THistoryScope::system()), 1);
    EXPECT_EQ(store.Clear(THistoryScope::colleague(QStringLiteral("7"))), 3);
    EXPECT_EQ(CountWhere({}), 1);
    QString error;
    // An empty scope is not cleared: Clear returns -1 and the last row stays.
    EXPECT_EQ(store.Clear(THistoryScope(), &error), -1);
    EXPECT_EQ(CountWhere({}), 1);
}

} // namespace
