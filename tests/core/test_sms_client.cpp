// The client's SMS helpers: the carrier lengths it holds, the defaults it stores back.
#include "core/SmsParts.h"
#include "core/U_BaseClass.h"

#include <gtest/gtest.h>

TEST(ClientSms, CountingStoresTheDefaultsBack)
{
    TQvClient client(false);
    client.MobileSmsLength = 0;
    client.UnicomSmsLength = 0;
    client.PhsSmsLength = 0;
    const QString text(61, QChar(0x4E2D));
    const TQvClient::TSmsCount c = client.SmsCountText(text, 0);
    EXPECT_EQ(client.MobileSmsLength, 60);
    EXPECT_EQ(client.UnicomSmsLength, 70);
    EXPECT_EQ(client.PhsSmsLength, 45);
    EXPECT_EQ(c.Characters, 61);
    EXPECT_EQ(c.MobileParts, 2);
    EXPECT_EQ(c.UnicomParts, 1);
    EXPECT_EQ(c.PhsParts, 2);
    EXPECT_EQ(c.DisplayText, QStringLiteral("发送内容(61字,移动短信2条;联通短信1条;小灵通短信2条)"));

    // Server-given lengths are used as they are; a long SMS counts 60 without tags.
    client.MobileSmsLength = 70;
    EXPECT_EQ(client.SmsCountText(QString(140, 'a'), 0).MobileParts, 3);
    EXPECT_EQ(client.SmsCountText(QString(140, 'a'), 70).MobileParts, 3);
    EXPECT_EQ(client.SmsCountText(QString(120, 'a'), 70).UnicomParts, 2);
    EXPECT_EQ(client.PartCapacity(70), 67);
    EXPECT_EQ(client.PartCount(71, 70), 2);
}

TEST(ClientSms, SplitReplacesTheListWithBase64Lines)
{
    TQvClient client(false);
    client.PhsSmsLength = 0; // not yet defaulted: the PHS length still means 45
    const QString text(130, QChar(0x77ED));
    QStringList target{"old line"};

    client.SplitLongSms(text, target, 45, true);
    EXPECT_EQ(target, smsparts::SplitLines(text, 45, false, 45)) << "tags follow at the PHS length";
    client.SplitLongSms(text, target, 60, true);
    EXPECT_EQ(target, smsparts::SplitLines(text, 60, true, 45));
    const QByteArray bytes = QByteArray::fromBase64(target.join(QString()).toLatin1());
    EXPECT_TRUE(bytes.startsWith("(1)"));
    EXPECT_EQ(bytes.count(QByteArray("\xFD\xFF", 2)), 2);
}
