/*
 * Tests the text helpers of u_Utils. These cover byte scrambling with a 16-byte key taken from the
 * global config file or a built-in default, splitting on a separator, pulling a tag's text out of
 * XML, and splitting a Chinese name from the rest of a line. Small helpers for SQL quotes, date
 * text, variants and GBK streams are checked too. The key test points the global config path at a
 * temporary Im.ini and puts the old path back at its end.
 */
#include "core/GlobalParameter.h"
#include "core/u_Utils.h"
#include "platform/Gbk.h"
#include "platform/IniFile.h"
#include "tests/support/client/ProgramFolder.h"

#include <QBuffer>
#include <QTemporaryDir>
#include <gtest/gtest.h>

TEST(Scramble, TwentyBytesReuseKeyStartAndRoundTrip)
{
    const QByteArray key = "ABCDEFGHIJKLMNOP";
    const QByteArray text(20, '\0'); // XOR with zero bytes shows the key itself
    // Twenty bytes against a 16-byte key: bytes 17 to 20 use the key from its start again, giving
    // ABCD.
    EXPECT_EQ(ScrambleText(text, key), QByteArray("ABCDEFGHIJKLMNOPABCD"));
    const QByteArray chinese = gbk::encode(QStringLiteral("服务器1:10.0.0.1:9903;测试:h:1"));
    // Scrambling twice with the same key gives the input back, and the size never changes.
    EXPECT_EQ(ScrambleText(ScrambleText(chinese, key), key), chinese);
    EXPECT_EQ(ScrambleText(chinese).size(), chinese.size());
}

TEST(Scramble, DefaultKeyNeverMakesLineBreaksFromPrintableOrDoubleByteText)
{
    const QByteArray key = DefaultScrambleKey();
    ASSERT_EQ(key.size(), 16);
    for (int pos = 0; pos < 16; ++pos)
        for (int b = 0x20; b <= 0xFF; ++b) {
            const uchar out = uchar(b ^ uchar(key[pos]));
            EXPECT_TRUE(out != '\r' && out != '\n' && out != 0) << pos << " " << b;
        }
}

TEST(Scramble, KeyComesFromImIniWithDefaultFallback)
{
    QTemporaryDir dir;
    const QString saved = AppPaths().GlobalConfigPath;
    clienttest::SetAppPath(&TAppPaths::GlobalConfigPath, dir.filePath("Im.ini"));
    EXPECT_EQ(ScrambleKey(), DefaultScrambleKey()); // no file
    TIniFile ini(AppPaths().GlobalConfigPath);
    ini.WriteString("CurrentConfig", "ScrambleKey", "not hex");
    // A value that is not hex falls back to the default key.
    EXPECT_EQ(ScrambleKey(), DefaultScrambleKey());
    ini.WriteString("CurrentConfig", "ScrambleKey", "00112233445566778899aabbccddeeff");
    EXPECT_EQ(ScrambleKey().toHex(), QByteArray("00112233445566778899aabbccddeeff"));
    // Without a key argument, ScrambleText uses the configured key, so three zero bytes come out
    // as its first three bytes.
    EXPECT_EQ(ScrambleText(QByteArray("\0\0\0", 3)).toHex(), QByteArray("001122"));
    clienttest::SetAppPath(&TAppPaths::GlobalConfigPath, saved);
}

TEST(SplitString, TrimsInnerPiecesKeepsLastUntouched)
{
    struct Case {
        QString text;
        QStringList expected;
    };
    // Inner pieces are trimmed but the last is kept as it is. So "c " keeps its blank, and " x ",
    // being a single piece, is untouched. An empty text still gives one empty piece, and ";;"
    // gives three.
    const Case cases[] = {
        {"a; b;c ", {"a", "b", "c "}}, {"", {""}}, {"a;", {"a", ""}}, {" x ", {" x "}}, {";;", {"", "", ""}},
    };
    for (const Case& c : cases) {
        // The list starts with a stale entry; SplitString replaces the list's contents and returns
        // the piece count.
        QStringList list{"old"};
        EXPECT_EQ(SplitString(c.text, ";", list), c.expected.size()) << c.text.toStdString();
        EXPECT_EQ(list, c.expected) << c.text.toStdString();
    }
}

TEST(GetXmlTagText, FirstOccurrenceMissingNested)
{
    const QString xml = QStringLiteral("<root><状态>0</状态><a><b>x</b></a><状态>1</状态></root>");
    // Only the first occurrence counts, and nested markup comes back as raw text.
    EXPECT_EQ(GetXmlTagText(xml, QStringLiteral("状态")), "0");
    EXPECT_EQ(GetXmlTagText(xml, "a"), "<b>x</b>");
    EXPECT_EQ(GetXmlTagText(xml, "none"), "");
    EXPECT_EQ(GetXmlTagText("</t>x<t>", "t"), ""); // closing tag first
    // Entities are returned as written, not decoded.
    EXPECT_EQ(GetXmlTagText("<t>a &amp; b</t>", "t"), "a &amp; b");
    EXPECT_EQ(GetXmlTagText("<t></t>", "t"), "");
}

TEST(SplitChineseName, Table)
{
    struct Case {
        QString text;
        bool result;
        QString name;
        QString rest;
    };
    // A blank, a comma and a full-width blank all end the name, and the rest is the text after
    // that separator.
    const Case cases[] = {
        {QStringLiteral("王"), true, QStringLiteral("王"), ""},
        {QStringLiteral("欧阳修"), true, QStringLiteral("欧阳修"), ""},
        {QStringLiteral("王小明 13800138000"), true, QStringLiteral("王小明"), "13800138000"},
        {QStringLiteral("王小明"), true, QStringLiteral("王小明"), ""},
        {QStringLiteral("李四,经理"), true, QStringLiteral("李四"), QStringLiteral("经理")},
        {QStringLiteral("王一二三四"), false, "", QStringLiteral("王一二三四")},
        {QStringLiteral("你好啊"), false, "", QStringLiteral("你好啊")},
        {"x", false, "", "x"},
        // 啊 ends in byte 0xA1: the scan must not stop inside it.
        {QStringLiteral("王啊啊"), true, QStringLiteral("王啊啊"), ""},
        {QStringLiteral("张三　备注"), true, QStringLiteral("张三"), QStringLiteral("备注")},
    };
    for (const Case& c : cases) {
        // Both outputs start as junk to show that every call sets them. On failure the name is
        // emptied and rest gets the whole text.
        QString name = "junk", rest = "junk";
        EXPECT_EQ(SplitChineseName(c.text, name, rest), c.result) << c.text.toStdString();
        EXPECT_EQ(name, c.name) << c.text.toStdString();
        EXPECT_EQ(rest, c.rest) << c.text.toStdString();
    }
}

TEST(TextHelpers, QuotesDatesVariantsStreams)
{
    // Each single quote is doubled.
    EXPECT_EQ(QuoteSqlText("it's 'x'"), "it''s ''x''");
    // Month and day may have one digit. 2000-02-29 passes while 2023-02-29 fails, so leap years
    // are checked.
    for (const char* good : {"2024-05-20", "2024-5-2", "2000-02-29"})
        EXPECT_TRUE(IsValidDateText(good)) << good;
    for (const char* bad : {"", "2024/05/20", "2023-02-29", "2024-13-01", "20-05-2024", "2024-05-20 10:00"})
        EXPECT_FALSE(IsValidDateText(bad)) << bad;
    // Null and non-numeric variants both give the default.
    EXPECT_EQ(VariantToIntDef(QVariant(), 5), 5);
    EXPECT_EQ(VariantToIntDef(QVariant("12"), 5), 12);
    EXPECT_EQ(VariantToIntDef(QVariant("x"), 5), 5);
    QBuffer buffer;
    buffer.open(QIODevice::ReadWrite);
    buffer.write(gbk::encode(QStringLiteral("中文")));
    // The buffer's position is at its end after the write, yet the whole GBK text comes back, so
    // the stream is read from its start.
    EXPECT_EQ(StreamToString(buffer), QStringLiteral("中文"));
}
