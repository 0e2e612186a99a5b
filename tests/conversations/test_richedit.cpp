#include "conversations/URichEdit.h"
#include "conversations/URicheditFun.h"
#include "core/GlobalParameter.h"

#include <QBuffer>
#include <QDir>
#include <QImage>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QWidget>
#include <gtest/gtest.h>

namespace {

// The character format of the first occurrence of text in the control.
QTextCharFormat FormatOf(QTextEdit& edit, const QString& text)
{
    QTextCursor found = edit.document()->find(text);
    EXPECT_FALSE(found.isNull()) << text.toStdString();
    QTextCursor probe(edit.document());
    probe.setPosition(found.selectionStart() + 1);
    return probe.charFormat();
}

} // namespace

TEST(ConversationLines, ColouredLinesStandOnLinesOfTheirOwn)
{
    QTextEdit edit;
    EXPECT_FALSE(AppendColoredLine(QStringLiteral("张三     2024-05-06 07:08:09"), &edit, Qt::red));
    edit.insertPlainText(QStringLiteral("正文")); // content streamed in after the header
    EXPECT_FALSE(AppendColoredLine(QStringLiteral("消息发送超时"), &edit, Qt::black));
    EXPECT_EQ(edit.toPlainText(), QStringLiteral("张三     2024-05-06 07:08:09\n正文\n消息发送超时\n"));

    const QTextCharFormat header = FormatOf(edit, QStringLiteral("张三"));
    EXPECT_EQ(header.fontFamilies().toStringList(), QStringList{QStringLiteral("宋体")});
    EXPECT_EQ(header.fontPointSize(), 9);
    EXPECT_EQ(header.foreground().color(), QColor(Qt::red));
    EXPECT_EQ(FormatOf(edit, QStringLiteral("超时")).foreground().color(), QColor(Qt::black));
    EXPECT_TRUE(AppendColoredLine(QStringLiteral("x"), nullptr, Qt::black)); // failure flag
}

TEST(ConversationLines, ReplyHeaderHidesThePaddedKeyInItsLink)
{
    QWidget window;
    auto* edit = new QTextEdit(&window);
    EXPECT_FALSE(AppendReplyHeader(QStringLiteral("会议室(周会)李四"), QStringLiteral("1m42"),
                                   QStringLiteral("     2024-01-02 03:04:05"), Qt::red, edit));
    EXPECT_FALSE(
        AppendReplyHeader(QStringLiteral("王五"), QStringLiteral("02002"), QString(), Qt::red, edit));
    EXPECT_EQ(edit->toPlainText(),
              QStringLiteral("会议室(周会)李四<回复>     2024-01-02 03:04:05\n王五<回复>\n"));
    EXPECT_EQ(window.property("Tag").toInt(), 2); // one per header

    const QTextCharFormat link = FormatOf(*edit, QStringLiteral("回复"));
    ASSERT_TRUE(link.isAnchor());
    const QString target = link.anchorHref();
    EXPECT_EQ(target.size(), 2 + ReplyKeyLength);
    EXPECT_EQ(target, QStringLiteral("回复") + QStringLiteral("1m42").leftJustified(50, u' '));
    EXPECT_EQ(LinkClickText(target), QStringLiteral("回复1m42"));
    EXPECT_EQ(FormatOf(*edit, QStringLiteral("李四")).foreground().color(), QColor(Qt::red));
}

TEST(MessageContent, StreamFormKeepsTextAndColourAndRejectsBadData)
{
    QTextEdit source;
    AppendColoredLine(QStringLiteral("红色的字"), &source, Qt::red);
    source.selectAll();
    QBuffer out;
    out.open(QIODevice::WriteOnly);
    ASSERT_TRUE(RichEditStreamOut(&source, out));

    QTextEdit target;
    target.setPlainText(QStringLiteral("前"));
    target.moveCursor(QTextCursor::End);
    QBuffer in(&out.buffer());
    in.open(QIODevice::ReadOnly);
    ASSERT_TRUE(RichEditStreamIn(&target, in));
    EXPECT_TRUE(target.toPlainText().startsWith(QStringLiteral("前红色的字")));
    EXPECT_EQ(FormatOf(target, QStringLiteral("红色")).foreground().color(), QColor(Qt::red));
    EXPECT_EQ(MessageContentText(out.buffer()).trimmed(), QStringLiteral("红色的字"));

    const QString before = target.toHtml();
    for (const QByteArray& bad :
         {QByteArray(), QByteArray("plain words"), QByteArray("<html>\xff\xfe</html>")})
        EXPECT_FALSE(RichEditStreamInBytes(&target, bad)) << bad.toStdString();
    EXPECT_EQ(target.toHtml(), before);
}

TEST(MessageContent, FaceCodesBecomeFacesWhereTheFaceFileExists)
{
    QTemporaryDir dir;
    const QString savedProgramDir = ProgramDir;
    ProgramDir = dir.path() + u'/';
    QDir().mkpath(dir.filePath("face"));
    QImage face(24, 24, QImage::Format_RGB32);
    face.fill(Qt::yellow);
    ASSERT_TRUE(face.save(dir.filePath("face/0.gif"), "PNG"));
    ASSERT_TRUE(face.save(dir.filePath("face/9.gif"), "PNG"));

    EXPECT_EQ(FaceCode(0), QStringLiteral("/unknown"));
    EXPECT_EQ(FaceCode(105), QStringLiteral("/pjoehds105"));

    QTextEdit edit;
    // "/pjoehds1" is face 0, "/pjoehds10" face 9 (the longest code wins), face 1 has no
    // file and "/pjoehds0" is no code at all.
    const QString text = QStringLiteral("a/pjoehds1b/pjoehds10c/pjoehds2/pjoehds0/unknown");
    edit.setPlainText(text);
    FaceCodesToObjects(&edit, text);
    EXPECT_EQ(edit.toPlainText(), QStringLiteral("a") + QChar(QChar::ObjectReplacementCharacter) + u'b' +
                                      QChar(QChar::ObjectReplacementCharacter) +
                                      QStringLiteral("c/pjoehds2/pjoehds0/unknown"));
    EXPECT_EQ(PictureUserValue(&edit, 1), 1);
    EXPECT_EQ(PictureUserValue(&edit, 3), 10);
    EXPECT_EQ(PictureUserValue(&edit, 0), -1);

    QTextEdit twice;
    twice.setPlainText(QStringLiteral("/pjoehds1/pjoehds1"));
    FaceCodesToObjects(&twice, twice.toPlainText());
    EXPECT_EQ(twice.toPlainText(), QString(2, QChar(QChar::ObjectReplacementCharacter)));

    ProgramDir = savedProgramDir;
}

TEST(MessageContent, ParagraphIndentIsAbsolute)
{
    QTextEdit edit;
    edit.setPlainText(QStringLiteral("一\n二"));
    edit.selectAll();
    SetParaIndent(&edit, MessageIndentTwips);
    EXPECT_NEAR(edit.document()->lastBlock().blockFormat().leftMargin(), 250 / 15.0, 0.01);
    SetParaIndent(&edit, MessageIndentTwips);
    EXPECT_NEAR(edit.document()->firstBlock().blockFormat().leftMargin(), 250 / 15.0, 0.01);
    SetParaIndent(&edit, 0);
    EXPECT_EQ(edit.document()->firstBlock().blockFormat().leftMargin(), 0);
}
