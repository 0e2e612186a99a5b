/*
 * Checks the sign-in rules on their own, with no client: how the login reply status is read from
 * its body and mapped to refusal texts and reply kinds, how a redirect target is parsed, how
 * account text is trimmed and cut to 20 GBK bytes, and how a saved picture's version comes from
 * its file size.
 */
#include "platform/Gbk.h"
#include "session/SignInRules.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace signin;

TEST(SignInRules, LoginReplyStatusAndTexts)
{
    struct Case {
        const char* body;
        std::optional<int> status;
        const char* text;
    };
    const Case cases[] = {
        {"<状态>0</状态>", 0, ""},
        {"<用户编号>1</用户编号>", 1, "无此用户"}, // no status element: no such user
        {"<状态>2</状态>", 2, "密码错误"},
        {"<状态>3</状态>", 3, "系统繁忙"},
        {"<状态>4</状态>", 4, "无效用户"},
        {"<状态>5</状态>", 5, "系统繁忙"},
        {"<状态>6</状态>", 6, "登录受限"},
        {"<状态>9</状态>", 9, "未指明的错误"},
        {"<状态>264</状态>", 8, ""}, // only the low 8 bits count
        {"<状态>abc</状态>", std::nullopt, ""},
    };
    for (const Case& c : cases) {
        // A missing status element reads as 1; a non-numeric one gives no status, and then no text
        // is checked.
        const auto status = LoginReplyStatus(QString::fromUtf8(c.body));
        EXPECT_EQ(status, c.status) << c.body;
        if (status) {
            EXPECT_EQ(RefusalText(*status), QString::fromUtf8(c.text)) << c.body;
        }
    }
    // 7 and 8 have kinds of their own; 255, with no special meaning, counts as a plain refusal.
    EXPECT_EQ(ReplyKind(7), TReplyKind::Redirect);
    EXPECT_EQ(ReplyKind(8), TReplyKind::VersionRefused);
    EXPECT_EQ(ReplyKind(255), TReplyKind::Refused);
}

TEST(SignInRules, RedirectAndAccountText)
{
    QString host;
    int port = 0;
    // A host and a numeric port are both needed: no colon, or a port that is not a number, fails.
    EXPECT_TRUE(ParseRedirect("10.1.2.3:9905", host, port));
    EXPECT_EQ(host, "10.1.2.3");
    EXPECT_EQ(port, 9905);
    EXPECT_FALSE(ParseRedirect("10.1.2.3", host, port));
    EXPECT_FALSE(ParseRedirect("10.1.2.3:x", host, port));

    EXPECT_EQ(CleanAccountText("  demo  "), "demo");
    // 21 bytes: ten Chinese characters and a letter; the cut keeps whole characters.
    const QString long1 = QStringLiteral("a张三李四王五赵六钱七");
    EXPECT_EQ(gbk::byteLength(long1), 21);
    // Each Chinese character is two GBK bytes, so 1 + 9 × 2 = 19 bytes fit under 20 and the tenth
    // character, which would make 21, is dropped; eleven characters are 22 bytes and cut to ten,
    // exactly 20.
    EXPECT_EQ(CleanAccountText(long1), QStringLiteral("a张三李四王五赵六钱"));
    EXPECT_EQ(CleanAccountText(QStringLiteral("张三李四王五赵六钱七孙")),
              QStringLiteral("张三李四王五赵六钱七"));
}

TEST(SignInRules, PictureVersionIsTheBase64Length)
{
    QTemporaryDir dir;
    // A missing file gives version 0.
    EXPECT_EQ(PictureVersion(dir.filePath("none")), 0);
    // Base64 with a CR LF after each 76 characters: 1 byte gives 4; 57 bytes give 76 plus a break,
    // 78; 58 bytes give 80 plus one break, 82.
    for (const auto& [bytes, expected] : {std::pair{1, 4}, std::pair{57, 78}, std::pair{58, 82}}) {
        QFile f(dir.filePath("pic"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(QByteArray(bytes, 'x'));
        f.close();
        EXPECT_EQ(PictureVersion(f.fileName()), expected) << bytes;
    }
}
