// Bounds of outside XML: nesting depth and size are checked before any document is built,
// and the video meeting thread refuses a reply past them without changing its list.
#include "core/VideoMeetings.h"
#include "core/XmlBounds.h"

#include <QStringEncoder>
#include <QXmlStreamReader>
#include <ctime>
#include <functional>
#include <gtest/gtest.h>

namespace {

QString Nested(int depth)
{
    // For example, Nested(3) gives "<a><a><a></a></a></a>": depth 3, 21 characters.
    return QStringLiteral("<a>").repeated(depth) + QStringLiteral("</a>").repeated(depth);
}

} // namespace

TEST(XmlBounds, DepthAndSizeLimits)
{
    struct Case {
        const char* what;
        QString text;
        int maxDepth;
        qsizetype maxChars;
        bool refused;
    };
    // Both limits are inclusive: "<a>xyz</a>" is 10 characters and is taken with a limit of 10,
    // while 11 is refused. A self-closing element adds a level, so three levels against a limit of
    // 2 are refused. Text in comments and CDATA adds none. Depth is refused even in unclosed
    // input, while mismatched tags pass this check.
    const Case cases[] = {
        {"flat", QStringLiteral("<r><a/><b x=\"1\">t</b></r>"), 2, 100, false},
        {"at the depth limit", Nested(4), 4, 100, false},
        {"one past the depth limit", Nested(5), 4, 100, true},
        {"self-closing elements count", QStringLiteral("<a><a><a/></a></a>"), 2, 100, true},
        {"comments and CDATA are no elements", QStringLiteral("<a><!-- <b><c> --><![CDATA[<d><e>]]></a>"), 1,
         100, false},
        {"deep and unclosed", QStringLiteral("<a>").repeated(50), 10, 1000, true},
        {"at the size limit", QStringLiteral("<a>xyz</a>"), 4, 10, false},
        {"one past the size limit", QStringLiteral("<a>xyzw</a>"), 4, 10, true},
        {"not well-formed is left to the parser", QStringLiteral("<a><b></a>"), 4, 100, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(!XmlBoundsViolation(c.text, c.maxDepth, c.maxChars).isEmpty(), c.refused) << c.what;
}

// Declarations of a document's own (entities) are refused wherever they stand, as text or
// as bytes in any encoding the reader takes; the words in comments, CDATA and quoted
// identifiers are not declarations.
TEST(XmlBounds, OwnDocumentTypesAreRefused)
{
    const QString entity = QStringLiteral("<!DOCTYPE r [<!ENTITY e \"xyz\">]>");
    struct Case {
        const char* what;
        QString text;
        bool refused;
    };
    // In "a type without declarations" the '[' sits inside a quoted system identifier, so it opens
    // no internal subset.
    const Case cases[] = {
        {"before the root", QStringLiteral("<?xml version=\"1.0\"?><!-- c -->") + entity + "<r>&e;</r>",
         true},
        {"inside an element", "<r>" + entity + "<a>&e;</a></r>", true},
        {"after the root", "<r/>" + entity, true},
        {"parameter entities only", QStringLiteral("<!DOCTYPE r [<!ENTITY % p \"x\"> %p;]><r/>"), true},
        {"a subset after an identifier", QStringLiteral("<!DOCTYPE r SYSTEM \"a.dtd\" [ ]><r/>"), true},
        {"a type without declarations", QStringLiteral("<!DOCTYPE r SYSTEM \"a[1].dtd\"><r>t</r>"), false},
        {"the words in a comment", "<r><!-- " + entity + " --></r>", false},
        {"the words in CDATA", "<r><![CDATA[" + entity + "]]></r>", false},
        {"the words in an instruction", "<?x " + entity + " ?><r/>", false},
        {"escaped in text", QStringLiteral("<r>&lt;!DOCTYPE r [</r>"), false},
    };
    for (const Case& c : cases) {
        // The one-argument call uses the default depth and size limits.
        EXPECT_EQ(!XmlBoundsViolation(c.text).isEmpty(), c.refused) << c.what;
        // DecodeXml must refuse the same cases once the text is turned into UTF-8 bytes, returning
        // no text for them.
        EXPECT_EQ(!DecodeXml(c.text.toUtf8()).has_value(), c.refused) << c.what << " (UTF-8 bytes)";
    }
}

// Bytes are decoded here, in the encodings taken, and the text given is what a parser reads:
// a declaration naming any other encoding (with any XML white space around its '=') is
// refused, whatever the bytes after it hold; a text in a taken encoding that declares
// entities is refused as well.
TEST(XmlBounds, BytesAreReadOnlyInTheEncodingsTakenAndAsTheParserReadsThem)
{
    const QString body = QStringLiteral("<r>张三 &amp; 13800138000</r>");
    const QString entity = QStringLiteral("<!DOCTYPE r [<!ENTITY e \"xyz\">]><r>&e;</r>");
    // With mark set, the encoder writes the byte order mark before the text.
    const auto encode = [](const char* encoding, const QString& text, bool mark = false) {
        QStringEncoder e(encoding, mark ? QStringConverter::Flag::WriteBom : QStringConverter::Flag::Default);
        return QByteArray(e.encode(text));
    };
    // The around text is placed on both sides of '='; for example, declared("\n", "IBM037") yields
    // encoding, LF, '=', LF, then "IBM037" in quotes.
    const auto declared = [](const char* around, const char* encoding) {
        return QStringLiteral("<?xml version=\"1.0\" encoding%1=%1\"%2\"?>")
            .arg(QLatin1StringView(around), QLatin1StringView(encoding));
    };
    struct Case {
        const char* what;
        // Each case builds its bytes around any body, so the plain body and the entity document
        // below pass through the same encoding.
        std::function<QByteArray(const QString& body)> bytes;
        bool taken;
    };
    // Taken are UTF-8, GBK, GB18030, and UTF-16 only with its mark. Refused are UTF-16 without a
    // mark even when declared, UTF-32, EBCDIC, other single-byte encodings, a declaration that
    // contradicts the mark or the bytes, an unquoted encoding name, and a trailing byte that is
    // not valid UTF-8.
    const Case cases[] = {
        {"UTF-8 without a declaration", [&](const QString& b) { return b.toUtf8(); }, true},
        {"UTF-8 declared", [&](const QString& b) { return (declared("", "UTF-8") + b).toUtf8(); }, true},
        {"UTF-8 with its mark",
         [&](const QString& b) { return "\xEF\xBB\xBF" + (declared(" ", "utf-8") + b).toUtf8(); }, true},
        {"UTF-8 declared with tabs, CR and LF around '='",
         [&](const QString& b) {
             // Tabs, CR and LF are XML white space, and the values are in single quotes, which are
             // also allowed.
             return (QStringLiteral("<?xml\tversion\r\n=\n'1.0'\tencoding\t\r\n=\r\n 'UTF-8'\n?>") + b)
                 .toUtf8();
         },
         true},
        {"code page 936 declared", [&](const QString& b) { return encode("GBK", declared("", "GBK") + b); },
         true},
        {"UTF-16LE with its mark",
         [&](const QString& b) { return encode("UTF-16LE", declared("", "UTF-16") + b, true); }, true},
        {"UTF-16BE with its mark", [&](const QString& b) { return encode("UTF-16BE", b, true); }, true},
        {"UTF-16LE without a mark", [&](const QString& b) { return encode("UTF-16LE", b); }, false},
        {"UTF-16BE without a mark, declared",
         [&](const QString& b) { return encode("UTF-16BE", declared("", "UTF-16") + b); }, false},
        {"UTF-32LE with its mark", [&](const QString& b) { return encode("UTF-32LE", b, true); }, false},
        {"UTF-32BE without a mark", [&](const QString& b) { return encode("UTF-32BE", b); }, false},
        {"EBCDIC throughout", [&](const QString& b) { return encode("IBM037", declared("", "IBM037") + b); },
         false},
        {"EBCDIC after a declaration with LF around '='",
         [&](const QString& b) { return declared("\n", "IBM037").toLatin1() + encode("IBM037", b); }, false},
        {"EBCDIC after a declaration with tabs around '='",
         [&](const QString& b) { return declared("\t", "IBM037").toLatin1() + encode("IBM037", b); }, false},
        {"EBCDIC after a declaration with CR LF and blanks around '='",
         [&](const QString& b) { return declared("\r\n  ", "IBM037").toLatin1() + encode("IBM037", b); },
         false},
        {"GB18030 declared", [&](const QString& b) { return encode("GB18030", declared("", "GB18030") + b); },
         true},
        {"another single-byte encoding",
         [&](const QString& b) { return declared(" ", "ISO-8859-5").toLatin1() + b.toUtf8(); }, false},
        {"UTF-16 declared over single bytes",
         [&](const QString& b) { return (declared("", "UTF-16") + b).toUtf8(); }, false},
        {"a mark the declaration contradicts",
         [&](const QString& b) { return "\xEF\xBB\xBF" + encode("GBK", declared("", "GBK") + b); }, false},
        {"a declaration that cannot be read",
         [&](const QString& b) { return ("<?xml version=\"1.0\" encoding=UTF-8?>" + b).toUtf8(); }, false},
        {"bytes that are not UTF-8", [&](const QString& b) { return b.toUtf8() + "\xC3"; }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QString why;
        // On refusal, why receives the reason.
        const std::optional<QString> text = DecodeXml(c.bytes(body), &why);
        // The reason is printed when the outcome differs from the one expected.
        EXPECT_EQ(text.has_value(), c.taken) << why.toStdString();
        if (text) {
            // What the parser makes of the text given is the body, whatever was declared.
            QXmlStreamReader xml(*text);
            // The parser is given the decoded QString, so any encoding declaration inside it no
            // longer changes how the text is read.
            ASSERT_TRUE(xml.readNextStartElement());
            // readElementText resolves &amp; to '&'.
            EXPECT_EQ(xml.readElementText(), QStringLiteral("张三 & 13800138000"));
        } else {
            // Every refusal must come with a reason.
            EXPECT_FALSE(why.isEmpty());
        }
        // The same bytes with entities of their own are refused in every encoding.
        EXPECT_FALSE(DecodeXml(c.bytes(entity), &why).has_value());
        if (c.taken) {
            EXPECT_TRUE(why.contains(QStringLiteral("document type of its own"))) << why.toStdString();
        }
    }
}

// The answer: 6 MB that expand to 8 000 million characters are refused at once.
TEST(XmlBounds, EntityBombIsRefusedBeforeItExpands)
{
    // The text is about 6 million characters: a 4000-character entity referenced 2,000,000 times,
    // each reference three characters. Expanded, that is 4000 × 2,000,000 = 8,000 million
    // characters.
    const QString bomb = QStringLiteral("<!DOCTYPE m [<!ENTITY e \"") + QString(4000, u'x') +
                         QStringLiteral("\">]><m>") + QStringLiteral("&e;").repeated(2000000) +
                         QStringLiteral("</m>");
    // The refusal names the document type, so it comes before any expansion.
    EXPECT_TRUE(XmlBoundsViolation(bomb).contains(QStringLiteral("document type of its own")));
}

TEST(XmlBounds, DeepDocumentIsRefusedQuickly)
{
    // 200000 levels make 1.4 million characters: 3 for each open tag and 4 for each close tag, per
    // level.
    const QString deep = Nested(200000);
    // The work this thread does, which other programs on a busy machine do not stretch.
    const auto cpuMs = [] {
        timespec t{};
        // Thread CPU time leaves out the time spent waiting while other processes run.
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
        return qint64(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
    };
    const qint64 start = cpuMs();
    EXPECT_TRUE(XmlBoundsViolation(deep).contains(QStringLiteral("nested deeper than 256")));
    // The refusal must cost this thread under one second of CPU time.
    EXPECT_LT(cpuMs() - start, 1000);
}

TEST(XmlBounds, MeetingThreadRefusesDeepRepliesAndKeepsItsList)
{
    TVideoMeetings meetings;
    meetings.ParseMeetingList(
        "<message><body><meetings><confID>m1</confID><status>0</status><startTime>2010-05-20T10:00:00Z"
        "</startTime><duringTime>30</duringTime><subject>a</subject></meetings></body></message>");
    // The one meeting parsed from the valid reply is the list the later refused replies must leave
    // alone.
    ASSERT_EQ(meetings.Items().size(), 1);
    // This groups reply is nested 300 levels deep inside its group, so it is refused as a whole
    // and sets no members.
    meetings.ApplyGroups(QStringLiteral("<root><group name=\"m1\"><id>1</id>") +
                         QStringLiteral("<x>").repeated(300) + QStringLiteral("</x>").repeated(300) +
                         QStringLiteral("</group></root>"));
    EXPECT_EQ(meetings.Items()[0].Members, QString());
    // A meeting list nested 300 deep is refused, and the earlier item stays in place.
    meetings.ParseMeetingList(QStringLiteral("<message><body>") + Nested(300) +
                              QStringLiteral("</body></message>"));
    EXPECT_EQ(meetings.Items().size(), 1);
    meetings.ApplyGroups(QStringLiteral("<root><group name=\"m1\"><id>1</id></group></root>"));
    // A shallow groups reply is still applied after the refusals; the member ids are joined with a
    // trailing comma.
    EXPECT_EQ(meetings.Items()[0].Members, "1,");
}
