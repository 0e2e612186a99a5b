// The older program's address book copied under "Pelgram数据": the database list, the tree at
// its depth, contacts of no group left out, a looping tree walked once, and a failed copy that
// leaves nothing. The older database is a SQLite stand-in with the same tables.
#include "core/QvDb.h"
#include "services/imports/PelgramImport.h"
#include "tests/support/client/TestDatabase.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

namespace {

// old is a separate database file holding the two tables the import reads. conn is the account's
// own connection, which receives the copy.
class PelgramImport : public ::testing::Test, protected clienttest::TAccountDb {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Prepare(QStringLiteral("pel")));
        ASSERT_TRUE(db->OpenUser());
        conn = db->UserConnection;
        ASSERT_TRUE(old.Create(QStringLiteral("user1.mdb")));
        old.db.ExecSQL(
            old.conn,
            QStringLiteral("create table 目录表(目录编号 integer, 上级目录 integer, 目录名称 varchar(50))"));
        old.db.ExecSQL(old.conn,
                       QStringLiteral("create table 用户表(组别 integer, 手机 varchar(25), 姓名 varchar(20), "
                                      "性别 integer, 生日 datetime, 备注 memo)"));
    }
    void group(int id, int parent, const QString& name)
    {
        old.db.ExecSQL(old.conn, QStringLiteral("insert into 目录表 values(?, ?, ?)"), {id, parent, name});
    }
    // Every contact gets sex 1, so the import can be seen copying that column.
    void contact(int group, const QString& mobile, const QString& name)
    {
        old.db.ExecSQL(old.conn,
                       QStringLiteral("insert into 用户表(组别, 手机, 姓名, 性别) values(?, ?, ?, 1)"),
                       {group, mobile, name});
    }
    // Gives -1 when the query fails or has no row, a value no real count takes.
    int count(const QString& sql, const QVariantList& params = {})
    {
        const TDbRows rows = db->Query(conn, sql, params);
        return rows.ok && !rows.isEmpty() ? rows.rows.front().value(0).toInt() : -1;
    }
    // "name<parent name" for every group under the root, by number.
    QStringList tree()
    {
        // The root has parent 0 and no row numbered 0, so the root itself never appears as a child
        // here.
        const TDbRows rows =
            db->Query(conn, QStringLiteral("select g.目录名称, p.目录名称 from 目录表 g, 目录表 p where "
                                           "g.上级目录 = p.目录编号 order by g.目录编号"));
        QStringList out;
        for (const QVariantList& r : rows.rows)
            out << r[0].toString() + u'<' + r[1].toString();
        return out;
    }
    QString conn;
    clienttest::TDbFile old;
};

TEST_F(PelgramImport, CopiesTheTreeAtItsDepthUnderANewRoot)
{
    group(1, 0, QStringLiteral("客户"));
    group(2, 1, QStringLiteral("北京"));
    group(3, 2, QStringLiteral("朝阳"));
    group(4, 0, QStringLiteral("供应商"));
    contact(3, QStringLiteral("13800000001"), QStringLiteral("甲"));
    contact(4, QStringLiteral("13800000002"), QStringLiteral("乙"));
    contact(99, QStringLiteral("13800000003"), QStringLiteral("无组")); // no such group
    TPelgramImport imp(*db, conn);
    const TImportResult r = imp.Import(old.path);
    ASSERT_TRUE(r.finished) << r.error.toStdString();
    // Two contacts copied, and the one in group 99 skipped, because no group 99 exists.
    EXPECT_EQ(r.imported, 2);
    EXPECT_EQ(r.skipped, 1);
    // The top groups hang under a new root "Pelgram数据", and each deeper group keeps its depth
    // below them.
    EXPECT_EQ(tree(), (QStringList{"客户<Pelgram数据", "北京<客户", "朝阳<北京", "供应商<Pelgram数据"}));
    EXPECT_EQ(
        count(QStringLiteral("select count(*) from 目录表 where 目录名称 = 'Pelgram数据' and 上级目录 = 0")),
        1);
    // The contact lands in the copy of its own group with its name and sex.
    EXPECT_EQ(count(QStringLiteral(
                  "select count(*) from 用户表 u, 目录表 g where u.组别 = g.目录编号 and g.目录名称 = "
                  "'朝阳' and u.姓名 = '甲' and u.性别 = 1")),
              1);
    EXPECT_EQ(count(QStringLiteral("select count(*) from 用户表 where 手机 = '13800000003'")), 0);
    // The full-name column of 朝阳 holds only "朝阳", not a path through its parents.
    EXPECT_EQ(count(QStringLiteral("select count(*) from 目录表 where 目录全名 = '朝阳'")), 1);
    // A second import makes a second tree.
    EXPECT_TRUE(imp.Import(old.path).finished);
    // Importing again does not merge: a second root is made.
    EXPECT_EQ(count(QStringLiteral("select count(*) from 目录表 where 目录名称 = 'Pelgram数据'")), 2);
}

TEST_F(PelgramImport, ALoopingTreeIsWalkedOnceAndAnEmptyOneMakesOnlyTheRoot)
{
    group(1, 0, QStringLiteral("A"));
    // Group 1 is listed a second time as its own child. The expected tree shows A copied once.
    group(1, 1, QStringLiteral("A")); // the same number under itself
    group(2, 3, QStringLiteral("B")); // two groups that are each other's parent: not reachable
    group(3, 2, QStringLiteral("C"));
    TPelgramImport imp(*db, conn);
    TImportResult r = imp.Import(old.path);
    ASSERT_TRUE(r.finished) << r.error.toStdString();
    EXPECT_EQ(tree(), QStringList{"A<Pelgram数据"});

    // With no groups left, the import still finishes and still makes a root, giving two roots in
    // all.
    old.db.ExecSQL(old.conn, QStringLiteral("delete from 目录表"));
    r = imp.Import(old.path);
    ASSERT_TRUE(r.finished);
    EXPECT_EQ(count(QStringLiteral("select count(*) from 目录表 where 目录名称 = 'Pelgram数据'")), 2);
}

TEST_F(PelgramImport, AFailedCopyLeavesNoHalfTree)
{
    group(1, 0, QStringLiteral("A"));
    contact(1, QStringLiteral("13800000001"), QStringLiteral("甲"));
    const int groupsBefore = count(QStringLiteral("select count(*) from 目录表"));
    // The account's table refuses the rows: the contacts' table lacks a column they need.
    db->ExecSQL(conn, QStringLiteral("alter table 用户表 rename to 用户表_old"));
    db->ExecSQL(conn, QStringLiteral(
                          "create table 用户表(记录编号 integer primary key, 组别 integer, 手机 varchar(25), "
                          "姓名 varchar(20) not null check(姓名 <> '甲'))"));
    TPelgramImport imp(*db, conn);
    const TImportResult r = imp.Import(old.path);
    EXPECT_FALSE(r.finished);
    EXPECT_FALSE(r.error.isEmpty());
    // The group count is back to its value before the import, so groups written before the failure
    // are gone.
    EXPECT_EQ(count(QStringLiteral("select count(*) from 目录表")), groupsBefore);
    EXPECT_EQ(count(QStringLiteral("select count(*) from 用户表")), 0);
}

TEST_F(PelgramImport, ListsTheUserDatabasesButNotTheLogs)
{
    // home is the fixture's folder; the list is looked up from the Pelgram2008 folder inside it.
    const QDir users(home.filePath(QStringLiteral("Pelgram2008/data/users")));
    ASSERT_TRUE(users.mkpath(QStringLiteral(".")));
    for (const char* name : {"alice.mdb", "aliceLOG.mdb", "averyverylongname.mdb", "bob.MDB", "notes.txt"}) {
        QFile f(users.filePath(QLatin1String(name)));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    // Names ending in LOG, files that are not .mdb, and the long name are left out. ".MDB" in
    // upper case is accepted.
    EXPECT_EQ(TPelgramImport::FindDatabaseFiles(home.filePath(QStringLiteral("Pelgram2008"))),
              (QStringList{"alice.mdb", "bob.MDB"}));
    TPelgramImport imp(*db, conn);
    // alice.mdb is an empty file, so opening it fails with OpenError.
    EXPECT_EQ(imp.Import(users.filePath(QStringLiteral("alice.mdb"))).error, TPelgramImport::OpenError);
}

} // namespace
