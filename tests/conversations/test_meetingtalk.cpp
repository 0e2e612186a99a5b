/*
 * Exercises the meeting chat window end to end: sending and the size refusal, failed deliveries
 * and their one-time resend, member changes by drag and drop, leaving, member search and menu, the
 * chosen font, directory drops, and the window geometry kept in User.cfg. The MeetingTalk fixture
 * catches every delivered message, every posted meeting action, every own line the conversations
 * store, every leave request and every message box, so each test drives the window and then reads
 * those lists. MeetingTalkGeometry points the account directory at a fresh temporary folder, so
 * each test reads and writes its own User.cfg.
 */
#include "conversations/ColleagueDirectoryService.h"
#include "conversations/MeetingTalkGeometry.h"
#include "conversations/TalkSender.h"
#include "conversations/w_meetingtalk.h"
#include "core/DataModule.h"
#include "core/GlobalParameter.h"
#include "core/U_Actions.h"
#include "platform/Gbk.h"
#include "platform/IniFile.h"
#include "platform/MessageBox.h"
#include "platform/TalkMessages.h"
#include "session/ChatRequests.h"
#include "session/Conversations.h"
#include "session/UserSettings.h"
#include "tests/conversations/ChatSession.h"
#include "tests/support/client/FakeColleagueDirectory.h"

#include <QCoreApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMimeData>
#include <QTemporaryDir>
#include <QTextBrowser>
#include <QTextEdit>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {

// One own line as the LineAdded handler saw it: the sender's id and name, and the meeting id taken
// from the conversation key.
struct StoredLine {
    QString UserId, Name, MeetingId;
};

// Fixture holding a shown meeting window "m-9" whose creator is 12, while the signed-in user is
// 3125, so the user is a member but not the creator.
class MeetingTalk : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Each delivery is kept in sent as a meeting-message action. Only the newest failure
        // callback is kept in fail, so a test can fire it as if the server copy had failed.
        chat.session.TapDeliveries([this](std::unique_ptr<TQvAction> action, TQvAction::TActionEvent onFail) {
            sent.emplace_back(dynamic_cast<TQvSendMeetingMessageAction*>(action.release()));
            fail = std::move(onFail);
        });
        // Meeting actions that add, remove or otherwise change members land in posted instead of
        // going out.
        chat.session.SetPoster([this](std::unique_ptr<TQvAction> action) {
            posted.emplace_back(dynamic_cast<TQvCreateMeetingAction*>(action.release()));
        });
        QObject::connect(&Conversations(), &TConversations::LineAdded, &observer,
                         [this](const QString& key, const TChatLine& line) {
                             // Only the user's own lines are recorded, and TConversations::IdOf
                             // turns the conversation key back into a meeting id.
                             if (line.State == TLineState::Own)
                                 stored.push_back({QString::number(line.SenderId), line.SenderName,
                                                   TConversations::IdOf(key)});
                         });
        // Leave requests are collected so the tests can check that a leave was asked for, and
        // which meeting it was for.
        QObject::connect(&ChatRequests(), &TChatRequests::leaveMeeting, &observer,
                         [this](const QString& id) { left << id; });
        // Every message box text is recorded and answered with mrYes, so confirmations such as the
        // leave question go ahead without a click.
        TSkinMessage::SetResponder([this](TMessageKind, const QString& text) {
            messages << text;
            return mrYes;
        });
        // The window has owner as its parent but is deleted explicitly in TearDown, so each test
        // starts with a fresh one.
        window = new TForm_meetingtalk(&owner);
        window->MeetingId = QStringLiteral("m-9");
        window->MeetingTitle = QStringLiteral("周会");
        window->MeetingKind = 1;
        window->CreatorId = 12;
        // Members are added in this order, and the delivery targets list them in the same order:
        // "12\r\n3125\r\n123\r\n".
        for (const char* id : {"12", "3125", "123"})
            window->Members.AddMember(QString::fromLatin1(id));
        window->show();
    }
    void TearDown() override
    {
        delete window;
        // The global responder is reset so later tests get the normal message boxes again.
        TSkinMessage::SetResponder(nullptr);
    }

    TDataModule1 module;
    QWidget owner;
    TForm_meetingtalk* window = nullptr;
    // The signed-in session: user id 3125 named 张三, which becomes the sender id and the name shown
    // on sent lines.
    TChatSession chat{QStringLiteral("3125"), QStringLiteral("张三")};
    std::vector<std::unique_ptr<TQvSendMeetingMessageAction>> sent;
    std::vector<std::unique_ptr<TQvCreateMeetingAction>> posted;
    std::vector<StoredLine> stored;
    QObject observer; // the test's connection to the conversations ends with it
    // Failure callback of the latest delivery; it stays empty until something has been sent.
    TQvAction::TActionEvent fail;
    QStringList messages;
    QStringList left;
};

} // namespace

TEST_F(MeetingTalk, SendingDeliversShowsAndStores)
{
    // Empty input: the prompt is shown and nothing is delivered.
    window->Send();
    EXPECT_EQ(messages, QStringList{QStringLiteral("请输入发送内容")});
    EXPECT_TRUE(sent.empty());

    window->memo_talk->setPlainText(QStringLiteral("大家好"));
    window->Send();
    ASSERT_EQ(sent.size(), 1u);
    const TQvSendMeetingMessageAction& a = *sent.front();
    // MeetingKind 1 sends type 100; the next test shows that kind 0 sends type 0.
    EXPECT_EQ(a.MsgType, 100);
    EXPECT_EQ(a.SenderId, 3125);
    // The targets include the sender himself, each id followed by CRLF.
    EXPECT_EQ(a.Targets, QStringLiteral("12\r\n3125\r\n123\r\n"));
    EXPECT_EQ(a.MeetingId, QStringLiteral("m-9"));
    EXPECT_EQ(a.MeetingName, QStringLiteral("周会"));
    // ExtContent carries the plain text, while Content carries the RTF form.
    EXPECT_EQ(a.ExtContent, QStringLiteral("大家好"));
    EXPECT_TRUE(a.Content.startsWith(QStringLiteral("{\\rtf")));
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0].UserId, QStringLiteral("3125"));
    EXPECT_EQ(stored[0].MeetingId, QStringLiteral("m-9"));
    EXPECT_TRUE(window->memo_talk->toPlainText().isEmpty());
    EXPECT_TRUE(window->Memo2->toPlainText().contains(QStringLiteral("张三")));
    EXPECT_TRUE(window->Memo2->toPlainText().contains(QStringLiteral("大家好")));

    // The server copy fails while the window is open: the line shown already gets the notice
    // and its own link, and is not shown again.
    ASSERT_TRUE(fail);
    // The delivery id is what ties the shown line to its resend link.
    EXPECT_FALSE(a.DeliveryId.isEmpty());
    // Calling the failure callback with the delivered action stands for the server copy failing
    // while the window is still open.
    fail(sent.front().get());
    EXPECT_TRUE(
        window->Memo2->toPlainText().trimmed().endsWith(QStringLiteral("消息发送超时：“大家好”\n重新发送")))
        << window->Memo2->toPlainText().toStdString();
    // The line is counted between newlines, so a second display of the same line would give 2.
    EXPECT_EQ(window->Memo2->toPlainText().count(QStringLiteral("\n大家好\n")), 1);
    // Its "重新发送" sends that line again with its mark; it is neither shown nor stored again.
    ASSERT_EQ(window->Undelivered.size(), 1);
    // The resend is looked up by the delivery id of the failed line.
    window->ResendUndelivered(a.DeliveryId);
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent.back()->ExtContent, QStringLiteral("大家好"));
    // The resent message reuses the first delivery id.
    EXPECT_EQ(sent.back()->DeliveryId, sent.front()->DeliveryId);
    EXPECT_TRUE(window->Undelivered.isEmpty());
    EXPECT_EQ(stored.size(), 1u);
    EXPECT_EQ(window->Memo2->toPlainText().count(QStringLiteral("\n大家好\n")), 1);
    EXPECT_TRUE(window->Memo2->toPlainText().trimmed().endsWith(talksend::ResentText));
    // A link used once does nothing more.
    window->ResendUndelivered(a.DeliveryId);
    EXPECT_EQ(sent.size(), 2u);
}

TEST_F(MeetingTalk, MeetingRoomSendsTypeZeroAndOversizedContentIsRefused)
{
    // Kind 0 is set after SetUp, so the window reads the kind at send time.
    window->MeetingKind = 0;
    window->memo_talk->setPlainText(QStringLiteral("x"));
    window->Send();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent.front()->MsgType, 0);

    // 40000 characters at 8 RTF bytes each make 320000 bytes, above the 307200-byte (300k) limit.
    window->memo_talk->setPlainText(QString(40000, QChar(0x4E2D))); // 8 RTF bytes each
    window->Send();
    EXPECT_EQ(messages.last(), QStringLiteral("发送的内容太大，不允许超出300k"));
    EXPECT_EQ(sent.size(), 1u);
    // A refused send leaves the input as it was, so the user can shorten it.
    EXPECT_FALSE(window->memo_talk->toPlainText().isEmpty());
}

TEST_F(MeetingTalk, LeavingAndMemberChangesByDragging)
{
    // Not the creator: may leave, may not drag members out.
    EXPECT_TRUE(window->SpeedButton6->isEnabled());
    // 3125 is not the creator, so dragging 123 out posts nothing.
    window->DragMembersOut({QStringLiteral("123")});
    EXPECT_TRUE(posted.empty());

    // 123 is already a member, so only 4 is added. Command 1 carries "4,", with the meeting id in
    // MeetingName and the creator id.
    window->DropColleagues({QStringLiteral("4"), QStringLiteral("123")});
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(posted[0]->Command, 1);
    EXPECT_EQ(posted[0]->AddedMembers, QStringLiteral("4,"));
    EXPECT_EQ(posted[0]->MeetingName, QStringLiteral("m-9"));
    EXPECT_EQ(posted[0]->CreatorId, 12);
    // The first drop already put 4 in Members, so dropping it again finds no new id.
    window->DropColleagues({QStringLiteral("4")}); // already a member: nothing sent
    EXPECT_EQ(posted.size(), 1u);

    // The confirmation is answered yes by the responder, so the leave request goes out with the
    // meeting id.
    window->LeaveMeetingClick();
    EXPECT_EQ(messages.last(), QStringLiteral("是否真的退出会议?"));
    EXPECT_EQ(left, QStringList{QStringLiteral("m-9")});
}

TEST_F(MeetingTalk, CreatorDraggingHimselfOutDeletesTheMeeting)
{
    // Becoming user 12 turns the user into the creator, which permits the drag out.
    chat.client.UserId = QStringLiteral("12");
    window->DragMembersOut({QStringLiteral("12"), QStringLiteral("123")});
    ASSERT_EQ(posted.size(), 1u);
    // Command 2 lists the removed ids, "12,123,", and the ones left, "3125,", each followed by a
    // comma.
    EXPECT_EQ(posted[0]->Command, 2);
    EXPECT_EQ(posted[0]->RemovedMembers, QStringLiteral("12,123,"));
    EXPECT_EQ(posted[0]->FinalMembers, QStringLiteral("3125,"));
    window->LeaveMeetingClick(); // the creator cannot leave
    EXPECT_TRUE(left.isEmpty());
}

TEST_F(MeetingTalk, SendTimeoutMessageShowsTheMessageAgain)
{
    // The timeout message arrives through the window handle, with the RTF content and the delivery
    // id "m-1" as its two texts.
    SendTextMessage(HandleOf(window), WM_SEND_TIMEOUT, QStringLiteral("{\\rtf1 lost}"),
                    QStringLiteral("m-1"));
    EXPECT_TRUE(window->Memo2->toPlainText().contains(QStringLiteral("lost")));
    // The RTF is shown again as text, followed by the notice and its resend link.
    EXPECT_TRUE(window->Memo2->toPlainText().trimmed().endsWith(QStringLiteral("消息发送超时\n重新发送")))
        << window->Memo2->toPlainText().toStdString();
    ASSERT_EQ(window->Undelivered.size(), 1);
    EXPECT_EQ(window->Undelivered[0].DeliveryId, QStringLiteral("m-1"));
}

TEST_F(MeetingTalk, DoubleClickOnAMemberOpensTheConversation)
{
    QStringList opened;
    QObject::connect(&ChatRequests(), &TChatRequests::openFriendTalk, &observer,
                     [&opened](const QString& id) { opened << id; });
    // Row 2 is the third member; the expected id is read from the row's UserRole data, not
    // assumed.
    QListWidgetItem* item = window->ListView1->item(2);
    ASSERT_NE(item, nullptr);
    emit window->ListView1->itemDoubleClicked(item);
    EXPECT_EQ(opened, QStringList{item->data(Qt::UserRole).toString()});
}

namespace {

// Builds a directory record with only a name, a mobile and a group set.
std::shared_ptr<TFriendUser> Colleague(const char* name, const char* mobile, const char* group)
{
    auto record = std::make_shared<TFriendUser>();
    record->Name = QString::fromUtf8(name);
    record->Mobile = QString::fromLatin1(mobile);
    record->GroupName = QString::fromUtf8(group);
    return record;
}

} // namespace

TEST_F(MeetingTalk, MemberSearchOpensTheFoundColleague)
{
    // The members are replaced with records so that the search has names and groups to match.
    window->Members.clear();
    window->Members.AddMember("12", Colleague("张三", "", "研发部"));
    window->Members.AddMember("3125", Colleague("李四", "", "研发部"));
    window->Members.AddMember("123", Colleague("张三丰", "", "市场部"));
    QStringList opened;
    QObject::connect(&ChatRequests(), &TChatRequests::openFriendTalk, &observer,
                     [&opened](const QString& id) { opened << id; });

    // The toggle creates the filter box, which is checked to be non-null before it is used.
    window->spPngImageView1->click();
    ASSERT_NE(window->MemberFilterEdit, nullptr);
    window->MemberFilterEdit->setText(QStringLiteral("张三"));
    ASSERT_NE(window->MemberFilterList, nullptr);
    // "张三" matches 张三 and 张三丰 but not 李四. Row 1 is shown as "group  name(id)", with two spaces
    // after the group.
    ASSERT_EQ(window->MemberFilterList->count(), 2);
    EXPECT_EQ(window->MemberFilterList->item(1)->text(), QStringLiteral("市场部  张三丰(123)"));
    // Opening a found member asks for that member's conversation and hides the result list.
    window->OpenFilteredMember(1);
    EXPECT_EQ(opened, QStringList{"123"});
    EXPECT_TRUE(window->MemberFilterList->isHidden());

    window->MemberFilterEdit->clear(); // empty text: no result list
    // Clearing the text destroys the result list rather than emptying it.
    EXPECT_EQ(window->MemberFilterList, nullptr);
    window->spPngImageView1->click(); // the toggle closes the box
    // A second click on the toggle destroys the box as well.
    EXPECT_EQ(window->MemberFilterEdit, nullptr);
}

TEST_F(MeetingTalk, MemberMenuFollowsTheSelectedMember)
{
    window->Members.clear();
    window->Members.AddMember("3125", Colleague("张三", "13800000001", "研发部")); // the user
    window->Members.AddMember("12", Colleague("李四", "12345678", "研发部"));      // 8 characters
    window->Members.AddMember("123", Colleague("王五", "1234567", "研发部"));
    // RefreshMembers rebuilds ListView1 from the records just set, so select can find their rows.
    window->RefreshMembers();
    auto entry = [this](const char* name) { return window->spSkinPopupMenu1->findChild<QAction*>(name); };
    // Clears the selection and makes the row holding id both current and selected, since the menu
    // works on the selected member.
    auto select = [this](const char* id) {
        window->ListView1->clearSelection();
        for (int i = 0; i < window->ListView1->count(); ++i)
            if (window->ListView1->item(i)->data(Qt::UserRole).toString() == QLatin1String(id)) {
                window->ListView1->setCurrentRow(i);
                window->ListView1->item(i)->setSelected(true);
            }
    };
    // For the user's own row N7 and N12 are hidden and N13 stays visible; N9 must still exist for
    // the later lookups.
    select("3125"); // the user: only the phone entry stays
    window->PrepareMemberMenu();
    ASSERT_NE(window->spSkinPopupMenu1, nullptr);
    ASSERT_NE(entry("N9"), nullptr);
    EXPECT_FALSE(entry("N7")->isVisible());
    EXPECT_FALSE(entry("N12")->isVisible());
    EXPECT_TRUE(entry("N13")->isVisible());

    struct Case {
        const char* id;
        bool smsEnabled;
    };
    // N9 is enabled for the 8-character mobile of 12 and disabled for the 7-character mobile of
    // 123. The loop ends with 123 selected, which is the member the triggers below act on.
    for (const Case& c : {Case{"12", true}, Case{"123", false}}) {
        SCOPED_TRACE(c.id);
        select(c.id);
        window->PrepareMemberMenu();
        EXPECT_TRUE(entry("N7")->isVisible());
        EXPECT_EQ(entry("N9")->isEnabled(), c.smsEnabled);
        EXPECT_FALSE(entry("N14")->isEnabled()); // no video meetings for this account
    }

    QStringList opened;
    QStringList commands;
    QObject::connect(&ChatRequests(), &TChatRequests::openFriendTalk, &observer,
                     [&opened](const QString& id) { opened << id; });
    QObject::connect(&ChatRequests(), &TChatRequests::colleagueCommand, &observer,
                     [&commands](const QString& id, const QString& name) { commands << name + u':' + id; });
    QStringList smsTo;
    QObject::connect(&ChatRequests(), &TChatRequests::sendSmsToColleagues, &observer,
                     [&smsTo](const QStringList& ids) { smsTo = ids; });
    // N7 opens the conversation, while N11 and N13 go out as colleague commands for 123.
    entry("N7")->trigger();
    entry("N11")->trigger();
    window->MemberMenuCommand(QStringLiteral("N13")); // the phone: the directory's feature check
    EXPECT_EQ(opened, QStringList{"123"});
    EXPECT_EQ(commands, (QStringList{"N11:123", "N13:123"}));

    // "发送短信" for the meeting: only numbers longer than 8 characters; none is said so.
    window->SpeedButton5->click();
    EXPECT_EQ(smsTo, QStringList{"3125"});
    smsTo.clear();
    // With 3125 removed, no mobile is longer than 8 characters, so the notice is shown and no
    // request goes out.
    window->Members.RemoveMember("3125");
    window->SpeedButton5->click();
    EXPECT_EQ(messages.last(), QStringLiteral("无可发送手机号码"));
    EXPECT_TRUE(smsTo.isEmpty());
}

TEST_F(MeetingTalk, ChosenFontIsTheInputsAndTheAccounts)
{
    // The temporary folder stands in for the account folder, so User.cfg is written there.
    QTemporaryDir account;
    CurrentAccount().UserDir = account.path() + u'/';
    // The account is global, so its font is saved here and restored at the end.
    const TChatFont saved = CurrentAccount().ChatFont;
    QFont font(QStringLiteral("宋体"), 12);
    font.setBold(true);
    font.setUnderline(true);
    // One call sets the input's font, the module's ChatFont and the CurrentConfig keys in
    // User.cfg.
    window->ApplyInputFont(font, Qt::red);
    EXPECT_EQ(window->memo_talk->currentFont().pointSize(), 12);
    EXPECT_EQ(module.ChatFont.pointSize(), 12);
    TIniFile ini(CurrentAccount().UserDir + QStringLiteral("User.cfg"));
    EXPECT_EQ(ini.ReadString("CurrentConfig", "FontName", ""), font.family());
    EXPECT_EQ(ini.ReadInteger("CurrentConfig", "FontSize", 0), 12);
    // The style is written as a bracketed set, "[fsBold,fsUnderline]".
    EXPECT_EQ(ini.ReadString("CurrentConfig", "FontStyle", ""), QStringLiteral("[fsBold,fsUnderline]"));
    // Red (255,0,0) is stored with red in the low byte: 0x0000FF.
    EXPECT_EQ(ini.ReadInteger("CurrentConfig", "FontColor", 0), 0x0000FF);
    CurrentAccount().ChatFont = saved;
    CurrentAccount().UserDir.clear();
}

TEST_F(MeetingTalk, DropsFromTheColleagueDirectoryAddMembersUnlessFixed)
{
    clienttest::TFakeColleagueDirectory directory;
    // The fake directory treats only data with the "x-directory" format as a colleague drop, and
    // names 4 and 12.
    directory.DraggedColleagues = [](const QMimeData* mime) {
        return mime->hasFormat("x-directory") ? QStringList{"4", "12"} : QStringList();
    };
    QMimeData fromDirectory;
    fromDirectory.setData("x-directory", "1");
    QMimeData other;
    other.setText("4");
    EXPECT_FALSE(window->AcceptsDrop(&other));
    EXPECT_TRUE(window->AcceptsDrop(&fromDirectory));
    // 12 is already a member, so only 4 is added. FinalMembers lists the existing members in
    // order, then 4.
    window->DropMime(&fromDirectory);
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(posted[0]->AddedMembers, "4,");
    EXPECT_EQ(posted[0]->FinalMembers, "12,3125,123,4,"); // the creator 12 kept
    EXPECT_TRUE(window->Members.ContainsId("4"));

    // A fixed window refuses even directory drops.
    window->Fixed = true;
    EXPECT_FALSE(window->AcceptsDrop(&fromDirectory));
}

// Fixture for the stored geometry; each test's User.cfg lives in its own temporary home.
class MeetingTalkGeometry : public ::testing::Test {
protected:
    void SetUp() override { CurrentAccount().UserDir = home.path() + u'/'; }
    void TearDown() override { CurrentAccount().UserDir.clear(); }
    // Each opened window belongs to owner and is freed with it, so tests only close them.
    TForm_meetingtalk* Open()
    {
        auto* window = new TForm_meetingtalk(&owner);
        window->MeetingId = QStringLiteral("m-1");
        window->show();
        return window;
    }
    QString cfg() const { return home.filePath("User.cfg"); }

    QTemporaryDir home;
    TDataModule1 module;
    QWidget owner;
};

TEST_F(MeetingTalkGeometry, ReadAtShowAndWrittenAtClose)
{
    {
        TIniFile ini(cfg());
        // The left key is spelled "MeetingTalkLef", as the window reads it.
        ini.WriteInteger("CurrentConfig", "MeetingTalkLef", 40);
        ini.WriteInteger("CurrentConfig", "MeetingTalkTop", 30);
        ini.WriteInteger("CurrentConfig", "MeetingTalkWidth", 600);
        ini.WriteInteger("CurrentConfig", "MeetingTalkHeight", 480);
    }
    TForm_meetingtalk* window = Open();
    EXPECT_EQ(window->pos(), QPoint(40, 30));
    EXPECT_EQ(window->size(), QSize(600, 480));

    // The history pane widens the window by 100 while it shows; closing with it shown
    // stores the width without the extra 100, so every reopening has the same width.
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        // Later rounds open a new window that reads what the previous close wrote.
        if (round > 0)
            window = Open();
        EXPECT_EQ(window->width(), 600);
        // The history pane adds 100 to the width: 600 becomes 700.
        window->ShowRightPanel(rightpanel::History);
        EXPECT_EQ(window->width(), 700);
        window->close();
        TIniFile ini(cfg());
        EXPECT_EQ(ini.ReadInteger("CurrentConfig", "MeetingTalkMax", -1), 0);
        // The close stores 600, not 700, so the width stays the same after any number of rounds.
        EXPECT_EQ(ini.ReadInteger("CurrentConfig", "MeetingTalkWidth"), 600);
        EXPECT_EQ(ini.ReadInteger("CurrentConfig", "MeetingTalkLef"), 40);
        EXPECT_EQ(ini.ReadInteger("CurrentConfig", "MeetingTalkRightPanelWidth"), 185);
        EXPECT_GT(ini.ReadInteger("CurrentConfig", "MeetingTalkLeftDownHeight"), 0);
    }
    // Leaving the history gives the 100 back.
    window = Open();
    window->ShowRightPanel(rightpanel::History);
    // Switching from history to the member list takes the 100 away again.
    window->ShowRightPanel(rightpanel::MemberList);
    EXPECT_EQ(window->width(), 600);
    window->close();
}

TEST_F(MeetingTalkGeometry, MaximizedStoresOnlyTheFlagAndReopensMaximizedOverTheDefaults)
{
    // A non-default width is stored first, so the test can show that the maximized close leaves it
    // alone.
    TIniFile(cfg()).WriteInteger("CurrentConfig", "MeetingTalkWidth", 640);
    TForm_meetingtalk* window = Open();
    window->showMaximized();
    ASSERT_TRUE(window->isMaximized());
    window->close();
    EXPECT_EQ(TIniFile(cfg()).ReadInteger("CurrentConfig", "MeetingTalkMax"), 1);
    EXPECT_EQ(TIniFile(cfg()).ReadInteger("CurrentConfig", "MeetingTalkWidth"), 640); // untouched

    const TMeetingTalkGeometry g = TMeetingTalkGeometry::Read(cfg());
    EXPECT_TRUE(g.Maximized);
    // A maximized geometry reads as the default rectangle 166,176,565,502 and ignores the stored
    // width of 640.
    EXPECT_EQ(QRect(g.Left, g.Top, g.Width, g.Height), QRect(166, 176, 565, 502));
    TForm_meetingtalk* next = Open();
    EXPECT_TRUE(next->windowState() & Qt::WindowMaximized);
    next->close();
}
