// Exported customers read back with openpyxl: the header, the rows in the export's order
// (a group's customers, then its subgroups'), the group name and the sex as text.
#include "core/QvDb.h"
#include "services/addressbook/AddressBookService.h"
#include "tests/support/client/TestDatabase.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <gtest/gtest.h>

namespace {

// Runs python3 with openpyxl on the file's Sheet1 and returns each row as a JSON array, with empty
// cells as empty strings; a start failure, a run past 60 seconds or a nonzero exit gives an empty
// array, so the row-count assertions fail instead.
QJsonArray readBack(const QString& path)
{
    QProcess python;
    python.start(QStringLiteral("/usr/bin/python3"),
                 {QStringLiteral("-c"),
                  QStringLiteral("import json,sys,openpyxl\n"
                                 "ws=openpyxl.load_workbook(sys.argv[1])['Sheet1']\n"
                                 "print(json.dumps([[c if c is not None else '' for c in r] "
                                 "for r in ws.iter_rows(values_only=True)]))"),
                  path});
    if (!python.waitForFinished(60000) || python.exitCode() != 0)
        return {};
    return QJsonDocument::fromJson(python.readAllStandardOutput()).array();
}

TEST(CustomerExport, ReadsBackWithOpenpyxl)
{
    clienttest::TAccountDb account;
    ASSERT_TRUE(account.Prepare(QStringLiteral("export")));
    ASSERT_TRUE(account.db->OpenUser());
    TAddressBook book(*account.db, account.db->UserConnection);
    ASSERT_TRUE(book.Load());
    // The subgroup's customer is added first but must come out second, because the export lists
    // group 1's own customers before its subgroups'.
    const int sub = book.AddGroup(1, QStringLiteral("子组")).id;
    TCustomerUser u;
    u.GroupNo = sub;
    u.Name = QStringLiteral("乙");
    u.Mobile = QStringLiteral("13800000002");
    u.Sex = 1;
    u.LunarBirthday = QStringLiteral("八月十五");
    const int inSub = book.AddCustomer(u).id;
    u.GroupNo = 1;
    u.Name = QStringLiteral("甲");
    u.Mobile = QStringLiteral("075512345678");
    u.Sex = 0;
    u.Remark = QStringLiteral("备注 \"引号\"");
    const int inGroup = book.AddCustomer(u).id;
    ASSERT_GT(inSub, 0);
    ASSERT_GT(inGroup, 0);

    const QString path = account.home.filePath(QStringLiteral("客户.xlsx"));
    // The returned id is expected to equal the number of customers written: 2 here.
    const TAddressResult r = book.Export(book.CustomersInTreeOrder(1), path);
    ASSERT_TRUE(r.ok) << r.message.toStdString();
    EXPECT_EQ(r.id, 2);
    const QJsonArray rows = readBack(path);
    // One header row plus one row per customer.
    ASSERT_EQ(rows.size(), 3);
    EXPECT_EQ(rows[0].toArray()[0].toString(), QStringLiteral("手机"));
    EXPECT_EQ(rows[0].toArray()[16].toString(), QStringLiteral("农历生日"));
    const QJsonArray first = rows[1].toArray(), second = rows[2].toArray();
    // The mobile must be stored as text; as a number, 075512345678 would read back as 75512345678.
    EXPECT_EQ(first[0].toString(), QStringLiteral("075512345678")); // the leading 0 stays
    // Group 1 of the prepared account is expected to be named 我的客户, and sex 0 to be written as 男
    // (sex 1 as 女 in the second row).
    EXPECT_EQ(first[2].toString(), QStringLiteral("我的客户"));
    EXPECT_EQ(first[12].toString(), QStringLiteral("男"));
    EXPECT_EQ(first[15].toString(), QStringLiteral("备注 \"引号\""));
    EXPECT_EQ(second[1].toString(), QStringLiteral("乙"));
    EXPECT_EQ(second[2].toString(), QStringLiteral("子组"));
    EXPECT_EQ(second[12].toString(), QStringLiteral("女"));
    EXPECT_EQ(second[16].toString(), QStringLiteral("八月十五"));
}

TEST(CustomerExport, ValuesACellCannotHoldAreCutAndTold)
{
    // A remark longer than a cell holds and an address with a NUL in it: the cells hold what
    // they can (not an empty cell, not the text up to the NUL) and the result says so.
    clienttest::TAccountDb account;
    ASSERT_TRUE(account.Prepare(QStringLiteral("export-cut")));
    ASSERT_TRUE(account.db->OpenUser());
    TAddressBook book(*account.db, account.db->UserConnection);
    ASSERT_TRUE(book.Load());
    TCustomerUser u;
    u.GroupNo = 1;
    u.Name = QStringLiteral("长");
    u.Mobile = QStringLiteral("13800000003");
    // 40000 characters is above the 32767-character cell limit named in the expected message.
    u.Remark = QString(40000, u'备');
    u.Address = QStringLiteral("深圳") + QChar(0) + QStringLiteral("南山");
    ASSERT_GT(book.AddCustomer(u).id, 0);
    // The address book keeps the whole remark, so any cut can only come from the export.
    ASSERT_EQ(book.Customer(book.CustomersOf(1).first())->Remark.size(), 40000);

    const QString path = account.home.filePath(QStringLiteral("长.xlsx"));
    const TAddressResult r = book.Export(book.CustomersInTreeOrder(1), path);
    ASSERT_TRUE(r.ok) << r.message.toStdString();
    // One customer, so one row written; the cut cells still count as written.
    EXPECT_EQ(r.id, 1);
    EXPECT_TRUE(r.message.contains(QStringLiteral("1个单元格超过32767个字符"))) << r.message.toStdString();
    EXPECT_TRUE(r.message.contains(QStringLiteral("空字符"))) << r.message.toStdString();
    const QJsonArray rows = readBack(path);
    ASSERT_EQ(rows.size(), 2);
    // The cell is cut to exactly the first 32767 characters.
    EXPECT_EQ(rows[1].toArray()[15].toString(), QString(32767, u'备'));
    // The NUL is dropped and the text on both sides of it is kept.
    EXPECT_EQ(rows[1].toArray()[10].toString(), QStringLiteral("深圳南山"));
}

} // namespace
