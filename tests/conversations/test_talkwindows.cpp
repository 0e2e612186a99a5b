/*
 * Tests the two talk windows, the one-to-one TForm_othertalk and the meeting TForm_meetingtalk,
 * against the registries of TDataModule1 and the conversation store. A window joins
 * TalkWindowHandles when it is constructed and joins OpenWindows under its key only once shown;
 * closing or deleting it clears both. Lines added to Conversations() under a chat key reach the
 * display Memo2 of the window of that key, and the tests check their headers, order, scrolling and
 * formats against AppendChatLine writing the same lines into a bare browser. Other cases cover
 * sending while offline, meeting member changes, the emoticon picker, the member list and card,
 * the chat font and colour kept in User.cfg, and branded pictures. The fixture answers every
 * message box itself, so no modal dialog blocks a test.
 */
#include "conversations/ChatLineView.h"
#include "conversations/RtfWriter.h"
#include "conversations/w_gif.h"
#include "conversations/w_meetingtalk.h"
#include "conversations/w_othertalk.h"
#include "core/DataModule.h"
#include "core/GlobalParameter.h"
#include "core/U_BaseClass.h"
#include "core/u_Resource.h"
#include "platform/Gbk.h"
#include "platform/IniFile.h"
#include "platform/MessageBox.h"
#include "platform/TalkMessages.h"
#include "platform/ui/ImageEx.h"
#include "session/Conversations.h"
#include "session/UserSettings.h"

#include "tests/conversations/ChatSession.h"
#include "tests/support/client/ModalAnswers.h"
#include <QApplication>
#include <QBuffer>
#include <QColorDialog>
#include <QCoreApplication>
#include <QFontDatabase>
#include <QFontDialog>
#include <QImage>
#include <QLabel>
#include <QListWidget>
#include <QPointer>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextDocumentFragment>
#include <QTextEdit>
#include <QTimer>
#include <QToolButton>
#include <QUrl>
#include <gtest/gtest.h>

namespace {

// The signed-in user's id: the chat session's own, a meeting member and the tail of a department
// key.
const QString OwnId = QStringLiteral("1001");

class TalkWindows : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Each message box is recorded in messages and answered mrOk, so none waits for a user.
        TSkinMessage::SetResponder([this](TMessageKind, const QString& text) {
            messages << text;
            return mrOk;
        });
    }
    // The responder captures this fixture, so it is removed before the fixture goes.
    void TearDown() override { TSkinMessage::SetResponder(nullptr); }

    // Closes the window and lets it free itself.
    static bool CloseAndFree(QWidget* window)
    {
        // The QPointer is nulled when the window is destroyed; sending the posted DeferredDelete
        // events runs any deleteLater the close queued, so the result is true only if closing
        // freed the window.
        QPointer<QWidget> guard(window);
        window->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return guard.isNull();
    }

    // Members are destroyed in reverse order, so owner, and any window still its child, go before
    // module and chat.
    TChatSession chat{OwnId};
    TDataModule1 module;
    QWidget owner;
    QStringList messages;
};

// Not shown yet, so the window is not in OpenWindows.
TForm_othertalk* OneToOne(QWidget* owner, const QString& id)
{
    auto* window = new TForm_othertalk(owner);
    window->Members.AddMember(id);
    return window;
}

} // namespace

TEST_F(TalkWindows, OneToOneRegistersUnderTheColleagueUntilClosed)
{
    TForm_othertalk* window = OneToOne(&owner, QStringLiteral("2002"));
    const HWND handle = HandleOf(window);
    EXPECT_TRUE(module.TalkWindowHandles.Contains(handle));
    EXPECT_FALSE(module.OpenWindows.Contains(QStringLiteral("2002"))); // only once shown

    window->show();
    EXPECT_EQ(module.OpenWindows.Find(QStringLiteral("2002")), handle);
    // With no user record for the member the title uses the id; with one it uses the name (see the
    // member-list test).
    EXPECT_EQ(window->windowTitle(), QStringLiteral("与2002的谈话中"));
    // One member shows the card; three show the member list.
    EXPECT_EQ(window->RightPanelMode(), rightpanel::Card);

    EXPECT_TRUE(CloseAndFree(window));
    EXPECT_EQ(module.OpenWindows.Count(), 0);
    EXPECT_EQ(module.TalkWindowHandles.Count(), 0);
}

TEST_F(TalkWindows, DepartmentKeyIsTakenOnlyOnce)
{
    // A department window's key is its department key, the character 0xFF and the own id.
    const QString key = QStringLiteral("研发部15") + QChar(0xFF) + OwnId;
    auto make = [this] {
        auto* window = new TForm_othertalk(&owner);
        window->DepartmentKey = QStringLiteral("研发部15");
        for (const char* id : {"2002", "2003", "2004"})
            window->Members.AddMember(QString::fromLatin1(id));
        return window;
    };
    TForm_othertalk* first = make();
    first->show();
    EXPECT_EQ(module.OpenWindows.Find(key), HandleOf(first));
    EXPECT_EQ(first->windowTitle(), QStringLiteral("发送消息"));
    EXPECT_EQ(first->RightPanelMode(), rightpanel::MemberList);
    EXPECT_EQ(first->ListView1->count(), 3);

    // A second window of the same department leaves the first one's entry alone, also
    // when it closes.
    TForm_othertalk* second = make();
    second->show();
    EXPECT_EQ(module.OpenWindows.Find(key), HandleOf(first));
    // The second window takes no key, so its close cannot remove the first one's entry.
    EXPECT_TRUE(second->WindowKey().isEmpty());
    EXPECT_TRUE(CloseAndFree(second));
    EXPECT_EQ(module.OpenWindows.Find(key), HandleOf(first));

    EXPECT_TRUE(CloseAndFree(first));
    EXPECT_FALSE(module.OpenWindows.Contains(key));
    EXPECT_EQ(module.TalkWindowHandles.Count(), 0);
}

TEST_F(TalkWindows, EmptyWindowFreedByItsCreatorLeavesNoEntry)
{
    auto* window = new TForm_othertalk(&owner);
    EXPECT_EQ(module.TalkWindowHandles.Count(), 1);
    // Deleting a window that was never shown still takes it out of TalkWindowHandles.
    delete window;
    EXPECT_EQ(module.TalkWindowHandles.Count(), 0);
    EXPECT_EQ(module.OpenWindows.Count(), 0);
}

TEST_F(TalkWindows, MeetingRegistersUnderItsIdUntilClosed)
{
    auto* window = new TForm_meetingtalk(&owner);
    window->MeetingId = QStringLiteral("10012405061200");
    window->MeetingTitle = QStringLiteral("周会");
    // The creator is the own user, which is why leaving is disabled below.
    window->CreatorId = OwnId.toLongLong();
    window->Members.AddMember(OwnId);
    window->Members.AddMember(QStringLiteral("2002"));
    window->show();
    EXPECT_EQ(module.OpenWindows.Find(window->MeetingId), HandleOf(window));
    EXPECT_EQ(window->windowTitle(), QStringLiteral("周会"));
    EXPECT_FALSE(window->SpeedButton6->isEnabled()); // the creator cannot leave
    EXPECT_TRUE(module.TalkWindowHandles.Contains(HandleOf(window)));

    EXPECT_TRUE(CloseAndFree(window));
    EXPECT_EQ(module.OpenWindows.Count(), 0);
    EXPECT_EQ(module.TalkWindowHandles.Count(), 0);
}

TEST_F(TalkWindows, NewLineOfItsChatIsShown)
{
    TForm_othertalk* window = OneToOne(&owner, QStringLiteral("2002"));
    window->show();

    const QString key = TConversations::ColleagueKey(QStringLiteral("2002"));
    TChatLine line;
    line.SenderId = 2002;
    line.SenderName = QStringLiteral("张三");
    line.Time = QDateTime(QDate(2024, 5, 6), QTime(7, 8, 9));
    line.Content = gbk::encode(QStringLiteral("下午三点开会"));
    line.State = TLineState::Window;
    // Only a line in the Window state under this chat's key is the window's to show.
    Conversations().Add(key, line);
    // Lines of other chats, and lines of its chat meant for other displays, are not its.
    Conversations().Add(TConversations::ColleagueKey(QStringLiteral("2003")), line);
    line.State = TLineState::Unread;
    Conversations().Add(key, line);
    // Taking the unread line must not bring it into the display either.
    Conversations().TakeUnread(key);

    const QString shown = window->Memo2->toPlainText();
    EXPECT_TRUE(shown.contains(QStringLiteral("张三     2024-05-06 07:08:09"))) << shown.toStdString();
    // One copy shows that neither the other chat's line nor the unread one was written.
    EXPECT_EQ(shown.count(QStringLiteral("下午三点开会")), 1);

    // A message type this window does not show (100: a multi-person chat).
    line.MsgType = 100;
    line.Content = gbk::encode(QStringLiteral("不显示"));
    line.State = TLineState::Window;
    Conversations().Add(key, line);
    EXPECT_FALSE(window->Memo2->toPlainText().contains(QStringLiteral("不显示")));

    // WM_SHAKE writes a note into the display and starts the shake.
    SendMessage(HandleOf(window), WM_SHAKE);
    EXPECT_TRUE(window->Memo2->toPlainText().contains(QStringLiteral("2002给您发送了一个窗口抖动。")));
    EXPECT_TRUE(window->Shaking());
    window->close(); // refused while shaking
    EXPECT_TRUE(window->isVisible());
    // Closing was refused, so the window is deleted directly.
    delete window;
}

TEST_F(TalkWindows, BurstIntoTheOpenWindowShowsEachLineInOrderWithItsHeader)
{
    TForm_othertalk* window = OneToOne(&owner, QStringLiteral("2002"));
    window->show();
    // Lets the window finish showing before the burst.
    QCoreApplication::processEvents();

    // Lines that arrive in one turn, with a shake among them: each line is in the display as
    // it arrives, and what the window writes itself keeps its place between them.
    const QString key = TConversations::ColleagueKey(QStringLiteral("2002"));
    constexpr int kBurst = 40;
    TChatLine line;
    line.SenderId = 2002;
    line.SenderName = QStringLiteral("张三");
    line.State = TLineState::Window;
    for (int i = 0; i < kBurst; ++i) {
        line.Time = QDateTime(QDate(2024, 5, 6), QTime(7, 8, 0).addSecs(i));
        line.Content = gbk::encode(QStringLiteral("第%1句").arg(i));
        Conversations().Add(key, line);
        if (i == kBurst / 2)
            SendMessage(HandleOf(window), WM_SHAKE);
    }
    QStringList expected;
    for (int i = 0; i < kBurst; ++i) {
        expected << QStringLiteral("张三     ") +
                        QTime(7, 8, 0).addSecs(i).toString(QStringLiteral("'2024-05-06 'hh:mm:ss"))
                 << QStringLiteral("第%1句").arg(i);
        if (i == kBurst / 2)
            expected << QStringLiteral("2002给您发送了一个窗口抖动。");
    }
    // toPlainText joins blocks with '\n'; empty blocks between lines are skipped.
    const auto shownLines = [&] { return window->Memo2->toPlainText().split(u'\n', Qt::SkipEmptyParts); };
    EXPECT_EQ(shownLines(), expected);

    // By the next turn the display is drawn again and stands on the last line.
    QCoreApplication::processEvents();
    EXPECT_TRUE(window->Memo2->updatesEnabled());
    QScrollBar* bar = window->Memo2->verticalScrollBar();
    EXPECT_GT(bar->maximum(), 0);
    // The scroll bar at its maximum means the display stands on the last line.
    EXPECT_EQ(bar->value(), bar->maximum());
    EXPECT_EQ(shownLines(), expected);
    delete window;
}

namespace {

// Each paragraph of a display as it shows: its text, its formats and those of its runs (a
// picture's resource name aside: each display names its own).
struct TShownParagraph {
    QString text;
    QTextFormat format;
    QTextFormat charFormat;
    std::vector<std::pair<QString, QTextFormat>> runs;
    // The defaulted comparison takes every field, so formats must match exactly.
    bool operator==(const TShownParagraph&) const = default;
};

std::vector<TShownParagraph> ShownParagraphs(const QTextEdit* display)
{
    // A picture's resource must exist in the document of the display that names it; the name is
    // then cleared so displays naming it differently still compare equal.
    const auto unnamed = [display](QTextFormat format) {
        const QString name = format.stringProperty(QTextFormat::ImageName);
        if (!name.isEmpty()) {
            EXPECT_FALSE(display->document()->resource(QTextDocument::ImageResource, QUrl(name)).isNull());
        }
        format.clearProperty(QTextFormat::ImageName);
        return format;
    };
    std::vector<TShownParagraph> shown;
    for (QTextBlock block = display->document()->begin(); block.isValid(); block = block.next()) {
        TShownParagraph paragraph{block.text(), block.blockFormat(), unnamed(block.charFormat()), {}};
        for (auto it = block.begin(); !it.atEnd(); ++it)
            paragraph.runs.emplace_back(it.fragment().text(), unnamed(it.fragment().charFormat()));
        shown.push_back(std::move(paragraph));
    }
    return shown;
}

} // namespace

TEST_F(TalkWindows, LinesOfOneTurnShowAsEachWouldAlone)
{
    // Two members' lines of a group chat: styled content with a picture over two paragraphs,
    // and a plain line, enough of them to need the scroll bar.
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    QImage picture(20, 16, QImage::Format_RGB32);
    picture.fill(Qt::darkCyan);
    picture.save(&buffer, "PNG");
    std::vector<TChatLine> lines;
    for (int i = 0; i < 40; ++i) {
        TChatLine line;
        // Every third line, from i = 0, is from 2003, the rest from 2002; odd lines are plain GBK
        // text and even lines RTF in two paragraphs with a styled run and a picture.
        line.SenderId = i % 3 ? 2002 : 2003;
        line.SenderName = i % 3 ? QStringLiteral("李四") : QStringLiteral("王五");
        line.Time = QDateTime(QDate(2024, 5, 6), QTime(7, 8, 0).addSecs(i));
        line.MsgType = 100;
        if (i % 2) {
            line.Content = gbk::encode(QStringLiteral("第%1句").arg(i));
        } else {
            TextStyle bold;
            bold.font = QStringLiteral("黑体");
            bold.halfPoints = 24;
            bold.colour = qRgb(200, 0, 0);
            bold.bold = true;
            MessageContent content;
            content.appendText(QStringLiteral("第%1句 ").arg(i), bold);
            content.appendPicture(MessagePicture{i, png, PictureKind::Png, 20, 16});
            content.appendText(QStringLiteral("\r\n下一段"));
            content.setIndent(250);
            line.Content = WriteRtf(content);
        }
        line.State = TLineState::Window;
        lines.push_back(line);
    }
    const auto meetingWindow = [this](const QString& id) {
        auto* window = new TForm_meetingtalk(&owner);
        window->MeetingId = id;
        window->Members.AddMember(OwnId);
        window->Members.AddMember(QStringLiteral("2002"));
        window->Members.AddMember(QStringLiteral("2003"));
        window->show();
        QCoreApplication::processEvents();
        return window;
    };
    TForm_meetingtalk* together = meetingWindow(QStringLiteral("m1"));
    TForm_meetingtalk* apart = meetingWindow(QStringLiteral("m2"));

    // What each line shows written on its own, as the window heads a member's line.
    QTextBrowser alone;
    TLineHeading heading;
    heading.Reply = TLineHeading::ReplyToSender;
    for (const TChatLine& line : lines)
        AppendChatLine(&alone, TConversations::MeetingKey(QStringLiteral("m1")), line, heading);

    // Two lines in one turn fit the display: no scroll bar. The rest come in one turn to the
    // first window, one a turn to the other.
    for (size_t i = 0; i < 2; ++i)
        Conversations().Add(TConversations::MeetingKey(QStringLiteral("m1")), lines[i]);
    QCoreApplication::processEvents();
    EXPECT_FALSE(together->Memo2->verticalScrollBar()->isVisible());
    // The remaining 38 lines reach m1 without a turn between them, while m2 gets a turn after each
    // line.
    for (size_t i = 2; i < lines.size(); ++i)
        Conversations().Add(TConversations::MeetingKey(QStringLiteral("m1")), lines[i]);
    for (const TChatLine& line : lines) {
        Conversations().Add(TConversations::MeetingKey(QStringLiteral("m2")), line);
        QCoreApplication::processEvents();
    }
    QCoreApplication::processEvents();

    const std::vector<TShownParagraph> expected = ShownParagraphs(&alone);
    for (TForm_meetingtalk* window : {together, apart}) {
        const std::vector<TShownParagraph> shown = ShownParagraphs(window->Memo2);
        ASSERT_EQ(shown.size(), expected.size());
        for (size_t i = 0; i < shown.size(); ++i)
            EXPECT_TRUE(shown[i] == expected[i]) << "paragraph " << i << ": " << shown[i].text.toStdString();
        // Laid out at the width it keeps, drawn, standing on the last line.
        QScrollBar* bar = window->Memo2->verticalScrollBar();
        EXPECT_TRUE(bar->isVisible());
        EXPECT_EQ(window->Memo2->verticalScrollBarPolicy(), Qt::ScrollBarAsNeeded);
        EXPECT_EQ(bar->value(), bar->maximum());
        EXPECT_TRUE(window->Memo2->updatesEnabled());
    }
    // Equal document sizes show both displays were laid out at the same width.
    EXPECT_EQ(together->Memo2->document()->size(), apart->Memo2->document()->size());
    delete together;
    delete apart;
}

TEST_F(TalkWindows, SendingWhileOfflineAsksToGoOnlineAndKeepsTheInput)
{
    // Status 1 is offline.
    chat.client.Status = 1; // offline
    TForm_othertalk* window = OneToOne(&owner, QStringLiteral("2002"));
    window->show();
    window->memo_talk->setPlainText(QStringLiteral("在吗"));
    // Button4Click sends the input.
    window->Button4Click();
    // The only message box is the request to go online first.
    EXPECT_EQ(messages, QStringList{QStringLiteral("请先上线")});
    EXPECT_EQ(window->memo_talk->toPlainText(), QStringLiteral("在吗"));
    EXPECT_TRUE(window->Memo2->toPlainText().isEmpty());

    // With no transfers running the window answers the query with 0.
    EXPECT_EQ(SendMessage(HandleOf(window), WM_TRANSFER_QUERY, 0, 1), 0); // no transfers run
    delete window;
}

TEST_F(TalkWindows, MeetingMessagesAndMemberChanges)
{
    auto* window = new TForm_meetingtalk(&owner);
    window->MeetingId = QStringLiteral("m1");
    window->MeetingTitle = QStringLiteral("项目组");
    window->Members.AddMember(OwnId);
    window->Members.AddMember(QStringLiteral("2002"));
    window->show();

    TChatLine line;
    line.SenderId = 2002;
    line.SenderName = QStringLiteral("李四");
    line.Time = QDateTime(QDate(2024, 1, 2), QTime(3, 4, 5));
    line.MsgType = 100;
    line.Content = gbk::encode(QStringLiteral("收到"));
    line.State = TLineState::Window;
    Conversations().Add(TConversations::MeetingKey(QStringLiteral("m1")), line);
    const QString shown = window->Memo2->toPlainText();
    // A member's line in a meeting is headed with the reply marker after the name.
    EXPECT_TRUE(shown.contains(QStringLiteral("李四<回复>     2024-01-02 03:04:05"))) << shown.toStdString();
    EXPECT_TRUE(shown.contains(QStringLiteral("收到")));

    // Ids separated by line breaks or ","; a text without a final separator keeps its
    // last id.
    SendTextMessage(HandleOf(window), WM_MEETING_MEMBERS, QStringLiteral("3003\r\n3004,3005"),
                    QStringLiteral("2002,"));
    EXPECT_EQ(window->Members.Ids(),
              (QStringList{OwnId, QStringLiteral("3003"), QStringLiteral("3004"), QStringLiteral("3005")}));
    EXPECT_EQ(window->ListView1->count(), 4);
    // None of the four members is online.
    EXPECT_EQ(window->Label_GroupHeard->text(), QStringLiteral("人员名单 (0/4)"));

    // With the directory at hand, only colleagues it knows are added, and messages of
    // unknown senders are dropped.
    chat.Directory(); // knows nobody
    SendTextMessage(HandleOf(window), WM_MEETING_MEMBERS, QStringLiteral("4004,"), QString());
    EXPECT_EQ(window->Members.size(), 4);
    TChatLine unknown;
    unknown.SenderName = QStringLiteral("陌生人");
    unknown.State = TLineState::Window;
    // This line's sender has no id the directory knows, so it is dropped.
    Conversations().Add(TConversations::MeetingKey(QStringLiteral("m1")), unknown);
    EXPECT_FALSE(window->Memo2->toPlainText().contains(QStringLiteral("陌生人")));
    delete window;
}

TEST_F(TalkWindows, EmoticonPickerPutsTheFaceIntoTheInput)
{
    TForm_othertalk* window = OneToOne(&owner, QStringLiteral("2002"));
    window->show();
    TForm_gif picker(&owner);
    // The face button opens the picker this global names.
    EmoticonPicker = &picker;
    window->FaceButton->click();
    EXPECT_TRUE(picker.isVisible());
    // The picker keeps the window it was opened for, to put the face into that window's input.
    EXPECT_EQ(picker.TargetWindow, HandleOf(window));
    EXPECT_EQ(picker.FaceCell(4)->toolTip(), QStringLiteral("得意"));

    picker.FaceClick(4); // no face pictures installed: the face is not offered, nothing goes in
    EXPECT_FALSE(picker.isVisible());
    EXPECT_EQ(window->memo_talk->toPlainText(), QString());
    // The picker lives on the stack, so the global is cleared before it is destroyed.
    EmoticonPicker = nullptr;
    delete window;
}

TEST_F(TalkWindows, MemberListPutsOnlineColleaguesFirstAndFillsTheCard)
{
    // Builds a user record with a status, a mobile number and a department, from which the list
    // and card are filled.
    auto colleague = [](qint64 id, const char* name, int status) {
        auto user = std::make_shared<TFriendUser>();
        user->ID = id;
        user->Name = QString::fromUtf8(name);
        user->Status = status;
        user->Mobile = QStringLiteral("13800000000");
        user->GroupName = QStringLiteral("研发部");
        return user;
    };
    auto* meeting = new TForm_meetingtalk(&owner);
    meeting->MeetingId = QStringLiteral("m2");
    meeting->Members.AddMember("2001", colleague(2001, "隐身", presence::Hidden));
    meeting->Members.AddMember("2002", colleague(2002, "离线", presence::Offline));
    meeting->Members.AddMember("2003", colleague(2003, "在线", presence::Online));
    meeting->show();
    // Only Online counts as online: hidden and offline members do not.
    EXPECT_EQ(meeting->Label_GroupHeard->text(), QStringLiteral("人员名单 (1/3)"));
    EXPECT_EQ(meeting->ListView1->item(0)->text(), QStringLiteral("在线"));
    // The tooltip joins department and mobile with "\r\n".
    EXPECT_EQ(meeting->ListView1->item(0)->toolTip(), QStringLiteral("部门:研发部\r\n手机:13800000000"));
    delete meeting;

    auto* window = new TForm_othertalk(&owner);
    window->Members.AddMember("2003", colleague(2003, "王五", presence::Online));
    window->show();
    EXPECT_EQ(window->windowTitle(), QStringLiteral("与王五的谈话中"));
    // Label_mobile holds rich text, so it is turned into plain text before comparing.
    EXPECT_EQ(QTextDocumentFragment::fromHtml(window->Label_mobile->text()).toPlainText(),
              QStringLiteral("手机：13800000000"));
    delete window;
}

// The chat font has a colour: the input boxes of both windows take the account's chat font
// and colour when they show (the default blue included), "字体" chooses font and colour and
// stores them, and the lines sent are written in the colour of their input box.
TEST_F(TalkWindows, ChatFontAndColourAreTheInputsAndTheLinesSent)
{
    QTemporaryDir account;
    // The account's folder is a temporary directory, so User.cfg is written there and nowhere
    // else.
    CurrentAccount().UserDir = account.path() + u'/';
    // The chat font is global account state, so it is saved here and restored at the end.
    const TChatFont saved = CurrentAccount().ChatFont;
    CurrentAccount().ChatFont = TChatFont(); // the defaults: 宋体 9, blue
    // Each outgoing action is dropped, so sending stays local while the display still shows the
    // line.
    chat.session.TapDeliveries([](std::unique_ptr<TQvAction>, TQvAction::TActionEvent) {});
    // Gives the foreground colour of the first fragment holding the text, or an invalid colour
    // when none does.
    const auto sentColour = [](const QTextEdit* memo, const QString& text) {
        for (QTextBlock block = memo->document()->begin(); block.isValid(); block = block.next())
            for (auto it = block.begin(); !it.atEnd(); ++it)
                if (it.fragment().text().contains(text))
                    return it.fragment().charFormat().foreground().color();
        return QColor();
    };
    const QColor blue(0, 0, 255);
    const QColor green(0, 128, 0);

    auto* meeting = new TForm_meetingtalk(&owner);
    meeting->MeetingId = QStringLiteral("m1");
    meeting->MeetingTitle = QStringLiteral("项目组");
    meeting->Members.AddMember(OwnId);
    meeting->Members.AddMember(QStringLiteral("2002"));
    meeting->show();
    TForm_othertalk* single = OneToOne(&owner, QStringLiteral("2002"));
    single->show();
    for (TTalkWindow* window : {static_cast<TTalkWindow*>(single), static_cast<TTalkWindow*>(meeting)}) {
        EXPECT_EQ(window->memo_talk->currentCharFormat().foreground().color(), blue);
        EXPECT_EQ(window->memo_talk->font().pointSize(), 9);
    }

    // "字体" of the one-to-one window: 14 points, underlined, green.
    // Answered as a user would: the font dialog first, then the colour dialog.
    QToolButton* fontButton = nullptr;
    for (QToolButton* b : single->findChildren<QToolButton*>())
        if (b->text() == QStringLiteral("字体"))
            fontButton = b;
    ASSERT_NE(fontButton, nullptr);
    {
        // Answers each modal dialog while in scope: the font dialog first with 14 points
        // underlined, then the colour dialog with green.
        clienttest::TModalAnswers answers([](QWidget* modal) {
            if (auto* fonts = qobject_cast<QFontDialog*>(modal)) {
                QFont font(QFontDatabase::systemFont(QFontDatabase::GeneralFont).family(), 14);
                font.setUnderline(true);
                fonts->setCurrentFont(font);
                fonts->accept();
            } else if (auto* colours = qobject_cast<QColorDialog*>(modal)) {
                colours->setCurrentColor(QColor(0, 128, 0));
                colours->accept();
            }
        });
        fontButton->click();
    }
    const TIniFile ini(CurrentAccount().UserDir + QStringLiteral("User.cfg"));
    EXPECT_EQ(ini.ReadInteger("CurrentConfig", "FontColor", 0), 0x008000); // stored as 0x00BBGGRR
    EXPECT_EQ(ini.ReadInteger("CurrentConfig", "FontSize", 0), 14);
    EXPECT_EQ(ini.ReadString("CurrentConfig", "FontStyle", ""), QStringLiteral("[fsUnderline]"));
    EXPECT_EQ(CurrentAccount().ChatFont.ToColor(), green);
    EXPECT_EQ(single->memo_talk->currentCharFormat().foreground().color(), green);
    EXPECT_EQ(single->memo_talk->currentFont().pointSize(), 14);

    // The lines sent: green from the one-to-one window, twice (the emptied input keeps the
    // colour); blue from the group window, shown before the choice.
    for (const char* text : {"第一句", "第二句"}) {
        single->memo_talk->insertPlainText(QString::fromUtf8(text));
        single->Button4Click();
        EXPECT_EQ(sentColour(single->Memo2, QString::fromUtf8(text)), green) << text;
    }
    meeting->memo_talk->insertPlainText(QStringLiteral("大家好"));
    // The meeting window, shown before the choice, still holds the blue it took at showing.
    meeting->Send();
    EXPECT_EQ(sentColour(meeting->Memo2, QStringLiteral("大家好")), blue);
    delete single;
    delete meeting;
    // Restores the account state this test changed.
    CurrentAccount().ChatFont = saved;
    CurrentAccount().UserDir.clear();
}

// The group window's capture button names the hotkey like the one-to-one window's, and a
// branded build's chat-window picture stands for the pictures of the card.
TEST_F(TalkWindows, CaptureHintAndBrandedPicture)
{
    QTemporaryDir folder;
    const QString branded = folder.filePath(QStringLiteral("talk.png"));
    QImage picture(8, 8, QImage::Format_RGB32);
    picture.fill(Qt::red);
    ASSERT_TRUE(picture.save(branded));
    // Branding is global, so the old value is kept and put back at the end.
    const TResource savedBranding = Branding();
    TResource branding = savedBranding;
    branding.mPic_OtherTalk = branded;
    SetBranding(branding);

    auto* meeting = new TForm_meetingtalk(&owner);
    meeting->MeetingId = QStringLiteral("m1");
    meeting->Members.AddMember(OwnId);
    meeting->Members.AddMember(QStringLiteral("2002"));
    meeting->show();
    // The group window's capture button is found by its object name.
    auto* capture = meeting->findChild<QToolButton*>(QStringLiteral("CaptureButton"));
    ASSERT_NE(capture, nullptr);
    EXPECT_EQ(capture->toolTip(), QStringLiteral("屏幕截图 Ctrl + Alt + A"));

    TForm_othertalk* single = OneToOne(&owner, QStringLiteral("2002"));
    single->show();
    EXPECT_EQ(single->SpeedButton13->toolTip(), QStringLiteral("屏幕截图 Ctrl + Alt + A"));
    // The default picture (the colleague's stand-in, greyed while away) and the user's own.
    EXPECT_EQ(single->Image_SelfRoot.toImage().pixelColor(0, 0), QColor(Qt::red));
    // The user's own picture must be the branded one as well.
    EXPECT_EQ(single->Image_selfUseShow->pixmap().toImage().pixelColor(0, 0), QColor(Qt::red));
    delete single;
    delete meeting;
    SetBranding(savedBranding);
}
