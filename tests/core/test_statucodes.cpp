/*
 * Tests the status-code lookups: GetActionResultText maps an action and a result to an error code
 * and a text, GetSendFailureText uses only the low eight bits of a result, and LoadQvString and
 * GetLoginStatusText return the texts for known ids and codes.
 */
#include "core/QvStatuCodes.h"

#include <gtest/gtest.h>

namespace {

struct ResultCase {
    int action;
    int result;
    int error;
    const char* text;
};

} // namespace

TEST(QvStatuCodes, ActionResultTable)
{
    const ResultCase cases[] = {
        {6, 1, 0, "发送短信成功"},          {6, 2, 7030, "短信类型无效"},
        {6, 3, 7777, "未指明的错误"},       {6, 4, 7777, "未指明的错误"},
        {6, 5, 7020, "费用不足"},           {6, 6, 7031, "接收号码无效"},
        {6, 7, 7032, "账户已被停"},         {6, 8, 7033, "移动号码禁止发送"},
        {6, 9, 7034, "联通号码禁止发送"},   {6, 10, 7035, "短信内容非法"},
        {6, 11, 7036, "接收号码为黑名单"},  {6, 12, 7036, "接收号码为黑名单"},
        {6, 13, 7037, "网关异常"},          {6, 0, 7777, "未指明的错误"},
        {6, 264, 7777, "未指明的错误"}, // the table itself takes the number as given
        {2, 12, 7036, "接收号码为黑名单"},  {2, 1, 0, "发送短信成功"},
        {2, 99, 7777, "未指明的错误"},      {8, 0, 0, "内容审核成功"},
        {8, 1, 7035, "短信内容非法"},       {1001, 0, 7104, "socks5连接失败"},
        {1002, 55, 7104, "socks5连接失败"}, {1003, -1, 7104, "socks5连接失败"},
        {29, 1, 7777, "未指明的错误"},      {20, 0, 7777, "未指明的错误"},
        {1004, 0, 7777, "未指明的错误"},
    };
    for (const ResultCase& c : cases) {
        // The sentinel values show that both outputs are overwritten for every listed row.
        int error = -5;
        QString text = "stale";
        GetActionResultText(c.action, c.result, error, text);
        EXPECT_EQ(error, c.error) << c.action << "/" << c.result;
        EXPECT_EQ(text, QString::fromUtf8(c.text)) << c.action << "/" << c.result;
    }
}

TEST(QvStatuCodes, ContentCheckWithoutRowKeepsCallersCodeAndEmptiesText)
{
    int error = 42;
    QString text = "stale";
    // Action 8 with result 2 has no row, so the caller's code 42 is kept and the text is emptied.
    GetActionResultText(8, 2, error, text);
    EXPECT_EQ(error, 42);
    EXPECT_TRUE(text.isEmpty());
}

TEST(QvStatuCodes, SendFailureTextUsesLowEightBits)
{
    struct Case {
        int result;
        const char* text;
    };
    // Low-byte examples: 264 and 256+12 give 8 and 12, 0x7F01 gives 1, 256 gives 0, -1 gives 255,
    // and -251 gives 5.
    const Case cases[] = {
        {8, "移动号码禁止发送"},  {264, "移动号码禁止发送"}, {256 + 12, "接收号码为黑名单"},
        {0x7F01, "发送短信成功"}, {256, "未指明的错误"},     {-1, "未指明的错误"},
        {-256 + 5, "费用不足"},   {13, "网关异常"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GetSendFailureText(c.result), QString::fromUtf8(c.text)) << c.result;
}

TEST(QvStatuCodes, MessageTextsAndLoginStatuses)
{
    EXPECT_EQ(LoadQvString(65084), QStringLiteral("系统登录"));
    EXPECT_EQ(LoadQvString(65056), QStringLiteral("读取档案"));
    EXPECT_EQ(LoadQvString(65043), QStringLiteral("socks5连接失败"));
    EXPECT_TRUE(LoadQvString(12345).isEmpty());

    EXPECT_TRUE(GetLoginStatusText(0).isEmpty());
    EXPECT_TRUE(GetLoginStatusText(7).isEmpty());
    EXPECT_EQ(GetLoginStatusText(1), QStringLiteral("无此用户"));
    EXPECT_EQ(GetLoginStatusText(2), QStringLiteral("密码错误"));
    EXPECT_EQ(GetLoginStatusText(3), QStringLiteral("系统繁忙"));
    EXPECT_EQ(GetLoginStatusText(4), QStringLiteral("无效用户"));
    EXPECT_EQ(GetLoginStatusText(5), QStringLiteral("系统繁忙"));
    EXPECT_EQ(GetLoginStatusText(6), QStringLiteral("登录受限"));
    // Status 8 appends the text it is given to its message.
    EXPECT_EQ(GetLoginStatusText(8, "http://h/files.ini"),
              QStringLiteral("不支持的客户端版本http://h/files.ini"));
    EXPECT_EQ(GetLoginStatusText(9), QStringLiteral("未指明的错误"));
    EXPECT_EQ(GetLoginStatusText(255), QStringLiteral("未指明的错误"));
    // 264 reads as 8; with no text given, nothing is appended.
    EXPECT_EQ(GetLoginStatusText(264), QStringLiteral("不支持的客户端版本")); // low 8 bits: 8
}
