// The import wizard's pairing without its window: samples and the mobile warning, the
// automatic match, undoing pairs when another table is chosen, and the source kinds.
#include "services/imports/ImportPairing.h"
#include "services/imports/TableImport.h"
#include "tests/support/client/TestDatabase.h"

#include <gtest/gtest.h>

namespace {

TEST(ImportPairing, PairsCarrySamplesAndWarnAboutAColumnWithoutNumbers)
{
    TImportPairing p;
    p.SetTargets({"手机", "姓名", "备注"});
    p.SetSource({"A", "B"}, {{"张三", "13800000001"}, {"李四", "13800000002"}});
    EXPECT_EQ(p.Pair("A", "手机"), 0);
    EXPECT_EQ(p.Pairs[0].caption, TImportPairing::NotMobile);
    EXPECT_EQ(p.Pairs[0].sample, QStringLiteral("张三;李四"));
    EXPECT_EQ(p.Pair("A", "姓名"), -1); // A is taken
    p.Unpair(0);
    EXPECT_EQ(p.SourceFree, (QStringList{"B", "A"}));
    EXPECT_EQ(p.TargetFree, (QStringList{"姓名", "备注", "组别", "手机"}));
    EXPECT_EQ(p.Pairs[p.Pair("B", "手机")].caption, TImportPairing::Ok);
    // One preview row: a sample but no test.
    p.SetSource({"A"}, {{"x"}});
    EXPECT_TRUE(p.Pairs.empty()); // another table undoes the pairs
    EXPECT_EQ(p.TargetFree.last(), QStringLiteral("手机"));
    EXPECT_EQ(p.Pairs[p.Pair("A", "手机")].caption, TImportPairing::Ok);
}

TEST(ImportPairing, AutoMatchPairsTheMobileAndTheNameColumns)
{
    TImportPairing p;
    p.SetTargets({"手机", "姓名"});
    QString message;
    EXPECT_FALSE(p.AutoMatch(&message));
    EXPECT_EQ(message, TImportPairing::NoSample);
    p.SetSource({"n", "name", "mobile"}, {{"1", "王小明", "x"}, {"2", "李四", "13800000001"}});
    EXPECT_TRUE(p.AutoMatch());
    ASSERT_EQ(p.Pairs.size(), 2u);
    EXPECT_EQ(p.Pairs[0].source + u'>' + p.Pairs[0].target, QStringLiteral("mobile>手机"));
    EXPECT_EQ(p.Pairs[1].source + u'>' + p.Pairs[1].target, QStringLiteral("name>姓名"));
    // The unpaired column goes to 备注 through the import.
    clienttest::TDbFile file; // nothing is written: only the pairs are handed over
    TTableImport import(file.db, QString());
    p.AssignTo(import, nullptr);
    EXPECT_EQ(import.Unpaired, QStringList{"n"});
    ASSERT_EQ(import.Pairs.size(), 2u);
    EXPECT_EQ(import.Pairs[0].target, QStringLiteral("手机"));
}

TEST(ImportPairing, SourceKindsBuildTheirConnectionAndTable)
{
    struct Case {
        int kind;
        const char* path;
        const char* contains;
        const char* table;
    };
    const Case cases[] = {
        {1, "/d/a.xls", "Excel 8.0", ""},
        {1, "/d/a.XLS", "Excel 12.0", ""}, // only ".xls" in that case is Excel 8.0
        {2, "/d/a.b.txt", "Data Source=/d/;", "a#b#txt"},
        {3, "/d/a.mdb", "Data Source=/d/a.mdb;", ""},
        {4, "/d/t.dbf", "dBase 5.0", ""},
        {5, "/d/p.html", "Html Import", ""},
        {6, "/d/people.db", "Paradox 7.X", "people"},
    };
    for (const Case& c : cases) {
        const QString path = QLatin1String(c.path);
        EXPECT_TRUE(TImportSourceKind::ConnectionString(c.kind, path).contains(QLatin1String(c.contains)))
            << c.path << " " << TImportSourceKind::ConnectionString(c.kind, path).toStdString();
        EXPECT_EQ(TImportSourceKind::PreselectedTable(c.kind, path), QLatin1String(c.table)) << c.path;
    }
}

} // namespace
