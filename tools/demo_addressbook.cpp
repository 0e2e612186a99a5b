/*
 * Fills the account's address book with demo data, but only when it holds no customer yet, so
 * running it again leaves the book as it is. Three top-level groups must already exist and are
 * looked up by name. Four new groups are added under them and at the root, then 36 generated
 * customers and three hand-made ones. Customers refer to group ids, so the groups come first. Any
 * refused step returns false at once, leaving whatever was already written.
 */
#include "tools/demo_addressbook.h"

#include "core/QvDb.h"
#include "services/addressbook/AddressBookService.h"

#include <QDateTime>

namespace {

// Returns the id of the first direct subgroup of `parent` whose name matches exactly, or 0 when
// none does; 0 as `parent` means the top level.
int groupNamed(const TAddressBook& book, int parent, const QString& name)
{
    for (int id : book.Subgroups(parent))
        if (book.Group(id)->Name == name)
            return id;
    return 0;
}

} // namespace

bool SeedDemoAddressBook(TQvDatabase& db)
{
    TAddressBook book(db, db.UserConnection);
    if (!book.Load())
        return false;
    // Any customer at all, whether entered by the user or by an earlier run, counts as already
    // filled and is reported as success.
    if (book.CustomerCount() > 0)
        return true;
    const int mine = groupNamed(book, 0, QStringLiteral("我的客户"));
    const int fresh = groupNamed(book, 0, QStringLiteral("新名单"));
    const int black = groupNamed(book, 0, QStringLiteral("黑名单"));
    // These groups are looked up, not created, so a book without any of them is a failure.
    if (!mine || !fresh || !black)
        return false;
    const int beijing = book.AddGroup(mine, QStringLiteral("北京")).id;
    const int shanghai = book.AddGroup(mine, QStringLiteral("上海")).id;
    // Nested under the Beijing group, which gives the book a third level of groups.
    const int vip = book.AddGroup(beijing, QStringLiteral("重点客户")).id;
    const int suppliers = book.AddGroup(0, QStringLiteral("供应商")).id;
    // AddGroup reporting id 0 is taken as a refusal.
    if (!beijing || !shanghai || !vip || !suppliers)
        return false;

    static const char* const surnames[] = {"王", "李", "张", "刘", "陈", "杨",
                                           "赵", "黄", "周", "吴", "徐", "孙"};
    static const char* const given[] = {"伟", "芳", "娜", "敏", "静", "磊",
                                        "洋", "艳", "勇", "军", "杰", "丽"};
    static const char* const companies[] = {"华信科技", "东方贸易", "长城物流", "南山食品", "星海传媒"};
    // Customer i goes to groups[i % 6], so each of the six groups gets 6 of the 36 customers.
    const int groups[] = {mine, beijing, vip, shanghai, suppliers, fresh};
    const QDateTime now = QDateTime::currentDateTime();
    for (int i = 0; i < 36; ++i) {
        TCustomerUser u;
        u.GroupNo = groups[i % 6];
        // Shifted per round of the groups, so one group does not repeat the same two names.
        u.Name =
            QString::fromUtf8(surnames[(i + i / 6) % 12]) + QString::fromUtf8(given[(i * 5 + i / 12) % 12]);
        u.Title = i % 2 ? QStringLiteral("女士") : QStringLiteral("先生");
        u.Sex = i % 2;
        // Zero-padded to 8 digits, so every number has 11 digits; i = 1 gives 13910007919.
        u.Mobile = QStringLiteral("139%1").arg(10000000 + i * 7919, 8, 10, QChar(u'0'));
        u.Phone = QStringLiteral("0105%1").arg(1000000 + i * 37);
        u.Email = QStringLiteral("customer%1@example.com").arg(i + 1);
        u.Company = QString::fromUtf8(companies[i % 5]);
        // Day 1 to 28 is valid in every month; i = 13 gives 1983-02-14.
        u.Birthday = QDateTime(QDate(1970 + i % 30, 1 + i % 12, 1 + i % 28), QTime(0, 0));
        // Join dates step back 30 days per customer, while all of them expire 60 months from now.
        u.JoinTime = now.addDays(-30 * i);
        u.ExpireTime = now.addMonths(60);
        u.Remark = QStringLiteral(" ");
        if (book.AddCustomer(u).id == 0)
            return false;
    }
    // The special cases: a lunar birthday in the key-customer group, a membership that expired 10
    // days ago in Shanghai, and an entry in the blocked group.
    TCustomerUser lunar;
    lunar.GroupNo = vip;
    lunar.Name = QStringLiteral("林月");
    lunar.Sex = 1;
    lunar.Mobile = QStringLiteral("13912345678");
    lunar.Birthday = QDateTime(QDate(1985, 9, 29), QTime(0, 0));
    lunar.LunarBirthday = QStringLiteral("八月十五");
    lunar.Remark = QStringLiteral("农历生日");
    TCustomerUser expired;
    expired.GroupNo = shanghai;
    expired.Name = QStringLiteral("过期会员");
    expired.Mobile = QStringLiteral("13987654321");
    expired.JoinTime = now.addYears(-2);
    expired.ExpireTime = now.addDays(-10);
    expired.Remark = QStringLiteral("会员已到期");
    TCustomerUser blocked;
    blocked.GroupNo = black;
    blocked.Name = QStringLiteral("推销电话");
    blocked.Mobile = QStringLiteral("13800138000");
    // `&&` stops at the first refusal, so later customers are then not added.
    return book.AddCustomer(lunar).ok && book.AddCustomer(expired).ok && book.AddCustomer(blocked).ok;
}
