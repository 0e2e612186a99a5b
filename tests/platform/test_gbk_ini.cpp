#include "platform/Gbk.h"
#include "platform/IniFile.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

TEST(Gbk, RoundTripAndTruncation)
{
    const QString text = QStringLiteral("中文ab");
    EXPECT_EQ(gbk::encode(text).toHex(), QByteArray("d6d0cec46162"));
    EXPECT_EQ(gbk::decode(gbk::encode(text)), text);
    struct Case {
        int max;
        const char* hex;
    };
    for (const Case& c : {Case{0, ""}, Case{1, ""}, Case{2, "d6d0"}, Case{3, "d6d0"}, Case{5, "d6d0cec461"},
                          Case{9, "d6d0cec46162"}})
        EXPECT_EQ(gbk::truncateBytes(gbk::encode(text), c.max).toHex(), QByteArray(c.hex)) << c.max;
}

TEST(IniFile, CaseInsensitiveChineseRoundTripWithCrLf)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("x.ini");
    {
        TIniFile ini(path);
        EXPECT_EQ(ini.ReadString("CurrentConfig", "GateIp", "none"), "none");
        EXPECT_EQ(ini.ReadInteger("CurrentConfig", "GatePort", 9900), 9900);
        ini.WriteString("用户", "名字", QStringLiteral("张三"));
        ini.WriteInteger("CurrentConfig", "UseGate", 2);
    }
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray raw = f.readAll();
    EXPECT_TRUE(raw.contains(gbk::encode(QStringLiteral("[用户]\r\n名字=张三\r\n"))));
    TIniFile again(path);
    EXPECT_EQ(again.ReadString("用户", "名字"), QStringLiteral("张三"));
    EXPECT_EQ(again.ReadInteger("currentconfig", "USEGATE"), 2);
    EXPECT_FALSE(again.ReadBool("CurrentConfig", "UseGate")); // only 1 means on
    EXPECT_EQ(again.ReadSection("CURRENTCONFIG"), QStringList{"UseGate"});
}

TEST(IniFile, QuotedValuesAndDuplicates)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("q.ini");
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("[A]\r\nk=\"quoted value\"\r\nK=second\r\nn=abc\r\n");
    f.close();
    TIniFile ini(path);
    EXPECT_EQ(ini.ReadString("a", "k"), "quoted value");
    EXPECT_EQ(ini.ReadInteger("a", "n", 7), 7);
}
