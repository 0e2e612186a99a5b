// Numbers found in any text, and numbers put into an address-book group: the scan's
// rules as a table, a file with bad lines imported into a new group (found again the second
// time), and an import that fails half-way storing nothing.
#include "core/QvDb.h"
#include "services/addressbook/AddressBookService.h"
#include "services/sms/NumberReader.h"
#include "services/sms/UserGroup.h"
#include "tests/support/client/TestDatabase.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Runs the reader once on the text. It checks that the finish callback fires exactly once, even
// for empty text, and that FoundCount agrees with the list it returns.
QStringList Scan(const QString& text)
{
    TQvStringReader reader;
    reader.SetData(text);
    int finished = 0;
    reader.SetOnFinish([&](TQvTool&) { ++finished; });
    reader.Execute();
    EXPECT_EQ(finished, 1) << text.toStdString();
    EXPECT_EQ(reader.FoundCount, reader.Numbers.size());
    return reader.Numbers;
}

TEST(NumberReader, FindsMobileAndFixedLineNumbersByTheirShape)
{
    struct Case {
        const char* text;
        QStringList numbers;
    };
    // Numbers come back in the order found, and repeats are kept. Digits split by blanks or dashes
    // are never joined. Eleven digits starting "12" or "14" are not taken as mobile numbers.
    const Case cases[] = {
        {"", {}},
        {"13812345678", {"13812345678"}},
        {"电话:13812345678,手机a15912345678b", {"13812345678", "15912345678"}},
        // More digits after a mobile number start afresh.
        {"138123456789999", {"13812345678"}},
        {"13812345678158000000001", {"13812345678", "15800000000"}},
        // A "1" in front hides the number; a "0" in front makes a fixed-line number too.
        {"113812345678", {}},
        {"013812345678", {"13812345678", "013812345678"}},
        // Fixed-line: eleven characters, twelve when a digit follows, a thirteenth starts anew.
        {"01012345678 ", {"01012345678"}},
        {"01012345678", {"01012345678"}},
        {"010123456789", {"010123456789"}},
        {"0101234567890", {"010123456789"}},
        {"0010123456789", {}},
        // The last "0" of a mobile number begins a fixed-line number.
        {"138123456705123456789", {"13812345670", "05123456789"}},
        {"138123456700512345678", {"13812345670"}},
        {"138 1234 5678, 138-1234-5678, 1381234567", {}},
        {"13812345678 13812345678", {"13812345678", "13812345678"}},
        {"12812345678 14812345678", {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Scan(QString::fromUtf8(c.text)), c.numbers) << c.text;
}

class NumberGroups : public ::testing::Test, protected clienttest::TAccountDb {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Prepare(QStringLiteral("groups")));
        ASSERT_TRUE(db->OpenUser());
        book = std::make_unique<TAddressBook>(*db, db->UserConnection);
        ASSERT_TRUE(book->Load());
    }
    // Returns the first column of the first row. It returns -1 when the query fails or returns no
    // rows, which no count(*) that succeeds can produce.
    int count(const QString& sql, const QVariantList& params = {})
    {
        const TDbRows rows = db->Query(db->UserConnection, sql, params);
        return rows.ok && !rows.isEmpty() ? rows.rows.front().value(0).toInt() : -1;
    }
    std::unique_ptr<TAddressBook> book;
};

TEST_F(NumberGroups, FileWithBadLinesGoesIntoItsGroupOnce)
{
    QTemporaryDir dir;
    // The file name, reused as the group name, contains a quote and semicolons. The group keeps it
    // exactly, and the user table still answers the counts afterwards.
    const QString path = dir.filePath(QStringLiteral("客户'; drop table 用户表;--.txt"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // Seven lines. Four numbers are found: one mobile twice, another mobile, and a fixed-line
    // number. The dashed number and the lines of text or bytes give none, and the last line ends
    // in a bare "\n".
    static const char bytes[] = "13812345678\r\n"
                                "not a number\r\n"
                                "\xff\xfe\x00\x01 binary\r\n"
                                "138-1234-5678\r\n"
                                "15912345678\r\n"
                                "13812345678\r\n"
                                "01012345678\n";
    // Writing by length keeps the embedded zero byte; the minus one leaves out only the array's
    // terminating zero.
    file.write(bytes, sizeof bytes - 1);
    file.close();
    int resets = 0;
    // Counts reset signals: the whole import is expected to send one.
    QObject::connect(book.get(), &TAddressBook::reset, [&] { ++resets; });

    const QString name = QStringLiteral("客户'; drop table 用户表;--");
    TQvUserGroup group(*book);
    // Open returns true when it creates the group, here at the root (parent 0).
    ASSERT_TRUE(group.Open(0, name));
    EXPECT_EQ(group.Name, name);
    EXPECT_EQ(group.ParentId, 0);
    const int id = group.GroupId;
    TQvStringGroupReader reader;
    reader.SetGroup(&group);
    QString text, error;
    ASSERT_TRUE(ReadNumberFile(path, &text, &error)) << error.toStdString();
    reader.SetData(text);
    reader.Execute();
    EXPECT_EQ(reader.Numbers.size(), 4);
    // Four found but three stored: within one import the repeated mobile number is stored once.
    EXPECT_EQ(reader.Stored, 3) << reader.Error.toStdString();
    EXPECT_EQ(resets, 1);
    // Each imported row gets the note '无'.
    EXPECT_EQ(count(QStringLiteral("select count(*) from 用户表 where 组别=? and 备注='无'"), {id}), 3);
    EXPECT_EQ(book->CustomersOf(id).size(), 3);
    EXPECT_EQ(book->Customer(book->CustomersOf(id).first())->Mobile, QStringLiteral("13812345678"));

    // The same name again: the group is found, and its numbers are added again.
    TQvUserGroup again(*book);
    // Open returns false when the group already exists, but it still fills GroupId.
    EXPECT_FALSE(again.Open(0, name));
    EXPECT_EQ(again.GroupId, id);
    // ImportMobiles returns how many it stored. A number already in the group is stored once more,
    // giving two rows.
    EXPECT_EQ(again.ImportMobiles({QStringLiteral("13812345678")}), 1);
    EXPECT_EQ(count(QStringLiteral("select count(*) from 用户表 where 手机='13812345678'")), 2);

    EXPECT_FALSE(ReadNumberFile(dir.filePath(QStringLiteral("missing.txt")), &text, &error));
    // With 8 as the fourth argument, the same readable file is refused.
    EXPECT_FALSE(ReadNumberFile(path, &text, &error, 8));
}

TEST_F(NumberGroups, ImportThatFailsHalfWayStoresNothing)
{
    // The trigger aborts the insert of one mobile number, so the second of two imports fails.
    ASSERT_GE(db->ExecSQL(
                  db->UserConnection,
                  QStringLiteral("create trigger refuse before insert on 用户表 when new.手机='15900000000' "
                                 "begin select raise(abort, 'refused'); end")),
              0);
    TQvUserGroup group(*book);
    ASSERT_TRUE(group.Open(0, QStringLiteral("剪贴板101010")));
    const int before = book->CustomerCount();
    QString error;
    // The import returns -1 and fills the error. The first number, which the trigger allowed, is
    // not left behind either.
    EXPECT_EQ(group.ImportMobiles({QStringLiteral("13800000001"), QStringLiteral("15900000000")}, &error),
              -1);
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(count(QStringLiteral("select count(*) from 用户表 where 组别=?"), {group.GroupId}), 0);
    // The in-memory count matches the table: nothing was added there either.
    EXPECT_EQ(book->CustomerCount(), before);

    // Clearing everything is one step too.
    ASSERT_TRUE(book->ClearAll().ok);
    EXPECT_EQ(count(QStringLiteral("select count(*) from 目录表")), 0);
    EXPECT_EQ(count(QStringLiteral("select count(*) from 用户表")), 0);
    EXPECT_EQ(book->GroupCount(), 0);
}

} // namespace
