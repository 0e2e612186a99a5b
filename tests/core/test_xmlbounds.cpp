// Bounds of outside XML: nesting depth and size are checked before any document is built,
// and the video meeting thread refuses a reply past them without changing its list.
#include "core/VideoMeetings.h"
#include "core/XmlBounds.h"

#include <QStringEncoder>
#include <ctime>
#include <gtest/gtest.h>

namespace {

QString Nested(int depth)
{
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
        EXPECT_EQ(!XmlBoundsViolation(c.text).isEmpty(), c.refused) << c.what;
        EXPECT_EQ(!XmlDtdViolation(c.text.toUtf8()).isEmpty(), c.refused) << c.what << " (UTF-8 bytes)";
    }
    const QString doc = entity + "<r>&e;</r>";
    QStringEncoder utf16(QStringConverter::Utf16LE, QStringConverter::Flag::WriteBom);
    EXPECT_FALSE(XmlDtdViolation(QByteArray(utf16.encode(doc))).isEmpty()) << "UTF-16 with its mark";
    QStringEncoder utf16be(QStringConverter::Utf16BE);
    EXPECT_FALSE(XmlDtdViolation(QByteArray(utf16be.encode(doc))).isEmpty()) << "UTF-16 by its first '<'";
    QStringEncoder gbk("GBK");
    EXPECT_FALSE(
        XmlDtdViolation(QByteArray(gbk.encode("<?xml version=\"1.0\" encoding=\"GBK\"?>" + doc))).isEmpty());
}

// The answer: 6 MB that expand to 8 000 million characters are refused at once.
TEST(XmlBounds, EntityBombIsRefusedBeforeItExpands)
{
    const QString bomb = QStringLiteral("<!DOCTYPE m [<!ENTITY e \"") + QString(4000, u'x') +
                         QStringLiteral("\">]><m>") + QStringLiteral("&e;").repeated(2000000) +
                         QStringLiteral("</m>");
    EXPECT_TRUE(XmlBoundsViolation(bomb).contains(QStringLiteral("document type of its own")));
}

TEST(XmlBounds, DeepDocumentIsRefusedQuickly)
{
    const QString deep = Nested(200000);
    // The work this thread does, which other programs on a busy machine do not stretch.
    const auto cpuMs = [] {
        timespec t{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
        return qint64(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
    };
    const qint64 start = cpuMs();
    EXPECT_TRUE(XmlBoundsViolation(deep).contains(QStringLiteral("nested deeper than 256")));
    EXPECT_LT(cpuMs() - start, 1000);
}

TEST(XmlBounds, MeetingThreadRefusesDeepRepliesAndKeepsItsList)
{
    TVideoMeetings meetings;
    meetings.ParseMeetingList(
        "<message><body><meetings><confID>m1</confID><status>0</status><startTime>2010-05-20T10:00:00Z"
        "</startTime><duringTime>30</duringTime><subject>a</subject></meetings></body></message>");
    ASSERT_EQ(meetings.Items().size(), 1);
    meetings.ApplyGroups(QStringLiteral("<root><group name=\"m1\"><id>1</id>") +
                         QStringLiteral("<x>").repeated(300) + QStringLiteral("</x>").repeated(300) +
                         QStringLiteral("</group></root>"));
    EXPECT_EQ(meetings.Items()[0].Members, QString());
    meetings.ParseMeetingList(QStringLiteral("<message><body>") + Nested(300) +
                              QStringLiteral("</body></message>"));
    EXPECT_EQ(meetings.Items().size(), 1);
    meetings.ApplyGroups(QStringLiteral("<root><group name=\"m1\"><id>1</id></group></root>"));
    EXPECT_EQ(meetings.Items()[0].Members, "1,");
}
