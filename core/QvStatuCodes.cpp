/*
 * Maps text identifiers to fixed message texts, and turns a server's result for an action, a
 * failed send or a login status into an error code and a text. Every text comes from StringTable
 * through LoadQvString. The mapping functions only choose an identifier and a code by case, with
 * the login text for status 8 as the only text that is appended to. GetSendFailureText goes
 * through GetActionResultText with action 6, which hands the result to MassSendResult's table.
 */
#include "core/QvStatuCodes.h"

using namespace QvStatuCodes;

namespace {

struct TQvString {
    int id;
    const char* text;
};

// LoadQvString returns the first entry with a matching id.
constexpr TQvString StringTable[] = {
    {SLoginActionName, "系统登录"},
    {SQueryAccountActionName, "查询账户"},
    {SMassSendActionName, "群发短信"},
    {SCheckContentActionName, "内容审核"},
    {SSwapUserInfoActionName, "读取档案"},
    {SGatewayFault, "网关异常"},
    {SUnspecifiedError, "未指明的错误"},
    {SNoSuchUser, "无此用户"},
    {SWrongPassword, "密码错误"},
    {SInvalidUser, "无效用户"},
    {SSystemBusy, "系统繁忙"},
    {SLoginRestricted, "登录受限"},
    {SClientVersionRefused, "不支持的客户端版本"},
    {SFeeNotEnough, "费用不足"},
    {SSendSmsSucceeded, "发送短信成功"},
    {SSmsTypeInvalid, "短信类型无效"},
    {SReceiverInvalid, "接收号码无效"},
    {SAccountStopped, "账户已被停"},
    {SMobileBlocked, "移动号码禁止发送"},
    {SUnicomBlocked, "联通号码禁止发送"},
    {SContentIllegal, "短信内容非法"},
    {SReceiverBlacklisted, "接收号码为黑名单"},
    {SCheckContentSucceeded, "内容审核成功"},
    {SSocks5ConnectFailed, "socks5连接失败"},
};

// Looks the result up in rows. Results 11 and 12 both give the blacklist code, and a result not
// listed (0, 3, 4 or above 13) gives ErrUnspecified and its text. For example, result 5 gives 7020
// and the fee text.
void MassSendResult(int serverResult, int& errorCode, QString& text)
{
    struct Row {
        int result, error, textId;
    };
    static constexpr Row rows[] = {
        {1, ErrSuccess, SSendSmsSucceeded},
        {2, ErrSmsTypeInvalid, SSmsTypeInvalid},
        {5, ErrFeeNotEnough, SFeeNotEnough},
        {6, ErrReceiverInvalid, SReceiverInvalid},
        {7, ErrAccountStopped, SAccountStopped},
        {8, ErrMobileBlocked, SMobileBlocked},
        {9, ErrUnicomBlocked, SUnicomBlocked},
        {10, ErrContentIllegal, SContentIllegal},
        {11, ErrReceiverBlacklisted, SReceiverBlacklisted},
        {12, ErrReceiverBlacklisted, SReceiverBlacklisted},
        {13, ErrGatewayFault, SGatewayFault},
    };
    for (const Row& row : rows) {
        if (row.result == serverResult) {
            errorCode = row.error;
            text = LoadQvString(row.textId);
            return;
        }
    }
    errorCode = ErrUnspecified;
    text = LoadQvString(SUnspecifiedError);
}

} // namespace

// A linear scan that decodes the UTF-8 text on each call; an id not in the table gives an empty
// QString.
QString LoadQvString(int id)
{
    for (const TQvString& entry : StringTable) {
        if (entry.id == id)
            return QString::fromUtf8(entry.text);
    }
    return {};
}

void GetActionResultText(int actionCode, int serverResult, int& errorCode, QString& text)
{
    // Clearing first is what leaves the text empty for action 8 with a result other than 0 or 1.
    text.clear();
    switch (actionCode) {
    case 2:
    case 6:
        MassSendResult(serverResult, errorCode, text);
        break;
    case 8:
        if (serverResult == 0) {
            errorCode = ErrSuccess;
            text = LoadQvString(SCheckContentSucceeded);
        } else if (serverResult == 1) {
            errorCode = ErrContentIllegal;
            text = LoadQvString(SContentIllegal);
        }
        break;
    // The proxy action codes ignore serverResult.
    case 1001:
    case 1002:
    case 1003:
        errorCode = ErrProxyConnect;
        text = LoadQvString(SSocks5ConnectFailed);
        break;
    default:
        errorCode = ErrUnspecified;
        text = LoadQvString(SUnspecifiedError);
        break;
    }
}

QString GetSendFailureText(int serverResult)
{
    int errorCode = ErrUnspecified;
    QString text;
    // Only the low byte is looked up, e.g. 0x105 gives 5 and the fee text. The error code is
    // computed and thrown away.
    GetActionResultText(6, serverResult & 0xFF, errorCode, text);
    return text;
}

QString GetLoginStatusText(int status, const QString& description)
{
    // Only the low byte counts, e.g. 0x102 gives 2 and the wrong-password text.
    switch (status & 0xFF) {
    case 0:
    case 7:
        return {};
    case 1:
        return LoadQvString(SNoSuchUser);
    case 2:
        return LoadQvString(SWrongPassword);
    case 3:
    case 5:
        return LoadQvString(SSystemBusy);
    case 4:
        return LoadQvString(SInvalidUser);
    case 6:
        return LoadQvString(SLoginRestricted);
    case 8:
        // The description is appended directly, with no separator.
        return LoadQvString(SClientVersionRefused) + description;
    default:
        return LoadQvString(SUnspecifiedError);
    }
}
