// Splitting and counting of long SMS texts, checked on the bytes that go on the wire:
// the Base64 lines are decoded again and cut at the FD FF part markers.
#include "core/SmsParts.h"
#include "platform/Gbk.h"

#include <gtest/gtest.h>

using namespace smsparts;

namespace {

// n characters, Chinese and ASCII mixed, so that code page 936 widths matter.
QString Text(int n)
{
    const QString alphabet = QStringLiteral("短信分条测试abc1中文");
    QString s;
    for (int i = 0; i < n; ++i)
        s += alphabet[i % alphabet.size()];
    return s;
}

// The parts as the receiver sees them after Base64 decoding and cutting at FD FF.
QStringList DecodeParts(const QStringList& lines)
{
    for (int i = 0; i + 1 < lines.size(); ++i)
        EXPECT_EQ(lines[i].size(), 76) << "line " << i;
    if (!lines.isEmpty()) {
        EXPECT_LE(lines.last().size(), 76);
    }
    const QByteArray bytes = QByteArray::fromBase64(lines.join(QString()).toLatin1());
    QStringList parts;
    qsizetype from = 0;
    for (;;) {
        const qsizetype at = bytes.indexOf(QByteArray("\xFD\xFF", 2), from);
        parts << gbk::decode(bytes.mid(from, at < 0 ? -1 : at - from));
        if (at < 0)
            break;
        from = at + 2;
    }
    return parts;
}

struct SplitCase {
    const char* name;
    int characters;
    int segmentLength;
    bool tagFirst;
    QStringList expected; // built from Text(characters)
};

QStringList Pieces(const QString& text, int cap, bool tagBefore)
{
    QStringList out;
    const int parts = int((text.size() + cap - 1) / cap);
    for (int k = 1; k <= parts; ++k) {
        const QString piece = text.mid((k - 1) * cap, cap);
        const QString tag = QStringLiteral("(%1)").arg(k);
        out << (tagBefore ? tag + piece : piece + tag);
    }
    return out;
}

} // namespace

TEST(SmsParts, SplitTable)
{
    const int phs = 45;
    const QList<SplitCase> cases = {
        {"70 chars at 70: one part, no tag", 70, 70, false, {Text(70)}},
        {"71 chars at 70: 67 + 4", 71, 70, false, Pieces(Text(71), 67, false)},
        {"130 chars at 60, tag first", 130, 60, true, Pieces(Text(130), 57, true)},
        {"130 chars at the PHS length, tag first: tags follow", 130, 45, true, Pieces(Text(130), 42, false)},
        {"700 chars at 70: eleven parts", 700, 70, false, Pieces(Text(700), 67, false)},
        {"700 chars at 70, tag first", 700, 70, true, Pieces(Text(700), 67, true)},
        {"empty text", 0, 70, false, {}},
    };
    for (const SplitCase& c : cases) {
        SCOPED_TRACE(c.name);
        const QStringList lines = SplitLines(Text(c.characters), c.segmentLength, c.tagFirst, phs);
        if (c.expected.isEmpty()) {
            EXPECT_TRUE(lines.isEmpty());
            continue;
        }
        EXPECT_EQ(DecodeParts(lines), c.expected);
    }
}

TEST(SmsParts, SplitShapesOfNamedCases)
{
    // 130 characters at 60, tag first: "(1)" + 57, "(2)" + 57, "(3)" + 16.
    const QStringList p = DecodeParts(SplitLines(Text(130), 60, true, 45));
    ASSERT_EQ(p.size(), 3);
    EXPECT_TRUE(p[0].startsWith("(1)"));
    EXPECT_EQ(p[0].size(), 60);
    EXPECT_EQ(p[1].size(), 60);
    EXPECT_EQ(p[2], "(3)" + Text(130).right(16));

    // 700 at 70: parts 10 and 11 carry four-character tags; part 10 holds 71 characters.
    const QStringList q = DecodeParts(SplitLines(Text(700), 70, false, 45));
    ASSERT_EQ(q.size(), 11);
    EXPECT_EQ(q[8].size(), 70);
    EXPECT_TRUE(q[9].endsWith("(10)"));
    EXPECT_EQ(q[9].size(), 71);
    EXPECT_TRUE(q[10].endsWith("(11)"));
    EXPECT_EQ(q[10].size(), 700 - 10 * 67 + 4);

    // One part carries neither tag nor marker.
    const QByteArray one = SplitBytes(Text(70), 70, true, 45);
    EXPECT_EQ(one, gbk::encode(Text(70)));
    EXPECT_EQ(one.indexOf(QByteArray("\xFD\xFF", 2)), -1);
}

TEST(SmsParts, Base64LineBreaks)
{
    // 57 bytes give exactly 76 characters: the line break follows also at the end.
    EXPECT_EQ(Base64Lines(QByteArray(57, 'a')).size(), 78);
    EXPECT_TRUE(Base64Lines(QByteArray(57, 'a')).endsWith("\r\n"));
    EXPECT_FALSE(Base64Lines(QByteArray(58, 'a')).endsWith("\r\n"));
    EXPECT_EQ(Base64Lines(QByteArray(58, 'a')).count("\r\n"), 1);
    EXPECT_TRUE(Base64Lines({}).isEmpty());
}

TEST(SmsParts, TinySegmentLengthsDoNotHang)
{
    // 3 or less leaves no room for text; the split still ends, one character a part.
    EXPECT_EQ(PartCount(5, 3), 5);
    EXPECT_EQ(PartCount(5, 0), 5);
    EXPECT_EQ(DecodeParts(SplitLines("abcde", 2, false, 45)).size(), 5);
}

TEST(SmsParts, CountTable)
{
    struct Case {
        const char* name;
        int characters;
        int kind;
        int mobile, unicom, phs;
    };
    const Case cases[] = {
        {"empty", 0, 0, 0, 0, 0},
        {"60 chars", 60, 0, 1, 1, 2},
        {"61 chars normal", 61, 0, 2, 1, 2},
        {"61 chars long", 61, 70, 2, 2, 2},
        {"120 chars long", 120, 70, 2, 2, 3},
        {"121 chars long", 121, 70, 3, 3, 3},
        {"700 chars normal", 700, 0, 13, 11, 17},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TSmsCount r = CountText(Text(c.characters), c.kind, 60, 70, 45);
        EXPECT_EQ(r.Characters, c.characters);
        EXPECT_EQ(r.MobileParts, c.mobile);
        EXPECT_EQ(r.UnicomParts, c.unicom);
        EXPECT_EQ(r.PhsParts, c.phs);
    }
    EXPECT_EQ(CountText(Text(61), 0, 60, 70, 45).Display,
              QStringLiteral("发送内容(61字,移动短信2条;联通短信1条;小灵通短信2条)"));
    EXPECT_EQ(CountText(QString(), 0, 60, 70, 45).Display,
              QStringLiteral("发送内容(0字,移动短信0条;联通短信0条;小灵通短信0条)"));
}

TEST(SmsParts, DefaultLengths)
{
    int m = 0, u = -1, p = 0;
    ApplyDefaultLengths(m, u, p);
    EXPECT_EQ(m, 60);
    EXPECT_EQ(u, 70);
    EXPECT_EQ(p, 45);
    int m2 = 65, u2 = 66, p2 = 40;
    ApplyDefaultLengths(m2, u2, p2);
    EXPECT_EQ(m2, 65);
    EXPECT_EQ(u2, 66);
    EXPECT_EQ(p2, 40);
}
