// The submission elements of a mass send: carrier order, split points and tags, the
// number check, batches and the code page of the content.
#include "core/PhoneNumber.h"
#include "core/QvCodec.h"
#include "platform/Gbk.h"
#include "services/sms/SmsElement.h"

#include <QXmlStreamReader>
#include <gtest/gtest.h>

namespace {

// Each TParsed holds one element: its parse attribute as text, the text of its numbers element,
// and its content after base64 decoding.
struct TParsed {
    QString Parse;
    QString Numbers;
    QByteArray Content; // decoded bytes
};

// Reads the elements back with an XML reader (a fault in the writer shows as a parse error).
QList<TParsed> Parse(const QString& elements)
{
    QList<TParsed> out;
    // Wrapping the elements in one root makes a sequence of several elements a single document the
    // reader can parse.
    QXmlStreamReader reader(QStringLiteral("<r>") + elements + QStringLiteral("</r>"));
    while (reader.readNextStartElement()) {
        // The root itself is skipped, so each remaining start element is one submitted element.
        if (reader.name() == u"r")
            continue;
        EXPECT_EQ(reader.name(), u"提交短信");
        TParsed p;
        p.Parse = reader.attributes().value(QStringLiteral("解析")).toString();
        while (reader.readNextStartElement()) {
            if (reader.name() == u"目标号码")
                p.Numbers = reader.readElementText();
            else if (reader.name() == u"短信内容")
                p.Content = qvcodec::Base64Decode(reader.readElementText().toLatin1());
            else
                reader.skipCurrentElement();
        }
        out << p;
    }
    EXPECT_FALSE(reader.hasError()) << reader.errorString().toStdString();
    return out;
}

// Tagged builds the bytes expected for a split message. Each piece is encoded in code page 936
// with "(n)" appended, counting from 1, and the two-byte separator goes between pieces only. For
// two pieces: piece1 "(1)", separator, piece2 "(2)".
QByteArray Tagged(const QStringList& pieces)
{
    QByteArray joined;
    for (int i = 0; i < pieces.size(); ++i) {
        joined += gbk::encode(pieces[i] + QStringLiteral("(%1)").arg(i + 1));
        if (i + 1 < pieces.size())
            joined += QByteArray("\xFD\xFF", 2);
    }
    return joined;
}

class SmsElement : public ::testing::Test {
protected:
    // Each test starts with empty carrier prefix lists, so lists set elsewhere cannot change how
    // numbers are grouped.
    void SetUp() override { SetCarrierPrefixLists({}, {}, {}); }
};

} // namespace

TEST_F(SmsElement, CarrierOrderAndChecks)
{
    // Typed order PHS, Unicom, Mobile; a 7-digit entry is skipped, a long non-number refused.
    const sms::TNumberGroups groups =
        sms::GroupNumbers(QStringLiteral("07551234567, 13012345678,1234567 13812345678,1381234567x"));
    // The 7-digit entry appears in no group, not even Refused. Only the 11-character entry
    // containing a letter is refused.
    EXPECT_EQ(groups.Mobile, QStringList{QStringLiteral("13812345678")});
    EXPECT_EQ(groups.Unicom, QStringList{QStringLiteral("13012345678")});
    EXPECT_EQ(groups.Phs, QStringList{QStringLiteral("07551234567")});
    EXPECT_EQ(groups.Refused, QStringList{QStringLiteral("1381234567x")});

    const QList<TParsed> parsed =
        Parse(sms::BuildElements(groups, QStringLiteral("你好"), sms::KindNormal, {}));
    // Elements come out in the order mobile, Unicom, PHS, whatever order the numbers were typed
    // in.
    ASSERT_EQ(parsed.size(), 3);
    EXPECT_EQ(parsed[0].Numbers, u"13812345678");
    EXPECT_EQ(parsed[1].Numbers, u"13012345678");
    EXPECT_EQ(parsed[2].Numbers, u"07551234567");
    for (const TParsed& p : parsed) {
        EXPECT_EQ(p.Parse, u"是");
        EXPECT_EQ(p.Content, gbk::encode(QStringLiteral("你好"))); // code page 936 bytes
    }
    // Only short entries: no element at all.
    EXPECT_TRUE(sms::GroupNumbers(QStringLiteral("1234567,7654321,1")).IsEmpty());
    // When no number survives grouping, the builder produces an empty string rather than an
    // element with no numbers.
    EXPECT_TRUE(sms::BuildElements(sms::GroupNumbers(QStringLiteral("1234567")), QStringLiteral("x"),
                                   sms::KindNormal, {})
                    .isEmpty());
}

TEST_F(SmsElement, SplitPointsAndTags)
{
    // Exactly L characters stay as one untagged part. With L+1 characters, each part holds L-3
    // characters, leaving room for "(n)": 71 at L=70 gives 67 and 4, and 150 gives 67, 67 and 16.
    // The voice kind at 60 gives 57 and 14. The long kind keeps 150 whole.
    const QString c70(70, u'好');
    const QString c71(71, u'好');
    const QString c150 = QString(100, u'a') + QString(50, u'中');
    struct Case {
        const char* name;
        QString text;
        int kind;
        int length;
        QByteArray expected;
    } cases[] = {
        {"exactly L: one part, no tag", c70, sms::KindNormal, 70, gbk::encode(c70)},
        {"L+1: parts of L-3 and 4", c71, sms::KindNormal, 70, Tagged({c71.left(67), c71.mid(67)})},
        {"150 to Unicom", c150, sms::KindNormal, 70,
         Tagged({c150.left(67), c150.mid(67, 67), c150.mid(134)})},
        {"voice SMS split like normal", c71, sms::KindVoice, 60, Tagged({c71.left(57), c71.mid(57)})},
        {"long SMS: whole text", c150, sms::KindLong, 60, gbk::encode(c150)},
    };
    for (const Case& c : cases) {
        const QString content = sms::PrepareContent(c.text, c.kind, c.length);
        // The base64 text must not end in a line break, since it is placed straight into the
        // content element.
        EXPECT_FALSE(content.endsWith(u'\n')) << c.name;
        EXPECT_EQ(qvcodec::Base64Decode(content.toLatin1()), c.expected) << c.name;
    }
    // Each class uses its own length: 65 characters are one part at 70, two at 60.
    const sms::TNumberGroups groups = sms::GroupNumbers(QStringLiteral("13812345678,13012345678"));
    const QString c65(65, u'x');
    // The lengths are given as {60, 70, 45}. The mobile element comes first and is split at 60
    // into 57 and 8 characters. The Unicom element at 70 keeps all 65 characters whole.
    const QList<TParsed> parsed = Parse(sms::BuildElements(groups, c65, sms::KindNormal, {60, 70, 45}));
    ASSERT_EQ(parsed.size(), 2);
    EXPECT_EQ(parsed[0].Content, Tagged({c65.left(57), c65.mid(57)}));
    EXPECT_EQ(parsed[1].Content, gbk::encode(c65));
    // A part length of 0 falls back to the class's default (PHS 45).
    EXPECT_EQ((sms::TPartLengths{0, 0, 0}.ForCarrier(CarrierPhs)), 45);
}

TEST_F(SmsElement, NothingTypedAddsElements)
{
    // Whatever reaches the builder, only checked numbers reach 目标号码.
    const QString element = sms::BuildElement(
        {QStringLiteral("13812345678</目标号码><x>"), QStringLiteral("13912345678")}, QStringLiteral("QQ=="));
    // The number containing markup is dropped, and only the well-formed number reaches the numbers
    // element.
    const QList<TParsed> parsed = Parse(element);
    ASSERT_EQ(parsed.size(), 1);
    EXPECT_EQ(parsed[0].Numbers, u"13912345678");
    // With no acceptable number at all, the builder returns an empty string.
    EXPECT_TRUE(sms::BuildElement({QStringLiteral("<a>")}, QStringLiteral("QQ==")).isEmpty());
    // Base64 lines keep their CR LF as written.
    const QString lines = sms::PrepareContent(QString(200, u'x'), sms::KindLong, 60);
    // Two hundred characters sent whole give base64 long enough to wrap. The builder must then
    // copy the CR LF lines into the element unchanged.
    ASSERT_TRUE(lines.contains(QStringLiteral("\r\n")));
    EXPECT_TRUE(sms::BuildElement({QStringLiteral("13912345678")}, lines).contains(lines));
    // With parse set to false, the element's exact text is fixed, attribute value included.
    EXPECT_EQ(
        sms::BuildElement({QStringLiteral("13912345678")}, QStringLiteral("QQ=="), false),
        QStringLiteral(
            "<提交短信 解析=\"否\"><目标号码>13912345678</目标号码><短信内容>QQ==</短信内容></提交短信>"));
}

TEST_F(SmsElement, BatchesOfAHundred)
{
    QStringList numbers;
    // Each number is 138 followed by the index padded to 8 digits; for example, i = 5 gives
    // 13800000005.
    for (int i = 0; i < 101; ++i)
        numbers << QStringLiteral("138%1").arg(i, 8, 10, QLatin1Char('0'));
    // The batch size is 100. Numbers 101 give 100 + 1, exactly 100 give one batch, and an empty
    // list gives no batch.
    const QList<QStringList> batches = sms::Batches(numbers);
    ASSERT_EQ(batches.size(), 2);
    EXPECT_EQ(batches[0].size(), 100);
    EXPECT_EQ(batches[1], QStringList{numbers.last()});
    EXPECT_EQ(sms::Batches(numbers.mid(0, 100)).size(), 1);
    EXPECT_TRUE(sms::Batches({}).isEmpty());
}
