// The message model, its RTF writer and reader, and the face codes of the plain form.
#include "RtfTestData.h"
#include "conversations/FaceCodes.h"
#include "conversations/MessageDocument.h"
#include "conversations/RtfReader.h"
#include "conversations/RtfWriter.h"

#include <QMovie>
#include <gtest/gtest.h>

using namespace rtftest;

namespace {

// The character text() yields for each picture run, as the expected strings below show, e.g. "x" +
// Object + 'y' for one PNG between two letters.
const QChar Object(QChar::ObjectReplacementCharacter);

// Starts from a default TextStyle and lets the lambda change only the fields a run needs, so each
// sample run differs from the default in just what its call sets.
TextStyle Style(std::function<void(TextStyle&)> change)
{
    TextStyle style;
    change(style);
    return style;
}

// The kind is detected from the bytes, not passed in, so a picture's kind always matches its data;
// userValue is what the face-code tests read back (1 for face 0, 105 for face 104, 0 for a picture
// that is no face).
MessagePicture Picture(const QByteArray& data, int userValue, int width, int height)
{
    MessagePicture picture;
    picture.userValue = userValue;
    picture.data = data;
    picture.kind = DetectPictureKind(data);
    picture.width = width;
    picture.height = height;
    return picture;
}

// One content touching each thing the writer must carry: RTF's own characters, text outside ASCII
// and outside code page 936, every style flag, colour, size and font, an animated face, a tab and
// line separator, PNG and JPEG pictures, and link and hidden runs. The two "\r\n" appends give
// three paragraphs, which the indents at the end index.
MessageContent RichSample()
{
    MessageContent content;
    content.appendText(QStringLiteral("普通 plain {braces} \\ back"));
    content.appendText(QStringLiteral(" 粗体"), Style([](TextStyle& s) { s.bold = true; }));
    content.appendText(QStringLiteral(" italic"), Style([](TextStyle& s) { s.italic = true; }));
    content.appendText(QStringLiteral(" 下划线"), Style([](TextStyle& s) { s.underline = true; }));
    content.appendText(QStringLiteral(" strike"), Style([](TextStyle& s) { s.strike = true; }));
    // 24 half points is the 12 pt named in the text.
    content.appendText(QStringLiteral(" 红 12pt Arial"), Style([](TextStyle& s) {
                           s.colour = qRgb(255, 0, 0);
                           s.halfPoints = 24;
                           s.font = QStringLiteral("Arial");
                       }));
    content.appendPicture(Picture(AnimatedGif(), 10, 1, 1)); // face 9, animated
    // A tab and a line separator stay inside the paragraph; only "\r\n" starts a new one (see the
    // "paragraphs and lines" reading case).
    content.appendText(QStringLiteral("\tafter tab") + QChar(QChar::LineSeparator) +
                       QStringLiteral("next line"));
    content.appendText(QStringLiteral("\r\n第二段 😀 한 € ©"));
    content.appendPicture(Picture(Png(), 0, 4, 4));
    content.appendPicture(Picture(Jpeg(), 0, 4, 4));
    content.appendText(QStringLiteral("\r\n"));
    content.appendText(QStringLiteral("回复"), Style([](TextStyle& s) { s.link = true; }));
    // Hidden text must come back as its own run with its text, although text() leaves it out.
    content.appendText(QStringLiteral("0123     "), Style([](TextStyle& s) { s.hidden = true; }));
    content.appendText(QStringLiteral(" 尾"));
    content.paragraphs[0].indentTwips = 250;
    // A zero between 250 and 500 checks that each paragraph's indent is read back on its own.
    content.paragraphs[1].indentTwips = 0;
    content.paragraphs[2].indentTwips = 500;
    return content;
}

} // namespace

TEST(Rtf, ModelRoundTripKeepsTextStylesIndentColoursAndPictures)
{
    const MessageContent content = RichSample();
    const QByteArray rtf = WriteRtf(content);
    const RtfReadResult read = ReadRtf(rtf);
    ASSERT_TRUE(read.ok) << read.error.toStdString();
    ASSERT_EQ(read.content.paragraphs.size(), content.paragraphs.size());
    // Comparing paragraph by paragraph and run by run first makes a failure name the paragraph and
    // run; the whole-content equality after the loop covers any field not compared here.
    for (size_t p = 0; p < content.paragraphs.size(); ++p) {
        EXPECT_EQ(read.content.paragraphs[p].indentTwips, content.paragraphs[p].indentTwips) << p;
        const auto& want = content.paragraphs[p].runs;
        const auto& got = read.content.paragraphs[p].runs;
        ASSERT_EQ(got.size(), want.size()) << "paragraph " << p;
        for (size_t r = 0; r < want.size(); ++r) {
            EXPECT_EQ(got[r].text, want[r].text) << p << '/' << r;
            EXPECT_TRUE(got[r].style == want[r].style)
                << p << "/" << r << " font " << got[r].style.font.toStdString();
            EXPECT_EQ(got[r].isPicture, want[r].isPicture);
            EXPECT_TRUE(got[r].picture == want[r].picture) << p << '/' << r;
        }
    }
    EXPECT_TRUE(read.content == content);
    // The animation survives: the bytes are the original GIF with both frames.
    QByteArray gif = read.content.pictures().at(0)->data;
    // QMovie reads from a QIODevice, so the copied bytes are wrapped in a buffer that must outlive
    // the movie.
    QBuffer buffer(&gif);
    QMovie movie(&buffer);
    EXPECT_EQ(movie.frameCount(), 2);
}

TEST(Rtf, WritesSevenBitRtfAsARichEditDoes)
{
    MessageContent content;
    content.appendText(QStringLiteral("你好 😀{x}"));
    content.setIndent(MessageIndentTwips);
    const QByteArray rtf = WriteRtf(content);
    EXPECT_TRUE(rtf.startsWith("{\\rtf1\\ansi\\ansicpg936\\deff0")) << rtf.constData();
    // char may be signed, so each byte is compared as uchar to catch any value of 0x80 or more.
    for (char c : rtf)
        ASSERT_LT(uchar(c), 0x80) << rtf.constData();
    const std::vector<QByteArray> pieces = {"\\fcharset134 \\'cb\\'ce\\'cc\\'e5;", // 宋体 in code page 936
                                            "\\pard\\li250 ",
                                            "\\'c4\\'e3\\'ba\\'c3", // 你好
                                            "\\u-10179?\\u-8704?",  // 😀 as two UTF-16 units
                                            "\\{x\\}",
                                            "\\fs18",
                                            "\\par"};
    for (const QByteArray& piece : pieces)
        EXPECT_TRUE(rtf.contains(piece)) << piece.constData() << " in " << rtf.constData();
}

TEST(Rtf, ReadsHandWrittenRtf)
{
    // \pict bodies are hex text, so the PNG bytes are hex-encoded before they go into the
    // hand-written RTF.
    const QByteArray png = Png(Qt::red, 2).toHex();
    struct Case {
        const char* name;
        QByteArray rtf;
        QString text;
        int pictures;
    };
    const std::vector<Case> cases = {
        {"cp936 pairs", "{\\rtf1\\ansi\\ansicpg936 \\'c4\\'e3\\'ba\\'c3\\par}", QStringLiteral("你好"), 0},
        {"lead and trail split by a line break", "{\\rtf1\\ansi \\'c4\r\n\\'e3}", QStringLiteral("你"), 0},
        {"\\u skips its fallback", "{\\rtf1\\ansi\\uc1 a\\u20320?b\\u-10179?\\u-8704?c}",
         QStringLiteral("a你b😀c"), 0},
        {"\\uc2 skips a pair", "{\\rtf1\\uc2 \\u20320\\'c4\\'e3x}", QStringLiteral("你x"), 0},
        {"\\uc0 skips nothing", "{\\rtf1\\uc0\\u65 B}", QStringLiteral("AB"), 0},
        {"nested groups and escapes", "{\\rtf1{\\b bold{\\i both}}\\{\\}\\\\ {\\*\\unknown hidden{x}}end}",
         QStringLiteral("boldboth{}\\ end"), 0},
        {"tables are not text",
         "{\\rtf1{\\fonttbl{\\f0\\fnil\\fcharset134 \\'cb\\'ce\\'cc\\'e5;}}{\\colortbl "
         ";\\red255\\green0\\blue0;}"
         "{\\stylesheet{\\s0 Normal;}}{\\info{\\title t}}\\cf1 red}",
         QStringLiteral("red"), 0},
        {"paragraphs and lines", "{\\rtf1 a\\par b\\line c\\tab d\\par}",
         QStringLiteral("a\r\nb") + QChar(QChar::LineSeparator) + QStringLiteral("c\td"), 0},
        {"png picture", "{\\rtf1 x{\\pict\\pngblip\\picw2\\pich2 " + png + "}y}",
         QStringLiteral("x") + Object + 'y', 1},
        {"object with result",
         "{\\rtf1{\\object\\objemb{\\*\\objclass Paint}{\\*\\objdata 0102}{\\result{\\pict\\pngblip " + png +
             "}}}}",
         QString(Object), 1},
        {"word picture with its legacy twin",
         "{\\rtf1{\\*\\shppict{\\pict\\pngblip " + png + "}}{\\nonshppict{\\pict\\wmetafile8 0102}}}",
         QString(Object), 1},
        {"metafile shows a placeholder", "{\\rtf1{\\pict\\wmetafile8 0102}}", QStringLiteral("[图片]"), 0},
        {"binary picture data",
         "{\\rtf1{\\pict\\pngblip\\bin" + QByteArray::number(Png().size()) + " " + Png() + "}}",
         QString(Object), 1},
        {"hyperlink field", "{\\rtf1{\\field{\\*\\fldinst{HYPERLINK \"http://x\"}}{\\fldrslt{link}}}}",
         QStringLiteral("link"), 0},
        {"hidden text is carried, not shown", "{\\rtf1 a{\\v secret}b}", QStringLiteral("ab"), 0},
    };
    for (const Case& c : cases) {
        const RtfReadResult read = ReadRtf(c.rtf);
        EXPECT_TRUE(read.ok) << c.name << ": " << read.error.toStdString();
        EXPECT_EQ(read.content.text(), c.text) << c.name;
        EXPECT_EQ(int(read.content.pictures().size()), c.pictures) << c.name;
    }

    // A \dibitmap body holds a bitmap without its file header; the reader must hand back bytes
    // that QImage::fromData loads, with the one pixel the data gives.
    const RtfReadResult dib =
        ReadRtf("{\\rtf1{\\pict\\dibitmap0 "
                "28000000010000000100000001001800000000000400000000000000000000000000000000000000"
                "0000ff00}}");
    ASSERT_EQ(dib.content.pictures().size(), 1u);
    const QImage bitmap = QImage::fromData(dib.content.pictures()[0]->data);
    ASSERT_FALSE(bitmap.isNull());
    EXPECT_EQ(bitmap.pixelColor(0, 0), QColor(Qt::red));

    // The colour table starts with an empty entry, so \cf1 names blue, the first real one. The
    // group's \b0 ends at its brace while the colour, set outside it, stays; two style changes
    // make three runs.
    const RtfReadResult styled = ReadRtf("{\\rtf1{\\colortbl ;\\red0\\green0\\blue255;}\\cf1\\b x{\\b0 y}z}");
    ASSERT_EQ(styled.content.paragraphs.size(), 1u);
    const auto& runs = styled.content.paragraphs[0].runs;
    ASSERT_EQ(runs.size(), 3u);
    EXPECT_TRUE(runs[0].style.bold);
    EXPECT_FALSE(runs[1].style.bold); // the group's change ends with the group
    EXPECT_TRUE(runs[2].style.bold);
    EXPECT_EQ(runs[1].style.colour, qRgb(0, 0, 255));
}

TEST(Rtf, MalformedInputGivesTextOrAnErrorNeverACrash)
{
    struct Case {
        const char* name;
        QByteArray rtf;
        bool ok;
        QString text;
    };
    // The text expected is what was read before the fault; {} and QString() are null, so for those
    // cases only ok and the error are checked.
    const std::vector<Case> cases = {
        {"empty", "", false, {}},
        {"not rtf", "plain words", false, {}},
        {"unclosed group", "{\\rtf1 abc{\\b def", false, QStringLiteral("abcdef")},
        {"extra closing brace", "{\\rtf1 abc}}}xyz", true, QStringLiteral("abc")},
        {"truncated hex escape", "{\\rtf1 ab\\'c", false, QStringLiteral("ab")},
        {"bad hex escape", "{\\rtf1 a\\'zzb}", true, QStringLiteral("ab")},
        {"backslash at the end", "{\\rtf1 a\\", false, QStringLiteral("a")},
        {"bin past the end", "{\\rtf1 a{\\pict\\pngblip\\bin999999 xx}}", false, QStringLiteral("a")},
        {"negative bin", "{\\rtf1 a\\bin-5 b}", false, QStringLiteral("a")},
        {"huge parameters", "{\\rtf1\\fs99999999999999\\u99999999999 x\\cf-7 y}", true, QString()},
        {"odd picture hex", "{\\rtf1{\\pict\\pngblip 89504}}", true, QStringLiteral("[图片]")},
        {"long control word", "{\\rtf1\\" + QByteArray(100000, 'a') + " z}", true, QStringLiteral("z")},
    };
    for (const Case& c : cases) {
        const RtfReadResult read = ReadRtf(c.rtf);
        EXPECT_EQ(read.ok, c.ok) << c.name << ": " << read.error.toStdString();
        // ok and an empty error must always agree, on success and on failure alike.
        EXPECT_EQ(read.ok, read.error.isEmpty()) << c.name;
        if (!c.text.isNull()) {
            EXPECT_EQ(read.content.text(), c.text) << c.name;
        }
    }

    // A million nested groups stop at the depth limit with an error.
    const QByteArray deep = "{\\rtf1 a" + QByteArray(1000000, '{') + "b" + QByteArray(1000000, '}');
    // Reading stops at the depth limit, so "b", past it, never reaches the text.
    const RtfReadResult read = ReadRtf(deep);
    EXPECT_FALSE(read.ok);
    EXPECT_EQ(read.content.text(), QStringLiteral("a"));

    // Separate limits: 8 letters over maxText 4 fail, and the whole input, 16 bytes, over maxInput
    // 8 gives this exact error.
    RtfReadLimits small;
    small.maxText = 4;
    EXPECT_FALSE(ReadRtf("{\\rtf1 abcdefgh}", small).ok);
    small.maxInput = 8;
    EXPECT_EQ(ReadRtf("{\\rtf1 abcdefgh}", small).error, QStringLiteral("RTF too large"));
}

TEST(FaceCodes, TableAndPlainForm)
{
    // The table is indexed as pictures' userValues are: entry 0 holds "/unknown", the code an
    // ordinary picture takes in the plain form, and entry 105 the code of face 104; FaceName takes
    // the face number itself.
    const auto& table = FaceCodeTable();
    ASSERT_EQ(table.size(), size_t(FaceCodeCount));
    EXPECT_EQ(table[0].fileName, QStringLiteral("0.gif"));
    EXPECT_EQ(table[0].code, QStringLiteral("/unknown"));
    EXPECT_EQ(table[105].fileName, QStringLiteral("105.gif"));
    EXPECT_EQ(table[105].code, QStringLiteral("/pjoehds105"));
    EXPECT_EQ(FaceName(0), QStringLiteral("微笑"));
    EXPECT_EQ(FaceName(33), QStringLiteral("嘘.."));
    EXPECT_EQ(FaceName(104), QStringLiteral("右太极"));

    const MessagePicture face0 = Picture(Png(), 1, 4, 4);
    const MessagePicture face104 = Picture(Png(), 105, 4, 4);
    const MessagePicture picture = Picture(Png(), 0, 4, 4);

    MessageContent mixed;
    mixed.appendText(QStringLiteral("ab"));
    mixed.appendPicture(face0);
    mixed.appendText(QStringLiteral("\r\n"));
    mixed.appendPicture(picture);
    // Face 0 (userValue 1) becomes its code and the ordinary picture "/unknown", with the
    // paragraph break kept between them.
    EXPECT_EQ(ContentToPlainText(mixed), QStringLiteral("ab/pjoehds1\r\n/unknown"));

    MessageContent only;
    only.appendPicture(picture);
    EXPECT_EQ(ContentToPlainText(only), QStringLiteral("/unknown"));
    // An empty content gives an empty string.
    EXPECT_EQ(ContentToPlainText(MessageContent()), QString());
    MessageContent last;
    last.appendPicture(face104);
    EXPECT_EQ(ContentToPlainText(last), QStringLiteral("/pjoehds105"));
}

TEST(FaceCodes, ReceivedCodesBecomeFacesLongestFirst)
{
    // Faces 0 and 9 exist; face 1 (code 2) has no picture.
    const FaceLoader loader = [](int face) { return face == 0 || face == 9 ? AnimatedGif() : QByteArray(); };
    struct Case {
        QString plain;
        QString text;
        std::vector<int> userValues;
    };
    // Codes match longest first: "/pjoehds10" is face 9, and in "/pjoehds106" the longest code
    // that exists is 10, which leaves "6". "/unknown" becomes placeholder text, not a picture.
    const std::vector<Case> cases = {
        {QStringLiteral("no codes here"), QStringLiteral("no codes here"), {}},
        {QStringLiteral("a/pjoehds1b"), QStringLiteral("a") + Object + 'b', {1}},
        {QStringLiteral("/pjoehds10"), QString(Object), {10}},               // face 9, not face 0 + "0"
        {QStringLiteral("/pjoehds106"), Object + QStringLiteral("6"), {10}}, // 106 names no face
        {QStringLiteral("/pjoehds1/pjoehds1"), QString(2, Object), {1, 1}},  // both replaced
        {QStringLiteral("x/pjoehds2y"), QStringLiteral("x/pjoehds2y"), {}},  // missing face file
        {QStringLiteral("/pjoehds0/pjoehds"), QStringLiteral("/pjoehds0/pjoehds"), {}}, // no face number
        {QStringLiteral("看/unknown"), QStringLiteral("看[图片]"), {}},
        {QStringLiteral("a\r\n/pjoehds1"), QStringLiteral("a\r\n") + Object, {1}},
    };
    for (const Case& c : cases) {
        // Text runs take the default style passed here.
        const MessageContent content = FaceCodesToContent(c.plain, TextStyle(), loader);
        EXPECT_EQ(content.text(), c.text) << c.plain.toStdString();
        std::vector<int> users;
        for (const MessagePicture* picture : content.pictures())
            users.push_back(picture->userValue);
        EXPECT_EQ(users, c.userValues) << c.plain.toStdString();
    }
}

namespace {

// The text repeated as often as a sent line's rich form stays under the send bound.
MessageContent UpToTheSendBound(const QString& unit)
{
    const auto richSize = [&](qsizetype times) {
        MessageContent content;
        content.appendText(unit.repeated(times));
        // Measured with a 250-twip indent; the content returned has none set.
        content.setIndent(250);
        return WriteRtf(content).size();
    };
    // The RTF size grows by a fixed amount per copy of unit; richSize(1) - each is the fixed part.
    const qsizetype each = richSize(2) - richSize(1);
    // The largest count whose size stays under the bound. Worked numbers: fixed part 200, each 6,
    // bound 1000 give (999 - 200) / 6 = 133 copies, 998 bytes, while 134 copies would make 1004.
    const qsizetype times = (MaxRichFormBytes - 1 - (richSize(1) - each)) / each;
    // These two checks prove the size really is linear around the bound, so the count is exact.
    EXPECT_LT(richSize(times), MaxRichFormBytes);
    EXPECT_GE(richSize(times + 1), MaxRichFormBytes);
    MessageContent content;
    content.appendText(unit.repeated(times));
    return content;
}

} // namespace

// What one line lays out: a line whose rich form is under the send bound stays whole, at the
// bound too; past the send bound, or past the lines a window lays out, its beginning is kept
// and a grey note ends it.
TEST(MessageContent, CutForShowingKeepsSendableLinesWhole)
{
    const auto textOf = [](const MessageContent& c) { return c.text(); };
    // The grey note that ends a cut line.
    const QString note = QString::fromUtf16(LineCutText);
    const QString lineBreak(QChar::LineSeparator);
    struct Case {
        const char* what;
        MessageContent content;
        bool cut;
        QString startsWith;
        qsizetype paragraphs; // kept, the note's own not counted
    };
    const auto text = [](const QString& t) {
        MessageContent c;
        c.appendText(t);
        return c;
    };
    MessageContent pictures;
    pictures.appendText(QStringLiteral("ab"));
    for (int i = 0; i < 3; ++i)
        pictures.appendPicture(MessagePicture{0, QByteArray("\x89PNG\r\n\x1a\n", 8), PictureKind::Png, 1, 1});
    // paragraphs of -1 skips the count check. 38000 characters are not cut while 400000 are, so
    // MaxLineChars lies between them; 5000 lines ending in "\r\n" leave an empty last paragraph,
    // hence 5001. In "a pair at the bound" the surrogate pair would end past MaxLineChars, so the
    // cut keeps only the letters before it rather than half a pair.
    const Case cases[] = {
        {"a page of Chinese", text(QString(38000, QChar(0x4E2D))), false, QString(10, QChar(0x4E2D)), 1},
        {"a pasted list", text(QStringLiteral("第几行 text\r\n").repeated(5000)), false,
         QStringLiteral("第几行"), 5001},
        {"prose up to the send bound", UpToTheSendBound(QStringLiteral("words ")), false,
         QStringLiteral("words words"), 1},
        {"one word up to the send bound", UpToTheSendBound(QStringLiteral("w")), false, QString(10, u'w'), 1},
        {"Chinese up to the send bound", UpToTheSendBound(QStringLiteral("中")), false,
         QStringLiteral("中中"), 1},
        {"lines up to the send bound", UpToTheSendBound(QStringLiteral("a\r\n")), false,
         QStringLiteral("a\r\na"), -1},
        {"a million paragraphs", text(QStringLiteral("x") + QStringLiteral("\r\n").repeated(1000000)), true,
         QStringLiteral("x\r\n"), messagedoc::MaxLineParagraphs},
        {"a million line breaks", text(QStringLiteral("x") + lineBreak.repeated(1000000)), true,
         QStringLiteral("x") + lineBreak, 1},
        {"one word of 400 000", text(QString(400000, u'w')), true, QString(messagedoc::MaxLineChars, u'w'),
         1},
        {"a pair at the bound",
         text(QString(messagedoc::MaxLineChars - 1, u'a') + QString::fromUcs4(U"\U00020000")), true,
         QString(messagedoc::MaxLineChars - 1, u'a'), 1},
    };
    for (const Case& c : cases) {
        MessageContent shown = c.content;
        EXPECT_EQ(shown.cutForShowing(messagedoc::MaxLineParagraphs, messagedoc::MaxLineChars), c.cut)
            << c.what;
        EXPECT_TRUE(textOf(shown).startsWith(c.startsWith)) << c.what;
        EXPECT_EQ(textOf(shown).endsWith(note), c.cut) << c.what;
        if (c.paragraphs >= 0) {
            // The note sits in its own paragraph, which a cut adds and the count leaves out.
            EXPECT_EQ(qsizetype(shown.paragraphs.size()) - (c.cut ? 1 : 0), c.paragraphs) << c.what;
        }
        if (c.cut) {
            // Drops the note and the paragraph break before it.
            const QString kept = textOf(shown).chopped(note.size() + 2);
            // Two characters a paragraph allow for the "\r\n" between paragraphs.
            EXPECT_LE(kept.size(), messagedoc::MaxLineChars + 2 * messagedoc::MaxLineParagraphs) << c.what;
            // Paragraph breaks and line separators are counted together against the one bound.
            EXPECT_LT(kept.count(u'\n') + kept.count(lineBreak), messagedoc::MaxLineParagraphs) << c.what;
        } else {
            // A line that is not cut must come out unchanged.
            EXPECT_EQ(shown, c.content) << c.what;
        }
    }
    // A picture counts as one character: the bound falls between the pictures.
    EXPECT_TRUE(pictures.cutForShowing(10, 4));
    EXPECT_EQ(pictures.pictures().size(), 2u);
    // 0xff808080 is opaque grey, the note's colour, on the first run of the last paragraph.
    EXPECT_EQ(pictures.paragraphs.back().runs.front().style.colour, 0xff808080);
}
