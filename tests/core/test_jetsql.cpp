// The Jet-dialect adapter: the statements the program writes run on SQLite and give the
// results Jet gives.
#include "core/JetSql.h"
#include "core/JetSqlDates.h"
#include "core/JetSqlExternal.h"
#include "core/QvDb.h"
#include "platform/Clock.h"
#include "tests/support/client/QtPrinters.h"
#include "tests/support/client/TestDatabase.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Each test gets a new a.mdb. TearDown clears the application clock, so no later code reads a
// clock object that lived only inside a test body.
class JetSql : public ::testing::Test, protected clienttest::TDbFile {
protected:
    void SetUp() override { ASSERT_TRUE(Create(QStringLiteral("a.mdb"))); }
    void TearDown() override { SetAppClock(nullptr); }
    // The first value of a one-row query.
    QVariant scalar(const QString& sql, const QVariantList& params = {})
    {
        // Query failures are reported with EXPECT, so the helper still returns. It gives a null
        // QVariant when there is no row or the first row is empty.
        const TDbRows r = db.Query(conn, sql, params);
        EXPECT_TRUE(r.ok) << sql.toStdString() << ": " << r.error.toStdString();
        return r.rows.empty() || r.rows[0].isEmpty() ? QVariant() : r.rows[0][0];
    }
    void exec(const QString& sql, const QVariantList& params = {})
    {
        // An ASSERT inside a helper returns only from the helper, so the calling test keeps
        // running after a failed statement.
        const TDbExecResult r = db.Exec(conn, sql, params);
        ASSERT_TRUE(r.ok) << sql.toStdString() << ": " << r.error.toStdString();
    }
    // The catalogue's customer and group tables, as the account database holds them.
    void makeAddressBook()
    {
        // Each of the three catalogue tables is created from its FindQvTable definition, then its
        // indexes are added, then its firstRows batch runs split by line.
        for (const char* name : {"用户表", "目录表", "UserFieldsEx"}) {
            const TQvTableDef* t = FindQvTable(QString::fromUtf8(name));
            db.CreateTable(conn, t->name, t->columns);
            db.CreateIndexes(conn, t->name, t->indexes);
            if (!t->firstRows.isEmpty())
                db.ExecSQLBatch(conn, t->firstRows, true);
        }
    }
};

TEST(JetSqlTranslate, StringLiteralsAndNamesPassUntouched)
{
    struct Case {
        const char* jet;
        const char* sqlite;
    };
    // The expected texts keep the spacing left where a token was removed, such as two spaces after
    // delete and three where top 20 stood, because the comparison is exact.
    const Case cases[] = {
        // Double quotes are text in Jet; a single quote inside is doubled for SQLite.
        {"select \"it's\" from t", "select 'it''s' from t"},
        {"select 'a \"\" b', \"x\"\"y\" from t", "select 'a \"\" b', 'x\"y' from t"},
        // Nothing inside a literal is rewritten: no now, no &, no +, no #date#, no [name].
        {"select 'now & left(x,1) + #2010-01-01# [t]' from t",
         "select 'now & left(x,1) + #2010-01-01# [t]' from t"},
        {"select [now], [Left], t.now from [my table]", "select [now], [Left], t.now from [my table]"},
        // delete * and its alias form.
        {"delete * from UserFieldsEx where left(FieldName,2)<>\"EX\" ",
         "delete  from UserFieldsEx where jet_left(FieldName,2)<>'EX'"},
        {"delete from T src where exists (select 1 from U where U.a = src.a)",
         "delete from T AS src where exists (select 1 from U where U.a = src.a)"},
        // Dates between # signs become stored-form text (Jet reads m/d/yyyy in literals).
        {"where d >= #2010-05-20# and d < #5/21/2010 13:05#",
         "where d >= '2010-05-20 00:00:00' and d < '2010-05-21 13:05:00'"},
        // top n becomes LIMIT at the end of its own select.
        {"select top 20 * from 聊天记录 where id not in (select top 40 id from 聊天记录 order by id desc) "
         "order by id desc",
         "select   * from 聊天记录 where id not in (select   id from 聊天记录 order by id desc LIMIT 40) "
         "order by id desc LIMIT 20"},
        // Names that begin with digits (the import's staging tables).
        {"drop table 20240101120000_temp1", "drop table \"20240101120000_temp1\""},
        {"select a mod 3 from t", "select a % 3 from t"},
        {"update 用户表 set 生日=cdate(\"1920-12-31\") where isnull(生日)",
         "update 用户表 set 生日=jet_cdate('1920-12-31') where ((生日) IS NULL)"},
    };
    for (const Case& c : cases) {
        const jetsql::TTranslation tr = jetsql::Translate(QString::fromUtf8(c.jet));
        // Every case must translate to exactly one step.
        ASSERT_EQ(tr.steps.size(), 1u) << c.jet;
        EXPECT_EQ(tr.steps[0].sql, QString::fromUtf8(c.sqlite)) << c.jet;
    }
    // ALTER COLUMN has nothing to do on SQLite.
    EXPECT_TRUE(jetsql::Translate(QStringLiteral("ALTER TABLE 用户表 ALTER 手机 text(25)")).steps.empty());
    // The form with the COLUMN keyword is accepted without an error as well.
    EXPECT_TRUE(
        jetsql::Translate(QStringLiteral("ALTER TABLE 用户表 ALTER COLUMN 传真 text(25)")).error.isEmpty());
}

TEST(JetSqlTranslate, MalformedTextIsReportedNotCrashed)
{
    // These are cut-off or unbalanced statements. The first loop only requires Translate to return
    // for each of them.
    const char* const texts[] = {"select (",
                                 "select 'abc",
                                 "select * from [Text;Database=",
                                 "create table x(",
                                 "create table",
                                 "alter table",
                                 "alter table t add",
                                 "create index",
                                 "create index i on",
                                 "drop index i on",
                                 "select top",
                                 "select top 5",
                                 "delete *",
                                 "delete * from",
                                 "#1/1/2000",
                                 ")))(((",
                                 "select a & ",
                                 "& b",
                                 "select isnull(",
                                 "left(",
                                 "a + ",
                                 "select * into",
                                 "select x into from t",
                                 "[a].[",
                                 "insert into t values(\"",
                                 "create table t(a autoincrement(1,1) primary key, b varchar(10) default)",
                                 "alter table t add c datetime default dateadd(",
                                 "#99/99/9999#",
                                 "select #12:61#"};
    for (const char* text : texts) {
        const jetsql::TTranslation tr = jetsql::Translate(QString::fromUtf8(text));
        Q_UNUSED(tr);
    }
    QTemporaryDir dir;
    TQvDatabase db;
    const QString conn = TQvDatabase::ConnectionStringFor(dir.filePath(QStringLiteral("m.mdb")));
    ASSERT_TRUE(TQvDatabase::CreateMdbFile(TQvDatabase::PathOfConnection(conn)));
    // Run through ExecSQL, each statement must give -1 and a non-empty error text.
    for (const char* text : texts) {
        QString error;
        EXPECT_EQ(db.ExecSQL(conn, QString::fromUtf8(text), {}, &error), -1) << text;
        EXPECT_FALSE(error.isEmpty()) << text;
    }
    // A file that is no SQLite database (an old Jet file) is refused with an error.
    QFile jet(dir.filePath(QStringLiteral("old.mdb")));
    ASSERT_TRUE(jet.open(QIODevice::WriteOnly));
    // The file is padded to 4096 bytes with zeros and does not begin as an SQLite database.
    jet.write(QByteArray("\x00\x01\x00\x00Standard Jet DB").leftJustified(4096, '\0'));
    jet.close();
    QString error;
    EXPECT_EQ(
        db.ExecSQL(TQvDatabase::ConnectionStringFor(jet.fileName()), QStringLiteral("select 1"), {}, &error),
        -1);
    EXPECT_FALSE(error.isEmpty());
    // Only m.mdb's connections are closed here, since they were opened by the loop above.
    TQvDatabase::CloseConnections(conn);
}

TEST(JetSqlTranslate, OutsideSourceForms)
{
    struct Case {
        const char* ref;
        const char* provider;
        const char* database;
        const char* table;
    };
    const Case cases[] = {
        {"[Text;Database=/t/Temp/].[t1.txt]", "Text", "/t/Temp/", "t1.txt"},
        {"[Excel 8.0;HDR=NO;IMEX=1;Database=/x/Book.XLSX].[Sheet1$]", "Excel 8.0", "/x/Book.XLSX", "Sheet1$"},
        {"[/old/Sms.mdb].[用户表]", "", "/old/Sms.mdb", "用户表"},
        {"[Html IMPORT;Database=/x/a.htm].[Table1]", "Html IMPORT", "/x/a.htm", "Table1"},
        {"[dBase 5.0;Database=/x/].[people]", "dBase 5.0", "/x/", "people"},
        {"[Paradox 7.X;Database=/x/].[cust]", "Paradox 7.X", "/x/", "cust"},
    };
    for (const Case& c : cases) {
        const jetsql::TTranslation tr =
            jetsql::Translate(QStringLiteral("select * from %1 where 1=1").arg(QString::fromUtf8(c.ref)));
        // Each form yields one source. The provider is empty when the brackets hold only a path,
        // and the table is the second bracketed name.
        ASSERT_EQ(tr.sources.size(), 1u) << c.ref;
        EXPECT_EQ(tr.sources[0].provider, QString::fromUtf8(c.provider));
        EXPECT_EQ(tr.sources[0].database, QString::fromUtf8(c.database)); // case kept
        EXPECT_EQ(tr.sources[0].table, QString::fromUtf8(c.table));
        // The reference is replaced by jet_src_0, the name of the first source in the statement.
        EXPECT_EQ(tr.steps[0].sql, QStringLiteral("select * from jet_src_0 where 1=1"));
    }
    // A schema-qualified name is not an outside source.
    EXPECT_TRUE(jetsql::Translate(QStringLiteral("select * from [main].[用户表]")).sources.empty());
}

TEST(JetSqlDates, DateAddClampsToMonthEnds)
{
    struct Case {
        const char* interval;
        int n;
        const char* from;
        const char* to;
    };
    // Days are clamped to the end of the target month. 2024-01-31 plus 1 m gives 02-29. q adds 3
    // months, so 2023-11-30 gives 2024-02-30, clamped to 29. ww -1 subtracts 7 days, and 25 hours
    // from 23:00 crosses into 2025-01-02.
    const Case cases[] = {
        {"m", 1, "2024-01-31 10:00:00", "2024-02-29 10:00:00"},
        {"m", 60, "2024-02-29 08:30:00", "2029-02-28 08:30:00"},
        {"m", -1, "2024-03-31", "2024-02-29 00:00:00"},
        {"q", 1, "2023-11-30 00:00:00", "2024-02-29 00:00:00"},
        {"yyyy", 1, "2024-02-29 00:00:00", "2025-02-28 00:00:00"},
        {"d", 1, "2010-05-20", "2010-05-21 00:00:00"},
        {"ww", -1, "2024-01-03 12:00:00", "2023-12-27 12:00:00"},
        {"h", 25, "2024-12-31 23:00:00", "2025-01-02 00:00:00"},
        {"n", -61, "2024-01-01 00:30:00", "2023-12-31 23:29:00"},
        {"s", 3600, "2024-01-01 00:00:00", "2024-01-01 01:00:00"},
    };
    for (const Case& c : cases) {
        bool ok = false;
        const jetsql::TJetDate r = jetsql::DateAdd(QString::fromLatin1(c.interval), c.n,
                                                   jetsql::ParseJetDate(QString::fromLatin1(c.from)), &ok);
        EXPECT_TRUE(ok) << c.interval << c.n << c.from;
        // FormatJetDate always writes yyyy-MM-dd HH:mm:ss, so a date parsed without a time comes
        // out with 00:00:00.
        EXPECT_EQ(jetsql::FormatJetDate(r), QString::fromLatin1(c.to)) << c.interval << c.n << c.from;
    }
}

TEST_F(JetSql, FunctionsGiveJetResults)
{
    // The manual clock is fixed at 2024-01-31 09:05:07, so now and date() give known values.
    TManualClock clock(QDateTime(QDate(2024, 1, 31), QTime(9, 5, 7)));
    SetAppClock(&clock);
    // t holds one row, so every expression is evaluated against n 0, s null, d 2024-02-29 13:45:09
    // and x 'abc'.
    exec(QStringLiteral("create table t(n integer, s varchar(20) null, d datetime null, x memo null)"));
    exec(QStringLiteral("insert into t values(0, null, '2024-02-29 13:45:09', 'abc')"));
    struct Case {
        const char* expr;
        QVariant want;
    };
    // Some cases in worked numbers. isnumeric gives 1 + 1*2 + 0 + 0 = 3. int(-2.5) is -3 and
    // fix(-2.5) is -2, so -30 - 2 = -32. round(2.45, 1) is 2.4. datediff 'm' counts the month
    // boundary crossed, giving 1 for a gap of one second. instr starting at 4 finds the second c
    // at 6.
    const Case cases[] = {
        {"iif(n=0,\"zero\",\"other\")", QStringLiteral("zero")},
        {"iif(s,1,2)", 2}, // a null condition takes the false branch
        {"iif(isnull(s),'none',s)", QStringLiteral("none")},
        {"isnull(x)", 0},
        {"cstr(1.5) & '|' & cstr(12) & '|' & cstr(n)", QStringLiteral("1.5|12|0")},
        {"format(d,\"yyyymmdd\")", QStringLiteral("20240229")},
        {"format(d,\"dd\")", QStringLiteral("29")},
        {"format(d,\"mmdd\")", QStringLiteral("0229")},
        {"format(d,\"hhnn\")", QStringLiteral("1345")},
        {"format(d,\"yyyy-mm-dd hh:mm:ss\")", QStringLiteral("2024-02-29 13:45:09")},
        {"format(d,'Short Date')", QStringLiteral("2024-02-29")},
        {"format(3.14159,\"0.00\")", QStringLiteral("3.14")},
        {"format(7,\"000\")", QStringLiteral("007")},
        {"format(1234567.5,\"#,##0.0\")", QStringLiteral("1,234,567.5")},
        {"dateadd(\"m\", 1, #2024-01-31#)", QStringLiteral("2024-02-29 00:00:00")},
        {"dateadd('m', 60, d)", QStringLiteral("2029-02-28 13:45:09")},
        {"dateadd(\"d\", 1, now)", QStringLiteral("2024-02-01 09:05:07")},
        {"datediff('d', #2024-01-30#, d)", 30},
        {"datediff('m', '2023-12-31 23:59:59', '2024-01-01')", 1},
        {"mid('abcdef', 2, 3)", QStringLiteral("bcd")},
        {"mid('abcdef', 4)", QStringLiteral("def")},
        {"len(x)", 3},
        {"len('中文')", 2},
        {"left(x, 2)", QStringLiteral("ab")},
        {"left(x, 9)", QStringLiteral("abc")},
        {"right(x, 2)", QStringLiteral("bc")},
        {"right(x, 0)", QStringLiteral("")},
        {"now", QStringLiteral("2024-01-31 09:05:07")},
        {"now()", QStringLiteral("2024-01-31 09:05:07")},
        {"date()", QStringLiteral("2024-01-31 00:00:00")},
        {"year(d) * 100 + month(d)", 202402},
        {"day(d) + hour(d) + minute(d) + second(d)", 29 + 13 + 45 + 9},
        {"weekday(#2024-01-07#)", 1}, // a Sunday
        {"isnumeric('12.5') + isnumeric('1,000') * 2 + isnumeric('12a') * 4 + isnumeric(s) * 8", 3},
        {"isdate('2024-02-30')", 0},
        {"cint(2.5) + cint(3.5) * 10", 2 + 40}, // rounds half to even
        {"clng('  42 ')", 42},
        {"val('12 3abc')", 123},
        {"nz(s, 'none')", QStringLiteral("none")},
        {"instr('abcabc', 'C')", 0},
        {"instr(4, 'abcabc', 'c', 1)", 6},
        {"ucase('ab') & lcase('CD')", QStringLiteral("ABcd")},
        {"int(-2.5) * 10 + fix(-2.5)", -32},
        {"round(2.45, 1) * 100", 240.0},
        // & treats null as empty; + between texts joins them and keeps null.
        {"s & 'a' & null", QStringLiteral("a")},
        {"'a' + s", QVariant()},
        {"\"a\" + cstr(n) + \"b\"", QStringLiteral("a0b")},
        {"n + 1", 1},
        {"cstr(year(d))+\"-\" + cstr(month(d)) +\"-\" + cstr(day(d))", QStringLiteral("2024-2-29")},
        {"\"先生\"+iif(n=0,\"先生\",\"女士\")+\"您好\"", QStringLiteral("先生先生您好")},
    };
    // A null expected value requires a null result, and an expected text is compared as text.
    // Anything else is compared as a double, so 1 and 1.0 match.
    for (const Case& c : cases) {
        const QVariant got =
            scalar(QStringLiteral("select ") + QString::fromUtf8(c.expr) + QStringLiteral(" from t"));
        if (c.want.isNull())
            EXPECT_TRUE(got.isNull()) << c.expr << " gave " << got.toString().toStdString();
        else if (c.want.typeId() == QMetaType::QString)
            EXPECT_EQ(got.toString(), c.want.toString()) << c.expr;
        else
            EXPECT_DOUBLE_EQ(got.toDouble(), c.want.toDouble()) << c.expr;
    }
}

TEST_F(JetSql, TimeDefaultsUseSqliteFunctionsAndClampMonths)
{
    // The create statement uses SQLite's own date functions, so that other SQLite programs can
    // insert rows too; the month arithmetic is clamped like Jet's DateAdd.
    const jetsql::TTranslation tr = jetsql::Translate(QStringLiteral(
        "create table x(a datetime not null default dateadd(\"m\", 1, now), b datetime default now())"));
    ASSERT_EQ(tr.steps.size(), 1u);
    const QString sql = tr.steps[0].sql;
    // The parenthesised default of column a.
    const int at = sql.indexOf(QStringLiteral("DEFAULT (")) + 8;
    int depth = 0, end = at;
    // The loop counts parentheses from that opening one until the depth returns to 0, so expr
    // spans the whole parenthesised default.
    do {
        depth += sql[end] == u'(' ? 1 : sql[end] == u')' ? -1 : 0;
        ++end;
    } while (depth > 0 && end < sql.size());
    const QString expr = sql.mid(at, end - at);
    ASSERT_FALSE(expr.contains(QStringLiteral("jet_"))) << sql.toStdString();
    for (const auto& [from, to] : {std::pair{"2024-01-31 10:00:00", "2024-02-29 10:00:00"},
                                   std::pair{"2024-03-31 23:59:59", "2024-04-30 23:59:59"},
                                   std::pair{"2024-01-15 08:00:00", "2024-02-15 08:00:00"},
                                   std::pair{"2023-12-31 00:00:00", "2024-01-31 00:00:00"}}) {
        QString fixed = expr;
        // The 'now','localtime' arguments are replaced with a fixed date literal, so the default
        // is evaluated for a known current time. For example, 2024-03-31 becomes 04-30 and
        // 2023-12-31 becomes 2024-01-31.
        fixed.replace(QStringLiteral("'now','localtime'"), u'\'' + QString::fromLatin1(from) + u'\'');
        EXPECT_EQ(scalar(QStringLiteral("select ") + fixed).toString(), QString::fromLatin1(to)) << from;
    }
}

TEST_F(JetSql, StatementsOfTheAddressBookAndFieldCatalogue)
{
    makeAddressBook();
    // The field catalogue's batch: extension fields (names beginning with EX) survive.
    exec(QStringLiteral("insert into UserFieldsEx(FieldName,UI_Caption) values(\"EX1\",\"自定义\")"));
    // 32 rows are affected and 17 remain. That matches the 16 default rows being removed and
    // written again while EX1, whose name starts with EX, stays.
    EXPECT_EQ(db.ExecSQLBatch(conn, FindQvTable(QStringLiteral("UserFieldsEx"))->firstRows, true), 16 + 16);
    EXPECT_EQ(scalar(QStringLiteral("select count(*) from UserFieldsEx")).toInt(), 17);
    EXPECT_EQ(scalar(QStringLiteral("select count(*) from UserFieldsEx where FieldName='EX1'")).toInt(), 1);
    // A double-quoted text equal to a column name is text, not the column.
    EXPECT_EQ(
        scalar(QStringLiteral("select count(*) from UserFieldsEx where FieldName = \"FieldName\"")).toInt(),
        0);
    EXPECT_EQ(scalar(QStringLiteral("select count(*) from UserFieldsEx where FieldName='农历生日'")).toInt(),
              1);
    // The load order and its fallback form.
    for (const char* order :
         {"select * from  UserFieldsEx order by iif(EnableInList,0,1),iif(ListIndex=0,100,ListIndex),id ",
          "select * from  UserFieldsEx order by iif(EnableInList,0,1),EnableInList,iif(ListIndex=0,"
          "100,ListIndex),id "}) {
        // Both order texts must put the five list fields first, then EX1, with 农历生日 last.
        const TDbRows r = db.Query(conn, QString::fromUtf8(order));
        ASSERT_TRUE(r.ok) << r.error.toStdString();
        QStringList names;
        for (size_t i = 0; i < r.rows.size(); ++i)
            names << r.value(int(i), QStringLiteral("FieldName")).toString();
        EXPECT_EQ(names.mid(0, 6), (QStringList{QStringLiteral("手机"), QStringLiteral("姓名"),
                                                QStringLiteral("备注"), QStringLiteral("加入时间"),
                                                QStringLiteral("到期时间"), QStringLiteral("EX1")}));
        EXPECT_EQ(names.last(), QStringLiteral("农历生日"));
    }

    // Groups: a name with quotes goes in and is found again through bound values.
    const QString name = QStringLiteral("O'Neil \"VIP\" 100% #1 [a]");
    const QString find = QStringLiteral("select * from 目录表 where 上级目录 = ? and 目录名称 = ?");
    // Before the insert, no group with this name exists under parent 0.
    EXPECT_TRUE(db.Query(conn, find, {0, name}).rows.empty());
    const TDbExecResult added = db.Exec(
        conn, QStringLiteral("insert into 目录表(上级目录, 目录名称, 目录全名, 用户数量) values(?, ?, ?, 0)"),
        {0, name, name});
    ASSERT_TRUE(added.ok);
    // 显示次序 is set to the group's own new id, which the lookup after the insert checks.
    exec(QStringLiteral("update 目录表 set 显示次序 = 目录编号 where 目录编号 = ?"), {added.lastInsertId});
    const TDbRows found = db.Query(conn, find, {0, name});
    ASSERT_EQ(found.rows.size(), 1u);
    EXPECT_EQ(found.value(0, QStringLiteral("目录名称")).toString(), name);
    EXPECT_EQ(found.value(0, QStringLiteral("显示次序")).toLongLong(), added.lastInsertId);
    // The new group's id of 4 follows the ids already used by 目录表's first rows.
    EXPECT_EQ(added.lastInsertId, 4);
    // The main window's group rename, with the name bound.
    exec(QStringLiteral("update 目录表 set 目录名称 = ? where 目录编号 = ? "), {QStringLiteral("新'名"), 4});
    EXPECT_EQ(db.LookupValue(conn, QStringLiteral("目录表"), -1, QStringLiteral("目录名称 = ?"),
                             QStringLiteral("目录编号"), {QStringLiteral("新'名")}),
              4);

    // The quick search: the statement as written, and its bound form with the same result.
    exec(QStringLiteral("insert into 用户表(姓名, 手机, 电话, 单位) values('王小明', '13812345678', "
                        "'075512345678', '深圳公司')"));
    exec(QStringLiteral("insert into 用户表(姓名, 手机, 单位) values('李四', '13900000000', '北京')"));
    // Double-quoted patterns are text after translation. Both the written form and the bound form
    // match only 王小明, whose 手机 starts with 138.
    const TDbRows written = db.Query(
        conn,
        QStringLiteral(
            "select * from  用户表 where 姓名 like \"%小明%\" or 手机 like \"138%\" or 电话 like \"138%\" or "
            "单位 like \"%小明%\""));
    const TDbRows bound = db.Query(
        conn,
        QStringLiteral(
            "select * from  用户表 where 姓名 like ? or 手机 like ? or 电话 like ? or 单位 like ?"),
        {QStringLiteral("%小明%"), QStringLiteral("138%"), QStringLiteral("138%"), QStringLiteral("%小明%")});
    ASSERT_EQ(written.rows.size(), 1u);
    ASSERT_EQ(bound.rows.size(), 1u);
    EXPECT_EQ(bound.value(0, QStringLiteral("电话")).toString(), QStringLiteral("075512345678"));
    // The pattern %% matches any text, and both customers have a 单位, so both rows are returned.
    EXPECT_EQ(db.Query(conn, QStringLiteral("select * from 用户表 where 单位 like ?"), {QStringLiteral("%%")})
                  .rows.size(),
              2u);
    // Bound as a pattern, the injection-shaped text is just text and matches no name.
    EXPECT_TRUE(db.Query(conn, QStringLiteral("select * from 用户表 where 姓名 like ?"),
                         {QStringLiteral("'%' or 1=1 --")})
                    .rows.empty());

    // The edit command's join, the count of a group and a new customer's expiry.
    const TDbRows join = db.Query(
        conn, QStringLiteral("select 目录全名,组别 from 用户表,目录表 where 用户表.组别=目录表.目录编号 "
                             "and 用户表.记录编号=1"));
    EXPECT_TRUE(join.ok);
    // Neither insert set 组别, and both customers count under 组别=0.
    EXPECT_EQ(db.LookupValue(conn, QStringLiteral("用户表"), -1, QStringLiteral("组别=0"),
                             QStringLiteral("count(1)")),
              2);
}

TEST_F(JetSql, SelectIntoAndTheImportSteps)
{
    makeAddressBook();
    exec(QStringLiteral(
        "create table 20240101120000_temp1(ID autoincrement(1,1)  primary key ,手机  varchar(200) "
        "default \"\" ,姓名  varchar(200) default \"\" ,备注  memo default \"\" ,性别  varchar(200) default "
        "\"\" )"));
    // The numbers include a leading apostrophe, a duplicate, scientific notation and a landline
    // that starts with 0.
    const QStringList numbers = {QStringLiteral("'13800000001"), QStringLiteral("13800000001"),
                                 QStringLiteral("13800000002"), QStringLiteral("1.38E+10"),
                                 QStringLiteral("075512345678")};
    for (const QString& n : numbers)
        exec(QStringLiteral("insert into 20240101120000_temp1(手机, 姓名, 性别) values(?, ?, ?)"),
             {n, QStringLiteral("王"), n.startsWith(u'0') ? QStringLiteral("女") : QStringLiteral("男")});
    // All 5 rows are copied. The number with the apostrophe still differs from the plain number as
    // text, so distinct keeps both.
    EXPECT_EQ(
        db.ExecSQL(
            conn,
            QStringLiteral("select distinct 4 as 组别, 手机, 姓名, 备注, 性别 into 20240101120000_temp2 from "
                           "20240101120000_temp1 where  not [手机] is null")),
        5);
    const QString t = QStringLiteral("20240101120000_temp2");
    // The batch strips the leading apostrophe, numbers the rows, keeps the lowest number for each
    // 手机, deletes the rest and then drops the helper table and column.
    const QString batch =
        QStringLiteral(
            "update %1 set 手机 = right(手机, len(手机) - 1) where left(手机, 1) = \"'\"\r\n"
            "alter table %1 add 记录编号 autoincrement(1,1)\r\n"
            "select min(记录编号) as 编号 into id_list from %1 group by 手机 having count(手机) >= 1\r\n"
            "create index id on id_list(编号)\r\n"
            "delete from %1 where not 记录编号 in (select 编号 from id_list)\r\n"
            "drop table id_list\r\n"
            "alter table %1 drop 记录编号")
            .arg(t);
    db.ExecSQLBatch(conn, batch, true);
    // 4 rows remain, because the two 13800000001 rows became equal once the apostrophe was
    // removed.
    EXPECT_EQ(scalar(QStringLiteral("select count(*) from ") + t).toInt(), 4);
    // 性别 becomes 1 for 女 and 0 otherwise, so only the number that starts with 0 gets 1.
    exec(QStringLiteral("update ") + t + QStringLiteral(" set 性别=iif(性别=\"女\",1,0)"));
    const int moved = db.ExecSQL(
        conn,
        QStringLiteral(
            "insert into 用户表(组别, 手机, 姓名, 备注, 性别) select 组别, 手机, 姓名, 备注, 性别 from %1 "
            "src where "
            "len(src.手机) > 10 and len(src.手机) < 13 and  isnumeric([手机]) and  not (left(手机,2)=\"1.\") "
            "and ( left(手机, 1) = \"1\" or left(手机, 1) = \"0\")")
            .arg(t));
    // 3 rows move: the two 11-digit 138 numbers and the 12-digit landline. 1.38E+10 has only 8
    // characters and also begins with "1.".
    EXPECT_EQ(moved, 3);
    // The landline was given 女 when it was inserted, so it arrives with 性别 1.
    EXPECT_EQ(scalar(QStringLiteral("select count(*) from 用户表 where 性别 = 1 and 手机 = '075512345678'"))
                  .toInt(),
              1);
    exec(QStringLiteral("update  用户表  set 生日=cdate(\"1920-12-31\") where isnull(生日)"));
    exec(QStringLiteral("drop table ") + t);
    exec(QStringLiteral("drop table 20240101120000_temp1"));
    // Dates in # signs compare with stored dates.
    exec(QStringLiteral("update 用户表 set 加入时间 = #2010-05-20 10:00:00# where 手机 = ?"),
         {QStringLiteral("13800000001")});
    // The range runs from 2010-05-20 up to one day later, computed with DateAdd. It catches the
    // single row set to 10:00 that day.
    EXPECT_EQ(
        scalar(
            QStringLiteral(
                "select count(*) from 用户表 where 加入时间 >= #2010-05-20# and 加入时间 < DateAdd(\"d\", 1, "
                "#2010-05-20#)"))
            .toInt(),
        1);
}

} // namespace
