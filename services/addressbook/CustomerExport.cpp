// Export of customers to an .xlsx workbook (AddressBookService.h). The columns are those of
// the address book's export everywhere: 手机, 姓名, 组名, 称呼, 传真, 电话, EMail, QQ, 邮编, 单位,
// 地址, 生日, 性别, 加入时间, 到期时间, 备注, 农历生日.
#include "services/addressbook/AddressBookService.h"

#include <QFile>
#include <algorithm>
#include <xlsxwriter.h>

namespace {

QString timeText(const QDateTime& d)
{
    return d.isValid() ? d.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")) : QString();
}

} // namespace

QList<int> TAddressBook::CustomersInTreeOrder(int group) const
{
    QList<int> list = CustomersOf(group);
    for (int sub : Subgroups(group))
        list += CustomersInTreeOrder(sub);
    return list;
}

QList<int> TAddressBook::AllCustomers() const
{
    QList<int> list = m_index.customers.keys();
    std::sort(list.begin(), list.end());
    return list;
}

TAddressResult TAddressBook::Export(const QList<int>& recordNos, const QString& fileName) const
{
    const QByteArray path = QFile::encodeName(fileName);
    lxw_workbook* book = workbook_new(path.constData());
    if (!book)
        return TAddressResult::Fail(QStringLiteral("无法创建文件") + fileName);
    lxw_worksheet* sheet = workbook_add_worksheet(book, "Sheet1");
    static const char* const headers[] = {"手机",  "姓名",     "组名",     "称呼", "传真",    "电话",
                                          "EMail", "QQ",       "邮编",     "单位", "地址",    "生日",
                                          "性别",  "加入时间", "到期时间", "备注", "农历生日"};
    lxw_col_t column = 0;
    for (const char* h : headers)
        worksheet_write_string(sheet, 0, column++, h, nullptr);
    lxw_row_t row = 0;
    for (int recordNo : recordNos) {
        const auto u = Customer(recordNo);
        if (!u)
            continue;
        const TAddressGroup* g = Group(u->GroupNo);
        const QStringList values{u->Mobile,
                                 u->Name,
                                 g ? g->Name : QString(),
                                 u->Title,
                                 u->Fax,
                                 u->Phone,
                                 u->Email,
                                 u->QQ,
                                 u->PostCode,
                                 u->Company,
                                 u->Address,
                                 timeText(u->Birthday),
                                 u->Sex == 1 ? QStringLiteral("女") : QStringLiteral("男"),
                                 timeText(u->JoinTime),
                                 timeText(u->ExpireTime),
                                 u->Remark,
                                 u->LunarBirthday};
        ++row;
        column = 0;
        for (const QString& v : values)
            worksheet_write_string(sheet, row, column++, v.toUtf8().constData(), nullptr);
    }
    if (workbook_close(book) != LXW_NO_ERROR) {
        QFile::remove(fileName);
        return TAddressResult::Fail(QStringLiteral("无法写入文件") + fileName);
    }
    return TAddressResult::Done(int(row));
}
