// The contact editor's entry checks (AddressBookService.h).
#include "core/PhoneNumber.h"
#include "services/addressbook/AddressBookService.h"

#include <QRegularExpression>

bool IsEmailAddress(const QString& text)
{
    static const QRegularExpression re(QStringLiteral(R"(\w+([-+.]\w+)*@\w+([-.]\w+)*\.\w+([-.]\w+)*)"));
    return re.match(text).hasMatch();
}

// The mobile is tested unchanged but the name is trimmed, so a name of only spaces counts as
// missing.
TCustomerEntryCheck CheckCustomerEntry(const TCustomerUser& e)
{
    const QString crlf = QStringLiteral("\r\n");
    if (e.Mobile.isEmpty())
        return {QStringLiteral("请输入手机号码"), QStringLiteral("Mobile")};
    if (e.Name.trimmed().isEmpty())
        return {QStringLiteral("请输入姓名"), QStringLiteral("ClientName")};
    if (!IsPhoneNumber(e.Mobile))
        return {QStringLiteral("您填写的[%1]不是有效的号码. "
                               "填写时请注意:手机号码前不用加\"0\",%2小灵通号码格式为:区号+号码.")
                    .arg(e.Mobile, crlf),
                QStringLiteral("Mobile")};
    // Fax and e-mail are optional: each is checked only when filled in.
    if (!e.Fax.isEmpty() && !IsFixedLineNumber(e.Fax))
        return {QStringLiteral("您填写的[%1]不是有效的号码.%2 填写时请注意:传真号码格式为:区号+号码.")
                    .arg(e.Fax, crlf),
                QStringLiteral("TFax")};
    if (!e.Email.isEmpty() && !IsEmailAddress(e.Email))
        return {QStringLiteral("您填写的[%1]不是有效的EMail地址.").arg(e.Email), QStringLiteral("Email")};
    // An empty message means every check passed.
    return {};
}
