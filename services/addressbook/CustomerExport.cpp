// Export of customers to an .xlsx workbook (AddressBookService.h). The columns are those of
// the address book's export everywhere: 手机, 姓名, 组名, 称呼, 传真, 电话, EMail, QQ, 邮编, 单位,
// 地址, 生日, 性别, 加入时间, 到期时间, 备注, 农历生日.
#include "core/tables/Workbook.h"
#include "services/addressbook/AddressBookService.h"

#include <algorithm>

namespace {

// An unset date gives an empty cell, not a placeholder text.
QString timeText(const QDateTime& d)
{
    return d.isValid() ? d.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")) : QString();
}

} // namespace

// Depth first: the group's own customers, then each subgroup's whole subtree in Subgroups' order.
// Example: group 1 holds 5 and 9, subgroup 2 holds 3, subgroup 4 holds 7, giving 5, 9, 3, 7.
QList<int> TAddressBook::CustomersInTreeOrder(int group) const
{
    QList<int> list = CustomersOf(group);
    for (int sub : Subgroups(group))
        list += CustomersInTreeOrder(sub);
    return list;
}

QList<int> TAddressBook::AllCustomers() const
{
    // Keys lists the read's rows first and then the changes in hash order, so the list is sorted
    // here.
    QList<int> list = m_index.customers.Keys();
    std::sort(list.begin(), list.end());
    return list;
}

TAddressResult TAddressBook::Export(const QList<int>& recordNos, const QString& fileName) const
{
    std::vector<QVariantList> rows;
    rows.reserve(size_t(recordNos.size()));
    for (int recordNo : recordNos) {
        const auto u = Customer(recordNo);
        // Unknown record numbers are skipped, so the count in the result can be lower than
        // recordNos.size().
        if (!u)
            continue;
        // A customer whose group is missing still gets a row, with an empty group name.
        const TAddressGroup* g = Group(u->GroupNo);
        // Sex 1 gives 女 and any other value gives 男. The order of these values must match the
        // header list below.
        rows.push_back({u->Mobile, u->Name, g ? g->Name : QString(), u->Title, u->Fax, u->Phone, u->Email,
                        u->QQ, u->PostCode, u->Company, u->Address, timeText(u->Birthday),
                        u->Sex == 1 ? QStringLiteral("女") : QStringLiteral("男"), timeText(u->JoinTime),
                        timeText(u->ExpireTime), u->Remark, u->LunarBirthday});
    }
    QString error;
    tables::TWorkbookCuts cuts;
    if (!tables::WriteWorkbook(
            fileName,
            {QStringLiteral("手机"), QStringLiteral("姓名"), QStringLiteral("组名"), QStringLiteral("称呼"),
             QStringLiteral("传真"), QStringLiteral("电话"), QStringLiteral("EMail"), QStringLiteral("QQ"),
             QStringLiteral("邮编"), QStringLiteral("单位"), QStringLiteral("地址"), QStringLiteral("生日"),
             QStringLiteral("性别"), QStringLiteral("加入时间"), QStringLiteral("到期时间"),
             QStringLiteral("备注"), QStringLiteral("农历生日")},
            rows, &error, &cuts))
        return TAddressResult::Fail(error);
    // Success can still carry a message: cuts reports cells the writer shortened, which the caller
    // may show.
    TAddressResult done = TAddressResult::Done(int(rows.size()));
    done.message = cuts.Text();
    return done;
}
