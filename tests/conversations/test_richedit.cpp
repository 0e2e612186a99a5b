// Message content in editors and displays: pictures, the RTF stream form, the plain
// form, conversation lines and their link clicks.
#include "RtfTestData.h"
#include "conversations/ChatLineView.h"
#include "conversations/ConversationServices.h"
#include "conversations/FaceCodes.h"
#include "conversations/LinkDispatcher.h"
#include "conversations/MessageDocument.h"
#include "conversations/RtfReader.h"
#include "conversations/RtfWriter.h"
#include "conversations/URichEdit.h"
#include "conversations/URicheditFun.h"
#include "core/GlobalParameter.h"
#include "session/Conversations.h"
#include "tests/support/client/DesktopOpens.h"
#include "tests/support/client/ProgramFolder.h"

#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QMimeData>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextBoundaryFinder>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QTime>
#include <QUrl>
#include <QWidget>
#include <gtest/gtest.h>

using namespace rtftest;

namespace {

// Each picture inserted into a document shows in its plain text as this object replacement
// character.
const QChar Object(QChar::ObjectReplacementCharacter);

// The character format of the first occurrence of text in the control.
QTextCharFormat FormatOf(QTextEdit& edit, const QString& text)
{
    // find returns a cursor that selects the first match, or a null cursor.
    QTextCursor found = edit.document()->find(text);
    EXPECT_FALSE(found.isNull()) << text.toStdString();
    QTextCursor probe(edit.document());
    // charFormat gives the format of the character before the cursor, so moving one past the match
    // start reads the match's first character.
    probe.setPosition(found.selectionStart() + 1);
    return probe.charFormat();
}

int PositionOf(QTextEdit& edit, const QString& text)
{
    const QTextCursor found = edit.document()->find(text);
    EXPECT_FALSE(found.isNull()) << text.toStdString();
    // The index where the first match starts.
    return found.selectionStart();
}

bool WriteFile(const QString& path, const QByteArray& data)
{
    QFile file(path);
    // Succeeds only if the file opened and every byte was written.
    return file.open(QIODevice::WriteOnly) && file.write(data) == data.size();
}

// A program folder with built-in faces 0 and 9 (face 9 animated).
class FaceFolder {
public:
    // The current ProgramDir is saved first so that the destructor can restore it for later tests.
    FaceFolder() : m_saved(AppPaths().ProgramDir)
    {
        // The trailing slash matters if callers append "face/..." to ProgramDir directly.
        clienttest::SetAppPath(&TAppPaths::ProgramDir, m_dir.path() + u'/');
        QDir().mkpath(m_dir.filePath("face"));
        // Face 0 is a still PNG stored under a .gif name. Face 9 is animated, which later tests
        // count as the one movie.
        WriteFile(m_dir.filePath("face/0.gif"), Png(Qt::yellow));
        WriteFile(m_dir.filePath("face/9.gif"), AnimatedGif());
    }
    // Restoring ProgramDir keeps this folder's faces out of the tests that follow.
    ~FaceFolder() { clienttest::SetAppPath(&TAppPaths::ProgramDir, m_saved); }
    QString path(const QString& name) const { return m_dir.filePath(name); }

private:
    // QTemporaryDir removes the folder and its faces when destroyed.
    QTemporaryDir m_dir;
    QString m_saved;
};

} // namespace

TEST(ConversationLines, ColouredLinesStandOnLinesOfTheirOwn)
{
    QTextEdit edit;
    // AppendColoredLine returns false on success and true on failure.
    EXPECT_FALSE(AppendColoredLine(QStringLiteral("张三     2024-05-06 07:08:09"), &edit, Qt::red));
    // The header ends its own line, so content streamed in afterwards starts a new one.
    edit.insertPlainText(QStringLiteral("正文")); // content streamed in after the header
    EXPECT_FALSE(AppendColoredLine(QStringLiteral("消息发送超时"), &edit, Qt::black));
    // Every coloured line, including the last, ends with a newline.
    EXPECT_EQ(edit.toPlainText(), QStringLiteral("张三     2024-05-06 07:08:09\n正文\n消息发送超时\n"));

    const QTextCharFormat header = FormatOf(edit, QStringLiteral("张三"));
    // Header text is set in 宋体 at 9 points, in the colour it is given.
    EXPECT_EQ(header.fontFamilies().toStringList(), QStringList{QStringLiteral("宋体")});
    EXPECT_EQ(header.fontPointSize(), 9);
    EXPECT_EQ(header.foreground().color(), QColor(Qt::red));
    EXPECT_EQ(FormatOf(edit, QStringLiteral("超时")).foreground().color(), QColor(Qt::black));
    // A null control reports failure.
    EXPECT_TRUE(AppendColoredLine(QStringLiteral("x"), nullptr, Qt::black)); // failure flag
}

TEST(ConversationLines, ReplyHeaderClickGivesTheKeyWithoutItsBlanks)
{
    QWidget window;
    auto* edit = new QTextEdit(&window);
    // The header holds a hidden reply key, "1m42", and the time text is appended after the reply
    // marker.
    EXPECT_FALSE(AppendReplyHeader(QStringLiteral("会议室(周会)李四"), QStringLiteral("1m42"),
                                   QStringLiteral("     2024-01-02 03:04:05"), Qt::red, edit));
    EXPECT_FALSE(
        AppendReplyHeader(QStringLiteral("王五"), QStringLiteral("02002"), QString(), Qt::red, edit));
    EXPECT_EQ(edit->toPlainText(),
              QStringLiteral("会议室(周会)李四<回复>     2024-01-02 03:04:05\n王五<回复>\n"));
    // Each header raises the parent window's Tag property by one, so two headers give 2.
    EXPECT_EQ(window.property("Tag").toInt(), 2); // one per header
    EXPECT_TRUE(FormatOf(*edit, QStringLiteral("回复")).isAnchor());
    EXPECT_EQ(FormatOf(*edit, QStringLiteral("李四")).foreground().color(), QColor(Qt::red));

    // The hidden key travels in the RTF of the line as \v text of 50 characters.
    const RtfReadResult read = ReadRtf(RichEditContentRtf(edit));
    ASSERT_FALSE(read.content.paragraphs.empty());
    const auto& runs = read.content.paragraphs[0].runs;
    ASSERT_GE(runs.size(), 3u);
    EXPECT_TRUE(runs[1].style.link);
    EXPECT_TRUE(runs[2].style.hidden);
    // The key is padded with blanks to ReplyKeyLength.
    EXPECT_EQ(runs[2].text, QStringLiteral("1m42").leftJustified(ReplyKeyLength, u' '));

    TLinkClickWatcher watcher(edit);
    QSignalSpy clicks(&watcher, &TLinkClickWatcher::linkClicked);
    const int link = PositionOf(*edit, QStringLiteral("回复"));
    // A press on the link and a release one character later, still inside the two-character "回复",
    // count as one click.
    watcher.Press(link, Qt::LeftButton);
    watcher.Release(link + 1, Qt::LeftButton);
    // A right-button click passes only the link's text, together with the button.
    watcher.Press(link, Qt::RightButton);
    watcher.Release(link, Qt::RightButton);
    ASSERT_EQ(clicks.size(), 2);
    // A left click passes "回复" and the key with its padding blanks removed.
    EXPECT_EQ(clicks[0][0].toString(), QStringLiteral("回复1m42"));
    EXPECT_EQ(clicks[1][0].toString(), QStringLiteral("回复")); // right button: the link text
    EXPECT_EQ(clicks[1][1].value<Qt::MouseButton>(), Qt::RightButton);
}

// Every window shows a line of a chat the one way: the heading says where they differ (the
// preview's meeting prefix, a reply link to the sender or to the chat, the name the group
// window takes from the directory, the colour).
TEST(ConversationLines, AChatLineIsItsHeaderThenItsContent)
{
    TChatLine line;
    line.SenderId = 2002;
    line.SenderName = QStringLiteral("王五");
    line.Time = QDateTime(QDate(2024, 1, 2), QTime(3, 4, 5));
    // Bytes in code page 936 that the display must decode to 你好.
    line.Content = QByteArrayLiteral("\xc4\xe3\xba\xc3"); // 你好 in code page 936
    const QString colleague = TConversations::ColleagueKey(QStringLiteral("2002"));
    const QString meeting = TConversations::MeetingKey(QStringLiteral("m42"));
    struct Case {
        const char* name;
        QString key;
        // Heading fields in initialiser order: meeting prefix, name that replaces the sender's,
        // reply mode, and Colour.
        TLineHeading heading;
        QString text;  // the display's plain text
        QString click; // what a click on "回复" passes on (none: no link)
    };
    // The reply key is "0" plus the sender id for a reply to the sender ("02002"), and "1m42" for
    // a reply to meeting m42.
    const Case cases[] = {
        {"plain", colleague, {}, QStringLiteral("王五     2024-01-02 03:04:05\n你好\n"), {}},
        {"own colour",
         colleague,
         {{}, {}, TLineHeading::NoReply, Qt::darkGreen},
         QStringLiteral("王五     2024-01-02 03:04:05\n你好\n"),
         {}},
        {"to the sender, the directory's name",
         meeting,
         {{}, QStringLiteral("王老五"), TLineHeading::ReplyToSender},
         QStringLiteral("王老五<回复>     2024-01-02 03:04:05\n你好\n"),
         QStringLiteral("回复02002")},
        {"to the chat, with the preview's prefix",
         meeting,
         {MeetingLinePrefix(false, QStringLiteral("周会")), {}, TLineHeading::ReplyToChat},
         QStringLiteral("会议室(周会)王五<回复>     2024-01-02 03:04:05\n你好\n"),
         QStringLiteral("回复1m42")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QWidget window;
        auto* edit = new QTextEdit(&window);
        // AppendChatLine returns a notice string; an empty string means there was nothing to
        // report.
        EXPECT_TRUE(AppendChatLine(edit, c.key, line, c.heading).isEmpty()) << "no notice";
        EXPECT_EQ(edit->toPlainText(), c.text);
        // The time part of the header takes the heading's colour, including the default colour in
        // the plain case.
        EXPECT_EQ(FormatOf(*edit, QStringLiteral("2024")).foreground().color(), c.heading.Colour);
        if (c.click.isEmpty())
            continue;
        TLinkClickWatcher watcher(edit);
        QSignalSpy clicks(&watcher, &TLinkClickWatcher::linkClicked);
        const int link = PositionOf(*edit, QStringLiteral("回复"));
        watcher.Press(link, Qt::LeftButton);
        watcher.Release(link + 1, Qt::LeftButton);
        ASSERT_EQ(clicks.size(), 1);
        EXPECT_EQ(clicks[0][0].toString(), c.click);
    }
    // MeetingLinePrefix(true, ...) gives the "多人会话(" form, while false gives the "会议室(" form.
    EXPECT_EQ(MeetingLinePrefix(true, QStringLiteral("讨论")), QStringLiteral("多人会话(讨论)"));
}

TEST(ConversationLines, HeaderTimeIsYearMonthDayAndTimeToTheSecond)
{
    // Milliseconds are dropped. Years below 1000 are padded to four digits, five-digit years are
    // kept whole, and negative years keep the minus sign before four digits. An invalid date gives
    // an empty string.
    const struct {
        QDateTime time;
        QString text;
    } cases[] = {
        {QDateTime(QDate(2024, 1, 2), QTime(3, 4, 5, 678)), QStringLiteral("2024-01-02 03:04:05")},
        {QDateTime(QDate(1999, 12, 31), QTime(23, 59, 59)), QStringLiteral("1999-12-31 23:59:59")},
        {QDateTime(QDate(1000, 10, 10), QTime(0, 0)), QStringLiteral("1000-10-10 00:00:00")},
        {QDateTime(QDate(9999, 6, 7), QTime(12, 0)), QStringLiteral("9999-06-07 12:00:00")},
        {QDateTime(QDate(999, 1, 1), QTime(1, 1)), QStringLiteral("0999-01-01 01:01:00")},
        {QDateTime(QDate(12345, 1, 1), QTime(1, 1)), QStringLiteral("12345-01-01 01:01:00")},
        {QDateTime(QDate(-5, 1, 2), QTime(0, 0)), QStringLiteral("-0005-01-02 00:00:00")},
        {QDateTime(), QString()},
        {QDateTime(QDate(), QTime(1, 2, 3)), QString()},
    };
    for (const auto& c : cases)
        EXPECT_EQ(HeaderTimeText(c.time), c.text) << c.time.toString(Qt::ISODateWithMs).toStdString();
}

TEST(ConversationLines, FileLinksPassTheirHiddenPathOnClick)
{
    QTextEdit edit;
    // "/tmp/" is 5 characters, so adding 95 makes exactly 100.
    const QString exact = QStringLiteral("/tmp/") + QString(95, u'a'); // exactly 100 characters
    // 125 characters: the stored run keeps all of them, but a click passes only the first
    // FileLinkPathLength.
    const QString longer = QStringLiteral("/tmp/") + QString(120, u'b');
    AppendFileLinks(&edit, QStringLiteral("文件已接收"), QStringLiteral("打开文件"), exact,
                    QStringLiteral("或"), QStringLiteral("打开文件夹"), QStringLiteral("/tmp"));
    AppendFileLinks(&edit, QStringLiteral("长路径"), QStringLiteral("打开文件"), longer, QString(), QString(),
                    QString());
    // Paths are hidden runs, so the plain text shows only the labels and links.
    EXPECT_EQ(edit.toPlainText(), QStringLiteral("文件已接收打开文件或打开文件夹\n长路径打开文件\n"));

    const MessageContent content = ContentFromDocument(edit.document());
    ASSERT_GE(content.paragraphs.size(), 2u);
    // The third run of each line is the hidden path after the label and the link. No blanks are
    // appended to it.
    EXPECT_EQ(content.paragraphs[0].runs[2].text, exact);  // no blanks added at 100
    EXPECT_EQ(content.paragraphs[1].runs[2].text, longer); // written whole

    TLinkClickWatcher watcher(&edit);
    QSignalSpy clicks(&watcher, &TLinkClickWatcher::linkClicked);
    // "打开文件或" picks out the file link, because the folder link "打开文件夹" starts with the same four
    // characters.
    const int file = PositionOf(edit, QStringLiteral("打开文件或"));
    const int folder = PositionOf(edit, QStringLiteral("打开文件夹"));
    // 3 skips "长路径" and lands on the start of that line's link.
    const int second = PositionOf(edit, QStringLiteral("长路径")) + 3;
    watcher.Press(file, Qt::LeftButton);
    // A press on one link and a release on another give no click.
    watcher.Release(folder, Qt::LeftButton); // released on another link: nothing
    // A press and a release within the same link count in either order.
    watcher.Press(file + 2, Qt::LeftButton);
    watcher.Release(file, Qt::LeftButton);
    watcher.Press(folder, Qt::LeftButton);
    watcher.Release(folder + 4, Qt::LeftButton);
    watcher.Press(second, Qt::LeftButton);
    watcher.Release(second, Qt::LeftButton);
    // A release with no press before it is ignored, so three clicks remain.
    watcher.Release(second, Qt::LeftButton); // a release without a press: nothing
    ASSERT_EQ(clicks.size(), 3);
    EXPECT_EQ(clicks[0][0].toString(), QStringLiteral("打开文件") + exact);
    EXPECT_EQ(clicks[1][0].toString(), QStringLiteral("打开文件夹/tmp"));
    // Only the first FileLinkPathLength characters of the long path reach the click.
    EXPECT_EQ(clicks[2][0].toString(), QStringLiteral("打开文件") + longer.left(FileLinkPathLength));
}

TEST(ConversationLines, LinkDispatcherOpensOnlyWhatIsSafe)
{
    QTemporaryDir dir;
    // Blanks, "$(x)" and ";" in the name test that the path reaches the desktop as one unquoted
    // argument.
    const QString file = dir.filePath(QStringLiteral("报告 $(x);.txt"));
    ASSERT_TRUE(WriteFile(file, "x"));
    struct Case {
        QString text;
        LinkAction action;
    };
    // OpenFile needs an existing file named by an absolute path. OpenFolder accepts a folder, or a
    // file and opens the folder holding it. Reply needs a key after "回复". Of the URLs here, https
    // and mailto are accepted, while file: and javascript: are not.
    const std::vector<Case> cases = {
        {QStringLiteral("打开文件") + file, LinkAction::OpenFile},
        {QStringLiteral("打开文件夹") + dir.path(), LinkAction::OpenFolder},
        {QStringLiteral("打开文件") + dir.path(), LinkAction::None},   // a folder is no file
        {QStringLiteral("打开文件夹") + file, LinkAction::OpenFolder}, // the folder holding it
        {QStringLiteral("打开文件") + dir.filePath("missing"), LinkAction::None},
        {QStringLiteral("打开文件relative.txt"), LinkAction::None},
        {QStringLiteral("回复02002"), LinkAction::Reply},
        {QStringLiteral("回复"), LinkAction::None},
        {QStringLiteral("https://example.org/a?b=1"), LinkAction::Url},
        {QStringLiteral("mailto:a@example.org"), LinkAction::Url},
        {QStringLiteral("file:///etc/passwd"), LinkAction::None},
        {QStringLiteral("javascript:alert(1)"), LinkAction::None},
        {QStringLiteral("打电话"), LinkAction::None},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ParseLinkClick(c.text).action, c.action) << c.text.toStdString();

    // Links the dispatcher hands to the desktop are collected in desktop.Opened.
    clienttest::TDesktopOpens desktop;
    const QList<QUrl>& opened = desktop.Opened;
    EXPECT_TRUE(DispatchLinkClick(QStringLiteral("打开文件") + file));
    // A rejected link returns false and adds nothing to Opened.
    EXPECT_FALSE(DispatchLinkClick(QStringLiteral("file:///etc/passwd")));
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened[0].toLocalFile(), file); // the path as one argument, unquoted
}

TEST(MessageContent, StreamFormIsRtfAndReadsBack)
{
    FaceFolder faces;
    QTextEdit source;
    AppendColoredLine(QStringLiteral("红色的字"), &source, Qt::red);
    source.moveCursor(QTextCursor::End);
    // The third argument is the picture's user value, which the plain form writes as its face
    // code.
    ASSERT_TRUE(InsertPictureObject(&source, FacePicturePath(9), 10));
    source.selectAll();
    QBuffer out;
    out.open(QIODevice::WriteOnly);
    // With everything selected, the stream covers the whole content.
    ASSERT_TRUE(RichEditStreamOut(&source, out));
    // The stream form is RTF declaring code page 936.
    EXPECT_TRUE(out.buffer().startsWith("{\\rtf1\\ansi\\ansicpg936"));
    // MessageContentText shows a picture as "[图片]" and a paragraph break as CR LF.
    EXPECT_EQ(MessageContentText(out.buffer()), QStringLiteral("红色的字\r\n[图片]"));

    QTextEdit target;
    target.setPlainText(QStringLiteral("前"));
    // Streaming in inserts at the cursor, so the content lands after "前".
    target.moveCursor(QTextCursor::End);
    QBuffer in(&out.buffer());
    in.open(QIODevice::ReadOnly);
    ASSERT_TRUE(RichEditStreamIn(&target, in));
    // The coloured line ends its paragraph, so the picture stands on the next line.
    EXPECT_EQ(target.toPlainText(), QStringLiteral("前红色的字\n") + Object);
    EXPECT_EQ(FormatOf(target, QStringLiteral("红色")).foreground().color(), QColor(Qt::red));
    // Position 6 is "前" (0), the four characters (1 to 4), the newline (5) and then the picture.
    EXPECT_EQ(PictureUserValue(&target, 6), 10);
    // The picture with user value 10 is written as "/pjoehds10" in the plain form.
    EXPECT_EQ(RichEditToPlainText(&target), QStringLiteral("前红色的字\r\n/pjoehds10"));

    const QString before = target.toPlainText();
    // Empty bytes, plain words and HTML are all refused and leave the document as it was.
    for (const QByteArray& bad : {QByteArray(), QByteArray("plain words"), QByteArray("<html></html>")})
        EXPECT_FALSE(RichEditStreamInBytes(&target, bad)) << bad.toStdString();
    EXPECT_EQ(target.toPlainText(), before);
}

TEST(MessageContent, InputBoxGivesItsPlainFormAndObjectPositions)
{
    FaceFolder faces;
    const QString picture = faces.path("pic.png");
    ASSERT_TRUE(WriteFile(picture, Png(Qt::blue)));

    QTextEdit input;
    input.insertPlainText(QStringLiteral("ab"));
    // The code in the plain form follows the user value (1), not the face file's number.
    ASSERT_TRUE(InsertPictureObject(&input, FacePicturePath(0), 1));
    input.insertPlainText(QStringLiteral("\n"));
    // A picture with user value 0 is written as "/unknown".
    ASSERT_TRUE(InsertPictureObject(&input, picture, 0));
    // A missing file inserts nothing and returns false.
    EXPECT_FALSE(InsertPictureObject(&input, faces.path("missing.gif"), 0));
    EXPECT_EQ(RichEditToPlainText(&input), QStringLiteral("ab/pjoehds1\r\n/unknown"));

    const std::vector<ObjectPosition> positions = GetObjectPositions(&input);
    ASSERT_EQ(positions.size(), 2u);
    EXPECT_EQ(positions[0].userValue, 1);
    EXPECT_EQ(positions[0].position, 2);
    EXPECT_EQ(positions[1].userValue, 0);
    // Positions count CR LF as two characters: "ab" is 0 and 1, the face is 2, CR LF is 3 and 4,
    // and the picture is 5.
    EXPECT_EQ(positions[1].position, 5); // "ab" + face + CR LF

    const MessageForms forms = MessageFormsOf(&input);
    EXPECT_EQ(forms.plain, QStringLiteral("ab/pjoehds1\r\n/unknown"));
    // The rich form indents its paragraphs by 250 twips, while the input's own blocks keep no
    // indent.
    EXPECT_TRUE(forms.rich.contains("\\pard\\li250 "));
    const RtfReadResult read = ReadRtf(forms.rich);
    ASSERT_EQ(read.content.pictures().size(), 2u);
    EXPECT_EQ(read.content.pictures()[0]->userValue, 1);
    EXPECT_EQ(input.document()->firstBlock().blockFormat().leftMargin(), 0); // the input stays unindented

    QTextEdit empty;
    // An empty input gives an empty plain form.
    EXPECT_EQ(RichEditToPlainText(&empty), QString());
    QTextEdit only;
    InsertPictureObject(&only, picture, 0);
    EXPECT_EQ(RichEditToPlainText(&only), QStringLiteral("/unknown"));
}

// A picture sent, then text pasted and sent: the second message is the text, in both forms,
// whether the caret still stands after the picture or the box was emptied by the send.
TEST(MessageContent, TextPastedAfterAPictureIsText)
{
    FaceFolder faces;
    const QString picture = faces.path("pic.png");
    ASSERT_TRUE(WriteFile(picture, Png(Qt::blue)));
    QMimeData text;
    text.setText(QStringLiteral("复现测试"));

    // Emptied: the box was cleared after sending the picture. Otherwise: the caret still stands
    // after the picture.
    for (const bool emptied : {true, false}) {
        TMessageInput input;
        ASSERT_TRUE(InsertPictureObject(&input, picture, 0));
        if (emptied) {
            // Before the clear, the box held only the picture.
            EXPECT_EQ(MessageFormsOf(&input).plain, QStringLiteral("/unknown"));
            input.clear();
        }
        input.PasteData(&text);
        const MessageForms forms = MessageFormsOf(&input);
        const QString expected = emptied ? QStringLiteral("复现测试") : QStringLiteral("/unknown复现测试");
        EXPECT_EQ(forms.plain, expected) << emptied;
        const RtfReadResult read = ReadRtf(forms.rich);
        // No picture survives a clear; without the clear, the one picture is still there before
        // the text.
        EXPECT_EQ(read.content.pictures().size(), emptied ? 0u : 1u) << emptied;
        EXPECT_TRUE(read.content.text().endsWith(QStringLiteral("复现测试"))) << emptied;
    }
}

TEST(MessageContent, FaceCodesBecomeAnimatedFacesWhereTheFaceFileExists)
{
    FaceFolder faces;
    QTextEdit edit;
    const QString text = QStringLiteral("a/pjoehds1b/pjoehds10c/pjoehds2");
    edit.setPlainText(text);
    // Codes whose face file exists become pictures. The pairing of face 0 with code 1 and face 9
    // with code 10 above means /pjoehds2 needs face 1, which this folder lacks, so it stays text.
    FaceCodesToObjects(&edit, text);
    EXPECT_EQ(edit.toPlainText(),
              QStringLiteral("a") + Object + u'b' + Object + QStringLiteral("c/pjoehds2"));
    // "a" is 0, the picture 1, "b" 2 and the picture 3.
    EXPECT_EQ(PictureUserValue(&edit, 1), 1);
    EXPECT_EQ(PictureUserValue(&edit, 3), 10);
    // A position that holds text gives -1.
    EXPECT_EQ(PictureUserValue(&edit, 0), -1);
    auto* animator = edit.document()->findChild<MessageAnimator*>();
    ASSERT_NE(animator, nullptr);
    // The document's MessageAnimator runs one movie, for the animated face.
    EXPECT_EQ(animator->MovieCount(), 1); // face 9 moves, face 0 is a still picture

    QTextEdit untouched;
    untouched.setPlainText(QStringLiteral("no faces"));
    // Text without codes is left as it is.
    FaceCodesToObjects(&untouched, QStringLiteral("no faces"));
    EXPECT_EQ(untouched.toPlainText(), QStringLiteral("no faces"));

    // A message received without its rich form gets one rebuilt, indented, with faces.
    const RtfReadResult rebuilt = ReadRtf(RichFormFromPlainText(QStringLiteral("好/pjoehds10")));
    ASSERT_TRUE(rebuilt.ok);
    EXPECT_EQ(rebuilt.content.paragraphs[0].indentTwips, MessageIndentTwips);
    ASSERT_EQ(rebuilt.content.pictures().size(), 1u);
    EXPECT_EQ(rebuilt.content.pictures()[0]->data, AnimatedGif());
}

// A plain form rebuilt with very many faces stays under the bound of a line that may be sent:
// the first faces become pictures, the codes past the bound stay text, and nothing is lost. A
// text that alone passes the bound is kept whole, without pictures.
TEST(MessageContent, ARebuiltRichFormStaysUnderTheSendBoundAndLosesNoFaceCode)
{
    FaceFolder faces;
    const QString few = QStringLiteral("好/pjoehds10/pjoehds1");
    // 3000 codes are far more pictures than fit under the send bound.
    const QString many = QStringLiteral("看看：") + QStringLiteral("/pjoehds10").repeated(3000);
    // 80 000 characters that on their own pass the bound.
    const QString longText = QStringLiteral("长").repeated(80000) + QStringLiteral("/pjoehds10");
    const QByteArray fewForm = RichFormFromPlainText(few);
    const RtfReadResult fewRead = ReadRtf(fewForm);
    ASSERT_TRUE(fewRead.ok);
    EXPECT_EQ(fewRead.content.pictures().size(), 2u);
    // ContentToPlainText turns the pictures back into their codes, so the round trip is exact.
    EXPECT_EQ(ContentToPlainText(fewRead.content), few);

    const QByteArray manyForm = RichFormFromPlainText(many);
    EXPECT_LT(manyForm.size(), MaxRichFormBytes);
    const RtfReadResult manyRead = ReadRtf(manyForm);
    ASSERT_TRUE(manyRead.ok);
    // Some faces became pictures, but not all 3000.
    EXPECT_GT(manyRead.content.pictures().size(), 10u);
    EXPECT_LT(manyRead.content.pictures().size(), 3000u);
    EXPECT_EQ(ContentToPlainText(manyRead.content), many);
    // Faces are pictures up to the bound, not far below it.
    const qsizetype perFace = (manyForm.size() - RichFormFromPlainText(QStringLiteral("看看：")).size()) /
                              qsizetype(manyRead.content.pictures().size());
    // The form ends within two faces of the bound, so pictures fill it rather than stopping early.
    EXPECT_GT(manyForm.size(), MaxRichFormBytes - 2 * perFace);

    const QByteArray longForm = RichFormFromPlainText(longText);
    const RtfReadResult longRead = ReadRtf(longForm);
    ASSERT_TRUE(longRead.ok);
    // A text already past the bound gets no pictures but is kept whole.
    EXPECT_EQ(longRead.content.pictures().size(), 0u);
    EXPECT_EQ(ContentToPlainText(longRead.content), longText);
}

TEST(MessageContent, ExtractObjectPictureKeepsTheKinds)
{
    QTemporaryDir dir;
    struct Case {
        QByteArray data;
        int kind;
        const char* extension;
    };
    const std::vector<Case> cases = {
        {AnimatedGif(), 0, ".gif"}, {Jpeg(), 2, ".jpg"}, {Png(), 1, ".bmp"}, // PNG is saved as a bitmap
    };
    for (const Case& c : cases) {
        const QString source = dir.filePath("source");
        ASSERT_TRUE(WriteFile(source, c.data));
        QTextEdit edit;
        ASSERT_TRUE(InsertPictureObject(&edit, source, 0));
        const QString base = dir.filePath(QStringLiteral("out%1").arg(c.kind));
        // The kind of the picture saved, or -1 when the control holds none.
        EXPECT_EQ(ExtractObjectPicture(&edit, base), c.kind);
        QFile saved(base + QString::fromLatin1(c.extension));
        ASSERT_TRUE(saved.open(QIODevice::ReadOnly)) << c.extension;
        // A PNG saved as a bitmap is re-encoded, so only that it decodes is checked, not its
        // bytes.
        if (c.kind != 1)
            EXPECT_EQ(saved.readAll(), c.data);
        else
            EXPECT_FALSE(QImage::fromData(saved.readAll()).isNull());
    }
    QTextEdit none;
    none.setPlainText(QStringLiteral("text only"));
    EXPECT_EQ(ExtractObjectPicture(&none, dir.filePath("none")), -1);
}

TEST(MessageContent, ParagraphIndentIsAbsolute)
{
    QTextEdit edit;
    edit.setPlainText(QStringLiteral("一\n二"));
    edit.selectAll();
    // 250 twips at 15 twips per pixel (1440 per inch over 96) is about 16.67 pixels.
    SetParaIndent(&edit, MessageIndentTwips);
    EXPECT_NEAR(edit.document()->lastBlock().blockFormat().leftMargin(), 250 / 15.0, 0.01);
    // Applying the indent twice leaves 250, not 500: the indent is set, not added.
    SetParaIndent(&edit, MessageIndentTwips);
    EXPECT_NEAR(edit.document()->firstBlock().blockFormat().leftMargin(), 250 / 15.0, 0.01);
    // The indent appears in the RTF as \li250.
    EXPECT_TRUE(RichEditContentRtf(&edit).contains("\\li250 "));
    // An indent of 0 clears it.
    SetParaIndent(&edit, 0);
    EXPECT_EQ(edit.document()->firstBlock().blockFormat().leftMargin(), 0);
}

TEST(MessageContent, DisplayShowsReceivedRtfAndOtherBytesAsText)
{
    QTextEdit display;
    // Hex escapes of code page 936 bytes decode to 你好.
    AppendMessageContent(&display, "{\\rtf1\\ansi\\ansicpg936 \\'c4\\'e3\\'ba\\'c3\\par}");
    // Bytes that are not RTF are read as code page 936 text.
    AppendMessageContent(&display, QByteArray("\xc4\xe3", 2)); // code page 936 text
    // From broken RTF, what could be read is shown.
    AppendMessageContent(&display, "{\\rtf1 cut{");            // broken RTF: what could be read
    // Each appended content ends with its own paragraph break.
    EXPECT_EQ(display.toPlainText(), QStringLiteral("你好\n你\ncut\n"));
}

TEST(MessageContent, PastedImageWithoutItsBytesIsSentAsPng)
{
    QTextEdit input;
    QImage image(3, 3, QImage::Format_RGB32);
    image.fill(Qt::red);
    // The image exists only as a document resource, so there are no file bytes to send.
    input.document()->addResource(QTextDocument::ImageResource, QUrl(QStringLiteral("pasted.png")), image);
    input.textCursor().insertImage(QStringLiteral("pasted.png"));
    const RtfReadResult read = ReadRtf(MessageFormsOf(&input).rich);
    ASSERT_EQ(read.content.pictures().size(), 1u);
    // The image is encoded as PNG for the rich form.
    EXPECT_EQ(read.content.pictures()[0]->kind, PictureKind::Png);
    // A picture with no user value is "/unknown" in the plain form.
    EXPECT_EQ(RichEditToPlainText(&input), QStringLiteral("/unknown"));
}

// A run without a break opportunity longer than MaxUnbrokenRun (a word, a key, a link, one
// spanning styles, one of pairs) is given layout breaks, so that wrapping it costs little;
// prose is given none. What a person copies from the display, what is taken from it and what a
// click on the link passes on are the text as sent.
TEST(MessageContent, LongRunsAreGivenLayoutBreaksThatCopiesLeaveOut)
{
    // Builds content with a single run of the given style.
    const auto textOf = [](const QString& t, const TextStyle& style = TextStyle()) {
        MessageContent c;
        c.appendText(t, style);
        return c;
    };
    TextStyle link;
    link.link = true;
    TextStyle hidden;
    hidden.hidden = true;
    // A link of 2523 characters with no break opportunity, followed by a hidden key run.
    MessageContent linked = textOf(QStringLiteral("https://example.com/?k=") + QString(2500, u'k'), link);
    linked.appendText(QStringLiteral("0123"), hidden);
    TextStyle bold;
    bold.bold = true;
    // 2400 letters in three runs of different styles, with no break opportunity between the runs.
    MessageContent styled = textOf(QString(800, u'a'));
    styled.appendText(QString(800, u'b'), bold);
    styled.appendText(QString(800, u'c'));
    // The leading "z" puts each pair at an odd offset, so a bound at an even length would fall
    // inside a pair.
    QString pairs = QStringLiteral("z"); // so that a bound falls inside a pair
    for (int i = 0; i < 1500; ++i)
        pairs += QString::fromUcs4(U"\U0001D400");
    QString prose;
    // Prose has blanks, which are break opportunities of its own.
    while (prose.size() < 300000)
        prose += QStringLiteral("the meeting moved to three pm, please bring the report. ");
    struct Case {
        const char* what;
        MessageContent content;
        bool breaks;
    };
    const Case cases[] = {
        {"one word of 300 000", textOf(QString(300000, u'x')), true},
        {"a word across three styles", styled, true},
        {"a word of pairs", textOf(pairs), true},
        {"a long link", linked, true},
        {"prose", textOf(prose), false},
        {"a word at the bound", textOf(QString(messagedoc::MaxUnbrokenRun, u'y')), false},
    };
    for (const Case& c : cases) {
        TMessageView view;
        QTextCursor cursor(view.document());
        // InsertContent adds U+200B as layout breaks where a run is too long.
        InsertContent(cursor, c.content);
        const QString shown = view.toPlainText();
        EXPECT_EQ(shown.contains(QChar(0x200B)), c.breaks) << c.what;
        for (const QString& piece : shown.split(QChar(0x200B)))
            EXPECT_FALSE(!piece.isEmpty() && piece.back().isHighSurrogate()) << c.what;
        // The longest stretch without a break opportunity: the bound, the break itself and a pair.
        QTextBoundaryFinder finder(QTextBoundaryFinder::Line, shown);
        qsizetype longest = 0;
        // Measures the distance between consecutive line-break boundaries.
        for (qsizetype from = 0, next = finder.toNextBoundary(); next >= 0;
             from = next, next = finder.toNextBoundary())
            longest = std::max(longest, next - from);
        // The allowance of 2 covers the break character itself and one surrogate pair.
        EXPECT_LE(longest, messagedoc::MaxUnbrokenRun + 2) << c.what;
        // Reading the content back drops the breaks, so it equals what was inserted.
        EXPECT_EQ(ContentFromDocument(view.document()), c.content) << c.what;
        view.selectAll();
        view.copy();
        // Copying leaves the breaks out, so the clipboard holds the text as sent.
        EXPECT_EQ(QApplication::clipboard()->text(), c.content.text()) << c.what;
    }

    // A click anywhere on the long link passes on all of it (a message's link: its text).
    TMessageView view;
    QTextCursor cursor(view.document());
    InsertContent(cursor, linked);
    TLinkClickWatcher watcher(&view);
    QSignalSpy clicks(&watcher, &TLinkClickWatcher::linkClicked);
    // Clicks near the start, middle and end of the link.
    for (const int at : {5, 1500, 2400}) {
        watcher.Press(at, Qt::LeftButton);
        watcher.Release(at, Qt::LeftButton);
    }
    ASSERT_EQ(clicks.size(), 3);
    for (const QList<QVariant>& click : clicks)
        EXPECT_EQ(click[0].toString(), linked.paragraphs[0].runs[0].text);
}
