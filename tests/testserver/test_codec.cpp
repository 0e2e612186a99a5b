// The server's codec against bytes computed independently of any code in this project.
#include "tests/support/testserver/TsCodec.h"

#include <gtest/gtest.h>

using namespace testserver;

namespace {

QByteArray fromHex(const char* hex)
{
    return QByteArray::fromHex(QByteArray(hex).replace(' ', ""));
}

} // namespace

TEST(TestServerCodec, Rc4MatchesThePublishedVector)
{
    // Known-answer check of the cipher alone: key "Key" over "Plaintext" must give these nine
    // bytes, one output byte for each input byte.
    EXPECT_EQ(codec::rc4("Key", "Plaintext"), fromHex("BB F3 16 E8 D9 40 AF 0A D3"));
}

TEST(TestServerCodec, LoginPacketMatchesGoldenBytes)
{
    const QString xml = QStringLiteral(
        "<?xml version=\"1.0\" encoding=\"GB2312\"?><root><用户名>zhangsan</用户名><密码>secret</密码>"
        "<企业代码>8001</企业代码><用户类型>C</用户类型><软件版本号>57</软件版本号><本机ip>192.168.1.10</"
        "本机ip>"
        "<监听端口>9051</监听端口><状态>0</状态></root>");
    // The header must announce the text's length in GBK, not in characters, so this pins that
    // length at 238 bytes first.
    EXPECT_EQ(codec::toGbk(xml).size(), 238);
    codec::OutFrame pkt;
    pkt.code = 20;
    pkt.sequence = 1;
    pkt.ack = 1;
    pkt.encipher = true;
    pkt.text = xml;
    const QByteArray bytes = codec::encode(pkt);
    // The frame is the 15-byte header plus the 238 GBK bytes, so enciphering leaves the body
    // length unchanged.
    ASSERT_EQ(bytes.size(), 15 + 238);
    EXPECT_EQ(bytes.left(15), fromHex("55 33 00 01 01 00 01 00 00 00 fd 00 00 00 14"));
    // Only the first 16 enciphered bytes are pinned here; the round trip below covers the rest of
    // the body.
    EXPECT_EQ(bytes.mid(15, 16), fromHex("56 fa fa f7 45 89 25 e1 f9 43 c6 21 94 0c d2 94"));

    QByteArray buffer = bytes;
    Frame f;
    QString err;
    // read() only splits one frame off the buffer, within the 1 << 20 size limit; decodeBody()
    // then deciphers and converts it back, so both calls are needed, in this order.
    ASSERT_EQ(codec::read(buffer, &f, &err, 1 << 20), codec::ReadResult::Ok);
    ASSERT_TRUE(codec::decodeBody(&f));
    EXPECT_EQ(f.text, xml);
    // The consumed frame is taken out of the buffer, and nothing is left when exactly one frame
    // was there.
    EXPECT_TRUE(buffer.isEmpty());
}

TEST(TestServerCodec, AckOfAPushMatchesGoldenBytes)
{
    codec::OutFrame pkt;
    pkt.code = 29;
    pkt.sequence = 4711;
    pkt.reply = 1;
    // The acknowledgement has no text, so the whole frame is the 15-byte header carrying the
    // pushed frame's code and sequence.
    EXPECT_EQ(codec::encode(pkt), fromHex("55 33 01 00 00 00 67 12 00 00 0f 00 00 00 1d"));
}

TEST(TestServerCodec, Base64OfCodePage936AndLineBreaks)
{
    // base64Text converts to code page 936 before encoding, so two Chinese characters become four
    // bytes and eight characters with padding.
    EXPECT_EQ(codec::base64Text(QStringLiteral("张三")), QStringLiteral("1cXI/Q=="));
    EXPECT_EQ(codec::base64Text(QStringLiteral("李四")), QStringLiteral("wO7LxA=="));
    EXPECT_EQ(codec::base64Text(QStringLiteral("研发部")), QStringLiteral("0dC3orK/"));
    // QChar(0) puts NUL characters inside the text; they must reach the encoded bytes instead of
    // ending the string.
    const QString votes =
        QStringLiteral("10000002\tA\r\n") + QChar(0) + QStringLiteral("10000001\tB\r\n") + QChar(0);
    EXPECT_EQ(codec::base64Text(votes), QStringLiteral("MTAwMDAwMDIJQQ0KADEwMDAwMDAxCUINCgA="));

    // 57 bytes give exactly 76 characters: a line break follows at the very end too.
    const QByteArray b57(57, 'a');
    const QString enc57 = codec::base64(b57);
    // The 76 encoded characters plus the two-character break give 78.
    EXPECT_EQ(enc57.size(), 78);
    EXPECT_TRUE(enc57.endsWith(QStringLiteral("\r\n")));
    const QString enc100 = codec::base64(QByteArray(100, 'x'));
    // With 100 input bytes the first line holds 76 characters, so the first break starts at index
    // 76.
    EXPECT_EQ(enc100.indexOf(QStringLiteral("\r\n")), 76);
    QByteArray back;
    ASSERT_TRUE(codec::unbase64(enc100, &back));
    EXPECT_EQ(back, QByteArray(100, 'x'));
    for (int n = 0; n < 5; ++n) {
        const QByteArray src = QByteArray("\x00\xff\x10hello").left(n + 3);
        ASSERT_TRUE(codec::unbase64(codec::base64(src), &back));
        EXPECT_EQ(back, src);
    }
    // '*' is outside the base64 alphabet, so decoding reports failure.
    EXPECT_FALSE(codec::unbase64(QStringLiteral("ab*d"), &back));
}

TEST(TestServerCodec, TagReaderFollowsTheClientsSubstringRule)
{
    const QString xml = QStringLiteral("<root><目标好友id >0</目标好友id ><本人id >7</本人id ><zt>3</zt>"
                                       "<a>x &amp; y</a><a>second</a></root>");
    // The element is written with a space before '>', and the bare name still finds it.
    EXPECT_EQ(codec::tag(xml, QStringLiteral("目标好友id")), QStringLiteral("0"));
    EXPECT_EQ(codec::tag(xml, QStringLiteral("本人id")), QStringLiteral("7"));
    EXPECT_EQ(codec::tag(xml, QStringLiteral("zt")), QStringLiteral("3"));
    EXPECT_EQ(codec::tag(xml, QStringLiteral("a")), QStringLiteral("x &amp; y")); // no entity decoding
    bool found = true;
    // found tells absence apart from an empty element, since both give an empty string.
    EXPECT_TRUE(codec::tag(xml, QStringLiteral("b"), &found).isEmpty());
    EXPECT_FALSE(found);
    EXPECT_EQ(codec::escape(QStringLiteral("<a href=\"x\">&</a>")),
              QStringLiteral("&lt;a href=&quot;x&quot;&gt;&amp;&lt;/a&gt;"));
    // The round trip must return the input unchanged even though it already holds an entity, which
    // only works if escape() also encodes '&'.
    EXPECT_EQ(codec::unescape(codec::escape(QStringLiteral("a&lt;<\""))), QStringLiteral("a&lt;<\""));
    // Commas and CRLF both separate; empty and non-numeric parts are skipped and the repeated 2 is
    // kept once, in first-seen order.
    EXPECT_EQ(codec::splitIds(QStringLiteral("1,2,\r\n3\r\n,,x,2")), (QList<qint64>{1, 2, 3}));
}

TEST(TestServerCodec, FramingRejectsBadLengthsAndBadZlib)
{
    // This header announces a total shorter than the 15-byte header, so read() answers Bad instead
    // of waiting for more.
    QByteArray buffer = fromHex("55 33 00 01 00 00 01 00 00 00 0a 00 00 00 05");
    Frame f;
    QString err;
    EXPECT_EQ(codec::read(buffer, &f, &err, 1 << 20), codec::ReadResult::Bad);
    buffer = fromHex("55 33 00 01 00 00 01 00 00 00 ff ff ff 7f 05");
    EXPECT_EQ(codec::read(buffer, &f, &err, 1 << 20), codec::ReadResult::Bad);
    buffer = fromHex("55 33 00 01 00 00 01 00 00 00 14 00 00 00 05 01 02");
    // The announced length exceeds the bytes present, so read() asks for more instead of failing.
    EXPECT_EQ(codec::read(buffer, &f, &err, 1 << 20), codec::ReadResult::NeedMore);
    buffer = fromHex("55 33 00 01 00 01 01 00 00 00 14 00 00 00 05 01 02 03 04 05");
    // The framing is valid, so read() succeeds; only decodeBody() finds that the body marked as
    // compressed is not zlib.
    ASSERT_EQ(codec::read(buffer, &f, &err, 1 << 20), codec::ReadResult::Ok);
    EXPECT_FALSE(codec::decodeBody(&f));

    // A stream cut short does not inflate either; a bomb beyond the limit is refused.
    const QByteArray z = codec::deflate(QByteArray(100000, 'a'));
    QByteArray out;
    EXPECT_TRUE(codec::inflate(z, &out));
    EXPECT_EQ(out.size(), 100000);
    // Cutting off the end of the stream must make inflate fail, not return partial data.
    EXPECT_FALSE(codec::inflate(z.left(z.size() - 4), &out));
    // The third argument caps the inflated size; 100000 bytes exceed 1000, so an intact stream is
    // still refused.
    EXPECT_FALSE(codec::inflate(z, &out, 1000));
}
