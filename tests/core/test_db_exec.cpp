// TQvDatabase execution: batches, bound values, lookups, blobs, cursors, transactions,
// threads and outside sources.
#include "core/GlobalParameter.h"
#include "core/JetSqlExternal.h"
#include "core/QvDb.h"
#include "tests/support/client/TestDatabase.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>
#include <atomic>
#include <gtest/gtest.h>

namespace {

// Each test gets a new database file, t.mdb. The db, conn and dir members the tests use are
// inherited from clienttest::TDbFile, since this fixture declares none of its own.
class DbExec : public ::testing::Test, protected clienttest::TDbFile {
protected:
    // Create's result is asserted because a fatal failure in SetUp stops googletest from running
    // the test body, so no test runs against a file that was never made.
    void SetUp() override { ASSERT_TRUE(Create(QStringLiteral("t.mdb"))); }
};

TEST_F(DbExec, ConnectionStringKeepsCaseAndPath)
{
    // The path mixes upper and lower case with non-ASCII letters, so any case folding or loss of
    // characters would show up in the exact comparisons below.
    const QString mixed = QStringLiteral("/Tmp/Acct/C张三.MDB");
    const QString cs = TQvDatabase::ConnectionStringFor(mixed);
    EXPECT_EQ(cs, QStringLiteral("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=/Tmp/Acct/C张三.MDB;"));
    EXPECT_EQ(TQvDatabase::PathOfConnection(cs), mixed);
    // PathOfConnection undoes ConnectionStringFor, and a bare path with no Provider part comes
    // back exactly as it was given.
    EXPECT_EQ(TQvDatabase::PathOfConnection(mixed), mixed);
    // The .xlsx rule swaps the provider and keeps every other letter as it was.
    EXPECT_EQ(TQvDatabase::AdjustConnectionString(
                  cs, QStringLiteral("select * from [Excel 8.0;Database=/A/B.XLSX].[s]")),
              QStringLiteral("Provider=Microsoft.ACE.OLEDB.12.0;Data Source=/Tmp/Acct/C张三.MDB;"));
    // A statement with no Excel reference leaves the connection string exactly as it was.
    EXPECT_EQ(TQvDatabase::AdjustConnectionString(cs, QStringLiteral("select 1")), cs);
}

TEST_F(DbExec, BatchSkipsFailingStatementAndCountsTheOthers)
{
    ASSERT_EQ(db.ExecSQL(conn, QStringLiteral("create table t(a integer, b varchar(10))")), 0);
    // The text is split on CRLF when the flag is true. The blank line runs nothing, and the insert
    // into the missing table fails and is skipped.
    const int total = db.ExecSQLBatch(conn,
                                      QStringLiteral("insert into t(a) values(1)\r\n"
                                                     "insert into missing(a) values(2)\r\n"
                                                     "\r\n"
                                                     "insert into t(a) select 3 union all select 4\r\n"),
                                      true);
    // The total is 3: 1 from the first insert, 0 from the failing insert and 2 from the union
    // insert.
    EXPECT_EQ(total, 3);
    // Three rows in t show that the failed statement did not undo the statements around it.
    EXPECT_EQ(db.LookupValue(conn, QStringLiteral("t"), -1, {}, QStringLiteral("count(1)")), 3);
    // Without the flag the whole text is one statement.
    EXPECT_EQ(db.ExecSQLBatch(conn, QStringLiteral("delete * from t where a > 2"), false), 2);
    // A file that does not exist is an error (nothing is created by accident).
    QString error;
    // The fourth argument receives the error text when the batch returns -1.
    EXPECT_EQ(
        db.ExecSQLBatch(TQvDatabase::ConnectionStringFor(dir.filePath("none.mdb")), "select 1", true, &error),
        -1);
    EXPECT_FALSE(error.isEmpty());
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("none.mdb")));
}

// The rows a statement reports are its own: what a trigger writes elsewhere is not counted,
// and a query after a change reports none.
TEST_F(DbExec, RowsAffectedLeaveOutTriggerWrites)
{
    ASSERT_EQ(db.ExecSQL(conn, QStringLiteral("create table t(a integer)")), 0);
    ASSERT_EQ(db.ExecSQL(conn, QStringLiteral("create table n(k integer)")), 0);
    ASSERT_EQ(db.ExecSQL(conn, QStringLiteral("create trigger t_n after insert on t begin insert into n(k) "
                                              "values(new.a); insert into n(k) values(new.a); end")),
              0);
    // The insert reports 1 row even though the trigger wrote 2 rows into n.
    EXPECT_EQ(db.ExecSQL(conn, QStringLiteral("insert into t(a) values(?)"), {1}), 1);
    // The delete reports only t's single row. The trigger fires only after an insert, so n keeps
    // its 2 rows.
    EXPECT_EQ(db.ExecSQL(conn, QStringLiteral("delete from t")), 1);
    // A select that runs right after a change reports 0 rows, not the count left over from the
    // change.
    EXPECT_EQ(db.Exec(conn, QStringLiteral("select count(*) from n")).rows, 0);
    EXPECT_EQ(db.LookupValue(conn, QStringLiteral("n"), -1, {}, QStringLiteral("count(*)")), 2);
}

TEST_F(DbExec, LookupValueCountsDefaultsAndErrors)
{
    db.ExecSQL(conn, QStringLiteral("create table 用户表(记录编号 autoincrement(1,1) primary key, 姓名 "
                                    "varchar(20) null, 组别 integer)"));
    bool ok = false;
    // The arguments are connection, table, default, where text, expression, bound values and ok
    // flag. count(1) on an empty table is a real result, so it gives 0 rather than the default 7,
    // and ok is true.
    EXPECT_EQ(db.LookupValue(conn, QStringLiteral("用户表"), 7, {}, QStringLiteral("count(1)"), {}, &ok), 0);
    EXPECT_TRUE(ok);
    db.ExecSQL(conn, QStringLiteral("insert into 用户表(姓名, 组别) values(?, ?)"),
               {QStringLiteral("王"), 5});
    db.ExecSQL(conn, QStringLiteral("insert into 用户表(姓名, 组别) values(null, null)"));
    // The where text's ? is bound to the name inserted just above, so the lookup returns that
    // row's 组别 of 5.
    EXPECT_EQ(db.LookupValue(conn, QStringLiteral("用户表"), 7, QStringLiteral("姓名 = ?"),
                             QStringLiteral("组别"), {QStringLiteral("王")}),
              5);
    // No row, a null value and an empty text all give the default.
    EXPECT_EQ(
        db.LookupValue(conn, QStringLiteral("用户表"), 7, QStringLiteral("1=0"), QStringLiteral("组别")), 7);
    // The row inserted with both values null matches, and its null 组别 falls back to the default 7.
    EXPECT_EQ(db.LookupValue(conn, QStringLiteral("用户表"), 7, QStringLiteral("姓名 is null"),
                             QStringLiteral("组别")),
              7);
    EXPECT_EQ(db.LookupValue(conn, QStringLiteral("用户表"), 7, {}, QStringLiteral("''")), 7);
    // A missing table is reported.
    EXPECT_EQ(db.LookupValue(conn, QStringLiteral("nothere"), 9, {}, QStringLiteral("count(1)"), {}, &ok), 9);
    EXPECT_FALSE(ok);
}

TEST_F(DbExec, BoundTextPassesUnchanged)
{
    db.ExecSQL(conn,
               QStringLiteral("create table 用户表(记录编号 autoincrement(1,1) primary key, 姓名 varchar(20) "
                              "not null default '', 备注 memo not null default '')"));
    // Each value holds signs the translator rewrites in statement text: quotes, #dates#, & and +,
    // [names] and ?. Binding must store each one unchanged in both the varchar and memo columns.
    const QStringList values = {
        QStringLiteral("O'Brien \"quoted\""), QStringLiteral("100% [x] #2010-01-01# ?"),
        QStringLiteral("a & b + 'c'"),        QStringLiteral("--; drop table 用户表"),
        QStringLiteral("075512345678"),       QStringLiteral("1.50")};
    for (const QString& v : values) {
        const TDbExecResult r =
            db.Exec(conn, QStringLiteral("insert into 用户表(姓名, 备注) values(?, ?)"), {v, v});
        ASSERT_TRUE(r.ok) << r.error.toStdString();
        const TDbRows rows = db.Query(
            conn, QStringLiteral("select 姓名, 备注 from 用户表 where 记录编号 = ?"), {r.lastInsertId});
        ASSERT_EQ(rows.rows.size(), 1u);
        EXPECT_EQ(rows.rows[0][0], QVariant(v));
        EXPECT_EQ(rows.rows[0][1], QVariant(v)); // memo keeps text: no leading zero lost
        // Each value, used as its own like pattern, still matches exactly one row. For the second
        // value, that holds only if [x] and # in a bound pattern match themselves and are not read
        // as wildcards or a character class.
        EXPECT_EQ(db.Query(conn, QStringLiteral("select count(*) from 用户表 where 姓名 like ?"), {v})
                      .rows[0][0]
                      .toInt(),
                  1);
    }
    // Too few or too many values are refused rather than guessed.
    EXPECT_FALSE(db.Exec(conn, QStringLiteral("insert into 用户表(姓名) values(?)"), {}).ok);
    EXPECT_FALSE(db.Exec(conn, QStringLiteral("insert into 用户表(姓名) values(?)"), {1, 2}).ok);
}

// A statement prepared once runs row after row like Exec: each row's values bound as they are,
// the same checks on their number; a database that cannot be opened gives an error.
TEST_F(DbExec, APreparedStatementRunsLikeExec)
{
    db.ExecSQL(conn,
               QStringLiteral("create table 用户表(记录编号 autoincrement(1,1) primary key, 姓名 varchar(20) "
                              "not null default '', 备注 memo not null default '')"));
    // A TDbStatement is prepared once against a connection. Each of its Exec calls then takes one
    // row of values.
    const TDbStatement insert =
        db.Prepare(conn, QStringLiteral("insert into 用户表(姓名, 备注) values(?, ?)"));
    // Text of every kind, longer and shorter than the row before: an empty text stays empty,
    // and a broken surrogate pair is stored as Exec stores it.
    const QString broken = QString(QChar(0xD800)) + u'a';
    // The lengths go up and down from row to row (300 characters, then an empty text), so each row
    // must be stored with its own values' lengths.
    const QStringList values = {QStringLiteral("O'Brien"),
                                QStringLiteral("--; drop table 用户表"),
                                QStringLiteral("075512345678"),
                                QString(300, u'长'),
                                QString(),
                                QStringLiteral("客户😀"),
                                broken};
    // Each row's lastInsertId must be greater than the one before it, so the ids climb with every
    // Exec.
    qint64 lastId = 0;
    for (const QString& v : values) {
        // The memo column gets v + v, so the two bound values differ. Swapping them or reusing the
        // first would fail the check on the second column below.
        const TDbExecResult r = insert.Exec({v, v + v});
        ASSERT_TRUE(r.ok) << r.error.toStdString();
        EXPECT_EQ(r.rows, 1);
        EXPECT_GT(r.lastInsertId, lastId);
        lastId = r.lastInsertId;
    }
    // The broken text inserted through plain Exec gives a reference row. The prepared row is
    // compared against it, not against the QString.
    ASSERT_TRUE(
        db.Exec(conn, QStringLiteral("insert into 用户表(姓名, 备注) values(?, ?)"), {broken, broken}).ok);
    const TDbRows rows = db.Query(conn, QStringLiteral("select 姓名, 备注 from 用户表 order by 记录编号"));
    // The table holds 7 prepared rows plus the one Exec row, 8 in all.
    ASSERT_EQ(rows.rows.size(), size_t(values.size()) + 1);
    // The loop stops before the broken value, because that value is checked only against the Exec
    // row.
    for (qsizetype i = 0; i + 1 < values.size(); ++i) {
        EXPECT_EQ(rows.rows[size_t(i)][0].toString(), values[i]) << i;
        // QString() must come back as empty text, not null. This matters because the column is
        // declared not null default ''.
        EXPECT_FALSE(rows.rows[size_t(i)][0].isNull()) << i;
        EXPECT_EQ(rows.rows[size_t(i)][1].toString(), values[i] + values[i]) << i;
    }
    // rows[6] is the last prepared row (the broken text), and rows.back() is the row written by
    // Exec.
    EXPECT_EQ(rows.rows[size_t(values.size()) - 1][0], rows.rows.back()[0]);
    EXPECT_FALSE(insert.Exec({1}).ok);
    EXPECT_FALSE(insert.Exec({1, 2, 3}).ok);
    // Preparing against a database that cannot be opened raises nothing at Prepare. The failure
    // shows in Exec's result, along with an error text.
    const TDbExecResult missing =
        db.Prepare(QStringLiteral("/nonexistent/x.mdb"), QStringLiteral("insert into t(a) values(?)"))
            .Exec({1});
    EXPECT_FALSE(missing.ok);
    EXPECT_FALSE(missing.error.isEmpty());
}

TEST_F(DbExec, ImageColumnHoldsWholeBlob)
{
    // 好友ID is a varchar column with a numeric default of 20, which the last check reads back as
    // the text "20".
    db.ExecSQL(conn, QStringLiteral(
                         "create table 聊天记录(ID autoincrement(1,1) primary key, 好友ID varchar(20) null "
                         "default 20, 聊天内容 IMAGE null, 聊天时间 datetime null default now)"));
    // char(i * 7) wraps modulo 256, and because 7 is odd it is zero at every multiple of 256. The
    // blob therefore holds zero bytes throughout, so nothing may cut it short at a NUL.
    QByteArray blob(10000, '\0');
    for (int i = 0; i < blob.size(); ++i)
        blob[i] = char(i * 7);
    // The replace swaps the first four bytes for "0012" and keeps the size at 10000. The second
    // row holds only those bytes, which look like a number.
    blob.replace(0, 4, "0012");
    ASSERT_EQ(db.ExecSQL(conn, QStringLiteral("insert into 聊天记录(聊天内容) values(?)"), {blob}), 1);
    ASSERT_EQ(
        db.ExecSQL(conn, QStringLiteral("insert into 聊天记录(聊天内容) values(?)"), {QByteArray("0012")}),
        1);
    const TDbRows rows =
        db.Query(conn, QStringLiteral("select 聊天内容, 好友ID, typeof(聊天内容) from 聊天记录 order by ID"));
    ASSERT_EQ(rows.rows.size(), 2u);
    EXPECT_EQ(rows.rows[0][0].toByteArray(), blob);
    EXPECT_EQ(rows.rows[1][0].toByteArray(), QByteArray("0012"));
    // typeof gives blob, so the digits were not stored as text or as an integer that would drop
    // the leading zeros.
    EXPECT_EQ(rows.rows[1][2].toString(), QStringLiteral("blob"));
    EXPECT_EQ(rows.rows[0][1], QVariant(QStringLiteral("20")));
}

TEST_F(DbExec, CursorStopsEarlyAndTransactionsRollBack)
{
    db.ExecSQL(conn, QStringLiteral("create table t(a integer)"));
    {
        // TDbTransaction begins a transaction on conn, and ok() reports whether it started. The 50
        // inserts are kept only because commit() is called.
        TDbTransaction tx(db, conn);
        ASSERT_TRUE(tx.ok());
        for (int i = 0; i < 50; ++i)
            db.ExecSQL(conn, QStringLiteral("insert into t values(?)"), {i});
        EXPECT_TRUE(tx.commit());
    }
    {
        // This transaction is never committed, so leaving the scope rolls the delete back and all
        // 50 rows remain.
        TDbTransaction tx(db, conn);
        db.ExecSQL(conn, QStringLiteral("delete from t"));
    } // rolled back
    TDbCursor cur = db.OpenCursor(conn, QStringLiteral("select a from t order by a"));
    ASSERT_TRUE(cur.ok());
    int seen = 0;
    // next() is called before seen is tested. On the fourth pass the cursor moves to a fourth row,
    // and then the loop ends with 46 rows still unread.
    while (cur.next() && seen < 3)
        EXPECT_EQ(cur.value(QStringLiteral("A")).toInt(), seen++);
    cur.close();
    // The statement went back to the cache and can run again at once.
    EXPECT_EQ(db.Query(conn, QStringLiteral("select a from t order by a")).rows.size(), 50u);
    // A statement that fails to prepare gives a cursor with ok() false, and next() then returns
    // false instead of running.
    TDbCursor bad = db.OpenCursor(conn, QStringLiteral("select nope from t"));
    EXPECT_FALSE(bad.ok());
    EXPECT_FALSE(bad.next());
}

TEST_F(DbExec, OtherThreadReadsWithItsOwnConnection)
{
    db.ExecSQL(conn, QStringLiteral("create table t(a integer)"));
    db.ExecSQL(conn, QStringLiteral("insert into t values(1)"));
    // The write transaction is left open on this thread while the reader runs.
    db.BeginTransaction(conn);
    db.ExecSQL(conn, QStringLiteral("insert into t values(2)"));
    // WAL: the reader sees the last committed state while the writer's transaction is open.
    std::atomic<int> seen{-1};
    // The reader uses the same connection string from another thread. CloseThreadConnections runs
    // at the end of the thread body to close whatever that thread opened.
    std::unique_ptr<QThread> reader(QThread::create([&] {
        seen = db.LookupValue(conn, QStringLiteral("t"), -1, {}, QStringLiteral("count(1)"));
        TQvDatabase::CloseThreadConnections();
    }));
    reader->start();
    // The reader must finish within five seconds, so the open write transaction must not block its
    // read.
    ASSERT_TRUE(reader->wait(5000));
    // 1 is the committed row only. The uncommitted second insert is not visible to the reader.
    EXPECT_EQ(seen.load(), 1);
    db.Commit(conn);
    // After the commit, this thread counts both rows.
    EXPECT_EQ(db.LookupValue(conn, QStringLiteral("t"), -1, {}, QStringLiteral("count(1)")), 2);
}

// An outside source served by a small reader registered for the test.
class TMemorySource : public jetsql::TExternalSource {
public:
    // Only references whose provider is exactly Text are accepted. Excel, dBase or other providers
    // are left to other readers.
    bool Accepts(const jetsql::TExternalRef& ref) const override { return ref.provider == u"Text"; }
    // Load records the reference and returns one column, 手机. Two of its three rows are equal, so a
    // select distinct over it yields 2.
    bool Load(const jetsql::TExternalRef& ref, jetsql::TExternalTable& table, QString*) override
    {
        lastRef = ref;
        table.columns = {QStringLiteral("手机")};
        for (const char* n : {"13800000001", "13800000001", "075512345678"})
            table.rows.push_back({QString::fromLatin1(n)});
        return true;
    }
    // Store keeps the reference and the last table handed to it so the test can inspect them.
    bool Store(const jetsql::TExternalRef& ref, const jetsql::TExternalTable& table, QString*) override
    {
        lastRef = ref;
        stored = table;
        return true;
    }
    // lastRef is the reference last seen by either Load or Store. stored is the table most
    // recently written through Store.
    jetsql::TExternalRef lastRef;
    jetsql::TExternalTable stored;
};

TEST_F(DbExec, OutsideSourcesGoThroughTheRegisteredReader)
{
    db.ExecSQL(conn, QStringLiteral(
                         "create table 用户表(记录编号 autoincrement(1,1) primary key, 手机 varchar(25) not "
                         "null default '', 组别 integer not null default 0, 备注 memo not null default '')"));
    const QString sql =
        QStringLiteral("insert into 用户表(手机, 组别, 备注) select distinct 手机, 4 as 组别, '无' as 备注 "
                       "from [Text;Database=/Tmp/Import/].[t20240101120000.txt]");
    // Without a reader the statement fails cleanly.
    EXPECT_EQ(db.ExecSQL(conn, sql), -1);
    // The reader is held through a shared_ptr, so the test can inspect lastRef and stored while
    // the reader stays registered.
    auto source = std::make_shared<TMemorySource>();
    jetsql::RegisterExternalSource(source);
    // The result is 2 because distinct folds the two equal numbers Load returned.
    EXPECT_EQ(db.ExecSQL(conn, sql), 2);
    // The Database part and the bracketed table name are split out of the reference with their
    // case kept.
    EXPECT_EQ(source->lastRef.database, QStringLiteral("/Tmp/Import/"));
    EXPECT_EQ(source->lastRef.table, QStringLiteral("t20240101120000.txt"));
    const TDbRows rows = db.Query(conn, QStringLiteral("select 手机, 组别, 备注 from 用户表 order by 手机"));
    ASSERT_EQ(rows.rows.size(), 2u);
    // Ordering by 手机 as text puts 075512345678 before the 138 numbers.
    EXPECT_EQ(rows.rows[0][0].toString(), QStringLiteral("075512345678"));
    EXPECT_EQ(rows.rows[0][2].toString(), QStringLiteral("无"));
    // SELECT ... INTO an outside table hands the rows to the reader's writer.
    EXPECT_EQ(db.ExecSQL(
                  conn, QStringLiteral("select 手机 as 号码 into [Text;Database=/Out/].[x.txt] from 用户表")),
              2);
    // The stored column carries the alias 号码, not the source column name.
    EXPECT_EQ(source->stored.columns, QStringList{QStringLiteral("号码")});
    EXPECT_EQ(source->stored.rows.size(), 2u);
    QStringList tables;
    // With true, the list here includes sqlite_sequence. No table is left in the database for
    // either outside reference.
    db.GetTableNames(conn, tables, true);
    EXPECT_EQ(tables, (QStringList{QStringLiteral("用户表"), QStringLiteral("sqlite_sequence")}));
    // Unregistering takes the reader out again, so it is not in place for other tests.
    jetsql::UnregisterExternalSource(source);
}

} // namespace
