// Received messages reach the user: a signed-in main window against the test communication
// server gets one-to-one, meeting, system and shake pushes, stores each once, queues it on
// the sender's node with the pending list, and opens it in the conversation window.
#include "conversations/LinkStateService.h"
#include "conversations/URichEdit.h"
#include "conversations/w_ShowSimpleArriveMessage.h"
#include "conversations/w_lookview.h"
#include "conversations/w_meetingtalk.h"
#include "conversations/w_othertalk.h"
#include "core/DataModule.h"
#include "core/GlobalParameter.h"
#include "core/QvDb.h"
#include "core/U_BaseClass.h"
#include "mainwindow/SessionCleanup.h"
#include "mainwindow/w_main.h"
#include "platform/IniFile.h"
#include "platform/MessageBox.h"
#include "platform/ui/w_messagebox.h"
#include "session/ChatRouter.h"
#include "session/Conversations.h"
#include "session/MessageTypes.h"
#include "session/UserSettings.h"
#include "tests/support/client/MainSession.h"
#include "tests/support/testserver/TestCommServer.h"

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextBrowser>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace testserver;

namespace {

constexpr qint64 kDemo = 10000001;
constexpr qint64 kLisi = 10000002;
constexpr qint64 kWangwu = 10000003;
const QString kRoom = QStringLiteral("10000001240520100100");

// The demo company with 李四 listed under a second department as well.
CompanyData Company()
{
    CompanyData d = DemoCompany();
    for (Account& a : d.companies.first().accounts)
        if (a.id == kLisi)
            a.departments.append(3);
    return d;
}

class IncomingTest : public ::testing::Test {
protected:
    TestCommServer server{Company()};
    clienttest::TMainSession session;
    Tform_main* form = nullptr;
    QStringList& sounds = session.sounds;
    QStringList& toasts = session.toasts; // "title|text|link"

    TForm_ShowSimpleArriveMessage* popup() const
    {
        return static_cast<TForm_ShowSimpleArriveMessage*>(form->ArrivalPopupWindow());
    }

    void SetUp() override
    {
        ASSERT_TRUE(server.start());
        ASSERT_TRUE(session.Prepare(server.port()));
        QDir().mkpath(session.home.filePath("Addins"));
        QFile(session.home.filePath("Addins/msg.wav")).open(QIODevice::WriteOnly);
        ASSERT_TRUE(session.SignIn(QStringLiteral("demo"), server.port(), [&] {
            return colleague(kLisi) && session.form->Bars.MeetingBar->FindMemberNode(kRoom);
        })) << server.dump().toStdString();
        form = session.form.get();
        ASSERT_TRUE(server.waitFor(isPacketIn(31, kDemo), 30000)) << server.dump().toStdString();
        CurrentAccount().Prefs.AutoOpenTalkOther = false;
        CurrentAccount().Prefs.EnableDouDong = true;
        CurrentAccount().Prefs.EnalbeAutoAnswer = true;
        CurrentAccount().Prefs.AlertEnableSoundOnNewMsg = true;
        CurrentAccount().Prefs.SoundFile.clear();
    }

    void TearDown() override
    {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (qobject_cast<TTalkWindow*>(w))
                delete w;
    }

    TBarNode* colleague(qint64 id) const
    {
        return session.form->Bars.ColleagueBar->FindMemberNode(QString::number(id));
    }
    bool wait(const std::function<bool()>& cond, int ms = 30000) { return server.waitUntil(cond, ms); }
    // The user is signed in again and ready on a connection other than old.
    bool readyAgainAfter(int old) { return server.waitReadyAgain(kDemo, old, 8000); }
    // Cuts the link and waits for the next connection.
    bool newConnection()
    {
        const int old = server.sessionOf(kDemo);
        server.cutLink(kDemo);
        return readyAgainAfter(old);
    }

    // Pushes are handed to the main thread one at a time, in order, and each is
    // acknowledged before it is handed on. Once the second of two later pushes is
    // acknowledged, the first was handled, and with it every earlier push and what those
    // posted (main-thread events and requests queued before that acknowledgement).
    bool pushesHandled()
    {
        const qint64 from = server.mark();
        server.pushContactMark(kDemo);
        server.pushContactMark(kDemo);
        return server.waitUntil(
            [&] {
                int acks = 0;
                for (const Event& e : server.events(from))
                    acks += isAck(132, kDemo)(e) ? 1 : 0;
                return acks == 2;
            },
            30000);
    }

    int count(const QString& table, const QString& where = QStringLiteral("1=1"))
    {
        const TDbRows r = CurrentAccount().Database->Query(
            CurrentAccount().Database->LogConnection,
            QStringLiteral("select count(*) as n from %1 where %2").arg(table, where));
        return r.ok && !r.isEmpty() ? r.value(0, QStringLiteral("n")).toInt() : -1;
    }
    // The texts of the chat lines stored, in the order of storing.
    QStringList storedTexts(const QString& meetingId = QStringLiteral("0"))
    {
        QStringList texts;
        const TDbRows r = CurrentAccount().Database->Query(
            CurrentAccount().Database->LogConnection,
            QStringLiteral("select 聊天内容 from 聊天记录 where 会议ID=? order by ID"), {meetingId});
        for (size_t i = 0; i < r.rows.size(); ++i)
            texts << MessageContentText(r.rows[i][0].toByteArray()).trimmed();
        return texts;
    }
    TForm_othertalk* talkWindow(qint64 id) const
    {
        return qobject_cast<TForm_othertalk*>(
            WindowOf(CurrentAccount().Data->OpenWindows.Find(QString::number(id))));
    }
};

TEST_F(IncomingTest, ClosedConversationWaitsFlashesAndOpensInOrder)
{
    server.pushChat(kLisi, kDemo, QStringLiteral("第一句"));
    server.pushChat(kLisi, kDemo, QStringLiteral("第二句"));
    server.pushChat(kWangwu, kDemo, QStringLiteral("王五的话"));
    ASSERT_TRUE(wait([&] { return form->PendingMessages.Count() == 3; })) << server.dump().toStdString();

    TBarNode* lisi = colleague(kLisi);
    EXPECT_EQ(storedTexts(), (QStringList{"第一句", "第二句", "王五的话"}));
    EXPECT_EQ(Conversations().UnreadCount(TConversations::ColleagueKey((lisi)->Data.ID())), 2);
    EXPECT_GT(lisi->Data.FlashState, 0);
    EXPECT_TRUE(form->Bars.ColleagueBar->FlashTimerActive());
    // One sound per turn of the event loop: lines that came together sound once.
    EXPECT_TRUE(wait([&] { return sounds.size() >= 1; }));
    EXPECT_LE(sounds.size(), 3);
    EXPECT_EQ(form->RecentContacts->Ids().mid(0, 2), (QStringList{"10000003", "10000002"}));
    // No notification area here: the title counts (at the end of the turn) and the pop-up
    // lists both senders.
    EXPECT_TRUE(wait([&] { return form->windowTitle().startsWith(QStringLiteral("(3) ")); }));
    ASSERT_TRUE(wait([&] { return popup()->isVisible(); }));
    EXPECT_TRUE(wait([&] { return popup()->VisibleButtons().size() == 2; }));

    // A double click on 李四 opens his window with both lines, red headers, in order.
    form->DirectoryNodeDblClick(form->Bars.ColleagueBar, lisi);
    TForm_othertalk* window = talkWindow(kLisi);
    ASSERT_NE(window, nullptr);
    const QString shown = window->Memo2->toPlainText();
    EXPECT_LT(shown.indexOf(QStringLiteral("李四     ")), shown.indexOf(QStringLiteral("第一句")));
    EXPECT_LT(shown.indexOf(QStringLiteral("第一句")), shown.indexOf(QStringLiteral("第二句")));
    EXPECT_EQ(Conversations().UnreadCount(TConversations::ColleagueKey((lisi)->Data.ID())), 0);
    EXPECT_EQ(lisi->Data.FlashState, 0);
    EXPECT_EQ(form->PendingMessages.Count(), 1);

    // Opening again only brings the window forward.
    form->OpenFriendTalk(form->Bars.ColleagueBar, lisi);
    EXPECT_EQ(talkWindow(kLisi), window);

    // The tray activation opens the newest waiting conversation: 王五's.
    form->TrayDblClick();
    ASSERT_NE(talkWindow(kWangwu), nullptr);
    EXPECT_TRUE(talkWindow(kWangwu)->Memo2->toPlainText().contains(QStringLiteral("王五的话")));
    EXPECT_TRUE(form->PendingMessages.IsEmpty());
    EXPECT_FALSE(form->windowTitle().startsWith(u'('));
    EXPECT_FALSE(form->Bars.ColleagueBar->FlashTimerActive());
    EXPECT_EQ(count(QStringLiteral("聊天记录")), 3);

    // An open window gets the next line at once; nothing waits.
    server.pushChat(kLisi, kDemo, QStringLiteral("第三句"));
    ASSERT_TRUE(wait([&] { return window->Memo2->toPlainText().contains(QStringLiteral("第三句")); }));
    EXPECT_TRUE(form->PendingMessages.IsEmpty());
    EXPECT_EQ(Conversations().UnreadCount(TConversations::ColleagueKey((lisi)->Data.ID())), 0);
    EXPECT_EQ(count(QStringLiteral("聊天记录")), 4);
}

TEST_F(IncomingTest, ArrivalPopupButtonAndAutomaticOpening)
{
    server.pushChat(kLisi, kDemo, QStringLiteral("看这里"));
    ASSERT_TRUE(wait([&] { return popup()->VisibleButtons().size() == 1; }));
    popup()->VisibleButtons().first()->click();
    ASSERT_NE(talkWindow(kLisi), nullptr);
    EXPECT_TRUE(talkWindow(kLisi)->Memo2->toPlainText().contains(QStringLiteral("看这里")));
    EXPECT_TRUE(form->PendingMessages.IsEmpty());
    delete talkWindow(kLisi);

    // "查看全部" opens every waiting conversation.
    server.pushChat(kLisi, kDemo, QStringLiteral("一"));
    server.pushChat(kWangwu, kDemo, QStringLiteral("二"));
    ASSERT_TRUE(wait([&] { return form->PendingMessages.Count() == 2; }));
    ASSERT_TRUE(wait([&] { return popup()->isVisible(); }));
    popup()->Label_SeeAll->click();
    ASSERT_NE(talkWindow(kLisi), nullptr);
    ASSERT_NE(talkWindow(kWangwu), nullptr);
    EXPECT_TRUE(talkWindow(kWangwu)->Memo2->toPlainText().contains(QStringLiteral("二")));
    EXPECT_TRUE(form->PendingMessages.IsEmpty());
    delete talkWindow(kLisi);

    // With automatic opening the window opens by itself and nothing is pending.
    CurrentAccount().Prefs.AutoOpenTalkOther = true;
    server.pushChat(kLisi, kDemo, QStringLiteral("自己打开"));
    ASSERT_TRUE(wait([&] { return talkWindow(kLisi) != nullptr; }));
    EXPECT_TRUE(talkWindow(kLisi)->Memo2->toPlainText().contains(QStringLiteral("自己打开")));
    EXPECT_TRUE(form->PendingMessages.IsEmpty());
    EXPECT_EQ(colleague(kLisi)->Data.FlashState, 0);
}

TEST_F(IncomingTest, ColleagueInTwoDepartmentsOpensFromEitherNode)
{
    const TNodeList nodes = form->Bars.ColleagueBar->Model()->MembersWithId(QString::number(kLisi));
    ASSERT_EQ(nodes.size(), 2);
    server.pushChat(kLisi, kDemo, QStringLiteral("两个部门"));
    server.pushChat(kLisi, kDemo, QStringLiteral("都能打开"));
    ASSERT_TRUE(wait([&] { return form->PendingMessages.Count() == 2; }));
    TBarNode* other = nodes[0] == colleague(kLisi) ? nodes[1] : nodes[0];
    form->DirectoryNodeDblClick(form->Bars.ColleagueBar, other);
    ASSERT_NE(talkWindow(kLisi), nullptr);
    const QString shown = talkWindow(kLisi)->Memo2->toPlainText();
    EXPECT_TRUE(shown.contains(QStringLiteral("两个部门")) && shown.contains(QStringLiteral("都能打开")));
    EXPECT_TRUE(form->PendingMessages.IsEmpty());
    for (TBarNode* n : nodes) {
        EXPECT_EQ(Conversations().UnreadCount(TConversations::ColleagueKey((n)->Data.ID())), 0);
        EXPECT_EQ(n->Data.FlashState, 0);
    }
    EXPECT_FALSE(form->Bars.ColleagueBar->FlashTimerActive());
}

TEST_F(IncomingTest, PreviewTakesChatLinesWhileOffersKeepWaiting)
{
    server.pushChat(kLisi, kDemo, QStringLiteral("预览这一句"));
    ASSERT_TRUE(wait([&] { return popup()->isVisible(); }));
    popup()->Label_ignore->click();
    auto* preview = qobject_cast<TForm_lookview*>(
        WindowOf(CurrentAccount().Data->OpenWindows.Find(QStringLiteral("预览"))));
    ASSERT_NE(preview, nullptr);
    EXPECT_TRUE(preview->Memo1->toPlainText().contains(QStringLiteral("预览这一句")));
    EXPECT_TRUE(form->PendingMessages.IsEmpty());

    server.pushChat(kLisi, kDemo, QStringLiteral("再来一句"));
    server.pushChat(kLisi, kDemo, QStringLiteral("offer-key"), 249);
    ASSERT_TRUE(wait([&] {
        return Conversations().UnreadCount(TConversations::ColleagueKey((colleague(kLisi))->Data.ID())) == 1;
    }));
    EXPECT_TRUE(preview->Memo1->toPlainText().contains(QStringLiteral("再来一句")));
    EXPECT_EQ(form->PendingMessages.Count(), 1); // the offer waits on the node
    EXPECT_EQ(count(QStringLiteral("聊天记录")), 2);
}

TEST_F(IncomingTest, MeetingLinesAreStoredQueuedAndReplayed)
{
    server.pushMeetingMessage(kLisi, kDemo, kRoom, QStringLiteral("会议第一句"));
    server.pushMeetingMessage(kWangwu, kDemo, kRoom, QStringLiteral("文件通知"), 151);
    server.pushMeetingMessage(kLisi, kDemo, QStringLiteral("99999999999999999999"),
                              QStringLiteral("无此会议"));
    TBarNode* room = form->Bars.MeetingBar->FindMemberNode(kRoom);
    ASSERT_TRUE(wait([&] {
        return Conversations().UnreadCount(TConversations::MeetingKey((room)->Data.ID())) == 2;
    })) << server.dump().toStdString();
    ASSERT_TRUE(pushesHandled());
    EXPECT_EQ(storedTexts(kRoom), QStringList{QStringLiteral("会议第一句")}); // 151 is not stored
    EXPECT_EQ(form->PendingMessages.Count(), 2);

    form->DirectoryNodeDblClick(form->Bars.MeetingBar, room);
    auto* window = qobject_cast<TForm_meetingtalk*>(WindowOf(CurrentAccount().Data->OpenWindows.Find(kRoom)));
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->Memo2->toPlainText().contains(QStringLiteral("会议第一句")));
    EXPECT_EQ(Conversations().UnreadCount(TConversations::MeetingKey((room)->Data.ID())), 0);
    EXPECT_TRUE(form->PendingMessages.IsEmpty());

    server.pushMeetingMessage(kWangwu, kDemo, kRoom, QStringLiteral("会议第二句"));
    ASSERT_TRUE(wait([&] { return window->Memo2->toPlainText().contains(QStringLiteral("会议第二句")); }));
}

// The first line of a new multi-person chat may come before the change that makes the chat:
// it waits for the chat's node, then is queued, counted and shown once, like later lines.
TEST_F(IncomingTest, FirstLineOfANewChatWaitsForTheChat)
{
    const QString chat = QStringLiteral("10000002261213221500");
    server.pushMeetingMessage(kLisi, kDemo, chat, QStringLiteral("新会话第一句"));
    ASSERT_TRUE(pushesHandled());
    EXPECT_EQ(form->Bars.MeetingBar->FindMemberNode(chat), nullptr);
    EXPECT_TRUE(form->PendingMessages.IsEmpty());

    Meeting meeting;
    meeting.id = chat;
    meeting.title = QStringLiteral("和张三多人聊天");
    meeting.type = 1;
    meeting.creator = kLisi;
    meeting.members = {kLisi, kDemo};
    server.pushMeetingChange(kDemo, meeting, 0);
    TBarNode* node = nullptr;
    ASSERT_TRUE(wait([&] { return (node = form->Bars.MeetingBar->FindMemberNode(chat)) != nullptr; }));
    EXPECT_EQ(Conversations().UnreadCount(TConversations::MeetingKey((node)->Data.ID())), 1);
    EXPECT_EQ(form->PendingMessages.Count(), 1);
    EXPECT_TRUE(wait([&] { return popup()->isVisible(); }));
    EXPECT_EQ(storedTexts(chat), QStringList{QStringLiteral("新会话第一句")});

    form->DirectoryNodeDblClick(form->Bars.MeetingBar, node);
    auto* window = qobject_cast<TForm_meetingtalk*>(WindowOf(CurrentAccount().Data->OpenWindows.Find(chat)));
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->Memo2->toPlainText().count(QStringLiteral("新会话第一句")), 1);
    server.pushMeetingMessage(kLisi, kDemo, chat, QStringLiteral("新会话第二句"));
    ASSERT_TRUE(wait([&] { return window->Memo2->toPlainText().contains(QStringLiteral("新会话第二句")); }));
    EXPECT_EQ(window->Memo2->toPlainText().count(QStringLiteral("新会话第一句")), 1);
}

// The texts of the display's links.
QStringList LinkTexts(QTextEdit* display)
{
    QStringList links;
    for (QTextBlock block = display->document()->begin(); block.isValid(); block = block.next())
        for (auto it = block.begin(); !it.atEnd(); ++it)
            if (it.fragment().charFormat().isAnchor())
                links << it.fragment().text();
    return links;
}

// An offline file's notice reaches its chat window once, with its link, by every road: after
// the user went offline and back, and when the arrival pop-up's preview was opened first.
TEST_F(IncomingTest, OfflineFileNoticeReachesTheChatWindowWithItsLink)
{
    const QString notice = QStringLiteral("向您发送了离线文件报告.txt下载");
    const int old = server.sessionOf(kDemo);
    form->ChangePresence(1); // 下线
    ASSERT_TRUE(wait([&] { return server.sessionOf(kDemo) != old; }));
    form->ChangePresence(0); // 在线
    ASSERT_TRUE(readyAgainAfter(old)) << server.dump().toStdString();
    server.pushChat(kLisi, kDemo, notice);
    ASSERT_TRUE(wait([&] { return form->PendingMessages.Count() == 1; }, 30000))
        << server.dump().toStdString();

    // The preview shows ordinary lines; for the notice the chat opens, where its link works.
    ASSERT_TRUE(wait([&] { return popup()->isVisible(); }));
    popup()->Label_ignore->click();
    EXPECT_EQ(Conversations().UnreadCount(TConversations::ColleagueKey((colleague(kLisi))->Data.ID())), 0);
    TForm_othertalk* window = talkWindow(kLisi);
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->Memo2->toPlainText().count(notice), 1);
    EXPECT_TRUE(LinkTexts(window->Memo2).contains(QStringLiteral("报告.txt下载")))
        << LinkTexts(window->Memo2).join(u'|').toStdString();
    EXPECT_TRUE(form->PendingMessages.IsEmpty());
}

// Quiet multi-person chats are offered for clearing at most once a session, never over
// another dialog (the question waits for it), in a box whose labels are whole and which
// leaves the other windows their input.
TEST_F(IncomingTest, QuietChatsAreOfferedOnceAndNeverOverAnotherDialog)
{
    Meeting quiet;
    quiet.id = QStringLiteral("10000002250101090000"); // made long ago, never a line
    quiet.title = QStringLiteral("安静的会话");
    quiet.type = 1;
    quiet.creator = kLisi;
    quiet.members = {kLisi, kDemo};
    server.pushMeetingChange(kDemo, quiet, 0);
    ASSERT_TRUE(wait([&] { return form->Bars.MeetingBar->FindMemberNode(quiet.id) != nullptr; }));
    CurrentAccount().Prefs.EnableClearSession = true;
    CurrentAccount().Prefs.ClearSessionDay = 5;
    auto question = [&] {
        return form->findChild<TForm_messagebox*>(QStringLiteral("SessionCleanupQuestion"));
    };

    form->findChild<TSessionCleanup*>(QStringLiteral("SessionCleanup"))->RetryMs = 20;
    auto* other = new QDialog(form);
    other->show();
    form->OfferSessionCleanup();
    EXPECT_EQ(question(), nullptr);
    other->close();
    TForm_messagebox* box = nullptr;
    ASSERT_TRUE(wait([&] { return (box = question()) != nullptr && box->isVisible(); }));
    EXPECT_EQ(box->label1->text(), QStringLiteral("您有5天没活动的多人会话，是否自动清除？"));
    EXPECT_EQ(box->windowModality(), Qt::WindowModal);
    for (QPushButton* button : {box->spSkinButton1, box->spSkinButton2, box->spSkinButton3}) {
        EXPECT_GE(button->width(), button->sizeHint().width());
        EXPECT_LE(button->geometry().right(), box->width() - 1);
    }
    box->spSkinButton2->click(); // 否
    ASSERT_TRUE(wait([&] { return question() == nullptr || !question()->isVisible(); }));

    // The timer of a later sign-in does not ask again in this session.
    form->OfferSessionCleanup();
    EXPECT_TRUE(question() == nullptr || !question()->isVisible());
    EXPECT_NE(form->Bars.MeetingBar->FindMemberNode(quiet.id), nullptr);
    delete other;
}

// A lost server link is said where the user looks: the main window's title and every open
// chat window say it is lost and reconnecting, then back; text typed meanwhile stays.
TEST_F(IncomingTest, LostLinkIsSaidInTheTitleAndChatWindowsAndTypedTextStays)
{
    form->OpenFriendTalk(form->Bars.ColleagueBar, colleague(kLisi));
    TForm_othertalk* window = talkWindow(kLisi);
    ASSERT_NE(window, nullptr);
    EXPECT_FALSE(window->LinkBanner->isVisible());
    const int rows = count(QStringLiteral("聊天记录"));

    server.setListening(false);
    ASSERT_TRUE(server.cutLink(kDemo));
    ASSERT_TRUE(wait([&] { return form->windowTitle().contains(linkstate::LostText); }, 10000))
        << form->windowTitle().toStdString();
    EXPECT_TRUE(window->LinkBanner->isVisible());
    EXPECT_EQ(window->LinkBanner->text(), linkstate::LostText);
    window->memo_talk->setPlainText(QStringLiteral("断线时写的"));
    window->Button4->click();
    EXPECT_EQ(window->memo_talk->toPlainText(), QStringLiteral("断线时写的"));
    EXPECT_EQ(window->LinkBanner->text(), linkstate::NotSentText);
    EXPECT_EQ(count(QStringLiteral("聊天记录")), rows);

    const qint64 from = server.mark();
    server.setListening(true);
    ASSERT_TRUE(wait([&] { return form->windowTitle().contains(linkstate::BackText); }, 20000))
        << form->windowTitle().toStdString() << server.dump().toStdString();
    EXPECT_EQ(window->LinkBanner->text(), linkstate::BackText);
    EXPECT_EQ(window->memo_talk->toPlainText(), QStringLiteral("断线时写的"));
    window->Button4->click();
    EXPECT_TRUE(server.waitFor(isPacketIn(29, kDemo), 30000, from));
    EXPECT_TRUE(window->memo_talk->toPlainText().isEmpty());
}

TEST_F(IncomingTest, SystemMessagesByType)
{
    const QLabel* unread = form->findChild<QLabel*>(QStringLiteral("buttonnotread"));
    ASSERT_TRUE(unread);
    const QString before = unread->text();
    server.pushSystemNotice(kDemo, 0, QStringLiteral("系统通知<一>"));
    server.pushSystemNotice(kDemo, 242, QStringLiteral("不处理"));
    server.pushSystemNotice(kDemo, 241, QStringLiteral("开会了"));
    server.pushSystemNotice(kDemo, 1, QStringLiteral("看网页"), QStringLiteral("http://example.invalid/"));
    server.pushSystemNotice(kDemo, 255, QStringLiteral("手机来信"), QStringLiteral("13800000000"));
    ASSERT_TRUE(wait([&] { return count(QStringLiteral("收件表")) == 2 && toasts.size() == 2; }))
        << server.dump().toStdString();
    // The notice and the customer's reply both wait in the inbox.
    EXPECT_EQ(unread->text().toInt(), before.toInt() + 2);
    EXPECT_EQ(count(QStringLiteral("收件表"), QStringLiteral("内容='系统通知<一>' and 阅读标志=0")), 1);
    EXPECT_EQ(count(QStringLiteral("收件表"), QStringLiteral("号码='13800000000'")), 1);
    EXPECT_EQ(form->findChild<TChatRouter*>(QStringLiteral("ChatRouter"))->PhoneTexts(), 1);
    const auto* history = form->findChild<QToolButton*>(QStringLiteral("spSkinSpeedButton1"));
    ASSERT_TRUE(history);
    EXPECT_EQ(history->text(), QStringLiteral("历史(1)"));
    EXPECT_EQ(toasts, (QStringList{QStringLiteral("提醒|开会了|"),
                                   QStringLiteral("打开网址查看|看网页|http://example.invalid/")}));
    EXPECT_TRUE(sounds.isEmpty());

    server.pushKick(kDemo);
    ASSERT_TRUE(wait([&] { return toasts.size() == 3; }));
    EXPECT_EQ(toasts.last(), QStringLiteral("提醒|相同号码登录，您被强迫下线|"));
    EXPECT_EQ(CurrentAccount().Client->Status.load(), 1);
}

// A reply far longer than any inbox shows is stored bounded (the open inbox reads it at
// once); a reply written again after a reconnect is stored once.
TEST_F(IncomingTest, InboxRowsAreBoundedAndStoredOnce)
{
    const QString longText = QString(SystemTextLimit, u'长') + QString(SystemTextLimit * 2, u'x');
    server.pushSystemNotice(kDemo, 255, longText, QStringLiteral("13800000001"));
    ASSERT_TRUE(wait([&] { return count(QStringLiteral("收件表")) == 1; })) << server.dump().toStdString();
    const TDbRows r = CurrentAccount().Database->Query(CurrentAccount().Database->LogConnection,
                                                       QStringLiteral("select 内容 from 收件表"));
    ASSERT_EQ(r.rows.size(), 1u);
    EXPECT_EQ(r.rows[0][0].toString(), QString(SystemTextLimit, u'长'));

    // The same reply written again on a new connection (its acknowledgement was lost).
    const QString body = QStringLiteral(
        "<?xml version=\"1.0\" encoding=\"GB2312\"?><root><消息类型>255</消息类型><id>0</id>"
        "<发送时间>2026-03-02 09:58:01</发送时间><目标好友id>10000001,</目标好友id><消息内容>好的</消息内容>"
        "<扩展内容>MTM4MDAwMDAwMDI=</扩展内容></root>");
    server.push(kDemo, 29, body);
    ASSERT_TRUE(pushesHandled());
    ASSERT_TRUE(newConnection());
    Conversations().ForgetDeliveries();
    server.push(kDemo, 29, body);
    ASSERT_TRUE(pushesHandled());
    EXPECT_EQ(count(QStringLiteral("收件表"), QStringLiteral("内容='好的'")), 1);
}

TEST_F(IncomingTest, ShakeOpensTheWindowOnlyWhenAccepted)
{
    CurrentAccount().Prefs.EnableDouDong = false;
    server.pushChat(kLisi, kDemo, QString(), 237);
    ASSERT_TRUE(server.waitFor(isAck(29, kDemo), 30000));
    ASSERT_TRUE(pushesHandled());
    EXPECT_EQ(talkWindow(kLisi), nullptr);

    CurrentAccount().Prefs.EnableDouDong = true;
    server.pushChat(kLisi, kDemo, QStringLiteral("x"), 237);
    ASSERT_TRUE(wait([&] { return talkWindow(kLisi) != nullptr; }));
    EXPECT_TRUE(
        talkWindow(kLisi)->Memo2->toPlainText().contains(QStringLiteral("李四给您发送了一个窗口抖动。")));
    EXPECT_EQ(toasts, QStringList{QStringLiteral("抖动提醒|李四给您发送了一个窗口抖动。|10000002")});
    EXPECT_EQ(count(QStringLiteral("聊天记录")), 0);
}

TEST_F(IncomingTest, AutomaticReplyGoesOutOnceWhileAway)
{
    server.setPresence(kLisi, 0);
    ASSERT_TRUE(wait([&] { return AsFriend(colleague(kLisi)->Data.ItemData)->Status == 0; }));
    CurrentAccount().Client->Status = 3;
    const qint64 start = server.mark();
    server.pushChat(kLisi, kDemo, QStringLiteral("在吗"));
    const auto reply = server.waitFor(isPacketIn(29, kDemo), 30000, start);
    ASSERT_TRUE(reply) << server.dump(start).toStdString();
    EXPECT_EQ(codec::unbase64Text(reply->field(QStringLiteral("扩展内容"))), QStringLiteral("自动回复"));
    EXPECT_EQ(reply->field(QStringLiteral("目标好友id")).remove(u',').trimmed(), QString::number(kLisi));

    // Neither an automatic reply nor a file offer is answered.
    server.pushChat(kLisi, kDemo, QStringLiteral("自动回复"));
    server.pushChat(kLisi, kDemo, QStringLiteral("offer-key"), 249);
    ASSERT_TRUE(wait([&] {
        return Conversations().UnreadCount(TConversations::ColleagueKey((colleague(kLisi))->Data.ID())) == 3;
    }));
    ASSERT_TRUE(pushesHandled());
    int replies = 0;
    for (const Event& e : server.events(start))
        replies += e.kind == EventKind::PacketIn && e.code == 29 && e.header.reply == 0;
    EXPECT_EQ(replies, 1);
}

// Lines that come only in their plain form get their rich form rebuilt one by one: a face at
// the end of one line does not turn the next line's letters into pictures.
TEST_F(IncomingTest, LinesRebuiltFromThePlainFormKeepTheirText)
{
    QImage face(16, 16, QImage::Format_RGB32);
    face.fill(Qt::yellow);
    QDir().mkpath(session.home.filePath("face"));
    ASSERT_TRUE(face.save(session.home.filePath("face/9.gif"), "PNG"));
    server.pushChat(kLisi, kDemo, QStringLiteral("好/pjoehds10"));
    server.pushChat(kLisi, kDemo, QStringLiteral("hello there"));
    ASSERT_TRUE(pushesHandled());
    const QStringList texts = storedTexts();
    ASSERT_EQ(texts.size(), 2);
    EXPECT_EQ(texts[0], QStringLiteral("好[图片]"));
    EXPECT_EQ(texts[1], QStringLiteral("hello there"));
}

// A line from someone not in the colleague list is logged, kept in the history under the
// sender's id and shown: its chat opens, named by the id, with the line in it.
TEST_F(IncomingTest, UnknownSenderIsKeptUnderTheIdAndShown)
{
    server.pushChat(99999999, kDemo, QStringLiteral("陌生人"));
    ASSERT_TRUE(server.waitFor(isAck(29, kDemo), 30000));
    ASSERT_TRUE(pushesHandled());
    const TDbRows r =
        CurrentAccount().Database->Query(CurrentAccount().Database->LogConnection,
                                         QStringLiteral("select 好友ID, 好友姓名, 聊天内容 from 聊天记录"));
    ASSERT_TRUE(r.ok);
    ASSERT_EQ(r.rows.size(), 1u);
    EXPECT_EQ(r.rows[0][0].toString(), QStringLiteral("99999999"));
    EXPECT_EQ(r.rows[0][1].toString(), QStringLiteral("99999999"));
    EXPECT_EQ(MessageContentText(r.rows[0][2].toByteArray()).trimmed(), QStringLiteral("陌生人"));
    TForm_othertalk* window = nullptr;
    ASSERT_TRUE(wait([&] { return (window = talkWindow(99999999)) != nullptr; }));
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(window->windowTitle().contains(QStringLiteral("99999999")))
        << window->windowTitle().toStdString();
    EXPECT_TRUE(wait([&] { return window->Memo2->toPlainText().contains(QStringLiteral("陌生人")); }))
        << window->Memo2->toPlainText().toStdString();
    EXPECT_EQ(Conversations().UnreadCount(TConversations::ColleagueKey(QStringLiteral("99999999"))), 0);
    // A second line goes to the open window.
    server.pushChat(99999999, kDemo, QStringLiteral("还是我"));
    ASSERT_TRUE(pushesHandled());
    EXPECT_TRUE(wait([&] { return window->Memo2->toPlainText().contains(QStringLiteral("还是我")); }));
    EXPECT_EQ(talkWindow(99999999), window);
}

// Lines that carry their sender's mark (消息标识, as every line of this client does) are
// told apart by it: an equal line of the same second that comes on a new connection is a
// new line, while the same line written again (the same mark) is stored once.
TEST_F(IncomingTest, EqualLinesWithTheirMarksSurviveALinkCut)
{
    auto body = [](const QString& mark) {
        return QStringLiteral(
                   "<?xml version=\"1.0\" encoding=\"GB2312\"?><root><消息类型>0</消息类型><id>10000002</id>"
                   "<发送时间>2026-03-02 "
                   "09:58:01</发送时间><目标好友id>10000001,</目标好友id><消息内容></消息内容>"
                   "<扩展内容>b2s=</扩展内容><消息标识>%1</消息标识></root>")
            .arg(mark);
    };
    server.push(kDemo, 29, body(QStringLiteral("a1")));
    ASSERT_TRUE(pushesHandled());
    EXPECT_EQ(storedTexts(), QStringList({"ok"}));
    // The second equal line comes after the link was cut, then the first is written again.
    ASSERT_TRUE(newConnection());
    server.push(kDemo, 29, body(QStringLiteral("a2")));
    ASSERT_TRUE(pushesHandled());
    EXPECT_EQ(storedTexts(), QStringList({"ok", "ok"}));
    server.push(kDemo, 29, body(QStringLiteral("a1")));
    ASSERT_TRUE(pushesHandled());
    EXPECT_EQ(storedTexts(), QStringList({"ok", "ok"}));
    // A new run knows both from their rows, and takes a third.
    Conversations().ForgetDeliveries();
    ASSERT_TRUE(newConnection());
    for (const char* mark : {"a2", "a3", "a1"})
        server.push(kDemo, 29, body(QString::fromLatin1(mark)));
    ASSERT_TRUE(pushesHandled());
    EXPECT_EQ(storedTexts(), QStringList({"ok", "ok", "ok"}));
}

// Equal lines sent within one second are all kept on one connection; the same pushes written
// again on a later connection, or after the program started again, are stored once.
TEST_F(IncomingTest, EqualLinesAreKeptAndWrittenAgainOnlyOnce)
{
    const QString body = QStringLiteral(
        "<?xml version=\"1.0\" encoding=\"GB2312\"?><root><消息类型>0</消息类型><id>10000002</id>"
        "<发送时间>2026-03-02 09:58:01</发送时间><目标好友id>10000001,</目标好友id><消息内容></消息内容>"
        "<扩展内容>b2s=</扩展内容></root>");
    for (int i = 0; i < 3; ++i)
        server.push(kDemo, 29, body);
    ASSERT_TRUE(pushesHandled());
    EXPECT_EQ(storedTexts(), QStringList({"ok", "ok", "ok"}));

    // Two of the three written again on the next connection.
    ASSERT_TRUE(newConnection());
    server.push(kDemo, 29, body);
    server.push(kDemo, 29, body);
    ASSERT_TRUE(pushesHandled());
    EXPECT_EQ(storedTexts().size(), 3);
    // A new run knows them from their rows.
    Conversations().ForgetDeliveries();
    ASSERT_TRUE(newConnection());
    for (int i = 0; i < 3; ++i)
        server.push(kDemo, 29, body);
    ASSERT_TRUE(pushesHandled());
    EXPECT_EQ(storedTexts().size(), 3);
    EXPECT_EQ(Conversations().UnreadCount(TConversations::ColleagueKey((colleague(kLisi))->Data.ID())), 3);
}

TEST_F(IncomingTest, PushesWrittenAgainAfterLinkCutsAreStoredOnce)
{
    // Short resend pauses; what is unacknowledged when a link ends is delivered again after the
    // next sign-in, so some pushes reach the client twice.
    server.updatePolicy([](Policy& p) {
        p.resendIntervalMs = 300;
        p.recordPackets = false;
    });
    constexpr int kCount = 500;
    QRandomGenerator random(17);
    QList<int> cuts;
    for (int i = 0; i < 4; ++i)
        cuts << int(random.bounded(20, kCount - 20));
    for (int i = 0; i < kCount; ++i) {
        server.pushChat(kLisi, kDemo, QStringLiteral("消息%1").arg(i));
        if (cuts.contains(i)) {
            const int old = server.sessionOf(kDemo);
            server.cutLink(kDemo);
            ASSERT_TRUE(server.waitReadyAgain(kDemo, old, 5000));
        }
    }
    ASSERT_TRUE(wait([&] { return count(QStringLiteral("聊天记录")) >= kCount; }, 30000))
        << count(QStringLiteral("聊天记录"));
    // Everything acknowledged, nothing left to write again.
    ASSERT_TRUE(wait(
        [&] {
            for (const SessionInfo& s : server.sessions())
                if (s.user == kDemo && s.unackedPushes > 0)
                    return false;
            return true;
        },
        10000));
    const QStringList texts = storedTexts();
    EXPECT_EQ(texts.size(), kCount);
    EXPECT_EQ(QSet<QString>(texts.begin(), texts.end()).size(), kCount);
    EXPECT_EQ(Conversations().UnreadCount(TConversations::ColleagueKey((colleague(kLisi))->Data.ID())),
              kCount);
}

} // namespace

// A colleague may write as soon as the link is up: a line that arrives before the colleague
// list waits for it instead of being dropped for an unknown sender.
namespace {
TEST(IncomingBeforeDirectory, ALineThatComesBeforeTheColleagueListIsKept)
{
    TestCommServer server{Company()};
    ASSERT_TRUE(server.start());
    server.addReplyRule(ReplyRule::holdNext(21));
    clienttest::TMainSession session;
    ASSERT_TRUE(session.Prepare(server.port()));
    CurrentAccount().Prefs.AutoOpenTalkOther = false;
    session.SignIn(QStringLiteral("demo"), server.port(), {}, 0);
    ASSERT_TRUE(server.waitFor(isPacketIn(21, kDemo), 30000)) << server.dump().toStdString();

    const qint64 from = server.mark();
    server.pushChat(kLisi, kDemo, QStringLiteral("早到的话"));
    // A reminder waits for nothing: once it is acknowledged, the line before it has been taken
    // (and is not acknowledged while it only waits).
    const quint32 reminder = server.pushSystemNotice(kDemo, msgtype::Reminder, QStringLiteral("提醒"));
    ASSERT_TRUE(server.waitFor(
        [&](const Event& e) { return e.kind == EventKind::AckReceived && e.seq == reminder; }, 30000, from));
    EXPECT_EQ(server.countEvents(EventKind::AckReceived, 29, from), 1);
    Tform_main* form = session.form.get();
    EXPECT_TRUE(form->PendingMessages.IsEmpty());

    ASSERT_EQ(server.releaseHeld(), 1);
    ASSERT_TRUE(clienttest::WaitFor([&] { return !form->PendingMessages.IsEmpty(); }, 30000));
    ASSERT_TRUE(server.waitFor(isAck(29, kDemo), 30000, from)); // once stored
    const TDbRows r =
        CurrentAccount().Database->Query(CurrentAccount().Database->LogConnection,
                                         QStringLiteral("select 聊天内容 from 聊天记录 where 会议ID='0'"));
    ASSERT_TRUE(r.ok);
    ASSERT_EQ(r.rows.size(), 1u);
    EXPECT_EQ(MessageContentText(r.rows[0][0].toByteArray()).trimmed(), QStringLiteral("早到的话"));
}
} // namespace
