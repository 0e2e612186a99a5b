// A signed-in main window whose network events need the user: every such handler opens a
// window that does not wait (the test entry point ends the run when one waits), the link
// keeps being served while the window stays open, the password change reaches the next
// automatic sign-in, and outside values reach the windows bounded.
#include "conversations/w_ShowSimpleArriveMessage.h"
#include "core/DataModule.h"
#include "core/DisplayBounds.h"
#include "core/U_Actions.h"
#include "core/U_BaseClass.h"
#include "mainwindow/uUCGroupBar.h"
#include "mainwindow/w_main.h"
#include "mainwindow/w_systemset.h"
#include "mainwindow/w_viewfriend.h"
#include "platform/Clock.h"
#include "platform/Gbk.h"
#include "platform/MessageBox.h"
#include "platform/NetworkEvent.h"
#include "platform/ui/DisplayHooks.h"
#include "platform/ui/w_messagebox.h"
#include "session/ServerDispatch.h"
#include "session/SignInFlow.h"
#include "session/SignInRules.h"
#include "tests/support/client/ClientTestUtil.h"
#include "tests/support/client/MainSession.h"
#include "tests/support/testserver/TestCommServer.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QRegularExpression>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace testserver;
using clienttest::TMainSession;
using clienttest::WaitFor;

namespace {

constexpr qint64 kMe = 10000001;
constexpr qint64 kColleague = 10000002;

QString b64(const QString& text)
{
    return QString::fromLatin1(gbk::encode(text).toBase64());
}

// The shown windows that say text, each with whether it waits for the user.
QList<QWidget*> WindowsSaying(const QString& text)
{
    QList<QWidget*> found;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (!w->isVisible())
            continue;
        if (auto* box = qobject_cast<QMessageBox*>(w); box && box->text() == text)
            found << w;
        if (auto* box = qobject_cast<TForm_messagebox*>(w); box && box->label1->text() == text)
            found << w;
    }
    return found;
}

class NetworkEventWindows : public ::testing::Test {
protected:
    TManualClock clock{QDateTime::currentDateTime()}; // outlives the session's threads
    TestCommServer server{DemoCompany()};
    TMainSession me;
    QStringList waitingBoxes;

    void SetUp() override
    {
        SetAppClock(&clock);
        ASSERT_TRUE(server.start());
        ASSERT_TRUE(me.SignIn(QStringLiteral("demo"), server.port()));
        CurrentAccount().Prefs.AutoOpenTalkOther = false;
    }
    void TearDown() override
    {
        TSkinMessage::SetNoticePresenter(nullptr);
        TSkinMessage::SetPresenter(nullptr);
    }

    // Boxes are drawn as the program draws them; a box that waits is a failure of its own.
    void drawBoxes()
    {
        TSkinMessage::SetResponder(nullptr);
        TSkinMessage::SetNoticePresenter(ShowNoticeBox);
        TSkinMessage::SetPresenter([this](QWidget*, const QString& text, TMessageKind kind, const QString&) {
            waitingBoxes << text;
            return TSkinMessage::DefaultAnswer(kind);
        });
    }

    // A push of a colleague's chat is handled and acknowledged without being sent again.
    void expectPushAcknowledged(const char* what)
    {
        const qint64 from = server.mark();
        const quint32 seq = server.pushChat(kColleague, kMe, QString::fromUtf8(what));
        const auto acked = server.waitFor(
            [seq](const Event& e) { return e.kind == EventKind::AckReceived && e.seq == seq; }, 10000, from);
        ASSERT_TRUE(acked) << what << "\n" << server.dump(from).toStdString();
        for (const Event& e : server.events(from))
            EXPECT_FALSE(e.kind == EventKind::PushResent && e.seq == seq) << what << ": sent again";
    }
};

struct TModalCase {
    const char* name;
    std::function<void(TMainSession& me, std::vector<std::unique_ptr<TQvAction>>& keep)> raise;
    QString text;
    bool keepsLink; // a refused version ends the session by its own rule
};

} // namespace

TEST_F(NetworkEventWindows, HandlersThatNeedTheUserNeverStopTheLink)
{
    TForm_systemset* settings = nullptr;
    const auto settingsWindow = [&] {
        if (!settings) {
            settings = new TForm_systemset(me.form.get());
            settings->setAttribute(Qt::WA_DeleteOnClose);
        }
        return settings;
    };
    const QList<TModalCase> cases = {
        {"content check (108)",
         [](TMainSession& m, auto&) {
             m.form->Dispatcher->Dispatch(108, "<root><描述>" + b64(QStringLiteral("内容含有敏感词")) +
                                                   "</描述></root>");
         },
         QStringLiteral("内容含有敏感词"), true},
        {"sign-in refusal (120)",
         [](TMainSession& m, auto&) { m.form->Dispatcher->Dispatch(120, QStringLiteral("<状态>2</状态>")); },
         signin::WrongPasswordText, true},
        {"success hook's information box",
         [](TMainSession& m, auto& keep) {
             auto action = std::make_unique<TQvModifySelfAction>(CurrentAccount().Client);
             action->ProfileElements = "<密码>" + b64(CurrentAccount().Client->Password) + "</密码><id>" +
                                       QString::number(kMe) + "</id>";
             const networkevent::TScope handling; // as the session runs a reply's handler
             m.form->Session->Succeeded(action.get());
             keep.push_back(std::move(action));
         },
         QStringLiteral("密码修改成功下次请用新密码登录"), true},
        {"settings dialog's failure",
         [&](TMainSession&, auto& keep) {
             TForm_systemset* dialog = settingsWindow();
             dialog->PostAction = [&keep](std::unique_ptr<TQvAction> action) {
                 keep.push_back(std::move(action));
             };
             dialog->spSkinButton1Click(); // 清除头像
             ASSERT_FALSE(keep.empty());
             TQvAction* posted = keep.back().get();
             const networkevent::TScope handling; // as the session runs a failure's handler
             ASSERT_TRUE(posted->OnFail);
             posted->OnFail(posted);
         },
         QStringLiteral("头像清除失败"), true},
        {"sign-in question (120, refused version with waiting messages)",
         [](TMainSession& m, auto&) {
             m.form->Dispatcher->Dispatch(
                 120, QStringLiteral("<状态>8</状态><状态描述>http://127.0.0.1:1/u</状态描述>"));
         },
         QStringLiteral("您的版本已经过期需要升级，您还有未读消息，确定升级吗？"), false},
    };

    drawBoxes();
    std::vector<std::unique_ptr<TQvAction>> keep;
    for (const TModalCase& c : cases) {
        SCOPED_TRACE(c.name);
        if (!c.keepsLink) {
            // The question is asked only while messages wait.
            server.pushChat(kColleague, kMe, QStringLiteral("等你回复"));
            ASSERT_TRUE(WaitFor([&] { return !me.form->PendingMessages.IsEmpty(); }));
        }
        c.raise(me, keep);
        ASSERT_TRUE(WaitFor([&] { return !WindowsSaying(c.text).isEmpty(); })) << c.name;
        for (QWidget* w : WindowsSaying(c.text))
            EXPECT_EQ(w->windowModality(), Qt::NonModal) << c.name;
        EXPECT_TRUE(waitingBoxes.isEmpty()) << waitingBoxes.join('|').toStdString();
        if (!c.keepsLink)
            continue;

        // The window stays open: pushes are handled and acknowledged meanwhile.
        expectPushAcknowledged(c.name);

        // A minute of the clock with the window open: the keep-alive's query is answered and
        // the link stays up.
        const int session = server.sessionOf(kMe);
        ASSERT_NE(session, 0);
        const qint64 from = server.mark();
        clock.advance(60 * 1000);
        me.form->SignIn->ServerTick();
        ASSERT_TRUE(server.waitFor(isPacketOut(105, kMe), 10000, from)) << server.dump(from).toStdString();
        ASSERT_TRUE(WaitFor([&] { return me.form->SignIn->LastAliveTime == clock.now(); }));
        clock.advance(61 * 1000);
        me.form->SignIn->ServerTick();
        expectPushAcknowledged(c.name);
        EXPECT_EQ(server.sessionOf(kMe), session) << server.dump(from).toStdString();
        EXPECT_TRUE(WindowsSaying(c.text).size() >= 1) << "the window is still open";
    }
}

TEST_F(NetworkEventWindows, TheRefusedVersionQuestionAnsweredNoLeavesTheUpdateAlone)
{
    QList<TMessageAnswer> answers;
    TSkinMessage::SetResponder(nullptr);
    TSkinMessage::SetNoticePresenter([&](QWidget*, const QString&, TMessageKind, const QString&,
                                         TMessageAnswer onAnswer) { answers << onAnswer; });
    server.pushChat(kColleague, kMe, QStringLiteral("等你回复"));
    ASSERT_TRUE(WaitFor([&] { return !me.form->PendingMessages.IsEmpty(); }));
    me.form->Dispatcher->Dispatch(120,
                                  QStringLiteral("<状态>8</状态><状态描述>http://127.0.0.1:1/u</状态描述>"));
    ASSERT_EQ(answers.size(), 1) << "the question is asked without waiting";
    EXPECT_TRUE(me.form->SignIn->Running()) << "unanswered, the sign-in waits for 取消 or the answer";
    answers.first()(mrNo);
    EXPECT_EQ(answers.size(), 1) << "no second question";
    EXPECT_TRUE(me.form->SignIn->Running());
}

TEST_F(NetworkEventWindows, APasswordChangeIsWhatTheNextAutomaticSignInSends)
{
    const QString newPassword = QStringLiteral("n3w-pw");
    auto* dialog = new TForm_systemset(me.form.get());
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->FormShow();
    dialog->CurrentPage = TForm_systemset::PagePassword;
    dialog->OldPassEdit->setText(QStringLiteral("123456"));
    dialog->NewPassEdit->setText(newPassword);
    dialog->ConfirmPassEdit->setText(newPassword);
    qint64 from = server.mark();
    dialog->spSkinButton3Click(); // 应用: the real post path
    ASSERT_TRUE(server.waitFor(isPacketIn(24, kMe), 10000, from)) << server.dump(from).toStdString();

    // Reply 124 runs the success handler: the session holds the new password, the user is told.
    ASSERT_TRUE(WaitFor([&] { return CurrentAccount().Client->Password == newPassword; }, 10000))
        << server.dump(from).toStdString();
    EXPECT_TRUE(me.messages.contains(QStringLiteral("密码修改成功下次请用新密码登录")));
    // Colleagues learn nothing of it: a password-only change passes nothing on.
    for (const Event& e : server.events(from)) {
        if (e.kind == EventKind::PacketIn && e.code == 24) {
            EXPECT_FALSE(e.text.contains(QStringLiteral("<姓名>")));
        }
    }
    EXPECT_EQ(server.snapshot().findUser(kMe)->password, newPassword);

    // The link is cut: the automatic sign-in succeeds with the new password.
    from = server.mark();
    ASSERT_TRUE(server.cutLink(kMe));
    ASSERT_TRUE(server.waitFor(isLogin(kMe), 20000, from)) << server.dump(from).toStdString();
    for (const Event& e : server.events(from))
        EXPECT_NE(e.kind, EventKind::LoginRefused) << server.dump(from).toStdString();
}

TEST_F(NetworkEventWindows, APopupEntryOpensTheRightChatOrNothingAfterADirectoryReload)
{
    server.pushChat(kColleague, kMe, QStringLiteral("先到"));
    ASSERT_TRUE(WaitFor([&] { return me.form->PendingMessages.Count() == 1; }));
    me.form->TrayMouseMove();
    TForm_ShowSimpleArriveMessage* popup =
        static_cast<TForm_ShowSimpleArriveMessage*>(me.form->ArrivalPopupWindow());
    ASSERT_TRUE(WaitFor([&] { return popup->VisibleButtons().size() == 1; }));
    const QString key = TForm_ShowSimpleArriveMessage::NodeOf(popup->VisibleButtons().first());
    EXPECT_EQ(key, "1:" + QString::number(kColleague));
    const auto openTalks = [] { return CurrentAccount().Data->OpenWindows.Keys(); };
    // The organisation list as the server sent it at sign-in.
    QString list;
    for (const Event& e : server.events())
        if (e.kind == EventKind::PacketOut && e.code == 121)
            list = e.text;
    ASSERT_FALSE(list.isEmpty());
    const auto reload = [&](const QString& body) {
        me.form->Bars.ColleagueBar->Clear(); // every node freed, as at a sign-out
        me.form->Dispatcher->Dispatch(121, body);
    };

    // The directory is loaded again: the same key opens its own chat.
    reload(list);
    ASSERT_NE(me.form->Bars.ColleagueBar->FindMemberNode(QString::number(kColleague)), nullptr);
    popup->OpenNodeConversation(key);
    EXPECT_TRUE(openTalks().contains(QString::number(kColleague))) << openTalks().join(',').toStdString();
    if (auto* talk = qobject_cast<QWidget*>(
            WindowOf(CurrentAccount().Data->OpenWindows.Find(QString::number(kColleague)))))
        talk->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    // Loaded again without the colleague: the key opens nothing, not another chat.
    QString without = list;
    without.remove(QRegularExpression(QStringLiteral("<user id=\"%1\">.*?</user>").arg(kColleague)));
    ASSERT_NE(without, list);
    reload(without);
    ASSERT_EQ(me.form->Bars.ColleagueBar->FindMemberNode(QString::number(kColleague)), nullptr);
    ASSERT_NE(me.form->Bars.ColleagueBar->FindMemberNode(QStringLiteral("10000003")), nullptr);
    const QStringList opened = openTalks();
    popup->OpenNodeConversation(key);
    EXPECT_EQ(openTalks(), opened) << "no chat opens for an id that left the directory";
}

TEST_F(NetworkEventWindows, HugePushedValuesReachTheWindowsBounded)
{
    const QString huge(100000, QChar(u'名'));
    const QString hugeId(2000000, QChar(u'9'));
    const auto detailsWindows = [] {
        QList<TForm_viewfriend*> found;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* view = qobject_cast<TForm_viewfriend*>(w); view && view->isVisible())
                found << view;
        return found;
    };

    // 125 with a huge name: shown, bounded.
    me.form->Dispatcher->Dispatch(125, "<id>" + QString::number(kColleague) + "</id><姓名>" + b64(huge) +
                                           "</姓名>");
    ASSERT_EQ(detailsWindows().size(), 1);
    const QString shown = detailsWindows().first()->FieldText(QStringLiteral("姓名"));
    EXPECT_LE(shown.size(), displaybounds::WholeChars);
    EXPECT_TRUE(shown.startsWith(QStringLiteral("名名名")));
    // 125 whose id is two million digits, or no number at all: refused.
    me.form->Dispatcher->Dispatch(125, "<id>" + hugeId + "</id><姓名>" + b64(huge) + "</姓名>");
    me.form->Dispatcher->Dispatch(125, "<id>abc</id><姓名>" + b64(QStringLiteral("x")) + "</姓名>");
    EXPECT_EQ(detailsWindows().size(), 1);

    // 24 with a huge name: the directory's caption and record are bounded.
    me.form->Dispatcher->Dispatch(24, "<id>" + QString::number(kColleague) + "</id><姓名>" + b64(huge) +
                                          "</姓名>");
    TBarNode* node = me.form->Bars.ColleagueBar->FindMemberNode(QString::number(kColleague));
    ASSERT_NE(node, nullptr);
    EXPECT_LE(node->Data.Caption.size(), displaybounds::CaptionChars);
    EXPECT_TRUE(node->Data.Caption.startsWith(QStringLiteral("名名名")));
    ASSERT_NE(AsFriend(node->Data.ItemData), nullptr);
    EXPECT_LE(AsFriend(node->Data.ItemData)->Name.size(), displaybounds::WholeChars);
    // 24 whose id is not a number is dropped: nothing changes.
    const QString caption = node->Data.Caption;
    me.form->Dispatcher->Dispatch(24,
                                  "<id>" + hugeId + "</id><姓名>" + b64(QStringLiteral("新名")) + "</姓名>");
    EXPECT_EQ(node->Data.Caption, caption);

    // 108 with a huge text: the notice is bounded.
    me.messages.clear();
    me.form->Dispatcher->Dispatch(108, "<root><描述>" + b64(huge) + "</描述></root>");
    ASSERT_EQ(me.messages.size(), 1);
    EXPECT_LE(me.messages.first().size(), displaybounds::WholeChars);
}

TEST(DisplayBounds, CutsLongValuesAndKeepsShortOnes)
{
    using displaybounds::Bounded;
    EXPECT_EQ(Bounded("abc", 3), "abc");
    EXPECT_EQ(Bounded("abcd", 3), QStringLiteral("ab…"));
    EXPECT_EQ(Bounded("abcd", 0), "");
    // A pair of surrogates is never split.
    const QString faces = QString::fromUcs4(U"a😀😀");
    const QString cut = Bounded(faces, 3);
    EXPECT_EQ(cut, QStringLiteral("a…"));
    for (const char* id : {"10000001", "0", "12345678901234567890"})
        EXPECT_TRUE(displaybounds::IsNumericId(id)) << id;
    for (const char* id : {"", "1a", " 1", "123456789012345678901", "١٢"})
        EXPECT_FALSE(displaybounds::IsNumericId(QString::fromUtf8(id))) << id;
}
