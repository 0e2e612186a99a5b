// Structure version and upgrade of an account's databases.
#include "core/GlobalParameter.h"
#include "core/QvDBVersion.h"
#include "core/QvDb.h"
#include "core/QvFieldsAdmin.h"
#include "platform/IniFile.h"
#include "platform/MessageBox.h"
#include "tests/support/client/TestDatabase.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

class DbVersion : public ::testing::Test, protected clienttest::TAccountDb {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Prepare(QStringLiteral("li")));
        CurrentAccount().UserDir = AppPaths().ProgramDir + QStringLiteral("li/");
        TQvDBVersion::SetProgramBuild(57);
        db->DBVersion()->OnProgress = [this](const QStringList& lines) { progress << lines; };
    }
    void TearDown() override
    {
        for (const QString& c : {db->UserConnection, db->LogConnection})
            if (!c.isEmpty())
                TQvDatabase::CloseConnections(c);
        CurrentAccount().UserDir.clear();
    }
    QString versionFile() const { return CurrentAccount().UserDir + QStringLiteral("DBINFO_li.ini"); }
    void writeVersion(const QString& v)
    {
        QDir().mkpath(CurrentAccount().UserDir);
        TIniFile(versionFile()).WriteString(QStringLiteral("Globe"), QStringLiteral("DataBaseVersion"), v);
    }
    QString storedVersion() const
    {
        return TIniFile(versionFile()).ReadString(QStringLiteral("Globe"), QStringLiteral("DataBaseVersion"));
    }
    // An account database of an older program: a 用户表 without the newer columns.
    void makeOldFiles()
    {
        QDir().mkpath(CurrentAccount().UserDir);
        const QString user =
            TQvDatabase::ConnectionStringFor(CurrentAccount().UserDir + QStringLiteral("Cli.mdb"));
        ASSERT_TRUE(TQvDatabase::CreateMdbFile(TQvDatabase::PathOfConnection(user)));
        ASSERT_TRUE(TQvDatabase::CreateMdbFile(CurrentAccount().UserDir + QStringLiteral("Cli_log.mdb")));
        ASSERT_EQ(
            db->ExecSQL(user, QStringLiteral(
                                  "create table 用户表(记录编号 autoincrement(1,1) primary key, 姓名 "
                                  "varchar(20) not null default '', 手机 varchar(15) not null default '')")),
            0);
        for (int i = 0; i < 3; ++i)
            db->ExecSQL(user, QStringLiteral("insert into 用户表(姓名, 手机) values(?, ?)"),
                        {QStringLiteral("客户%1").arg(i), QStringLiteral("1380000000%1").arg(i)});
        // A field catalogue the program can read: a failed query would upgrade the files.
        ASSERT_EQ(
            db->ExecSQL(user, QStringLiteral("create table UserFieldsEx(ID autoincrement(1,1) primary key, "
                                             "FieldName varchar(50), UI_Caption varchar(50), "
                                             "EnableInList integer, ListIndex integer)")),
            0);
        db->ExecSQL(user, QStringLiteral("create table 20230101101010_temp1(a integer)"));
        db->ExecSQL(user, QStringLiteral("create table 20230101101010123_temp0(a integer)"));
        db->ExecSQL(
            user, QStringLiteral("create table 短信模板system(a integer)")); // holds "tem"; not the import's
        TQvDatabase::CloseConnections(user);
        // The log file of an earlier build holds a table too (one without any is set up as new).
        const QString log =
            TQvDatabase::ConnectionStringFor(CurrentAccount().UserDir + QStringLiteral("Cli_log.mdb"));
        ASSERT_EQ(db->ExecSQL(log, QStringLiteral(
                                       "create table 最近联系人表(记录编号 autoincrement(1,1) primary key, "
                                       "id varchar(50) not null default '')")),
                  0);
        TQvDatabase::CloseConnections(log);
    }
    QStringList tables(const QString& conn)
    {
        QStringList names;
        db->GetTableNames(conn, names, false);
        return names;
    }

    QStringList progress;
};

TEST_F(DbVersion, NewAccountIsBuiltWithoutBackup)
{
    ASSERT_TRUE(db->OpenUser());
    EXPECT_EQ(db->DBVersion()->StoredVersion, QStringLiteral("0"));
    EXPECT_EQ(db->DBVersion()->ProgramVersion, QStringLiteral("57"));
    EXPECT_EQ(storedVersion(), QStringLiteral("57"));
    EXPECT_EQ(progress, (QStringList{QStringLiteral("正在检查数据结构..."), QStringLiteral("正在更新数据..."),
                                     QStringLiteral("数据检查完成.")}));
    EXPECT_EQ(db->DBVersion()->RunCount(), 2);
    EXPECT_EQ(tables(db->UserConnection).size(), 7);
    EXPECT_EQ(tables(db->LogConnection).size(), 10);
    EXPECT_FALSE(QFileInfo::exists(db->DBVersion()->UserBackupPath()));
}

TEST_F(DbVersion, StoredBuildDecidesTheUpgrade)
{
    struct Case {
        const char* stored; // null: no version file
        bool oldFiles;
        int check;
        bool upgraded;
    };
    const Case cases[] = {
        {"57", true, 0, false},    // same build
        {"100", true, 0, false},   // the files come from a newer build
        {"9", true, 2, true},      // 57 is newer than 9 (numbers, not texts)
        {"abc", true, 2, true},    // unreadable: counts as 0
        {nullptr, true, 1, true},  // no version file, both files there but without every table
        {nullptr, false, 1, true}, // no version file, no files
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored ? c.stored : "(none)");
        TearDown();
        QDir(AppPaths().ProgramDir + QStringLiteral("li")).removeRecursively();
        QDir(AppPaths().BackupDir + QStringLiteral("DB")).removeRecursively();
        CurrentAccount().UserDir = AppPaths().ProgramDir + QStringLiteral("li/");
        db = std::make_unique<TQvDatabase>();
        db->Account = QStringLiteral("li");
        if (c.oldFiles)
            makeOldFiles();
        if (c.stored)
            writeVersion(QString::fromLatin1(c.stored));
        db->UserDbPath = CurrentAccount().UserDir + QStringLiteral("Cli.mdb");
        db->LogDbPath = CurrentAccount().UserDir + QStringLiteral("Cli_log.mdb");
        EXPECT_EQ(db->DBVersion()->Check(), c.check);
        ASSERT_TRUE(db->OpenUser());
        EXPECT_EQ(db->DBVersion()->RunCount(), c.upgraded ? 2 : 0);
        EXPECT_EQ(tables(db->UserConnection).contains(QStringLiteral("目录表")), c.upgraded);
        if (c.upgraded) {
            EXPECT_EQ(storedVersion(), QStringLiteral("57"));
        } else if (c.stored) {
            EXPECT_EQ(storedVersion(), QString::fromLatin1(c.stored));
        }
        // A backup is made (its folder created) whenever a stored build is above 0.
        const bool backup = c.upgraded && c.stored && QString::fromLatin1(c.stored) == u"9";
        EXPECT_EQ(QFileInfo::exists(AppPaths().BackupDir + QStringLiteral("DB/libak")), backup);
        EXPECT_EQ(QFileInfo::exists(AppPaths().BackupDir + QStringLiteral("DB/lilogbak")), backup);
    }
}

// A first set-up cut short leaves both files without tables and without the version file;
// the next sign-in builds them. Complete files without the version file are left as they are.
TEST_F(DbVersion, FilesWithoutTheirTablesAreBuiltAtTheNextSignIn)
{
    QDir().mkpath(CurrentAccount().UserDir);
    ASSERT_TRUE(TQvDatabase::CreateMdbFile(CurrentAccount().UserDir + QStringLiteral("Cli.mdb")));
    ASSERT_TRUE(TQvDatabase::CreateMdbFile(CurrentAccount().UserDir + QStringLiteral("Cli_log.mdb")));
    db->UserDbPath = CurrentAccount().UserDir + QStringLiteral("Cli.mdb");
    db->LogDbPath = CurrentAccount().UserDir + QStringLiteral("Cli_log.mdb");
    EXPECT_EQ(db->DBVersion()->Check(), 1);
    ASSERT_TRUE(db->OpenUser());
    EXPECT_EQ(tables(db->UserConnection).size(), 7);
    EXPECT_EQ(tables(db->LogConnection).size(), 10);
    EXPECT_EQ(db->FieldsAdmin().Count(), 16);
    EXPECT_EQ(storedVersion(), QStringLiteral("57"));

    // Whole files: no version file is no reason to build them again.
    QFile::remove(versionFile());
    TearDown();
    CurrentAccount().UserDir = AppPaths().ProgramDir + QStringLiteral("li/");
    db = std::make_unique<TQvDatabase>();
    db->Account = QStringLiteral("li");
    db->UserDbPath = CurrentAccount().UserDir + QStringLiteral("Cli.mdb");
    db->LogDbPath = CurrentAccount().UserDir + QStringLiteral("Cli_log.mdb");
    EXPECT_EQ(db->DBVersion()->Check(), 0);
}

// A field catalogue whose query fails runs the structure upgrade and asks again.
TEST_F(DbVersion, AFailedCatalogueQueryUpgradesAndRetriesOnce)
{
    ASSERT_TRUE(db->OpenUser());
    ASSERT_EQ(db->DBVersion()->RunCount(), 2);
    ASSERT_EQ(db->ExecSQL(db->UserConnection, QStringLiteral("drop table UserFieldsEx")), 0);
    db->FieldsAdmin().Load();
    EXPECT_EQ(db->FieldsAdmin().Count(), 16);
    EXPECT_TRUE(tables(db->UserConnection).contains(QStringLiteral("UserFieldsEx")));
    EXPECT_EQ(db->DBVersion()->RunCount(), 4);
    EXPECT_EQ(storedVersion(), QStringLiteral("57"));
    // Past the run limit the catalogue stays empty instead of trying again and again.
    ASSERT_EQ(db->ExecSQL(db->UserConnection, QStringLiteral("drop table UserFieldsEx")), 0);
    db->FieldsAdmin().Load();
    EXPECT_EQ(db->FieldsAdmin().Count(), 0);
    EXPECT_EQ(db->DBVersion()->RunCount(), 4);
}

TEST_F(DbVersion, OldCustomerTableGainsColumnsAndKeepsItsRows)
{
    makeOldFiles();
    writeVersion(QStringLiteral("9"));
    const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
    ASSERT_TRUE(db->OpenUser());
    // Every row has '' in the new text columns and the current time in the date columns.
    const TDbRows rows =
        db->Query(db->UserConnection, QStringLiteral("select 姓名, 农历生日, Other, 加入时间, 到期时间, 组别 "
                                                     "from 用户表 order by 记录编号"));
    ASSERT_EQ(rows.rows.size(), 3u);
    for (const QVariantList& r : rows.rows) {
        EXPECT_EQ(r[1], QVariant(QString()));
        EXPECT_EQ(r[2], QVariant(QString()));
        const QDateTime added = QDateTime::fromString(r[3].toString(), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        EXPECT_TRUE(added.isValid());
        EXPECT_LE(before.secsTo(added), 5);
        EXPECT_EQ(QDateTime::fromString(r[4].toString(), QStringLiteral("yyyy-MM-dd HH:mm:ss")),
                  added.addMonths(60));
        EXPECT_EQ(r[5].toInt(), 0);
    }
    EXPECT_EQ(rows.rows[2][0].toString(), QStringLiteral("客户2"));
    // The added date columns keep their real defaults for new rows.
    ASSERT_EQ(db->ExecSQL(db->UserConnection, QStringLiteral("insert into 用户表(手机) values('1')")), 1);
    const TDbRows fresh =
        db->Query(db->UserConnection, QStringLiteral("select 加入时间, 到期时间 from 用户表 where 手机='1'"));
    EXPECT_FALSE(fresh.rows[0][0].toString().isEmpty());
    EXPECT_FALSE(fresh.rows[0][1].toString().isEmpty());
    QStringList nullable;
    db->GetSchemaValues(db->UserConnection, QStringLiteral("用户表"), nullable,
                        QStringLiteral("IS_NULLABLE"));
    QStringList names;
    db->GetColumnNames(db->UserConnection, QStringLiteral("用户表"), names);
    EXPECT_EQ(nullable[names.indexOf(QStringLiteral("到期时间"))], QStringLiteral("False"));
    EXPECT_EQ(db->Query(db->UserConnection, QStringLiteral("pragma integrity_check")).rows[0][0].toString(),
              QStringLiteral("ok"));
    // The import's leftover staging tables are dropped, other tables kept.
    const QStringList names2 = tables(db->UserConnection);
    EXPECT_FALSE(names2.contains(QStringLiteral("20230101101010_temp1")));
    EXPECT_FALSE(names2.contains(QStringLiteral("20230101101010123_temp0")));
    EXPECT_TRUE(names2.contains(QStringLiteral("短信模板system")));
    // The backup holds the old rows.
    const QString bak = TQvDatabase::ConnectionStringFor(AppPaths().BackupDir + QStringLiteral("DB/libak"));
    EXPECT_EQ(db->LookupValue(bak, QStringLiteral("用户表"), -1, {}, QStringLiteral("count(1)")), 3);
    QStringList oldColumns;
    db->GetColumnNames(bak, QStringLiteral("用户表"), oldColumns);
    EXPECT_EQ(oldColumns.size(), 3);
    TQvDatabase::CloseConnections(bak);
}

TEST_F(DbVersion, RunLimit)
{
    ASSERT_TRUE(db->OpenUser());              // first completed upgrade: counter 2
    EXPECT_TRUE(db->DBVersion()->Upgrade());  // second: counter 4
    EXPECT_FALSE(db->DBVersion()->Upgrade()); // third: refused at once
    EXPECT_EQ(db->DBVersion()->RunCount(), 4);

    // Failing upgrades: the version file cannot be written (a folder stands in its place).
    TQvDatabase other;
    other.Account = QStringLiteral("li");
    other.UserDbPath = db->UserDbPath;
    other.LogDbPath = db->LogDbPath;
    other.UserConnection = db->UserConnection;
    other.LogConnection = db->LogConnection;
    QFile::remove(versionFile());
    ASSERT_TRUE(QDir().mkpath(versionFile()));
    for (int i = 1; i <= 4; ++i) {
        EXPECT_FALSE(other.DBVersion()->Upgrade()) << i;
        EXPECT_EQ(other.DBVersion()->RunCount(), i);
    }
    int reports = 0;
    other.DBVersion()->OnProgress = [&](const QStringList&) { ++reports; };
    EXPECT_FALSE(other.DBVersion()->Upgrade()); // the fifth returns at once
    EXPECT_EQ(reports, 0);
    EXPECT_EQ(other.DBVersion()->RunCount(), 4);
}

TEST_F(DbVersion, UnwritableFolderDisablesTheDatabases)
{
    QString shown;
    TSkinMessage::SetResponder([&](TMessageKind, const QString& text) {
        shown = text;
        return mrOk;
    });
    // A file stands where the account's database file should be created.
    QDir().mkpath(CurrentAccount().UserDir + QStringLiteral("Cli.mdb/x"));
    ASSERT_TRUE(db->OpenUser());
    EXPECT_TRUE(db->AdoUnavailable);
    EXPECT_EQ(shown, QStringLiteral("您的系统不具备程序运行必要支持(MicroSoft ADO 组件)请先安装."));
    EXPECT_EQ(db->ExecUserSQL(QStringLiteral("select 1")), 0);
    QStringList list{QStringLiteral("kept")};
    EXPECT_EQ(db->GetTableNames(db->LogConnection, list, true), 0);
    EXPECT_EQ(list, QStringList{QStringLiteral("kept")});
    TSkinMessage::SetResponder(nullptr);
}

} // namespace
