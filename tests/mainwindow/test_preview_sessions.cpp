// The arrival pop-up and the preview of a signed-in main window: messages of two colleagues
// and a meeting wait, are listed, previewed together and answered at once.
#include "conversations/w_ShowSimpleArriveMessage.h"
#include "conversations/w_lookview.h"
#include "conversations/w_meetingtalk.h"
#include "conversations/w_othertalk.h"
#include "mainwindow/TrayIcon.h"
#include "tests/mainwindow/main_session.h"
#include "tests/support/testserver/TestCommServer.h"

#include <QLabel>
#include <QTextBrowser>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace testserver;

namespace {

// The meeting's key: SetUp waits until the meeting bar lists it, and the reply-all check looks for
// an open conversation under it.
const QString kRoom = QStringLiteral("10000001240520100100");

// Each test runs against its own test communication server holding the demo company, with demo
// signed in, so every push the server makes lands in this one session.
class PreviewSession : public ::testing::Test {
protected:
    TestCommServer server{DemoCompany()};
    TMainSession me;

    void SetUp() override
    {
        ASSERT_TRUE(server.start());
        ASSERT_TRUE(me.SignIn(QStringLiteral("demo"), server.port()));
        // The meeting bar fills only after sign-in has returned, so the wait comes before any test
        // pushes a meeting message.
        ASSERT_TRUE(clienttest::WaitFor([&] { return me.form->Bars.MeetingBar->FindMemberNode(kRoom); }));
        // Set after sign-in; the tests then expect arrivals to wait in the pending list, which
        // they count, rather than open windows.
        CurrentAccount().Prefs.AutoOpenTalkOther = false;
    }
    TForm_ShowSimpleArriveMessage* popup() const
    {
        // static_cast: nothing checks that the form's arrival window really is this pop-up type.
        return static_cast<TForm_ShowSimpleArriveMessage*>(me.form->ArrivalPopupWindow());
    }
    TForm_lookview* preview() const
    {
        // qobject_cast gives null when no window is registered under "预览" or it is of another
        // kind, which is how the tests see the preview gone.
        return qobject_cast<TForm_lookview*>(
            WindowOf(CurrentAccount().Data->OpenWindows.Find(QStringLiteral("预览"))));
    }
    QWidget* talk(const QString& key) const
    {
        // The key is a colleague's ID as decimal text, or the meeting's or vote's own ID.
        return qobject_cast<QWidget*>(WindowOf(CurrentAccount().Data->OpenWindows.Find(key)));
    }
};

} // namespace

TEST_F(PreviewSession, PopupListsPreviewShowsAllAndReplyAllOpensEveryConversation)
{
    TForm_ShowSimpleArriveMessage* pop = popup();
    ASSERT_NE(pop, nullptr);
    server.pushChat(kLisi, kDemo, QStringLiteral("李四一"));
    server.pushChat(kLisi, kDemo, QStringLiteral("李四二"));
    server.pushChat(kWangwu, kDemo, QStringLiteral("王五一"));
    server.pushMeetingMessage(kLisi, kDemo, kRoom, QStringLiteral("会议一"));
    // Four waiting messages in all: two from 李四, one from 王五 and one in the meeting; each message
    // counts, not each conversation.
    ASSERT_TRUE(clienttest::WaitFor([&] { return me.form->PendingMessages.Count() == 4; }))
        << server.dump().toStdString();

    // One button per conversation with its count, in arrival order.
    me.form->TrayMouseMove();
    ASSERT_TRUE(clienttest::WaitFor([&] { return pop->VisibleButtons().size() == 3; }));
    QStringList counts;
    for (QToolButton* button : pop->VisibleButtons())
        counts << button->toolTip();
    // Each button's tooltip carries its conversation's count: 李四 two, 王五 one, the meeting one.
    EXPECT_EQ(counts, (QStringList{"2", "1", "1"}));
    // With three buttons listed the expected height is 2 × 22 + 80 = 124 pixels.
    EXPECT_EQ(pop->height(), 2 * 22 + 80);

    // "预览": everything in one window, nothing waits any more, the pop-up is gone.
    pop->Label_ignore->click();
    TForm_lookview* shown = preview();
    ASSERT_NE(shown, nullptr);
    EXPECT_TRUE(shown->isVisible());
    EXPECT_EQ(shown->MessageCount(), 4);
    EXPECT_EQ(shown->Label1->text(), QStringLiteral("共有4条信息"));
    const QString text = shown->Memo1->toPlainText();
    for (const char* line : {"李四一", "李四二", "王五一", "会议一"})
        EXPECT_TRUE(text.contains(QString::fromUtf8(line))) << line;
    EXPECT_TRUE(me.form->PendingMessages.IsEmpty());
    EXPECT_FALSE(pop->isVisible());

    // A message arriving meanwhile joins the preview instead of waiting.
    server.pushChat(kWangwu, kDemo, QStringLiteral("王五二"));
    // The fifth message goes straight into the open preview, so the pending list stays empty and
    // the label follows.
    ASSERT_TRUE(clienttest::WaitFor([&] { return shown->MessageCount() == 5; }));
    EXPECT_EQ(shown->Label1->text(), QStringLiteral("共有5条信息"));
    EXPECT_TRUE(me.form->PendingMessages.IsEmpty());

    // "回复全部" opens the three conversations; the preview stays.
    shown->Button1->click();
    EXPECT_NE(talk(QString::number(kLisi)), nullptr);
    EXPECT_NE(talk(QString::number(kWangwu)), nullptr);
    EXPECT_NE(talk(kRoom), nullptr);
    EXPECT_TRUE(shown->isVisible());
    EXPECT_TRUE(me.form->PendingMessages.IsEmpty());
    EXPECT_FALSE(me.form->windowTitle().startsWith(u'('));
    // Without a notification area there may be no tray icon, so its blink is checked only when one
    // was found.
    if (auto* tray = me.form->findChild<TQvTrayIcon*>(QStringLiteral("TrayIcon"))) {
        EXPECT_FALSE(tray->Cycling());
    }

    shown->Button2->click(); // "忽略全部"
    // The preview is deleted through a deferred delete; running those posted events lets preview()
    // see null at once.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(preview(), nullptr);
}

TEST_F(PreviewSession, PreviewOfAVoteOnlyShowsNothingAndReplyAllOpensTheVote)
{
    TForm_ShowSimpleArriveMessage* pop = popup();
    ASSERT_NE(pop, nullptr);
    Vote vote;
    vote.id = QStringLiteral("10000002261213120000");
    vote.title = QStringLiteral("周五聚餐");
    vote.creator = kLisi;
    vote.content = QStringLiteral("去不去？");
    vote.options = {QStringLiteral("去"), QStringLiteral("不去")};
    vote.participants = {kLisi, kDemo};
    // The vote is put into the server's company data before its change is pushed.
    server.withState([vote](CompanyData& d) { d.companies.first().votes.append(vote); });
    server.pushVoteChange(kDemo, vote, 0);
    // A flagged vote means the push has reached the session.
    ASSERT_TRUE(clienttest::WaitFor([&] { return me.FlaggedVote() != nullptr; }))
        << server.dump().toStdString();

    // Nothing to read: no preview, and the pop-up is emptied all the same.
    me.form->TrayMouseMove();
    ASSERT_TRUE(clienttest::WaitFor([&] { return pop->VisibleButtons().size() == 1; }));
    pop->Label_ignore->click();
    // A vote alone has nothing to read, so no preview opens.
    EXPECT_EQ(preview(), nullptr);
    EXPECT_TRUE(me.form->PendingMessages.IsEmpty());
    EXPECT_FALSE(pop->isVisible());

    // With a chat beside it, "回复全部" opens the vote's view, not a chat window.
    server.pushChat(kLisi, kDemo, QStringLiteral("投了吗"));
    ASSERT_TRUE(clienttest::WaitFor([&] { return me.form->PendingMessages.Count() == 1; }));
    TBarNode* voteNode = me.form->Bars.MeetingBar->FindMemberNode(vote.id);
    ASSERT_NE(voteNode, nullptr);
    // The same vote change pushed again makes the vote wait beside 李四's chat, giving two pending
    // entries.
    server.pushVoteChange(kDemo, vote, 0);
    ASSERT_TRUE(clienttest::WaitFor([&] { return me.form->PendingMessages.Count() == 2; }));
    me.form->TrayMouseMove();
    ASSERT_TRUE(clienttest::WaitFor([&] { return pop->VisibleButtons().size() == 2; }));
    pop->Label_ignore->click();
    ASSERT_NE(preview(), nullptr);
    preview()->Button1->click();
    EXPECT_TRUE(clienttest::WaitFor([&] { return me.VoteView(vote.id) != nullptr; }));
    // The vote opens its own view, never a conversation window under its ID.
    EXPECT_EQ(talk(vote.id), nullptr);
    EXPECT_NE(talk(QString::number(kLisi)), nullptr);
}
