// Packet format, RC4, Base64, escaping and zlib limits.
#include "core/QvCodec.h"
#include "core/UEncrypt.h"
#include "core/U_BaseClass.h"
#include "platform/Gbk.h"

#include <QRandomGenerator>
#include <gtest/gtest.h>

namespace {

// Tests for the packet layer. Small TQvAction subclasses are built with no client and packed,
// checking the 15-byte header, the body enciphered under its own header, the zlib body towards the
// server and the plain body towards peers. Further tests check RC4 known answers, Base64 line
// breaking, rich-text escaping and inflate size limits. Hex turns spaced hex text into bytes so
// that the golden packets can be written readably.
QByteArray Hex(const char* text)
{
    return QByteArray::fromHex(QByteArray(text).replace(' ', ""));
}

// A request without fields, like the contact-list request.
class BareRequest : public TQvAction {
public:
    explicit BareRequest(TQvClient* c) : TQvAction(c) { Init(); }
    // Clearing Description makes it differ from the base default, which BaseActionDefaults relies
    // on to show that Init overrides run after the base constructor.
    void Init() override
    {
        CommandCode = 21;
        NeedAck = 1;
        Description.clear();
    }
};

// A request with a body, enciphered like the login request.
class CipheredRequest : public TQvAction {
public:
    explicit CipheredRequest(TQvClient* c) : TQvAction(c) { Init(); }
    void Init() override
    {
        CommandCode = 20;
        NeedAck = 1;
        Encrypted = 1;
    }
    // The text is in GB2312 and holds CJK element names, so the deciphered body is checked through
    // gbk::decode.
    void BuildRequest() override
    {
        AppendRequest(QStringLiteral("<?xml version=\"1.0\" encoding=\"GB2312\"?><root><用户名>张三</用户名>"
                                     "<密码>secret</密码></root>"));
    }
};

// A chat: compressed towards the server, plain towards peers.
class ChatRequest : public TQvAction {
public:
    explicit ChatRequest(TQvClient* c, QString text) : TQvAction(c), m_text(std::move(text)) { Init(); }
    void Init() override
    {
        CommandCode = 29;
        NeedAck = 1;
        Compressed = 1;
    }
    // The server body and the peer body come from the same Body(), so the tests can compare both
    // packets against one expected encoding.
    void BuildRequest() override { AppendRequest(Body()); }
    void BuildPeerBody() override { AppendPeer(Body()); }
    QString Body() const
    {
        return QStringLiteral("<?xml version=\"1.0\" encoding=\"GB2312\"?><root><消息内容>") +
               qvcodec::EscapeRichText(m_text) + QStringLiteral("</消息内容></root>");
    }

private:
    QString m_text;
};

TEST(PacketFormat, GoldenBytes)
{
    BareRequest bare(nullptr);
    bare.Sequence = 1;
    TQvSendBackPack ack(nullptr, 4711, 29);
    struct Case {
        const char* name;
        TQvAction* action;
        const char* bytes;
    } cases[] = {
        {"body-less request", &bare, "55 33 00 01 00 00 01 00 00 00 0f 00 00 00 15"},
        {"acknowledgement", &ack, "55 33 01 00 00 00 67 12 00 00 0f 00 00 00 1d"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.action->PackServerPacket().toHex(' '), Hex(c.bytes).toHex(' '));
    }
}

TEST(PacketFormat, HeaderRoundTripAndLengths)
{
    TQvPacketHeader h;
    h.IsReply = 1;
    h.NeedAck = 0;
    h.Encrypted = 1;
    h.Compressed = 0;
    h.Sequence = 0xA1B2C3D4;
    h.TotalLength = 0x01020304;
    h.Command = 129;
    h.Magic = 0x1234; // readers do not test the magic
    const QByteArray b = h.ToBytes();
    ASSERT_EQ(b.size(), 15);
    // The layout is: 2-byte magic, four 1-byte flags, then sequence and total length, each 4 bytes
    // little-endian, then a 1-byte command (0x81 = 129).
    EXPECT_EQ(b.toHex(' '), QByteArray("34 12 01 00 01 00 d4 c3 b2 a1 04 03 02 01 81"));
    const TQvPacketHeader back = TQvPacketHeader::FromBytes(b.constData());
    EXPECT_EQ(back.Magic, 0x1234);
    EXPECT_EQ(back.Sequence, 0xA1B2C3D4u);
    EXPECT_EQ(back.TotalLength, 0x01020304u);
    EXPECT_EQ(back.Command, 129);
    // TotalLength counts the header, so the body length is the total minus 15.
    EXPECT_EQ(back.BodyLength(), 0x01020304u - 15);
    h.TotalLength = 3;
    // A total shorter than the header gives 0 rather than wrapping around as an unsigned value.
    EXPECT_EQ(h.BodyLength(), 0u);
}

TEST(PacketFormat, LoginBodyIsCipheredUnderItsOwnHeader)
{
    CipheredRequest login(nullptr);
    login.Sequence = 7;
    const QByteArray packet = login.PackServerPacket();
    const QByteArray header = packet.left(15);
    QByteArray body = packet.mid(15);
    const TQvPacketHeader h = TQvPacketHeader::FromBytes(header.constData());
    EXPECT_EQ(h.TotalLength, quint32(packet.size()));
    EXPECT_EQ(h.Encrypted, 1);
    EXPECT_EQ(h.Compressed, 0);
    EXPECT_NE(body, login.RequestStream);
    // DecodePacketBody deciphers in place, keyed by the raw header bytes, and returns false on
    // failure.
    ASSERT_TRUE(DecodePacketBody(header, h, body));
    EXPECT_EQ(body, login.RequestStream);
    EXPECT_TRUE(gbk::decode(body).contains(QStringLiteral("<用户名>张三</用户名>")));

    // Any header byte is part of the key: the sequence number, the length, the command.
    for (int i = 0; i < 15; ++i) {
        QByteArray other = header;
        // Flipping only the lowest bit of one header byte is enough to change the ciphertext.
        other[i] = char(other[i] ^ 0x01);
        QByteArray ciphered = login.RequestStream;
        TQvClient::CipherBody(other, ciphered);
        EXPECT_NE(ciphered, packet.mid(15)) << "header byte " << i;
    }
    // A resend of the same action with another sequence number enciphers differently.
    login.Sequence = 8;
    EXPECT_NE(login.PackServerPacket().mid(15), packet.mid(15));
}

TEST(PacketFormat, ChatIsCompressedForTheServerAndPlainForPeers)
{
    ChatRequest chat(nullptr, QStringLiteral("<b>你好 & \"再见\"</b>"));
    chat.Sequence = 42;
    const QByteArray server = chat.PackServerPacket();
    const TQvPacketHeader sh = TQvPacketHeader::FromBytes(server.constData());
    EXPECT_EQ(sh.Compressed, 1);
    EXPECT_EQ(sh.TotalLength, quint32(server.size()));
    QByteArray body = server.mid(15);
    // 0x78 is the usual first byte of a zlib stream using deflate with a 32 KiB window, so the
    // body was compressed and not sent raw.
    EXPECT_EQ(quint8(body[0]), 0x78); // zlib header
    ASSERT_TRUE(DecodePacketBody(server.left(15), sh, body));
    EXPECT_EQ(body, gbk::encode(chat.Body()));
    // The markup in the message text arrives escaped, so it cannot close the surrounding XML
    // elements.
    EXPECT_TRUE(gbk::decode(body).contains(QStringLiteral("&lt;b&gt;你好 &amp; &quot;再见&quot;&lt;/b&gt;")));

    chat.BuildPeerBody();
    chat.PackPeerPacket();
    const QByteArray peer = chat.PeerPacket;
    // In the peer header all four flags are zero even though the action has NeedAck and Compressed
    // set.
    EXPECT_EQ(peer.left(6).toHex(' '), QByteArray("55 33 00 00 00 00"));
    const TQvPacketHeader ph = TQvPacketHeader::FromBytes(peer.constData());
    EXPECT_EQ(ph.Sequence, 42u);
    EXPECT_EQ(ph.Command, 29);
    // The peer packet keeps the server sequence and command, but its length counts PeerStream.
    EXPECT_EQ(ph.TotalLength, quint32(15 + chat.PeerStream.size()));
    EXPECT_EQ(peer.mid(15), gbk::encode(chat.Body()));
}

TEST(PacketFormat, WriterResetsResultAndRebuildsTheBody)
{
    ChatRequest chat(nullptr, QStringLiteral("x"));
    chat.ResultCode = 7777;
    const QByteArray first = chat.PackServerPacket();
    // Packing clears a stale result code.
    EXPECT_EQ(chat.ResultCode, 0);
    // If the request stream were appended to rather than emptied, the second packet would carry
    // the body twice.
    EXPECT_EQ(chat.PackServerPacket(), first); // emptied before rebuilding, not appended
}

TEST(PacketFormat, BaseActionDefaults)
{
    TQvAction a(nullptr);
    EXPECT_EQ(a.CommandCode, -1);
    EXPECT_EQ(a.ActionName, QStringLiteral("未命名操作"));
    EXPECT_EQ(a.Description, QStringLiteral("无描述"));
    EXPECT_EQ(a.StatusText, QStringLiteral("等待执行"));
    EXPECT_EQ(a.MaxSends, 2);
    EXPECT_EQ(a.Finished, 0);
    EXPECT_EQ(a.SendCount, 0);
    EXPECT_EQ(a.NeedAck, 0);
    EXPECT_TRUE(a.RequestStream.isEmpty());
    // The deadline is set 180 seconds ahead at construction; 179 is allowed for a second boundary
    // passing between construction and this line.
    const qint64 ahead = QDateTime::currentDateTime().secsTo(a.Deadline);
    EXPECT_GE(ahead, 179);
    EXPECT_LE(ahead, 180);
    BareRequest sub(nullptr);
    EXPECT_EQ(sub.CommandCode, 21);
    EXPECT_EQ(sub.ActionName, QStringLiteral("未命名操作"));
    EXPECT_TRUE(sub.Description.isEmpty());
}

TEST(PacketFormat, ReplyPrefixes)
{
    EXPECT_EQ(TQvAction::PresencePrefix(3), QByteArray("3"));
    // The first number is zero-padded to 10 digits and the second to 3: 4711 and 101 give
    // "0000004711" + "101". The largest quint32 exactly fills 10 digits.
    EXPECT_EQ(TQvAction::MassSendPrefix(4711, 101), QByteArray("0000004711101"));
    EXPECT_EQ(TQvAction::MassSendPrefix(4294967295u, 7), QByteArray("4294967295007"));
    // Names are space-padded to 20 bytes; a longer name is kept whole, not cut.
    EXPECT_EQ(TQvAction::VotePrefix("v1"), QByteArray("v1") + QByteArray(18, ' '));
    const QByteArray longName(24, 'n');
    EXPECT_EQ(TQvAction::VotePrefix(longName), longName);
}

TEST(PacketFormat, BodyLimits)
{
    TQvPacketHeader h;
    h.Compressed = 1;
    QByteArray notZlib("definitely not a zlib stream");
    // With Compressed set, a body that is not zlib makes decoding fail.
    EXPECT_FALSE(DecodePacketBody(h.ToBytes(), h, notZlib));

    QByteArray truncated = qvcodec::Compress(QByteArray(10000, 'a'));
    truncated.chop(6);
    QByteArray out;
    // A stream missing its tail fails to inflate even though the limit is large.
    EXPECT_FALSE(qvcodec::Inflate(truncated, out, 1 << 20));

    // A small packet that would inflate past the limit is refused.
    const QByteArray bomb = qvcodec::Compress(QByteArray(MaxInflatedBody + 1, '\0'));
    EXPECT_LT(bomb.size(), 64 * 1024);
    QByteArray body = bomb;
    EXPECT_FALSE(DecodePacketBody(h.ToBytes(), h, body));
    // Exactly at the limit is still fine.
    EXPECT_TRUE(qvcodec::Inflate(qvcodec::Compress(QByteArray(4096, 'z')), out, 4096));
    EXPECT_EQ(out, QByteArray(4096, 'z'));
    EXPECT_FALSE(qvcodec::Inflate(qvcodec::Compress(QByteArray(4097, 'z')), out, 4096));

    // Chat (29) and 43 may go to peers; login (20) and 129 may not.
    EXPECT_TRUE(IsPeerCommand(29));
    EXPECT_TRUE(IsPeerCommand(43));
    EXPECT_FALSE(IsPeerCommand(20));
    EXPECT_FALSE(IsPeerCommand(129));
}

TEST(Rc4, KnownAnswersAndLargeData)
{
    struct Case {
        const char* key;
        const char* plain;
        const char* cipher;
    } cases[] = {
        {"Key", "Plaintext", "bbf316e8d940af0ad3"},
        {"Wiki", "pedia", "1021bf0420"},
        {"Secret", "Attack at dawn", "4543cb48deea40ac797757fb1333"},
    };
    for (const auto& c : cases) {
        TRC4 rc4;
        rc4.Key = c.key;
        rc4.Data = c.plain;
        EXPECT_EQ(rc4.Crypt().toHex(), QByteArray(c.cipher)) << c.key;
        // Feeding the ciphertext back decrypts it. This only works because each Crypt call
        // restarts the keystream from Key.
        rc4.Data = rc4.Output();
        EXPECT_EQ(rc4.Crypt(), QByteArray(c.plain));
    }

    TRC4 rc4;
    // 100000 random bytes exercise a keystream far longer than the 256-byte state table.
    rc4.Key = QByteArray(15, '\x5a');
    rc4.Data.resize(100000);
    for (int i = 0; i < rc4.Data.size(); ++i)
        rc4.Data[i] = char(QRandomGenerator::global()->generate());
    const QByteArray plain = rc4.Data;
    const QByteArray cipher = rc4.Crypt();
    EXPECT_EQ(cipher.size(), 100000);
    EXPECT_NE(cipher, plain);
    rc4.Data = cipher;
    EXPECT_EQ(rc4.Crypt(), plain);

    rc4.Data.clear();
    // Empty input gives empty output.
    EXPECT_TRUE(rc4.Crypt().isEmpty());
}

TEST(Base64, LineBreaks)
{
    struct Case {
        int inputBytes;
        int outputChars; // without line breaks
        int lineBreaks;  // CR LF pairs
        bool endsWithBreak;
    } cases[] = {
        {0, 0, 0, false},    {54, 72, 0, false},  {55, 76, 1, true},    {56, 76, 1, true},
        {57, 76, 1, true},   {58, 80, 1, false},  {75, 100, 1, false},  {76, 104, 1, false},
        {77, 104, 1, false}, {114, 152, 2, true}, {115, 156, 2, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.inputBytes);
        QByteArray data(c.inputBytes, Qt::Uninitialized);
        for (int i = 0; i < data.size(); ++i)
            data[i] = char(i * 37 + 11);
        const QByteArray enc = qvcodec::Base64Encode(data);
        EXPECT_EQ(enc.size(), c.outputChars + 2 * c.lineBreaks);
        EXPECT_EQ(enc.count("\r\n"), c.lineBreaks);
        EXPECT_EQ(enc.endsWith("\r\n"), c.endsWithBreak);
        // every line but a last short one is exactly 76 characters
        const QList<QByteArray> lines = enc.split('\n');
        for (int i = 0; i + 1 < lines.size(); ++i)
            EXPECT_EQ(lines[i], lines[i].left(76) + "\r");
        EXPECT_EQ(qvcodec::Base64Decode(enc), data);
    }
}

TEST(RichText, EscapeAndUnescape)
{
    EXPECT_EQ(qvcodec::EscapeRichText(QStringLiteral("<b>&\"")), QStringLiteral("&lt;b&gt;&amp;&quot;"));
    // Unescaping decodes one level only: "&amp;lt;" becomes "&lt;", and an unknown entity such as
    // "&x" is left as it is.
    EXPECT_EQ(qvcodec::UnescapeRichText(QStringLiteral("&lt;b&gt;&amp;&quot;&amp;lt;&x")),
              QStringLiteral("<b>&\"&lt;&x"));
    const QString text = QStringLiteral("a<&>\"b 中文 &amp;");
    EXPECT_EQ(qvcodec::UnescapeRichText(qvcodec::EscapeRichText(text)), text);
}

TEST(ReceivedRecords, SetDataCopiesCountOrAll)
{
    TFriendTalkRecieve f;
    // A count of 0 copies the whole text.
    f.SetData("hello world", 0);
    EXPECT_EQ(f.Content, QByteArray("hello world"));
    f.SetData("bye", 2);
    EXPECT_EQ(f.Content, QByteArray("by"));
    TMeetingTalkRecieve m;
    // A count larger than the text copies only the 3 bytes there.
    m.SetData("abc", 10);
    EXPECT_EQ(m.Content, QByteArray("abc"));
}

} // namespace
