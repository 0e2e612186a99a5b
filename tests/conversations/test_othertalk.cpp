// The one-to-one and department chat window: the send command's checks, the send keys and
// their menu, what one send hands to the delivery and stores, undelivered messages, shakes,
// the stored geometry, the member menu and the screen-capture hotkey.
#include "conversations/ColleagueDirectoryService.h"
#include "conversations/URichEdit.h"
#include "conversations/URicheditFun.h"
#include "conversations/w_createmeeting.h"
#include "conversations/w_othertalk.h"
#include "core/DataModule.h"
#include "core/GlobalParameter.h"
#include "core/QvDb.h"
#include "core/U_Actions.h"
#include "platform/IniFile.h"
#include "platform/MessageBox.h"
#include "platform/TalkMessages.h"
#include "session/ChatLog.h"
#include "session/ChatRequests.h"
#include "session/UserSettings.h"
#include "tests/conversations/ChatSession.h"
#include "tests/support/client/TestDatabase.h"

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTextBrowser>
#include <QTextEdit>
#include <QTimer>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {

// The signed-in user's id, which also shows up among the recipients of a department send.
const QString OwnId = QStringLiteral("1001");

// Fixture backed by a prepared account database "zhang"; sends are caught by the session, and
// message boxes by the responder.
class OtherTalk : public ::testing::Test, protected clienttest::TAccountDb {
protected:
    // The module is created only after the user database is open, and reset in TearDown after the
    // database pointer is cleared.
    std::unique_ptr<TDataModule1> module;
    QWidget owner;
    QStringList messages;
    TChatSession signedIn{OwnId, QStringLiteral("张三")};
    // These are references into the session's own lists, so they see every delivery and failure
    // callback the window hands over.
    std::vector<std::unique_ptr<TQvAction>>& sent = signedIn.delivered;
    std::vector<TQvAction::TActionEvent>& failHandlers = signedIn.failHandlers;
    // A reference to the global preference; SetUp and TearDown both set it to true, so a test that
    // flips it does not affect the next.
    bool& ctrlEnter = CurrentAccount().Prefs.CtrlEnterSend;

    void SetUp() override
    {
        // If preparing or opening the user database fails, SetUp stops the test before any window
        // is created.
        ASSERT_TRUE(Prepare(QStringLiteral("zhang")));
        CurrentAccount().UserDir = AppPaths().ProgramDir + QStringLiteral("zhang/");
        ASSERT_TRUE(db->OpenUser());
        module = std::make_unique<TDataModule1>();
        CurrentAccount().Database = db.get();
        ctrlEnter = true;
        // Message box texts are recorded and answered with mrOk.
        TSkinMessage::SetResponder([this](TMessageKind, const QString& text) {
            messages << text;
            return mrOk;
        });
    }
    void TearDown() override
    {
        TSkinMessage::SetResponder(nullptr);
        ctrlEnter = true;
        CurrentAccount().Database = nullptr;
        module.reset();
    }

    // Creates a shown window with the given members in order; department is empty for one-to-one
    // windows. The caller deletes the window.
    TForm_othertalk* Window(const QStringList& ids, const QString& department = {})
    {
        auto* window = new TForm_othertalk(&owner);
        window->DepartmentKey = department;
        for (const QString& id : ids)
            window->Members.AddMember(id);
        window->show();
        return window;
    }
    // Counts the rows in 聊天记录 that match where. It returns -1 when the query fails or yields no
    // row, which tells a failure apart from zero rows.
    int Rows(const QString& where = QStringLiteral("1=1"))
    {
        const TDbRows r =
            db->Query(db->LogConnection, QStringLiteral("select count(*) as n from 聊天记录 where ") + where);
        return r.ok && !r.isEmpty() ? r.value(0, QStringLiteral("n")).toInt() : -1;
    }
    // Returns null when the i-th delivery is not a chat message; at() throws when i is past the
    // end.
    const TQvSendMessageAction* Chat(size_t i) const
    {
        return dynamic_cast<const TQvSendMessageAction*>(sent.at(i).get());
    }
};

void Key(QWidget* target, int key, Qt::KeyboardModifiers modifiers)
{
    // Only the key press is sent, and it is sent synchronously, so its effect can be checked right
    // after.
    QKeyEvent press(QEvent::KeyPress, key, modifiers);
    QCoreApplication::sendEvent(target, &press);
}

} // namespace

// With the flag set, only Ctrl+Enter (Return, or keypad Enter) sends, and Ctrl+Shift+Return does
// not. With the flag cleared, Return sends with no modifier, with Shift or with Ctrl+Shift, but
// not with Ctrl alone. Plain letters never send.
TEST(TalkComposer, SendKeysFollowTheFlag)
{
    struct Case {
        int key;
        Qt::KeyboardModifiers mods;
        bool ctrlEnterSend;
        bool sends;
    } cases[] = {
        {Qt::Key_Return, Qt::ControlModifier, true, true},
        {Qt::Key_Return, Qt::NoModifier, true, false},
        {Qt::Key_Enter, Qt::ControlModifier | Qt::KeypadModifier, true, true},
        {Qt::Key_Return, Qt::ControlModifier | Qt::ShiftModifier, true, false}, // not Ctrl+Enter
        {Qt::Key_Return, Qt::NoModifier, false, true},
        {Qt::Key_Return, Qt::ShiftModifier, false, true},
        {Qt::Key_Return, Qt::ControlModifier | Qt::ShiftModifier, false, true},
        {Qt::Key_Return, Qt::ControlModifier, false, false},
        {Qt::Key_A, Qt::ControlModifier, true, false},
    };
    for (const Case& c : cases) {
        const QKeyEvent key(QEvent::KeyPress, c.key, c.mods);
        EXPECT_EQ(TTalkComposer::IsSendKey(key, c.ctrlEnterSend), c.sends)
            << c.key << " " << int(c.mods) << " flag " << c.ctrlEnterSend;
    }
}

TEST_F(OtherTalk, MemberMenuHandsFilesDetailsAndHistoryToTheDirectory)
{
    TForm_othertalk* window = Window({QStringLiteral("2002"), OwnId});
    QStringList commands;
    QObject listener;
    QObject::connect(&ChatRequests(), &TChatRequests::colleagueCommand, &listener,
                     [&commands](const QString& id, const QString& name) { commands << name + u':' + id; });
    QMenu menu;
    // Filling succeeds for a known member, and the entries are then triggered by their shown text.
    ASSERT_TRUE(window->FillMemberMenu(menu, QStringLiteral("2002")));
    for (QAction* action : menu.actions())
        if (action->text() == u"发送文件" || action->text() == u"查看详细资料" ||
            action->text() == u"查看历史记录")
            action->trigger();
    // The file, details and history entries map to N10, N11 and N12, each with the member's id.
    EXPECT_EQ(commands, (QStringList{"N10:2002", "N11:2002", "N12:2002"}));
    EXPECT_TRUE(messages.isEmpty()); // none of them says "not available"
    // The phone (card link) goes to the directory's feature check too.
    commands.clear();
    // The card's phone link acts for the window's colleague, 2002.
    window->CardLinkClick(QStringLiteral("phone"));
    EXPECT_EQ(commands, QStringList{"N13:2002"});
    EXPECT_TRUE(messages.isEmpty());

    QMenu own; // the user's own row: only the phone entry
    ASSERT_TRUE(window->FillMemberMenu(own, OwnId));
    ASSERT_EQ(own.actions().size(), 1);
    EXPECT_EQ(own.actions().front()->text(), QStringLiteral("网络电话"));
    QMenu none;
    // An id that is not a member fills nothing and returns false.
    EXPECT_FALSE(window->FillMemberMenu(none, QStringLiteral("9999")));
    delete window;
}

TEST_F(OtherTalk, RefusalsKeepTheInputAndSendNothing)
{
    TForm_othertalk* window = Window({QStringLiteral("2002")});
    window->Button4Click();
    EXPECT_EQ(messages, QStringList{QStringLiteral("请输入发送内容")});
    // An RTF of 307200 bytes or more is refused; the limit is on the sent form.
    window->memo_talk->setPlainText(QString(310000, u'x'));
    window->Button4Click();
    EXPECT_EQ(messages.last(), QStringLiteral("发送的内容太大，不允许超出300k"));
    // The refused input keeps all 310000 characters.
    EXPECT_EQ(window->memo_talk->toPlainText().size(), 310000);
    EXPECT_TRUE(sent.empty());
    // Nothing was stored either.
    EXPECT_EQ(Rows(), 0);
    delete window;
}

TEST_F(OtherTalk, SizeLimitIsOnTheRichFormBytes)
{
    TTalkComposer composer(nullptr);
    QTextEdit input;
    composer = TTalkComposer(&input);
    input.setPlainText(QStringLiteral("a"));
    // The RTF wrapper's size is the rich size of one character minus that character. Each further
    // 'a' adds one byte, so bytes minus overhead characters give exactly bytes.
    const qsizetype overhead = MessageFormsOf(&input).rich.size() - 1;
    // 307199 bytes pass and 307200 are refused, so the limit is exclusive at 300 × 1024.
    for (const auto& [bytes, accepted] : {std::pair{307199, true}, std::pair{307200, false}}) {
        input.setPlainText(QString(bytes - overhead, u'a'));
        ASSERT_EQ(MessageFormsOf(&input).rich.size(), bytes);
        TOutgoingMessage message;
        EXPECT_EQ(composer.Prepare(message, 0, QDateTime::currentDateTime()) == TSendRefusal::None, accepted)
            << bytes;
    }
}

TEST_F(OtherTalk, OneSendHandsOneActionAndStoresOneRowPerMember)
{
    TForm_othertalk* window = Window({QStringLiteral("2002")});
    window->memo_talk->setPlainText(QStringLiteral("下午开会"));
    // With the Ctrl+Enter flag set, a plain Return only starts a new line.
    Key(window->memo_talk, Qt::Key_Return, Qt::NoModifier); // a new line with Ctrl+Enter sending
    EXPECT_TRUE(sent.empty());
    Key(window->memo_talk, Qt::Key_Return, Qt::ControlModifier);
    ASSERT_EQ(sent.size(), 1u);
    const TQvSendMessageAction* chat = Chat(0);
    ASSERT_NE(chat, nullptr);
    EXPECT_EQ(chat->MsgType, 0);
    EXPECT_EQ(chat->SenderId, 1001);
    // Recipients end each id with CRLF.
    EXPECT_EQ(chat->Recipients, QStringLiteral("2002\r\n"));
    EXPECT_TRUE(chat->Content.startsWith(QStringLiteral("{\\rtf1")));
    EXPECT_TRUE(chat->ExtContent.contains(QStringLiteral("下午开会")));
    EXPECT_TRUE(window->memo_talk->toPlainText().isEmpty());
    const QString shown = window->Memo2->toPlainText();
    // The shown line starts with the sender's name, five spaces and the send time.
    EXPECT_TRUE(
        shown.startsWith(QStringLiteral("张三     ") + chat->SendTime.toString("yyyy-MM-dd hh:mm:ss")));
    EXPECT_TRUE(shown.contains(QStringLiteral("下午开会")));

    const TDbRows r = db->Query(db->LogConnection,
                                QStringLiteral("select 好友ID, 好友姓名, 聊天内容, 会议ID from 聊天记录"));
    ASSERT_EQ(r.rows.size(), 1u);
    EXPECT_EQ(r.value(0, QStringLiteral("好友ID")).toString(), QStringLiteral("2002"));
    EXPECT_EQ(r.value(0, QStringLiteral("好友姓名")).toString(), QStringLiteral("张三"));
    // The stored content is the RTF Content as Latin-1 bytes. 好友姓名 holds the sender's name, and
    // 会议ID is "0" outside meetings.
    EXPECT_EQ(r.value(0, QStringLiteral("聊天内容")).toByteArray(), chat->Content.toLatin1());
    EXPECT_EQ(r.value(0, QStringLiteral("会议ID")).toString(), QStringLiteral("0"));
    delete window;
}

TEST_F(OtherTalk, DepartmentWindowSendsOneActionToAllAndStoresARowEach)
{
    QStringList ids;
    // Twelve members, 3000 to 3011, in a department window.
    for (int i = 0; i < 12; ++i)
        ids << QString::number(3000 + i);
    TForm_othertalk* window = Window(ids, QStringLiteral("销售部7"));
    window->memo_talk->setPlainText(QStringLiteral("通知"));
    window->Button4Click();
    ASSERT_EQ(sent.size(), 1u);
    const QStringList recipients = Chat(0)->Recipients.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    // 12 members plus the own id make 13 recipients, while only the 12 members get a stored row.
    EXPECT_EQ(recipients.size(), 13); // the members and the own id, which the delivery skips
    EXPECT_TRUE(recipients.contains(OwnId));
    EXPECT_EQ(Rows(), 12);
    delete window;
}

// A department window's SMS entries (the title strip, the card's "手机:", the "发短信" link)
// take every member whose mobile is longer than 8 characters, and its "多人会话" starts with
// every member chosen.
TEST_F(OtherTalk, DepartmentSmsTakesEveryMobileAndMultiPersonChatEveryMember)
{
    // Builds a record with an id, a generated name and the given mobile.
    const auto colleague = [](qint64 id, const char* mobile) {
        auto record = std::make_shared<TFriendUser>();
        record->ID = id;
        record->Name = QStringLiteral("同事%1").arg(id);
        record->Mobile = QString::fromLatin1(mobile);
        return record;
    };
    auto* window = new TForm_othertalk(&owner);
    window->DepartmentKey = QStringLiteral("研发部3");
    window->Members.AddMember(QStringLiteral("3001"), colleague(3001, "13800000001"));
    window->Members.AddMember(QStringLiteral("3002"), colleague(3002, "12345678")); // 8: too short
    window->Members.AddMember(QStringLiteral("3003"), colleague(3003, "13800000003"));
    window->show();
    QSignalSpy sms(&ChatRequests(), &TChatRequests::sendSmsToColleagues);
    QSignalSpy single(&ChatRequests(), &TChatRequests::colleagueCommand);
    // The link watcher on Memo2 lets the test fire the "发短信" link directly.
    auto* links = window->Memo2->findChild<TLinkClickWatcher*>();
    ASSERT_NE(links, nullptr);
    window->SpeedButton5->click();
    window->CardLinkClick(QStringLiteral("mobile"));
    emit links->linkClicked(QStringLiteral("发短信"), Qt::LeftButton, true);
    // Each of the three entries sends once, always with 3001 and 3003.
    ASSERT_EQ(sms.count(), 3);
    for (const QList<QVariant>& call : sms)
        EXPECT_EQ(call.at(0).toStringList(), (QStringList{"3001", "3003"}));
    EXPECT_EQ(single.count(), 0);
    EXPECT_TRUE(messages.isEmpty());

    // Nobody with a mobile: said so, nothing opens.
    auto* none = new TForm_othertalk(&owner);
    none->DepartmentKey = QStringLiteral("财务部4");
    none->Members.AddMember(QStringLiteral("3002"), colleague(3002, "12345678"));
    none->Members.AddMember(QStringLiteral("3004"), colleague(3004, ""));
    none->show();
    none->SpeedButton5->click();
    EXPECT_EQ(messages, QStringList{QStringLiteral("无可发送手机号码")});
    // No new request was added to the three from before.
    EXPECT_EQ(sms.count(), 3);
    delete none;

    // "多人会话": the chooser opens with the three members chosen.
    QStringList chosen;
    // The timer fires while the click on SpeedButton2 is still running. It reads the chosen ids
    // from the visible chooser and rejects it, which lets the click return.
    QTimer::singleShot(0, window, [&] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* chooser = qobject_cast<TForm_createmeeting*>(w); chooser && chooser->isVisible()) {
                chosen = chooser->Chosen.Ids();
                chooser->reject();
            }
    });
    window->SpeedButton2->click();
    EXPECT_EQ(chosen, (QStringList{"3001", "3002", "3003"}));
    delete window;
}

// The one-to-one window's title-strip "发送短信" takes the colleague only when his mobile is
// longer than 8 characters (the single-SMS window in colleague mode); else it says so.
TEST_F(OtherTalk, OneToOneTitleSmsChecksTheMobile)
{
    const struct {
        const char* mobile;
        bool taken;
    } cases[] = {{"13800000001", true}, {"123456789", true}, {"12345678", false}, {"", false}};
    for (const auto& c : cases) {
        auto record = std::make_shared<TFriendUser>();
        record->ID = 3001;
        record->Name = QStringLiteral("李四");
        record->Mobile = QString::fromLatin1(c.mobile);
        auto* window = new TForm_othertalk(&owner);
        window->Members.AddMember(QStringLiteral("3001"), record);
        window->show();
        // The spies are new for each case, so their counts belong to that window alone.
        QSignalSpy sms(&ChatRequests(), &TChatRequests::sendSmsToColleagues);
        QSignalSpy single(&ChatRequests(), &TChatRequests::colleagueCommand);
        messages.clear();
        window->SpeedButton5->click();
        EXPECT_EQ(single.count(), 0) << c.mobile;
        if (c.taken) {
            ASSERT_EQ(sms.count(), 1) << c.mobile;
            EXPECT_EQ(sms.at(0).at(0).toStringList(), QStringList{QStringLiteral("3001")});
            EXPECT_TRUE(messages.isEmpty()) << c.mobile;
        } else {
            EXPECT_EQ(sms.count(), 0) << c.mobile;
            EXPECT_EQ(messages, QStringList{QStringLiteral("无可发送手机号码")}) << c.mobile;
        }
        delete window;
    }
}

TEST_F(OtherTalk, UndeliveredMessageComesBackInItsWindowOrTheFirstKnownRecipients)
{
    TForm_othertalk* window = Window({QStringLiteral("2002")});
    window->memo_talk->setPlainText(QStringLiteral("第一条"));
    window->Button4Click();
    ASSERT_EQ(failHandlers.size(), 1u);
    // A separate action carries the first message's content and chosen targets into the failure
    // callback.
    TQvSendMessageAction copy(nullptr);
    copy.Content = Chat(0)->Content;
    copy.Targets = QStringLiteral("2002,");
    failHandlers[0](&copy);
    // The line stays where it was shown; the timeout and its link follow it, no second copy.
    QString shown = window->Memo2->toPlainText();
    // The failed line is not added a second time; the notice and the link follow it.
    EXPECT_EQ(shown.count(QStringLiteral("\n第一条\n")), 1);
    EXPECT_TRUE(shown.trimmed().endsWith(QStringLiteral("消息发送超时：“第一条”\n重新发送")));
    EXPECT_EQ(window->Undelivered.size(), 1);

    // After the window closed: the directory's first known recipient gets a window with the text.
    TForm_othertalk* reopened = nullptr;
    // Only 2003 is known to the directory, so with targets "9999,2003," the unknown 9999 is passed
    // over.
    signedIn.Directory().Find = [](const QString& id) {
        return id == QStringLiteral("2003") ? std::make_shared<TFriendUser>() : nullptr;
    };
    // Opening a friend talk creates the window the failure reopens in.
    QObject::connect(&ChatRequests(), &TChatRequests::openFriendTalk, &owner,
                     [&](const QString& id) { reopened = Window({id}); });
    // With the window gone, the failure has to find a recipient and open a new window for it.
    delete window;
    copy.Targets = QStringLiteral("9999,2003,");
    failHandlers[0](&copy);
    ASSERT_NE(reopened, nullptr);
    shown = reopened->Memo2->toPlainText();
    EXPECT_TRUE(shown.contains(QStringLiteral("第一条")));
    EXPECT_TRUE(shown.contains(
        QRegularExpression(QStringLiteral("\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d消息发送超时"))))
        << shown.toStdString();
    // The failure shows the text again but neither stores nor sends it a second time.
    EXPECT_EQ(Rows(), 1); // stored once, not sent again
    delete reopened;
}

TEST_F(OtherTalk, ShakeSendsType237WithoutContentOrRow)
{
    auto record = std::make_shared<TFriendUser>();
    record->Status = presence::Offline;
    TForm_othertalk* window = Window({QStringLiteral("2002")});
    // The one member's record is replaced, so its status controls the shake.
    window->Members.first().Record = record;
    // While the member is offline, the notice is shown and no shake starts.
    window->spSkinSpeedButton6Click();
    EXPECT_EQ(messages, QStringList{QStringLiteral("不在线的好友无法收到您发送的文件")});
    EXPECT_TRUE(sent.empty());
    EXPECT_FALSE(window->Shaking());
    record->Status = presence::Online;
    window->spSkinSpeedButton6Click();
    ASSERT_EQ(sent.size(), 1u);
    // A shake is type 237, with no content, no failure callback and no stored row.
    EXPECT_EQ(Chat(0)->MsgType, 237);
    EXPECT_TRUE(Chat(0)->Content.isEmpty());
    EXPECT_TRUE(failHandlers.at(0) == nullptr);
    EXPECT_TRUE(window->Shaking());
    EXPECT_EQ(Rows(), 0);
    // Runs the event loop in 20 ms slices until the shake stops, then deletes the window.
    while (window->Shaking())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    delete window;
}

TEST_F(OtherTalk, SendKeyMenuFlipsTheMarksAndStoresTheFlag)
{
    TForm_othertalk* window = Window({QStringLiteral("2002")});
    // Opening the menu marks N8 (Ctrl+Enter), because the flag is set.
    window->spSkinButton1Click(QPoint(0, 0));
    EXPECT_TRUE(window->N8->isChecked());
    EXPECT_FALSE(window->Enter1->isChecked());
    // Choosing Enter clears the flag, flips both marks and writes CtrlEnterSend 0.
    window->Enter1->trigger();
    EXPECT_FALSE(ctrlEnter);
    EXPECT_TRUE(window->Enter1->isChecked());
    EXPECT_FALSE(window->N8->isChecked());
    EXPECT_EQ(
        TIniFile(CurrentAccount().UserDir + "User.cfg").ReadInteger("CurrentConfig", "CtrlEnterSend", -1), 0);
    window->spSkinPopupMenu2->hide();
    // Now Enter sends and Ctrl+Enter is a new line.
    window->memo_talk->setPlainText(QStringLiteral("好"));
    Key(window->memo_talk, Qt::Key_Return, Qt::ControlModifier);
    EXPECT_TRUE(sent.empty());
    Key(window->memo_talk, Qt::Key_Return, Qt::NoModifier);
    EXPECT_EQ(sent.size(), 1u);
    delete window;
}

TEST_F(OtherTalk, GeometryIsKeptInUserConfig)
{
    TIniFile ini(CurrentAccount().UserDir + "User.cfg");
    // A geometry with every field set, which is written and then read back under the "OtherTalk"
    // prefix.
    TTalkGeometry g;
    g.Height = 400;
    g.Width = 600;
    g.Top = 50;
    g.Left = 70;
    g.LeftDownHeight = 150;
    WriteTalkGeometry(ini, QStringLiteral("OtherTalk"), g);
    const TTalkGeometry back = ReadTalkGeometry(ini, QStringLiteral("OtherTalk"));
    EXPECT_EQ(back.Width, 600);
    EXPECT_EQ(back.Left, 70);
    // The left key is stored as "OtherTalkLef".
    EXPECT_EQ(ini.ReadInteger("CurrentConfig", "OtherTalkLef", 0), 70);
    // Closed maximised: only the flag is written, and the window opens at the default size.
    g.Max = true;
    // While Max is set, the width of 999 is not written.
    g.Width = 999;
    WriteTalkGeometry(ini, QStringLiteral("OtherTalk"), g);
    const TTalkGeometry max = ReadTalkGeometry(ini, QStringLiteral("OtherTalk"));
    EXPECT_TRUE(max.Max);
    // A maximized read returns the default size of 565 × 502, while the stored width stays 600.
    EXPECT_EQ(max.Width, 565);
    EXPECT_EQ(max.Height, 502);
    EXPECT_EQ(ini.ReadInteger("CurrentConfig", "OtherTalkWidth", 0), 600);
}

// The one-to-one window closed with the history pane shown keeps its stored width, however
// often it is opened and closed so.
TEST_F(OtherTalk, HistoryPaneLeavesTheStoredWidthAlone)
{
    // The width of the first opening is taken as the stored default that every later opening must
    // match.
    int width = 0; // the first opening's (the stored default)
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        TForm_othertalk* window = Window({QStringLiteral("2002")});
        if (round == 0)
            width = window->width();
        EXPECT_EQ(window->width(), width);
        window->ShowRightPanel(rightpanel::History);
        // The history pane adds 100 while it is shown.
        EXPECT_EQ(window->width(), width + 100);
        window->close();
        // Closing with the pane shown writes the width without the extra 100.
        EXPECT_EQ(
            TIniFile(CurrentAccount().UserDir + "User.cfg").ReadInteger("CurrentConfig", "OtherTalkWidth", 0),
            width);
        delete window;
    }
}

TEST(CaptureHotkey, HintAndKeys)
{
    // The default hotkey is Ctrl+Alt+A, and a match needs both modifiers and the key.
    TCaptureHotkey key;
    EXPECT_EQ(key.Hint(), QStringLiteral("屏幕截图 Ctrl + Alt + A"));
    EXPECT_TRUE(key.Matches(Qt::Key_A, Qt::ControlModifier | Qt::AltModifier));
    EXPECT_FALSE(key.Matches(Qt::Key_A, Qt::ControlModifier));
    EXPECT_FALSE(key.Matches(Qt::Key_B, Qt::ControlModifier | Qt::AltModifier));
    key.Ctrl = key.Alt = false;
    key.Shift = true; // Shift alone is ignored
    EXPECT_EQ(key.Hint(), QStringLiteral("屏幕截图 Shift + A"));
    // The hint still names Shift, but Shift alone never matches.
    EXPECT_FALSE(key.Matches(Qt::Key_A, Qt::ShiftModifier));
}

TEST(ScreenCaptureOverlay, TakesTheSelectionOrNothing)
{
    // A plain red frame stands in for the screen.
    QPixmap still(200, 100);
    still.fill(Qt::red);
    for (const bool take : {true, false}) {
        auto* overlay = new TScreenCapture(still);
        // got starts as a non-null image, so a null result really comes from OnDone.
        QImage got(1, 1, QImage::Format_RGB32);
        bool done = false;
        overlay->OnDone = [&](const QImage& picture) {
            got = picture;
            done = true;
        };
        overlay->SetSelection(QRect(10, 10, 50, 30));
        // Finishing with take gives the 50 × 30 selection; finishing without it gives a null
        // image.
        overlay->Finish(take);
        EXPECT_TRUE(done);
        EXPECT_EQ(got.isNull(), !take);
        if (take) {
            EXPECT_EQ(got.size(), QSize(50, 30));
        }
        // Runs any deferred deletion posted during the round, since the test never deletes the
        // overlay itself.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}
