// Lines a colleague pushes through the server into an open chat window: a line past the send
// bound or of more lines than a window lays out is shown cut (bounded, saying so) in the window
// and in the history viewer while its stored bytes stay whole, and a line with a NUL inside is stored and
// shown whole.
#include "othertalk_session.h"

#include "conversations/MessageDocument.h"
#include "conversations/RtfWriter.h"
#include "conversations/w_showtalklog.h"
#include "tests/support/testserver/TestCommServer.h"

#include <QDateTime>
#include <QTextDocument>
#include <QTreeWidget>
#include <algorithm>
#include <gtest/gtest.h>

using namespace testserver;

namespace {

constexpr qint64 kDemo = 10000001;
constexpr qint64 kLisi = 10000002;

// A chat push from 李四 to 张三 carrying this 消息内容 (escaped as the server sends it).
QString ChatBody(const QString& content)
{
    QString escaped = content;
    escaped.replace(u'&', QStringLiteral("&amp;")).replace(u'<', QStringLiteral("&lt;"));
    escaped.replace(u'>', QStringLiteral("&gt;")).replace(u'"', QStringLiteral("&quot;"));
    return QStringLiteral("<?xml version=\"1.0\" encoding=\"GB2312\"?><root><消息类型>0</消息类型><id>%1</id>"
                          "<发送时间>%2</发送时间><目标好友id>%3,</目标好友id><消息内容>%4</消息内容></root>")
        .arg(kLisi)
        .arg(QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")))
        .arg(kDemo)
        .arg(escaped);
}

// The 聊天内容 of every row with 李四, oldest first.
QList<QByteArray> StoredContents()
{
    const TDbRows r = CurrentAccount().Database->Query(
        CurrentAccount().Database->LogConnection,
        QStringLiteral("select 聊天内容 from 聊天记录 where 好友ID=? and 会议ID='0' order by ID"),
        {QString::number(kLisi)});
    QList<QByteArray> contents;
    for (const auto& row : r.rows)
        contents << row.value(0).toByteArray();
    return contents;
}

struct ReceivedLines : ::testing::Test {
    void SetUp() override
    {
        ASSERT_TRUE(server.start());
        ASSERT_TRUE(a.SignIn(QStringLiteral("demo"), server.port(), 30000, kLisi))
            << server.dump().toStdString();
        window = a.Open(kLisi);
        ASSERT_NE(window, nullptr);
    }
    void TearDown() override { a.Close(); }

    // Opens the history viewer on 李四 (查看历史记录 of the directory) and shows its last line.
    Tform_showtalklog* HistoryOfLastLine()
    {
        a.form->OpenTalkHistory(a.form->Bars.ColleagueBar, a.Colleague(kLisi));
        Tform_showtalklog* viewer = clienttest::OpenWindow<Tform_showtalklog>();
        if (!viewer || !PumpUntil([&] { return viewer->ListView1->topLevelItemCount() > 0; }, 30000))
            return nullptr;
        QTreeWidget* list = viewer->ListView1;
        list->setCurrentItem(list->topLevelItem(list->topLevelItemCount() - 1));
        return viewer;
    }

    TestCommServer server{DemoCompany()};
    TChatSession a;
    TForm_othertalk* window = nullptr;
};

} // namespace

// A line of a million paragraphs (6 MB): the window lays out its first MaxLineParagraphs and
// says the rest is not shown, so it answers at once instead of for minutes; the history
// viewer shows it the same way; the stored row keeps every byte.
TEST_F(ReceivedLines, AMillionParagraphsAreShownCutAndStoredWhole)
{
    const QByteArray rtf =
        "{\\rtf1\\ansi\\ansicpg936 very-long-line" + QByteArray("\\par\r\n").repeated(1000000) + "the-end}";
    const QString cut = QString::fromUtf16(LineCutText);
    QTextDocument* shown = window->Memo2->document();
    const int before = shown->blockCount();
    server.push(kDemo, 29, ChatBody(QString::fromLatin1(rtf)));
    ASSERT_TRUE(PumpUntil([&] { return shown->toPlainText().contains(u"very-long-line"); }, 60000));
    EXPECT_LE(shown->blockCount() - before, messagedoc::MaxLineParagraphs + 4);
    EXPECT_TRUE(shown->toPlainText().contains(cut));
    EXPECT_FALSE(shown->toPlainText().contains(u"the-end"));
    ASSERT_TRUE(PumpUntil([] { return StoredContents().size() == 1; }, 30000));
    EXPECT_EQ(StoredContents().first(), rtf) << "the stored line is whole";

    Tform_showtalklog* viewer = HistoryOfLastLine();
    ASSERT_NE(viewer, nullptr);
    const QTextDocument* history = viewer->RichEdit1->document();
    EXPECT_TRUE(history->toPlainText().startsWith(u"very-long-line"));
    EXPECT_LE(history->blockCount(), messagedoc::MaxLineParagraphs + 2);
    EXPECT_TRUE(history->toPlainText().contains(cut));
}

// A line past the send bound (400 000 characters of prose, a rich form of 400 KB, which no
// program sends): the window and the history viewer show its first MaxLineChars characters
// and say the rest is not shown; the stored row keeps every byte.
TEST_F(ReceivedLines, ALinePastTheSendBoundIsShownCutAndStoredWhole)
{
    QByteArray prose = "past-the-bound ";
    while (prose.size() < 400000)
        prose += "more words of a line nobody sends ";
    const QByteArray rtf = "{\\rtf1\\ansi\\ansicpg936 " + prose + "the-end}";
    ASSERT_GE(rtf.size(), MaxRichFormBytes);
    const QString cut = QString::fromUtf16(LineCutText);
    QTextDocument* shown = window->Memo2->document();
    server.push(kDemo, 29, ChatBody(QString::fromLatin1(rtf)));
    ASSERT_TRUE(PumpUntil([&] { return shown->toPlainText().contains(cut); }, 60000));
    const QString text = shown->toPlainText();
    EXPECT_TRUE(text.contains(QString::fromLatin1(prose.left(messagedoc::MaxLineChars)) + u'\n' + cut));
    EXPECT_FALSE(text.contains(u"the-end"));
    ASSERT_TRUE(PumpUntil([] { return StoredContents().size() == 1; }, 30000));
    EXPECT_EQ(StoredContents().first(), rtf) << "the stored line is whole";

    Tform_showtalklog* viewer = HistoryOfLastLine();
    ASSERT_NE(viewer, nullptr);
    EXPECT_EQ(viewer->RichEdit1->toPlainText(),
              QString::fromLatin1(prose.left(messagedoc::MaxLineChars)) + u'\n' + cut);
}

// A NUL inside a line's content, as a raw byte of the RTF, as its \'00 and in a plain line
// (扩展内容): each row keeps what follows it, and so do the window and the history viewer.
TEST_F(ReceivedLines, TextAfterANulIsStoredAndShown)
{
    const QString nul(QChar(0));
    const QString raw =
        QStringLiteral("{\\rtf1\\ansi\\ansicpg936 raw-before") + nul + QStringLiteral("raw-after}");
    server.push(kDemo, 29, ChatBody(raw));
    server.push(kDemo, 29, ChatBody(QStringLiteral("{\\rtf1\\ansi hex-before\\'00hex-after}")));
    server.pushChat(kLisi, kDemo, QStringLiteral("plain-before") + nul + QStringLiteral("plain-after"));
    ASSERT_TRUE(PumpUntil([] { return StoredContents().size() == 3; }, 30000)) << server.dump().toStdString();
    const QList<QByteArray> stored = StoredContents();
    EXPECT_TRUE(stored.contains(raw.toLatin1()));
    EXPECT_TRUE(stored.contains(QByteArray("{\\rtf1\\ansi hex-before\\'00hex-after}")));
    EXPECT_TRUE(std::any_of(stored.begin(), stored.end(), [](const QByteArray& row) {
        return row.contains("plain-before") && row.contains("plain-after");
    }));
    for (const char* after : {"raw-after", "hex-after", "plain-after"})
        EXPECT_TRUE(
            PumpUntil([&] { return window->Memo2->toPlainText().contains(QLatin1String(after)); }, 30000))
            << after;

    Tform_showtalklog* viewer = HistoryOfLastLine();
    ASSERT_NE(viewer, nullptr);
    QString shown;
    for (int i = 0; i < viewer->ListView1->topLevelItemCount(); ++i) {
        viewer->ListView1->setCurrentItem(viewer->ListView1->topLevelItem(i));
        shown += viewer->RichEdit1->toPlainText();
    }
    for (const char* after : {"raw-after", "hex-after", "plain-after"})
        EXPECT_TRUE(shown.contains(QLatin1String(after))) << after;
}
