// The address-book model on a fresh account database: every group and customer operation
// changes the table first and the memory (and its observers) only when the statement went
// through.
#include "core/QvDb.h"
#include "platform/Gbk.h"
#include "services/addressbook/AddressBookService.h"
#include "tests/support/client/TestDatabase.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

namespace {

// Fixture: a per-test account database prepared under "book", with its user connection open and a
// TAddressBook loaded from it.
class AddressBook : public ::testing::Test, protected clienttest::TAccountDb {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Prepare(QStringLiteral("book")));
        ASSERT_TRUE(db->OpenUser());
        book = std::make_unique<TAddressBook>(*db, db->UserConnection);
        // Load reads groups and customers into memory; every test starts from what this read
        // produced.
        ASSERT_TRUE(book->Load());
    }
    // Returns the first column of the first row as an int, or -1 when the query fails or yields no
    // row, so a failed query never passes for a count of 0.
    int count(const QString& sql, const QVariantList& params = {})
    {
        const TDbRows rows = db->Query(db->UserConnection, sql, params);
        return rows.ok && !rows.isEmpty() ? rows.rows.front().value(0).toInt() : -1;
    }
    // Returns the first direct child of parent that has exactly this name, or 0 when there is
    // none; parent 0 means the top level.
    int groupNamed(int parent, const QString& name)
    {
        for (int id : book->Subgroups(parent))
            if (book->Group(id)->Name == name)
                return id;
        return 0;
    }
    // Adds a customer with only group, name and mobile set and returns the id from the result,
    // which the tests expect to be positive on success.
    int customer(int group, const QString& name, const QString& mobile)
    {
        TCustomerUser u;
        u.GroupNo = group;
        u.Name = name;
        u.Mobile = mobile;
        return book->AddCustomer(u).id;
    }
    std::unique_ptr<TAddressBook> book;
};

TEST_F(AddressBook, FreshAccountHasThreeGroupsWithTheBlacklistLast)
{
    QStringList names;
    for (int id : book->Subgroups(0))
        names << book->Group(id)->Name;
    // A fresh account's top-level groups, in display order.
    EXPECT_EQ(names, (QStringList{"我的客户", "新名单", "黑名单"}));
    // A group added later still comes before the blacklist; a subgroup of that name stays.
    const int later = book->AddGroup(0, QStringLiteral("供应商")).id;
    ASSERT_GT(later, 0);
    // The group added later is placed before the blacklist, so the last child is still 黑名单.
    EXPECT_EQ(book->Group(book->Subgroups(0).last())->Name, TAddressBook::Blacklist);
    const int sub = book->AddGroup(later, TAddressBook::Blacklist).id;
    ASSERT_GT(sub, 0);
    book->AddGroup(later, QStringLiteral("Z"));
    // Z, added after it, comes second, so inside another parent the name 黑名单 is not moved to the
    // end.
    EXPECT_EQ(book->Subgroups(later).first(), sub);
}

TEST_F(AddressBook, GroupNamesAreCheckedCutAndBound)
{
    const int mine = groupNamed(0, QStringLiteral("我的客户"));
    // An empty name is refused with its own message.
    EXPECT_EQ(book->AddGroup(0, QString()).message, QStringLiteral("空组名不允许添加"));
    // A name already used under the same parent is refused, and the message names it.
    EXPECT_EQ(book->AddGroup(0, QStringLiteral("新名单")).message, QStringLiteral("组名新名单已经存在"));
    // The same name under another parent is fine; a quote is only a character.
    const QString quoted = QStringLiteral("O'Brien \"and\" 新名单");
    const TAddressResult sub = book->AddGroup(mine, quoted);
    ASSERT_TRUE(sub.ok) << sub.message.toStdString();
    EXPECT_TRUE(book->AddGroup(mine, QStringLiteral("新名单")).ok);
    // An exact-match query finds the quoted name once, so it was written as given.
    EXPECT_EQ(count(QStringLiteral("select count(*) from 目录表 where 目录名称=?"), {quoted}), 1);
    // 30 Chinese characters are 60 bytes in code page 936: 25 whole characters remain; an odd
    // cut point never splits a character.
    const QString longName = QString(30, QChar(0x5BA2));
    const int id = book->AddGroup(0, longName).id;
    EXPECT_EQ(book->Group(id)->Name, QString(25, QChar(0x5BA2)));
    const int odd = book->AddGroup(0, QStringLiteral("a") + longName).id;
    EXPECT_EQ(book->Group(odd)->Name, QStringLiteral("a") + QString(24, QChar(0x5BA2)));
    // A new group's display order equals its id.
    EXPECT_EQ(count(QStringLiteral("select 显示次序 from 目录表 where 目录编号=?"), {id}), id);

    // Renaming: empty or unchanged, a sibling's name, and the rename itself.
    EXPECT_EQ(book->RenameGroup(mine, QString()).message, QStringLiteral("空组名不允许修改"));
    // Renaming to the current name gets the same message as an empty name.
    EXPECT_EQ(book->RenameGroup(mine, QStringLiteral("我的客户")).message,
              QStringLiteral("空组名不允许修改"));
    EXPECT_EQ(book->RenameGroup(mine, QStringLiteral("黑名单")).message,
              QStringLiteral("组名黑名单已经存在"));
    // Counts only renames that went through; the three refusals above happened before the spy
    // existed.
    QSignalSpy renamed(book.get(), &TAddressBook::groupRenamed);
    const QString evil = QStringLiteral("x'; delete from 用户表; --");
    // A name that reads as SQL is stored as plain text; the reload below returns it unchanged from
    // the table.
    ASSERT_TRUE(book->RenameGroup(mine, evil).ok);
    EXPECT_EQ(renamed.count(), 1);
    book->Load();
    EXPECT_EQ(book->Group(mine)->Name, evil);
}

TEST_F(AddressBook, MovesAndMergesNeverPutAGroupUnderItself)
{
    const int a = book->AddGroup(0, QStringLiteral("A")).id;
    const int b = book->AddGroup(a, QStringLiteral("B")).id;
    const int c = book->AddGroup(b, QStringLiteral("C")).id;
    const int d = book->AddGroup(0, QStringLiteral("D")).id;
    QSignalSpy moved(book.get(), &TAddressBook::groupMoved);
    QSignalSpy merged(book.get(), &TAddressBook::groupsMerged);
    // A, its child B and its grandchild C are all refused as targets, for moving and for merging
    // alike: six calls, no signals.
    for (int target : {a, b, c}) {
        EXPECT_FALSE(book->MoveGroup(a, target).ok);
        EXPECT_FALSE(book->MergeGroup(a, target).ok);
    }
    EXPECT_EQ(moved.count() + merged.count(), 0);
    // A's parent column is still 0, so the refused moves wrote nothing.
    EXPECT_EQ(count(QStringLiteral("select 上级目录 from 目录表 where 目录编号=?"), {a}), 0);

    // D sits beside A rather than below B, so moving B under D is allowed.
    ASSERT_TRUE(book->MoveGroup(b, d).ok);
    EXPECT_EQ(book->Subgroups(d), QList<int>{b});
    EXPECT_TRUE(book->Subgroups(a).isEmpty());
    EXPECT_EQ(count(QStringLiteral("select 上级目录 from 目录表 where 目录编号=?"), {b}), d);

    // Merging B into A: its subgroup and its customers go to A, B is gone.
    const int x = customer(b, QStringLiteral("甲"), QStringLiteral("13800000001"));
    // After the merge, C and customer x belong to A, in memory and again after the reload.
    ASSERT_TRUE(book->MergeGroup(b, a).ok);
    EXPECT_EQ(merged.count(), 1);
    EXPECT_EQ(book->Group(b), nullptr);
    EXPECT_EQ(book->Subgroups(a), QList<int>{c});
    EXPECT_EQ(book->CustomersOf(a), QList<int>{x});
    EXPECT_EQ(book->Customer(x)->GroupNo, a);
    book->Load();
    EXPECT_EQ(book->Subgroups(a), QList<int>{c});
    EXPECT_EQ(book->CustomersOf(a), QList<int>{x});
    // B's row is gone from the table as well.
    EXPECT_EQ(count(QStringLiteral("select count(*) from 目录表 where 目录编号=?"), {b}), 0);
}

TEST_F(AddressBook, DeletingAGroupTakesItsSubgroupsAndCustomers)
{
    const int a = book->AddGroup(0, QStringLiteral("A")).id;
    const int b = book->AddGroup(a, QStringLiteral("B")).id;
    // This customer lies outside A's tree and must survive the delete.
    const int keep =
        customer(groupNamed(0, QStringLiteral("新名单")), QStringLiteral("留"), QStringLiteral("1"));
    customer(a, QStringLiteral("甲"), QStringLiteral("2"));
    customer(b, QStringLiteral("乙"), QStringLiteral("3"));
    QSignalSpy removed(book.get(), &TAddressBook::groupRemoved);
    // Deleting A also removes B and the customers of both: one of three customers remains, in
    // memory and in the table, with a single signal.
    ASSERT_TRUE(book->DeleteGroup(a).ok);
    EXPECT_EQ(removed.count(), 1);
    EXPECT_EQ(book->CustomerCount(), 1);
    EXPECT_EQ(count(QStringLiteral("select count(*) from 用户表")), 1);
    EXPECT_EQ(count(QStringLiteral("select count(*) from 目录表 where 目录编号 in (?,?)"), {a, b}), 0);
    EXPECT_NE(book->Customer(keep), nullptr);
}

TEST_F(AddressBook, LoadShowsEmptyNamesAsEmptyAndSkipsOrphans)
{
    // These rows are written behind the model's back: an empty-named group at the top level, and a
    // group whose parent 999 does not exist.
    db->Exec(db->UserConnection, QStringLiteral("insert into 目录表(目录名称,上级目录) values('',0)"));
    db->Exec(db->UserConnection,
             QStringLiteral("insert into 目录表(目录名称,上级目录) values('orphan',999)"));
    // Customers likewise: an empty name in group 1 with no birthday, and one in the missing group
    // 999.
    db->Exec(db->UserConnection, QStringLiteral("insert into 用户表(姓名,组别,生日) values('',1,NULL)"));
    db->Exec(db->UserConnection, QStringLiteral("insert into 用户表(姓名,组别) values('lost',999)"));
    ASSERT_TRUE(book->Load());
    // Three default groups plus the empty-named one; the orphan is not counted.
    EXPECT_EQ(book->GroupCount(), 4);
    ASSERT_EQ(book->CustomersOf(1).size(), 1);
    const auto u = book->Customer(book->CustomersOf(1).front());
    // An empty stored name is shown as EmptyCaption, not as an empty string.
    EXPECT_EQ(u->Name, TAddressBook::EmptyCaption);
    EXPECT_FALSE(u->Birthday.isValid());
    // The customer in the missing group is skipped.
    EXPECT_EQ(book->CustomerCount(), 1);
}

// A read keeps the customers' columns and makes a record when one is first asked for; a
// customer moved or merged before that gets its new group in the record.
TEST_F(AddressBook, ReadCustomersAreDecodedWhenFirstAskedFor)
{
    const int mine = groupNamed(0, QStringLiteral("我的客户"));
    const int other = groupNamed(0, QStringLiteral("新名单"));
    const int sub = book->AddGroup(mine, QStringLiteral("子")).id;
    db->Exec(
        db->UserConnection,
        QStringLiteral("insert into 用户表(姓名,称呼,手机,传真,电话,Email,QQ,单位,地址,邮编,生日,加入时间,"
                       "到期时间,组别,备注,生日提醒,性别,农历生日,Other) "
                       "values('张三','先生','13800000001','01088888888','01066666666','z@x.cn','12345',"
                       "'某公司','某路1号','100000','1990-03-04 00:00:00','2026-01-02 03:04:05',"
                       "'not a date',?,'备注',1,'1','0815','其他')"),
        {mine});
    db->Exec(db->UserConnection, QStringLiteral("insert into 用户表(姓名,组别) values('',?)"), {mine});
    db->Exec(db->UserConnection, QStringLiteral("insert into 用户表(姓名,组别) values('乙',?)"), {sub});
    db->Exec(db->UserConnection, QStringLiteral("insert into 用户表(姓名,组别) values('丙',?)"), {sub});
    ASSERT_TRUE(book->Load());
    // The two customers of sub are not listed under mine; mine's two rows come in insertion order.
    ASSERT_EQ(book->CustomersOf(mine).size(), 2);
    const int full = book->CustomersOf(mine).at(0);
    const int empty = book->CustomersOf(mine).at(1);
    const auto u = book->Customer(full);
    ASSERT_NE(u, nullptr);
    EXPECT_EQ(book->Customer(full), u); // one record from then on
    EXPECT_EQ(u->RecordNo, full);
    EXPECT_EQ(u->GroupNo, mine);
    const QStringList texts{u->Name,    u->Title,   u->Mobile,   u->Fax,    u->Phone,         u->Email, u->QQ,
                            u->Company, u->Address, u->PostCode, u->Remark, u->LunarBirthday, u->Other};
    EXPECT_EQ(texts, (QStringList{"张三", "先生", "13800000001", "01088888888", "01066666666", "z@x.cn",
                                  "12345", "某公司", "某路1号", "100000", "备注", "0815", "其他"}));
    EXPECT_EQ(u->Birthday, QDateTime(QDate(1990, 3, 4), QTime(0, 0)));
    EXPECT_EQ(u->JoinTime, QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5)));
    EXPECT_FALSE(u->ExpireTime.isValid());
    // The stored 1 reads as true and the stored '1' of the sex column reads as 1.
    EXPECT_TRUE(u->BirthdayRemind);
    EXPECT_EQ(u->Sex, 1);
    const auto blank = book->Customer(empty);
    EXPECT_EQ(blank->Name, TAddressBook::EmptyCaption);
    EXPECT_TRUE(blank->Mobile.isEmpty());
    // A row written with only name and group reads with an empty mobile and sex 0.
    EXPECT_EQ(blank->Sex, 0);

    // Never shown before they move: the records carry the groups they went to.
    const int second = book->CustomersOf(sub).at(0);
    const int third = book->CustomersOf(sub).at(1);
    // GroupOf answers from the read columns before any record exists for that customer.
    EXPECT_EQ(book->GroupOf(second), sub);
    ASSERT_TRUE(book->MoveCustomer(second, other).ok);
    // The record is first made after the move, and it already carries the new group.
    EXPECT_EQ(book->Customer(second)->GroupNo, other);
    ASSERT_TRUE(book->MergeGroup(sub, mine).ok);
    // The merge moves third to mine before third has a record; the record made next has both the
    // new group and the name read earlier.
    EXPECT_EQ(book->GroupOf(third), mine);
    EXPECT_EQ(book->Customer(third)->GroupNo, mine);
    EXPECT_EQ(book->Customer(third)->Name, QStringLiteral("丙"));
    ASSERT_TRUE(book->DeleteCustomer(empty).ok);
    // Deleting the empty-named customer leaves full and third, and GroupOf answers 0 for the
    // deleted number.
    EXPECT_EQ(book->CustomersOf(mine), (QList<int>{full, third}));
    EXPECT_EQ(book->GroupOf(empty), 0);
}

// Every customer of a book with its group and every field, by record number.
QStringList describe(const TAddressBook& book)
{
    QStringList out;
    // A listed number without a record still yields a line, so the comparison catches it.
    for (int no : book.AllCustomers()) {
        const auto u = book.Customer(no);
        if (!u) {
            out << QString::number(no) + QStringLiteral(" missing");
            continue;
        }
        // Both the record's GroupNo and the book's GroupOf are listed, so a disagreement between
        // them shows up in the comparison.
        out << QStringList{QString::number(u->RecordNo),
                           QString::number(u->GroupNo),
                           QString::number(book.GroupOf(no)),
                           u->Name,
                           u->Title,
                           u->Mobile,
                           u->Address,
                           u->Remark,
                           u->Other,
                           u->Birthday.toString(Qt::ISODate),
                           u->JoinTime.toString(Qt::ISODate),
                           QString::number(u->Sex),
                           QString::number(u->BirthdayRemind)}
                   .join(u'|');
    }
    return out;
}

// A reload over an earlier read takes over the rows that did not change; what changed in
// the table meanwhile (a text, a group, a row deleted and one written under its number, a
// new row) reads as a book reading the table afresh sees it.
TEST_F(AddressBook, AReloadReadsWhatChangedAndKeepsTheRest)
{
    const int mine = groupNamed(0, QStringLiteral("我的客户"));
    const int other = groupNamed(0, QStringLiteral("新名单"));
    const QString longAddress(300, u'路'); // past what a length byte holds
    for (int i = 0; i < 6; ++i)
        db->Exec(db->UserConnection,
                 QStringLiteral("insert into 用户表(姓名,手机,地址,组别,生日,性别) values(?,?,?,?,?,?)"),
                 {QStringLiteral("客户%1").arg(i), QStringLiteral("1390000000%1").arg(i),
                  i == 1 ? longAddress : QStringLiteral("某路%1号").arg(i), i % 2 ? other : mine,
                  i == 2 ? QVariant() : QVariant(QStringLiteral("1990-01-0%1 00:00:00").arg(i + 1)), i % 2});
    ASSERT_TRUE(book->Load());
    const QList<int> all = book->AllCustomers();
    ASSERT_EQ(all.size(), 6);
    // Kept so that, after the reload, the unchanged row can be shown to get a new record with the
    // same content.
    const auto kept = book->Customer(all[0]);

    const QString& c = db->UserConnection;
    db->Exec(c, QStringLiteral("update 用户表 set 姓名='改名' where 记录编号=?"), {all[1]});
    db->Exec(c, QStringLiteral("update 用户表 set 组别=? where 记录编号=?"), {other, all[2]});
    db->Exec(c, QStringLiteral("delete from 用户表 where 记录编号=?"), {all[3]});
    db->Exec(c, QStringLiteral("delete from 用户表 where 记录编号=?"), {all[4]});
    // A new row under a deleted row's number must read as the new row, not as the record held for
    // the old one.
    db->Exec(c, QStringLiteral("insert into 用户表(记录编号,姓名,组别) values(?,'同号',?)"), {all[4], mine});
    db->Exec(c, QStringLiteral("insert into 用户表(姓名,组别,生日提醒) values('新来',?,1)"), {other});
    // The reload over the earlier read must match a book that reads the table afresh.
    ASSERT_TRUE(book->Load());
    TAddressBook fresh(*db, db->UserConnection);
    ASSERT_TRUE(fresh.Load());
    EXPECT_EQ(describe(*book), describe(fresh));
    // Six rows, two deleted, one written back under a deleted number and one new: six again.
    EXPECT_EQ(book->CustomerCount(), 6);
    EXPECT_EQ(book->CustomersOf(mine), fresh.CustomersOf(mine));
    EXPECT_EQ(book->CustomersOf(other), fresh.CustomersOf(other));
    EXPECT_EQ(book->Customer(all[1])->Name, QStringLiteral("改名"));
    EXPECT_EQ(book->Customer(all[1])->Address, longAddress);
    EXPECT_NE(book->Customer(all[0]), kept); // a new record, of the same row
    EXPECT_EQ(book->Customer(all[0])->Name, kept->Name);

    // A third read over the second (whose rows lie partly in the first one's memory).
    db->Exec(c, QStringLiteral("update 用户表 set 备注='三' where 记录编号=?"), {all[5]});
    // The second read's rows now sit in the book's memory, and the third read must still match a
    // fresh book.
    ASSERT_TRUE(book->Load());
    ASSERT_TRUE(fresh.Load());
    EXPECT_EQ(describe(*book), describe(fresh));
}

TEST_F(AddressBook, CustomersAreWrittenByTheirRecordNumber)
{
    const int mine = groupNamed(0, QStringLiteral("我的客户"));
    const int other = groupNamed(0, QStringLiteral("新名单"));
    // Two customers share a mobile number: the edit changes the one it was opened on.
    const int first = customer(mine, QStringLiteral("甲"), QStringLiteral("13800000001"));
    const int second = customer(mine, QStringLiteral("乙"), QStringLiteral("13800000001"));
    // FindMobile skips the given record number and returns another customer with that mobile, or 0
    // when none matches.
    EXPECT_EQ(book->FindMobile(QStringLiteral("13800000001"), second), first);
    EXPECT_EQ(book->FindMobile(QStringLiteral("13900000000"), 0), 0);

    TCustomerUser edit = *book->Customer(second);
    edit.Name = QStringLiteral("乙改");
    edit.Sex = 1;
    edit.LunarBirthday = QStringLiteral("0815");
    edit.Birthday = QDateTime(QDate(1990, 3, 4), QTime(0, 0));
    // A raw pointer to the book's record, showing that the update changes this object rather than
    // replacing it.
    TCustomerUser* held = book->Customer(second).get();
    QSignalSpy changed(book.get(), &TAddressBook::customerChanged);
    ASSERT_TRUE(book->UpdateCustomer(edit).ok);
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(held->Name, QStringLiteral("乙改")); // the node's record is updated in place
    book->Load();
    // The first customer shares the mobile but keeps its name, so the update went by record
    // number.
    EXPECT_EQ(book->Customer(first)->Name, QStringLiteral("甲"));
    EXPECT_EQ(book->Customer(second)->Name, QStringLiteral("乙改"));
    EXPECT_EQ(book->Customer(second)->Sex, 1);
    EXPECT_EQ(book->Customer(second)->Birthday.date(), QDate(1990, 3, 4));
    EXPECT_EQ(book->Customer(second)->LunarBirthday, QStringLiteral("0815"));

    // A row deleted while the editor was open is said so, and nothing is written.
    db->Exec(db->UserConnection, QStringLiteral("delete from 用户表 where 记录编号=?"), {first});
    // The book still holds the record although its row is gone.
    TCustomerUser gone = *book->Customer(first);
    gone.Name = QStringLiteral("复活");
    const TAddressResult r = book->UpdateCustomer(gone);
    EXPECT_FALSE(r.ok);
    EXPECT_FALSE(r.message.isEmpty());
    // Only the second customer's row remains; the failed update did not write the deleted row
    // back.
    EXPECT_EQ(count(QStringLiteral("select count(*) from 用户表")), 1);

    // Moving and deleting.
    QSignalSpy movedSpy(book.get(), &TAddressBook::customerMoved);
    ASSERT_TRUE(book->MoveCustomer(second, other).ok);
    EXPECT_EQ(movedSpy.count(), 1);
    EXPECT_EQ(book->CustomersOf(other), QList<int>{second});
    // The move changed the 组别 column in the table as well as the group lists in memory.
    EXPECT_EQ(count(QStringLiteral("select 组别 from 用户表 where 记录编号=?"), {second}), other);
    ASSERT_TRUE(book->DeleteCustomer(second).ok);
    EXPECT_EQ(book->Customer(second), nullptr);
    EXPECT_EQ(count(QStringLiteral("select count(*) from 用户表")), 0);
}

TEST_F(AddressBook, CustomerTextIsCutToItsColumnWholeCharactersOnly)
{
    TCustomerUser u;
    u.GroupNo = 1;
    u.Name = QString(11, QChar(0x5F20)); // 22 bytes, column holds 20
    u.Mobile = QStringLiteral("13800000000");
    const int id = book->AddCustomer(u).id;
    ASSERT_GT(id, 0);
    // Cut to 10 characters when added, in memory as well as after the reload.
    EXPECT_EQ(book->Customer(id)->Name, QString(10, QChar(0x5F20)));
    book->Load();
    EXPECT_EQ(book->Customer(id)->Name, QString(10, QChar(0x5F20)));
    // No times were set on u, yet the stored expiry reads later than the join time.
    EXPECT_TRUE(book->Customer(id)->ExpireTime > book->Customer(id)->JoinTime);
}

TEST_F(AddressBook, AFailedStatementLeavesTheModelAlone)
{
    const int mine = groupNamed(0, QStringLiteral("我的客户"));
    const int x = customer(mine, QStringLiteral("甲"), QStringLiteral("1"));
    // Without the table every statement fails: nothing in memory may change.
    db->Exec(db->UserConnection, QStringLiteral("alter table 用户表 rename to 用户表_old"));
    QSignalSpy any(book.get(), &TAddressBook::customerRemoved);
    EXPECT_FALSE(book->DeleteCustomer(x).ok);
    // Deleting the group also fails while the table is renamed.
    EXPECT_FALSE(book->DeleteGroup(mine).ok);
    EXPECT_NE(book->Group(mine), nullptr);
    EXPECT_NE(book->Customer(x), nullptr);
    EXPECT_EQ(any.count(), 0);
    db->Exec(db->UserConnection, QStringLiteral("alter table 用户表_old rename to 用户表"));
    // With the table back, the group's row is still there, so the failed delete removed nothing.
    EXPECT_EQ(count(QStringLiteral("select count(*) from 目录表 where 目录编号=?"), {mine}), 1);
}

} // namespace
