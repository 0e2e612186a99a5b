// The sign-in flow without a window: a recording view, a session and the test
// communication server.
#include "core/GlobalParameter.h"
#include "core/SeverInfo.h"
#include "core/U_BaseClass.h"
#include "core/U_BaseClass_link.h"
#include "platform/Clock.h"
#include "platform/Gbk.h"
#include "session/SignInFlow.h"
#include "session/UserSettingsLogin.h"
#include "tests/support/client/ClientTestUtil.h"
#include "tests/support/client/ProgramFolder.h"
#include "tests/support/testserver/TestCommServer.h"

#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace testserver;
using clienttest::WaitFor;
using clienttest::WaitForTurnsOrIdle;

namespace {

// User number that the test server's demo company gives account demo; the waits below match
// packets from it.
constexpr qint64 kDemoUser = 10000001;

// Records what the flow asks of the login window: focus requests and screen changes go into calls
// as text, shown texts and questions into messages.
class RecordingView : public ISignInView {
public:
    QStringList calls;
    QStringList messages;
    bool controlsVisible = true;
    // Every AskYesNo returns this answer, and the question is also recorded in messages.
    bool answerYes = true;
    int statusImage = 0;

    void ShowInformation(const QString& text) override { messages << text; }
    bool AskYesNo(const QString& question) override
    {
        messages << question;
        return answerYes;
    }
    void FocusField(TSignInField field) override { calls << QStringLiteral("focus %1").arg(int(field)); }
    void SetLoginControlsVisible(bool visible) override { controlsVisible = visible; }
    void SetLoginButtonEnabled(bool) override {}
    bool LoginPanelVisible() const override { return true; }
    int StatusButtonImage() const override { return statusImage; }
    void ShowLoginScreen() override { calls << QStringLiteral("login screen"); }
    void ShowOwnPresence() override {}
    void AccountAccepted() override { calls << QStringLiteral("accepted"); }
    void ShowMainView() override { calls << QStringLiteral("main view"); }
    void StartReconnectDisplay() override {}
    void SavedLoginForgotten() override { calls << QStringLiteral("forgotten"); }
};

class SignInFlowTest : public ::testing::Test, protected clienttest::TProgramFolder {
protected:
    // Declared first so it is destroyed last, after the client whose threads read it.
    TManualClock clock{QDateTime::currentDateTime()}; // outlives the session's threads
    // Serves DemoCompany on a local port; SetUp points the gate settings at that port.
    TestCommServer server{DemoCompany()};
    TSeverInfo servers{QString()};
    RecordingView view;
    std::unique_ptr<TQvClient> client;
    std::unique_ptr<TSignInFlow> flow;
    QList<quint8> received; // commands handed to the main thread, in order

    void SetUp() override
    {
        // Enter prepares this test's program folder, where saved logins and account folders go.
        ASSERT_TRUE(Enter());
        ASSERT_TRUE(server.start());
        // Points the gate at the local test server, so each sign-in goes there; CurrentAccount()
        // is shared across tests, which is why TearDown undoes this.
        CurrentAccount().Server.UseGate = true;
        CurrentAccount().Server.GateIp = QStringLiteral("127.0.0.1");
        CurrentAccount().Server.GatePort = server.port();
        client = std::make_unique<TQvClient>(false);
        flow = std::make_unique<TSignInFlow>(*client, servers, view);
        // The dispatcher's part: 120 to the flow, the first 121 enters the main interface.
        client->SetOnReceive([this](quint8 code, const QByteArray& body) {
            // Every command is recorded before dispatch, so a test can wait for a 120 even when
            // the flow ignores its body.
            received << code;
            if (code == 120)
                flow->HandleLoginReply(gbk::decode(body));
            // MainUIEntered keeps a later 121, such as one after a reconnect, from entering the
            // main interface again; this is why the keep-alive test sees no second "main view".
            if (code == 121 && !flow->MainUIEntered) {
                flow->EnterMainUI();
                flow->MainUIEntered = true;
            }
        });
        // Reconnects are handed to the flow.
        client->OnReconnect = [this](TQvClient*) { flow->ClientReconnected(); };
    }

    void TearDown() override
    {
        client.reset(); // its threads call into the flow and the clock until they end
        flow.reset();
        // Clears the manual clock some tests install, so a later test does not read a destroyed
        // clock.
        SetAppClock(nullptr);
        CurrentAccount().Server.UseGate = false;
    }

    void start(const QString& password = QStringLiteral("123456"))
    {
        // The fields are account, password and company code; an empty panel, as in
        // LoginClicked({}), cancels a sign-in in progress.
        flow->LoginClicked({QStringLiteral("demo"), password, QStringLiteral("8001")});
    }
};

} // namespace

TEST_F(SignInFlowTest, SignsInEntersTheMainInterfaceAndKeepsTheLinkAlive)
{
    // The manual clock lets the keep-alive check move time forward without waiting.
    SetAppClock(&clock);
    // mark() records the server's log position, so the waits and request lists below only look at
    // traffic from this sign-in.
    const qint64 start0 = server.mark();
    start();
    // LoginClicked returns while still probing, with the login controls already hidden.
    EXPECT_EQ(flow->State(), TSignInState::Probing);
    EXPECT_FALSE(view.controlsVisible);
    // The wait ends at the first packet 31 from the demo user; the checks below expect the sign-in
    // to have finished by then.
    ASSERT_TRUE(server.waitFor(isPacketIn(31, kDemoUser), 30000, start0))
        << server.dump(start0).toStdString();
    EXPECT_EQ(flow->State(), TSignInState::SignedIn);
    // The first five requests must come in this order, 20, 9, 21, 22, 5; later requests are not
    // checked.
    EXPECT_EQ(server.requestsSince(start0).mid(0, 5), (QList<int>{20, 9, 21, 22, 5}));
    EXPECT_EQ(view.calls, (QStringList{"accepted", "main view"}));
    // FirstSignIn is cleared once a sign-in completes.
    EXPECT_FALSE(flow->FirstSignIn);
    EXPECT_TRUE(view.messages.isEmpty()) << view.messages.join('|').toStdString();

    // A tick within two minutes of the last sign of life keeps the link; the first one
    // after drops it, and the receive thread signs in again on the new link.
    clock.advance(119 * 1000);
    // 119 seconds after the last sign of life is inside the two-minute limit, so the link stays
    // connected.
    flow->ServerTick();
    EXPECT_TRUE(client->Connected());
    // Two more seconds make 121, past the limit: this tick drops the link, and the waits look for
    // a new login and a new packet 31 after the mark.
    clock.advance(2 * 1000);
    const qint64 before = server.mark();
    flow->ServerTick();
    ASSERT_TRUE(server.waitFor(isLogin(kDemoUser), 30000, before)) << server.dump(before).toStdString();
    ASSERT_TRUE(server.waitFor(isPacketIn(31, kDemoUser), 30000, before));
    EXPECT_EQ(view.calls, (QStringList{"accepted", "main view"})); // resumed, not entered again
}

TEST_F(SignInFlowTest, RefusalsEndTheSignInWithTheirText)
{
    struct Case {
        LoginScript script;
        const char* text;
    };
    // A reply with no status element is read as status 1, so it shows the same text as case 1.
    const Case cases[] = {
        {LoginScript::withStatus(1), "无此用户"},
        {LoginScript::withStatus(2), "密码错误"},
        {LoginScript::withStatus(3), "系统繁忙"},
        {LoginScript::withStatus(4), "无效用户"},
        {LoginScript::withStatus(5), "系统繁忙"},
        {LoginScript::withStatus(6), "登录受限"},
        {LoginScript::withStatus(9), "未指明的错误"},
        {LoginScript::withStatus(264), "您的版本已经过期，请升级"}, // only the low 8 bits count: 8
        {LoginScript::missingStatus(), "无此用户"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // The same flow and view serve every case, so messages and login scripts are reset first.
        view.messages.clear();
        server.clearLoginScripts();
        server.scriptLogin("", c.script);
        start();
        // WaitFor polls because the reply is handled as it arrives from the client, not within
        // LoginClicked.
        ASSERT_TRUE(WaitFor([&] { return flow->State() == TSignInState::Idle; }, 30000))
            << server.dump().toStdString();
        // Exactly one message, the refusal's text, with no extra prompt.
        EXPECT_EQ(view.messages, QStringList{QString::fromUtf8(c.text)});
        EXPECT_TRUE(view.controlsVisible);
        // After each refusal the client Status reads 1 and no Probe remains, so the next case
        // starts afresh.
        EXPECT_EQ(client->Status.load(), 1);
        EXPECT_EQ(flow->Probe, nullptr);
    }
}

TEST_F(SignInFlowTest, ARefusedPasswordIsNotKeptForAutomaticSignIn)
{
    // A wrong password (or account) drops the saved password and the automatic sign-in, so
    // the next start does not send it again on its own; a busy server keeps both.
    struct Case {
        int status;
        bool forgotten;
    };
    for (const Case c : {Case{2, true}, Case{1, true}, Case{4, true}, Case{3, false}, Case{6, false}}) {
        SCOPED_TRACE(c.status);
        // The saved login is written again before each case, because a forgetting case leaves it
        // cleared.
        TLoginPanelState saved;
        saved.Account = QStringLiteral("demo");
        saved.Password = QStringLiteral("old-secret");
        saved.CompanyId = QStringLiteral("8001");
        saved.SavePassword = true;
        saved.AutoLogin = true;
        ASSERT_TRUE(SaveLoginSettings(saved));
        view.calls.clear();
        server.clearLoginScripts();
        server.scriptLogin("", LoginScript::withStatus(c.status));
        start(QStringLiteral("old-secret"));
        ASSERT_TRUE(WaitFor([&] { return flow->State() == TSignInState::Idle; }, 30000));

        TLoginPanelState loaded;
        // Reads back what the refusal left on disk for account demo.
        LoadLoginSettings(QStringLiteral("demo"), loaded);
        EXPECT_EQ(loaded.AutoLogin, !c.forgotten);
        EXPECT_EQ(loaded.SavePassword, !c.forgotten);
        EXPECT_EQ(loaded.Password, c.forgotten ? QString() : QStringLiteral("old-secret"));
        EXPECT_EQ(loaded.CompanyId, QStringLiteral("8001")); // the company code stays
        // The view's SavedLoginForgotten is called exactly when the settings were cleared.
        EXPECT_EQ(view.calls.contains(QStringLiteral("forgotten")), c.forgotten);
    }

    // An account that never signed in here gets no folder from a refusal.
    server.clearLoginScripts();
    server.scriptLogin("", LoginScript::withStatus(1));
    // A refusal for an account with no folder here must not create one while dropping its saved
    // login.
    flow->LoginClicked({QStringLiteral("nobody"), QStringLiteral("x"), QStringLiteral("8001")});
    ASSERT_TRUE(WaitFor([&] { return flow->State() == TSignInState::Idle; }, 30000));
    EXPECT_FALSE(QFileInfo::exists(AccountFolder(QStringLiteral("nobody"))));
}

TEST_F(SignInFlowTest, AReplyWithoutANumericStatusIsIgnored)
{
    // The reply's status is not a number, so no status is found and the flow keeps waiting.
    server.scriptLogin("", LoginScript::nonNumeric());
    start();
    // The flow handles the reply as it arrives: it keeps waiting for another.
    ASSERT_TRUE(WaitFor([&] { return received.contains(120); }, 30000)) << server.dump().toStdString();
    // The reply has arrived and been dispatched, yet the state is still AwaitingReply and nothing
    // is shown.
    EXPECT_EQ(flow->State(), TSignInState::AwaitingReply);
    EXPECT_TRUE(view.messages.isEmpty()) << view.messages.join('|').toStdString();
    EXPECT_FALSE(view.controlsVisible);
    flow->LoginClicked({}); // cancel
    // Cancel takes effect within the call: Idle and visible controls right after it.
    EXPECT_EQ(flow->State(), TSignInState::Idle);
    EXPECT_TRUE(view.controlsVisible);
}

TEST_F(SignInFlowTest, StatusSevenRedirectsToAnotherServer)
{
    // A second local server for the same company is the redirect target; the first answers with
    // status 7 and the second's host:port.
    TestCommServer second{DemoCompany()};
    ASSERT_TRUE(second.start());
    server.scriptLogin("", LoginScript::redirect(second.hostPort()));
    start();
    // The new login has to reach the second server, and the sign-in completes there with no
    // message shown.
    ASSERT_TRUE(second.waitFor(isLogin(kDemoUser), 30000)) << second.dump().toStdString();
    ASSERT_TRUE(WaitFor([&] { return view.calls.contains(QStringLiteral("main view")); }, 30000))
        << second.dump().toStdString();
    EXPECT_EQ(flow->State(), TSignInState::SignedIn);
    EXPECT_TRUE(view.messages.isEmpty()) << view.messages.join('|').toStdString();
    client.reset(); // before the server it is signed in to
}

TEST_F(SignInFlowTest, ASilentServerEndsTheSignInAtTheLoginDeadline)
{
    SetAppClock(&clock);
    // The server never answers the login.
    server.scriptLogin("", LoginScript::silent());
    const qint64 from = server.mark();
    start();
    // Once packet 20 reaches the server, the flow is AwaitingReply.
    ASSERT_TRUE(server.waitFor(isPacketIn(20), 30000, from));
    EXPECT_EQ(flow->State(), TSignInState::AwaitingReply);
    // Three minutes and one second move the manual clock just past the login deadline, without a
    // real wait.
    clock.advance(3 * 60 * 1000 + 1000);
    ASSERT_TRUE(WaitFor([&] { return flow->State() == TSignInState::Idle; }, 30000))
        << server.dump(from).toStdString();
    // The only message is the network failure text, and the controls come back.
    EXPECT_EQ(view.messages, QStringList{QStringLiteral("登录失败，请检查网络设置是否正确")});
    EXPECT_TRUE(view.controlsVisible);
}

TEST_F(SignInFlowTest, CancelWhileWaitingForTheReply)
{
    SetAppClock(&clock);
    server.scriptLogin("", LoginScript::silent());
    const qint64 from = server.mark();
    start();
    ASSERT_TRUE(server.waitFor(isPacketIn(20), 30000, from));
    // Cancelling while the login is pending returns to Idle at once and leaves no queued action.
    flow->LoginClicked({});
    EXPECT_EQ(flow->State(), TSignInState::Idle);
    EXPECT_TRUE(view.controlsVisible);
    EXPECT_EQ(client->QueuedActionCount(), 0);
    // Past the login deadline, and after a whole send pass, no failure is told.
    clock.advance(3 * 60 * 1000 + 1000);
    // A full send turn, or an idle sender, gives the client's send thread a chance to notice the
    // passed deadline; no message must follow.
    ASSERT_TRUE(WaitForTurnsOrIdle(client->Connection().Turns().Send, client->Connection().Turns().SendIdle));
    EXPECT_TRUE(view.messages.isEmpty()) << view.messages.join('|').toStdString();
}

TEST_F(SignInFlowTest, InputChecksAndCancel)
{
    struct Case {
        const char *account, *password, *company, *text;
        TSignInField field;
    };
    // Each bad field gives one message and focus on that field, and the flow stays Idle; "../x" is
    // refused as an invalid user.
    const Case cases[] = {
        {"  ", "x", "8001", "请输入用户名", TSignInField::Account},
        {"demo", "", "8001", "请输入用户密码", TSignInField::Password},
        {"demo", "x", "   ", "请输入登录企业代码", TSignInField::CompanyCode},
        {"../x", "x", "8001", "无效用户", TSignInField::Account},
    };
    for (const Case& c : cases) {
        view.messages.clear();
        view.calls.clear();
        flow->LoginClicked(
            {QString::fromUtf8(c.account), QString::fromUtf8(c.password), QString::fromUtf8(c.company)});
        EXPECT_EQ(view.messages, QStringList{QString::fromUtf8(c.text)});
        EXPECT_EQ(view.calls, QStringList{QStringLiteral("focus %1").arg(int(c.field))});
        EXPECT_EQ(flow->State(), TSignInState::Idle);
    }

    // A second click while probing cancels: no login is ever sent for it.
    const qint64 from = server.mark();
    start();
    // This second click comes right after start, while still Probing, and leaves no queued action.
    flow->LoginClicked({});
    EXPECT_EQ(flow->State(), TSignInState::Idle);
    EXPECT_TRUE(view.controlsVisible);
    EXPECT_EQ(client->QueuedActionCount(), 0);
    // The next sign-in sends the only login.
    start();
    // requestsSince(from) covers both attempts, so a count of one 20 shows the cancelled attempt
    // never sent its login.
    ASSERT_TRUE(server.waitFor(isPacketIn(31, kDemoUser), 30000, from)) << server.dump(from).toStdString();
    EXPECT_EQ(server.requestsSince(from).count(20), 1);
}
