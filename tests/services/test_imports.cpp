// Customer imports on a fresh account database: the standard layout (stage, check, report,
// write by group) and the paired import of an outside table (group mode and one new group).
#include "core/QvDb.h"
#include "core/tables/Workbook.h"
#include "services/imports/OffThreadRead.h"
#include "services/imports/StandardImport.h"
#include "services/imports/TableImport.h"
#include "tests/support/client/TestDatabase.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProgressDialog>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <future>
#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

namespace {

using Rows = std::vector<QStringList>;

class Imports : public ::testing::Test, protected clienttest::TAccountDb {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Prepare(QStringLiteral("imp")));
        ASSERT_TRUE(db->OpenUser());
        conn = db->UserConnection;
    }
    int count(const QString& sql, const QVariantList& params = {})
    {
        const TDbRows rows = db->Query(conn, sql, params);
        return rows.ok && !rows.isEmpty() ? rows.rows.front().value(0).toInt() : -1;
    }
    QVariant value(const QString& sql, const QVariantList& params = {})
    {
        const TDbRows rows = db->Query(conn, sql, params);
        return rows.ok && !rows.isEmpty() ? rows.rows.front().value(0) : QVariant();
    }
    void addCustomer(const QString& mobile, int group = 1)
    {
        db->Exec(conn, QStringLiteral("insert into 用户表(手机, 组别) values(?, ?)"), {mobile, group});
    }
    static QString reasons(const std::vector<TImportSkip>& skips)
    {
        QStringList out;
        for (const TImportSkip& s : skips)
            out << QStringLiteral("%1|%2|%3").arg(s.mobile, s.reason).arg(s.count);
        return out.join(u';');
    }
    QString conn;
    QTemporaryDir dir;
};

TEST_F(Imports, StandardLayoutReportsEveryLeftOutRowAndWritesByGroup)
{
    addCustomer(QStringLiteral("13700000000"));
    TStandardImport imp(*db, conn);
    // The header names columns in another order and case; an unknown header is ignored.
    const Rows rows{
        {"姓名", "组名", "手机", "生日", "到期时间", "性别", "未知", "email"},
        {"张三丰李四王五赵六钱七", "客户A", "13800000001", "1980.5.17", "", "女", "x", "a@b.c"},
        {"李四", "", "13800000002", "not a date", "2030-1-2", "男", "", ""},
        {"重复", "客户A", "13800000001", "", "", "", "", ""},
        {"旧", "客户A", "13700000000", "", "", "", "", ""},
        {"坏", "客户B", "1.38e10", "", "", "", "", ""},
        {"短", "客户B", "1380000", "", "", "", "", ""},
        {"座机", "客户B", "075512345678", "", "", "", "", ""},
    };
    ASSERT_TRUE(imp.Stage(rows));
    EXPECT_EQ(imp.Copied(), 7);
    imp.Validate();
    EXPECT_EQ(imp.Valid(), 3);
    EXPECT_EQ(reasons(imp.Report()),
              "1.38e10|号码不合法.|1;1380000|号码不合法.|1;13700000000|号码在原有资料中已经存在.|1;"
              "13800000001|导入资料中号码重复.|1");
    const TImportResult r = imp.Commit();
    EXPECT_TRUE(r.finished);
    EXPECT_EQ(r.total, 7);
    EXPECT_EQ(r.imported, 3);
    EXPECT_EQ(r.skipped, 4);
    // Groups by name: 客户A and 客户B made at the top level, a row without a group in "无".
    for (const char* g : {"客户A", "客户B", "无"})
        EXPECT_EQ(count(QStringLiteral("select count(*) from 目录表 where 目录名称 = ? and 上级目录 = 0"),
                        {QString::fromUtf8(g)}),
                  1)
            << g;
    // Values: the name cut to 10 characters, 女 -> 1 in 性别 only, dotted date repaired, a
    // missing birthday stays empty, a missing expiry takes the table's default (not a past date).
    EXPECT_EQ(value(QStringLiteral("select 姓名 from 用户表 where 手机 = '13800000001'")).toString(),
              QStringLiteral("张三丰李四王五赵六钱"));
    EXPECT_EQ(value(QStringLiteral("select 性别 from 用户表 where 手机 = '13800000001'")).toInt(), 1);
    EXPECT_EQ(value(QStringLiteral("select 性别 from 用户表 where 手机 = '13800000002'")).toInt(), 0);
    EXPECT_TRUE(value(QStringLiteral("select 生日 from 用户表 where 手机 = '13800000001'"))
                    .toString()
                    .startsWith("1980-05-17"));
    EXPECT_TRUE(value(QStringLiteral("select 生日 from 用户表 where 手机 = '13800000002'")).isNull());
    EXPECT_EQ(count(QStringLiteral("select count(*) from 用户表 where 到期时间 < now()")), 0);
    EXPECT_EQ(value(QStringLiteral("select Email from 用户表 where 手机 = '13800000001'")).toString(),
              "a@b.c");
    EXPECT_EQ(count(QStringLiteral("select count(*) from 用户表 where 备注 = '无'")), 0);
}

TEST_F(Imports, StandardLayoutLoadsFilesAndRefusesWhatHoldsNoData)
{
    struct Case {
        const char* name;
        QByteArray bytes;
        bool ok;
        int copied;
    };
    const Case cases[] = {
        {"semi.txt", "手机;姓名\r\n13800000001;甲\r\n", true, 1},        // header and one row: imported
        {"tabs.txt", "13800000001\t甲\r\n13800000002\t乙\r\n", true, 2}, // no header: positional
        {"one.txt", "13800000001\t甲\r\n", false, 0},                    // one headerless row
        {"none.txt", "a\tb\r\nc\td\r\n", false, 0},                      // no number, no header
        {"bad.xls", "not a workbook", false, 0},
    };
    for (const Case& c : cases) {
        QFile f(dir.filePath(QLatin1String(c.name)));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(c.bytes);
        f.close();
        TStandardImport imp(*db, conn);
        QString message, box;
        EXPECT_EQ(imp.Load(f.fileName(), &message, &box), c.ok) << c.name;
        EXPECT_EQ(imp.Copied(), c.copied) << c.name;
        if (!c.ok) {
            EXPECT_EQ(message, TStandardImport::NoData) << c.name;
        }
    }
    TStandardImport imp(*db, conn);
    QString message, box;
    EXPECT_FALSE(imp.Load(dir.filePath(QStringLiteral("bad.xls")), &message, &box));
    EXPECT_TRUE(box.startsWith(TStandardImport::BadWorkbook)) << box.toStdString();
}

TEST_F(Imports, AWorkbookWiderThanTheCellBoundOnceEveryRowIsPaddedIsRefusedWithItsReason)
{
    // One row 1 024 cells wide over 49 000 rows of one cell: a few hundred KB that would hold
    // 50.2 M cells once every row is as wide as the widest, more than 1 GB. Refused before a
    // cell is padded, by what the table would hold, and the box says why.
    std::vector<QVariantList> rows(49'000, QVariantList{QStringLiteral("13800000001")});
    QStringList wide;
    for (int c = 0; c < 1024; ++c)
        wide << QStringLiteral("列%1").arg(c);
    const QString path = dir.filePath(QStringLiteral("wide.xlsx"));
    QString error;
    ASSERT_TRUE(tables::WriteWorkbook(path, wide, rows, &error)) << error.toStdString();
    EXPECT_LT(QFileInfo(path).size(), 1 << 20);
    TStandardImport imp(*db, conn);
    QString message, box;
    EXPECT_FALSE(imp.Load(path, &message, &box));
    EXPECT_EQ(message, TStandardImport::NoData);
    EXPECT_TRUE(box.contains(QStringLiteral("表格太大"))) << box.toStdString();
}

TEST(ImportRead, AReadRunsOffTheWindowsThreadBehindAProgressWindowWithACancel)
{
    // The read waits for its cancel flag; meanwhile the window's thread keeps running (a timer
    // ticks), the progress window shows, and its 取消 ends the read.
    QWidget window;
    window.show();
    int ticks = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
    ticker.start(10);
    bool shown = false;
    QTimer clicker;
    QObject::connect(&clicker, &QTimer::timeout, [&] {
        auto* progress = window.findChild<QProgressDialog*>(QStringLiteral("ReadProgress"));
        if (progress && progress->isVisible() && ticks > 0) {
            shown = true;
            progress->findChild<QPushButton*>()->click();
        }
    });
    clicker.start(20);
    QElapsedTimer clock;
    clock.start();
    const bool ok =
        imports::ReadOffThread(&window, QStringLiteral("正在读取..."), [&](const std::atomic<bool>& cancel) {
            while (!cancel && clock.elapsed() < 30000)
                std::this_thread::yield();
            return true;
        });
    EXPECT_FALSE(ok);
    EXPECT_TRUE(shown);
    EXPECT_LT(clock.elapsed(), 30000);
    EXPECT_EQ(window.findChild<QProgressDialog*>(), nullptr);
    // A quick read gives its result and never shows the window.
    EXPECT_TRUE(
        imports::ReadOffThread(&window, QStringLiteral("x"), [](const std::atomic<bool>&) { return true; }));
}

TEST(ImportRead, AReadThatNeverAnswersIsLeftBehindAt取消)
{
    // The read blocks, deaf to its cancel flag, the way a read of a hung network file does: 取消
    // still gives the window back, and what the read fills later is its own. (A window that
    // held on to it would see it end after 20 s, and fail below.)
    QWidget window;
    window.show();
    auto gate = std::make_shared<std::promise<void>>();
    auto ended = std::make_shared<std::atomic<bool>>(false);
    QTimer clicker;
    QObject::connect(&clicker, &QTimer::timeout, [&] {
        auto* progress = window.findChild<QProgressDialog*>(QStringLiteral("ReadProgress"));
        if (progress && progress->isVisible())
            progress->findChild<QPushButton*>()->click();
    });
    clicker.start(20);
    QStringList names{QStringLiteral("before")};
    const bool ok = imports::ReadOffThread(
        &window, QStringLiteral("正在读取..."), names,
        [opened = gate->get_future().share(), ended](const std::atomic<bool>&, QStringList& out) {
            opened.wait_for(std::chrono::seconds(20));
            out << QStringLiteral("late");
            *ended = true;
            return true;
        });
    EXPECT_FALSE(*ended);
    gate->set_value(); // the read ends now, on its own
    EXPECT_FALSE(ok);
    EXPECT_TRUE(names.isEmpty());
    EXPECT_EQ(window.findChild<QProgressDialog*>(), nullptr);
}

TEST_F(Imports, DateAndNumberRules)
{
    struct Case {
        const char* in;
        const char* out;
    };
    for (const Case& c : {Case{"2024.1.5", "2024-01-05"}, Case{"24.01.05.", "2024-01-05"},
                          Case{"1999/12/31", "1999-12-31"}, Case{"2024-02-30", ""}, Case{"", ""},
                          Case{"2024-1-5 8:30", "2024-01-05 08:30:00"}, Case{"abc", ""}})
        EXPECT_EQ(importrules::NormalizeDate(QString::fromUtf8(c.in)), QString::fromUtf8(c.out)) << c.in;
    for (const char* good : {"13800000001", "075512345678", "01012345678"})
        EXPECT_TRUE(importrules::IsImportableMobile(QLatin1String(good))) << good;
    for (const char* bad : {"138000000012", "1380000000", "23800000001", "1.380000000", "１3800000001", ""})
        EXPECT_FALSE(importrules::IsImportableMobile(QString::fromUtf8(bad))) << bad;
}

tables::TTable Table(const QStringList& columns, const Rows& rows)
{
    return {columns, rows};
}

TEST_F(Imports, PairedTableInGroupMode)
{
    addCustomer(QStringLiteral("13700000000"));
    const int existingGroup = count(QStringLiteral("select min(目录编号) from 目录表 where 上级目录 = 0"));
    const QString existingName =
        value(QStringLiteral("select 目录名称 from 目录表 where 目录编号 = ?"), {existingGroup}).toString();
    const QString hostile = QStringLiteral("a]; drop table 用户表; --");
    TTableImport imp(*db, conn);
    imp.SourceFile = QStringLiteral("/x/book.xls");
    imp.Pairs = {{"号码", "手机"}, {"名", "姓名"}, {"组", "组别"}, {"称", "称呼"}, {"性", "性别"}};
    imp.Unpaired = {hostile, "日"};
    const QString longGroup = QString(60, u'组');
    const auto r = imp.Run(Table({"号码", "名", "组", "称", "性", hostile, "日"},
                                 {
                                     {"13800000001", "甲", existingName, "男", "女", "n1", "2020-1-2"},
                                     {"13800000002", "乙", "", "女", "男", "", ""},
                                     {"13800000001", "甲2", "新组", "", "", "", ""}, // repeated number
                                     {"13700000000", "旧", "新组", "", "", "", ""},  // already stored
                                     {"12345", "坏", "新组", "", "", "", ""},
                                     {"13800000003", "长", longGroup, "", "", "", ""},
                                     {"13800000002", "乙", "", "女", "男", "", ""}, // the same row twice
                                 }));
    ASSERT_TRUE(r.finished) << r.error.toStdString();
    EXPECT_EQ(r.imported, 3);
    EXPECT_EQ(r.skipped, 4);
    // The row given twice is listed with its number, name and group.
    const auto repeated = std::find_if(r.skips.begin(), r.skips.end(),
                                       [](const TImportSkip& s) { return s.reason == importtext::Repeated; });
    ASSERT_NE(repeated, r.skips.end());
    EXPECT_EQ(QStringList({repeated->mobile, repeated->name, repeated->group}).join(u'|'),
              QStringLiteral("13800000002|乙|"));
    EXPECT_EQ(count(QStringLiteral("select count(*) from 用户表")), 4);
    // Rows join an existing group of the name; an empty name and a long one make groups.
    EXPECT_EQ(count(QStringLiteral("select 组别 from 用户表 where 手机 = '13800000001'")), existingGroup);
    EXPECT_EQ(count(QStringLiteral("select count(*) from 目录表 where 目录名称 = ''")), 1);
    EXPECT_EQ(count(QStringLiteral("select count(*) from 目录表 where 目录名称 = ?"), {longGroup.left(50)}),
              1);
    // 男/女 become 0/1 only in 性别; the unpaired columns are gathered into 备注.
    EXPECT_EQ(value(QStringLiteral("select 称呼 from 用户表 where 手机 = '13800000001'")).toString(), "男");
    EXPECT_EQ(count(QStringLiteral("select 性别 from 用户表 where 手机 = '13800000001'")), 1);
    EXPECT_EQ(value(QStringLiteral("select 备注 from 用户表 where 手机 = '13800000001'")).toString(),
              "n12020-1-2");
    // New customers without a birthday get the stand-in date; the stored one does not.
    EXPECT_EQ(count(QStringLiteral("select count(*) from 用户表 where 生日 is null")), 0);
    EXPECT_EQ(count(QStringLiteral("select count(*) from 用户表 where year(生日) = 1920")), 3);
    EXPECT_NE(value(QStringLiteral("select year(生日) from 用户表 where 手机 = '13700000000'")).toInt(),
              1920);
}

TEST_F(Imports, PairedTableInOneNewGroup)
{
    TTableImport imp(*db, conn);
    imp.SourceFile = QStringLiteral("/x/list.csv");
    imp.Pairs = {{"F1", "手机"}, {"F2", "备注"}};
    imp.Unpaired = {"F3"};
    const tables::TTable t = Table(
        {"F1", "F2", "F3"}, {{"'13800000001", "a", "b"}, {"13800000001", "c", ""}, {"1.3800000001", "", ""}});
    for (int pass = 0; pass < 2; ++pass) {
        const auto r = imp.Run(t);
        ASSERT_TRUE(r.finished) << r.error.toStdString();
        // the apostrophe goes; the second row repeats the number; "1." is no number
        EXPECT_EQ(r.imported, pass == 0 ? 1 : 0) << pass;
        EXPECT_EQ(r.skipped, pass == 0 ? 2 : 3) << pass;
        if (pass == 0) { // the repeated number is listed as itself
            EXPECT_EQ(reasons(r.skips), "13800000001|导入资料中号码重复.|1;1.3800000001|号码不合法.|1");
        }
    }
    // Two imports make two groups of the file's name; the number is stored once.
    EXPECT_EQ(count(QStringLiteral("select count(*) from 目录表 where 目录名称 = 'list.csv'")), 2);
    EXPECT_EQ(value(QStringLiteral("select 备注 from 用户表 where 手机 = '13800000001'")).toString(), "ab");
    // Without a mobile pair only the empty group is made.
    imp.Pairs = {{"F2", "姓名"}};
    EXPECT_TRUE(imp.Run(t).finished);
    EXPECT_EQ(count(QStringLiteral("select count(*) from 目录表 where 目录名称 = 'list.csv'")), 3);
    // A target that is no column of 用户表 stops the import before anything is written.
    imp.Pairs = {{"F1", "手机"}, {"F2", "x]; drop table 用户表; --"}};
    const auto bad = imp.Run(t);
    EXPECT_FALSE(bad.finished);
    EXPECT_FALSE(bad.error.isEmpty());
    EXPECT_EQ(count(QStringLiteral("select count(*) from 用户表")), 1);
}

TEST_F(Imports, RowsThatLeaveADateToItsDefaultKeepEveryOtherValueInItsColumn)
{
    // Rows with and without the date follow each other in one group; the columns after the
    // date (单位, then the gathered 备注) must not move, and empty cells stay empty.
    struct Case {
        const char* mobile;
        const char* expires; // "" leaves the table's default (60 months from now)
        const char* company;
        const char* note;
    };
    const Case cases[] = {{"13800000001", "2030-1-2", "甲", "n1"},
                          {"13800000002", "", "乙", "n2"},
                          {"13800000003", "", "", ""},
                          {"13800000004", "2031.2.3", "丁", "n4"},
                          {"13800000005", "2032-3-4", "", "n5"}};
    Rows rows;
    for (const Case& c : cases)
        rows.push_back({c.mobile, c.expires, c.company, c.note});
    TTableImport imp(*db, conn);
    imp.SourceFile = QStringLiteral("/x/dates.csv");
    imp.Pairs = {{"F1", "手机"}, {"F2", "到期时间"}, {"F3", "单位"}};
    imp.Unpaired = {"F4"};
    const auto r = imp.Run(Table({"F1", "F2", "F3", "F4"}, rows));
    ASSERT_TRUE(r.finished) << r.error.toStdString();
    EXPECT_EQ(r.imported, int(std::size(cases)));
    for (const Case& c : cases) {
        const TDbRows got = db->Query(
            conn, QStringLiteral("select 到期时间, 单位, 备注, 到期时间 > now() from 用户表 where 手机 = ?"),
            {QString::fromLatin1(c.mobile)});
        ASSERT_EQ(got.rows.size(), 1u) << c.mobile;
        const QVariantList& row = got.rows.front();
        const QString expires = importrules::NormalizeDate(QString::fromUtf8(c.expires));
        if (expires.isEmpty())
            EXPECT_EQ(row[3].toInt(), 1) << c.mobile;
        else
            EXPECT_TRUE(row[0].toString().startsWith(expires))
                << c.mobile << " " << row[0].toString().toStdString();
        EXPECT_EQ(row[1], QVariant(QString::fromUtf8(c.company))) << c.mobile;
        EXPECT_EQ(row[2], QVariant(QString::fromUtf8(c.note))) << c.mobile;
    }
}

TEST_F(Imports, AFailedGroupLeavesNothingHalfWritten)
{
    // A batch whose second row cannot be written: the first row and the new group go too.
    TImportWriter writer(*db, conn);
    const int groupsBefore = count(QStringLiteral("select count(*) from 目录表"));
    TCustomerBatch batch;
    batch.columns = {QStringLiteral("手机"), QStringLiteral("加入时间")};
    batch.rows = {{QStringLiteral("13800000001"), QVariant()},
                  {QStringLiteral("13800000002"), QVariant::fromValue(nullptr)}};
    batch.labels = {{"13800000001", "", "g", 1, ""}, {"13800000002", "", "g", 1, ""}};
    TImportResult result;
    int id = 0;
    EXPECT_EQ(writer.Commit(id, QStringLiteral("g"), batch, result), 0);
    EXPECT_EQ(id, 0);
    EXPECT_EQ(result.skipped, 2);
    EXPECT_EQ(result.skips.front().reason, importtext::SaveFailed);
    EXPECT_EQ(count(QStringLiteral("select count(*) from 用户表")), 0);
    EXPECT_EQ(count(QStringLiteral("select count(*) from 目录表")), groupsBefore);
}

} // namespace
