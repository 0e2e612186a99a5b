// The own presence while signed in, against the test communication server: changes from
// the menu, the automatic away on the fake clock, the link that drops and comes back with
// the presence shown following it, and the login manager's suspend and resume on a
// private D-Bus.
#include "core/GlobalParameter.h"
#include "core/SeverInfo.h"
#include "core/U_Actions.h"
#include "core/U_BaseClass.h"
#include "platform/Clock.h"
#include "platform/Gbk.h"
#include "platform/Logind.h"
#include "session/OwnPresence.h"
#include "session/SignInFlow.h"
#include "tests/support/client/ClientTestUtil.h"
#include "tests/support/client/ProgramFolder.h"
#include "tests/support/testserver/TestCommServer.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace testserver;
using clienttest::WaitFor;

namespace {

constexpr qint64 kDemoUser = 10000001;
constexpr qint64 kMinute = 60 * 1000;

class NullSignInView : public ISignInView {
public:
    QStringList messages;
    void ShowInformation(const QString& text) override { messages << text; }
    bool AskYesNo(const QString&) override { return true; }
    void FocusField(TSignInField) override {}
    void SetLoginControlsVisible(bool) override {}
    void SetLoginButtonEnabled(bool) override {}
    bool LoginPanelVisible() const override { return false; }
    int StatusButtonImage() const override { return 0; }
    void ShowLoginScreen() override {}
    void ShowOwnPresence() override {}
    void AccountAccepted() override {}
    void ShowMainView() override {}
    void StartReconnectDisplay() override {}
};

class RecordingPresenceView : public IPresenceView {
public:
    bool transferRunning = false;
    QStringList messages;
    int allOffline = 0;
    QList<int> shown;
    bool reconnecting = false;

    bool IsTransferRunning() override { return transferRunning; }
    void ShowInformation(const QString& text) override { messages << text; }
    void SetAllOffline() override { ++allOffline; }
    void ShowPresence(int p) override { shown << p; }
    void ShowReconnecting(bool on) override { reconnecting = on; }
};

class PresenceTest : public ::testing::Test, protected clienttest::TProgramFolder {
protected:
    TManualClock clock{QDateTime::currentDateTime()}; // outlives the session's threads
    TestCommServer server{DemoCompany()};
    TSeverInfo servers{QString()};
    NullSignInView signInView;
    RecordingPresenceView view;
    std::unique_ptr<TQvClient> client;
    std::unique_ptr<TSignInFlow> flow;
    std::unique_ptr<TPresenceKeeper> keeper;

    void SetUp() override
    {
        ASSERT_TRUE(Enter());
        ASSERT_TRUE(server.start());
        SetAppClock(&clock);
        CurrentAccount().Server.UseGate = true;
        CurrentAccount().Server.GateIp = QStringLiteral("127.0.0.1");
        CurrentAccount().Server.GatePort = server.port();
        client = std::make_unique<TQvClient>(false);
        flow = std::make_unique<TSignInFlow>(*client, servers, signInView);
        keeper = std::make_unique<TPresenceKeeper>(*client, *flow, view);
        // The dispatcher's part: 120 to the flow, the first 121 enters the main interface,
        // 123 sets the own presence, 105 is a sign of life.
        client->SetOnReceive([this](quint8 code, const QByteArray& body) {
            const QString text = gbk::decode(body);
            if (code == 120)
                flow->HandleLoginReply(text);
            if (code == 121 && !flow->MainUIEntered) {
                flow->EnterMainUI();
                flow->MainUIEntered = true;
            }
            if (code == 123 && !text.isEmpty())
                client->SetStatus(quint8(text.front().digitValue()));
            if (code == 105)
                flow->MarkAlive();
        });
        client->OnReconnect = [this](TQvClient*) { flow->ClientReconnected(); };
    }

    void TearDown() override
    {
        client.reset(); // its threads call into the flow and the clock until they end
        keeper.reset();
        flow.reset();
        SetAppClock(nullptr);
        CurrentAccount().Server.UseGate = false;
    }

    void signIn()
    {
        const qint64 from = server.mark();
        flow->LoginClicked({QStringLiteral("demo"), QStringLiteral("123456"), QStringLiteral("8001")});
        ASSERT_TRUE(server.waitFor(isPacketIn(31, kDemoUser), 30000, from))
            << server.dump(from).toStdString();
        ASSERT_TRUE(WaitFor([&] { return flow->MainUIEntered; }, 30000));
        ASSERT_EQ(client->Status.load(), 0);
    }

    // The zt of the next presence request after from, or -1.
    int presenceRequested(qint64 from)
    {
        const auto e = server.waitFor(isPacketIn(23, kDemoUser), 30000, from);
        return e ? e->field(QStringLiteral("zt")).toInt() : -1;
    }

    // Requests are written in the order they were queued: once a balance query queued now
    // has reached the server, whatever was queued before it has too.
    bool queuedRequestsWritten()
    {
        const qint64 from = server.mark();
        client->PostAction(std::make_unique<TQvQueryAccuAction>(client.get()));
        return server.waitFor(isPacketIn(5), 30000, from).has_value();
    }
};

} // namespace

TEST_F(PresenceTest, IdleGoesAwayAndInputComesBack)
{
    signIn();
    keeper->AutoAwayEnabled = true;
    keeper->AutoAwayMinutes = 5;

    qint64 from = server.mark();
    keeper->LeaveTick(5 * kMinute - 1);
    keeper->LeaveTick(std::nullopt); // no idle source: the choice is kept
    ASSERT_TRUE(queuedRequestsWritten());
    EXPECT_FALSE(server.requestsSince(from).contains(23));

    from = server.mark();
    keeper->LeaveTick(5 * kMinute);
    EXPECT_EQ(presenceRequested(from), 3);
    ASSERT_TRUE(WaitFor([&] { return client->Status.load() == 3; }));
    EXPECT_TRUE(keeper->AutoAwayFlag);

    // Still idle: nothing more; the first input returns to online.
    from = server.mark();
    keeper->LeaveTick(30 * kMinute);
    keeper->LeaveTick(59 * 1000);
    EXPECT_EQ(presenceRequested(from), 0);
    ASSERT_TRUE(WaitFor([&] { return client->Status.load() == 0; }));
    EXPECT_FALSE(keeper->AutoAwayFlag);
    EXPECT_EQ(server.requestsSince(from).count(23), 1);
}

// The automatic-away tick looks again when the presence can next change: at the away-after
// minute while online, often while away by the tick (the first input returns), seldom when
// nothing it watches can change.
TEST_F(PresenceTest, LeaveTickLooksAgainWhenThePresenceCanChange)
{
    constexpr int watch = TPresenceKeeper::LeaveWatchMs, recheck = TPresenceKeeper::LeaveRecheckMs;
    const struct {
        bool enabled;
        int status;
        bool autoAway;
        std::optional<qint64> idleMs;
        int nextMs;
    } cases[] = {
        {false, 0, false, 0, recheck},                // off
        {true, 0, false, std::nullopt, recheck},      // no idle time from the desktop
        {true, 0, false, 0, recheck},                 // just used: long before the minute
        {true, 0, false, 4 * kMinute + 30000, 30100}, // due in half a minute
        {true, 0, false, 5 * kMinute - 1000, watch},  // due in a second: not sooner than watch
        {true, 0, false, 30 * kMinute, watch},        // past due (the change is under way)
        {true, 3, true, 30 * kMinute, watch},         // away by the tick: watching for input
        {true, 3, false, 30 * kMinute, recheck},      // away by hand: never left by the tick
        {true, 2, false, 30 * kMinute, recheck},      // hidden
    };
    signIn();
    const quint8 signedIn = client->Status.load();
    keeper->AutoAwayMinutes = 5;
    for (const auto& c : cases) {
        keeper->AutoAwayEnabled = c.enabled;
        keeper->AutoAwayFlag = c.autoAway;
        client->Status = quint8(c.status);
        EXPECT_EQ(keeper->NextLeaveCheckMs(c.idleMs), c.nextMs)
            << c.enabled << ' ' << c.status << ' ' << c.idleMs.value_or(-1);
    }
    client->Status = signedIn;
    keeper->AutoAwayFlag = false;
}

TEST_F(PresenceTest, IdleNeverLeavesAChosenPresence)
{
    signIn();
    keeper->AutoAwayEnabled = true;
    for (int chosen : {3, 2}) {
        SCOPED_TRACE(chosen);
        qint64 from = server.mark();
        keeper->ChangePresence(chosen);
        ASSERT_EQ(presenceRequested(from), chosen);
        ASSERT_TRUE(WaitFor([&] { return client->Status.load() == chosen; }));
        from = server.mark();
        keeper->LeaveTick(0);
        keeper->LeaveTick(60 * kMinute);
        ASSERT_TRUE(queuedRequestsWritten());
        EXPECT_FALSE(server.requestsSince(from).contains(23));
    }
    // Switched off: nothing even when online and idle for long.
    keeper->ChangePresence(0);
    ASSERT_TRUE(WaitFor([&] { return client->Status.load() == 0; }));
    keeper->AutoAwayEnabled = false;
    const qint64 from = server.mark();
    keeper->LeaveTick(60 * kMinute);
    ASSERT_TRUE(queuedRequestsWritten());
    EXPECT_FALSE(server.requestsSince(from).contains(23));
}

TEST_F(PresenceTest, OfflineAndBackSignsInAgainWithThePicture)
{
    signIn();
    // Online while online and connected: a presence change, no login.
    qint64 from = server.mark();
    keeper->ChangePresence(0);
    EXPECT_EQ(presenceRequested(from), 0);
    EXPECT_FALSE(server.requestsSince(from).contains(20));

    // Offline refused while a file transfer runs.
    view.transferRunning = true;
    keeper->ChangePresence(1);
    EXPECT_EQ(view.messages, QStringList{QStringLiteral("您还有文件在传输请先停止。")});
    EXPECT_TRUE(client->Connected());
    view.transferRunning = false;

    keeper->ChangePresence(1);
    EXPECT_EQ(client->Status.load(), 1);
    EXPECT_FALSE(client->Connected());
    EXPECT_EQ(view.allOffline, 1);
    EXPECT_EQ(keeper->ShownPresence(), 1);
    EXPECT_TRUE(keeper->ReconnectDisplayTick()); // offline by choice: no reconnect display

    // Hidden while offline: a new login with the picture number and the presence.
    client->PictureIndex = QStringLiteral("7");
    from = server.mark();
    keeper->ChangePresence(2);
    const auto login = server.waitFor(isPacketIn(20), 30000, from);
    ASSERT_TRUE(login) << server.dump(from).toStdString();
    EXPECT_EQ(login->field(QStringLiteral("头像序号")), QStringLiteral("7"));
    EXPECT_EQ(login->field(QStringLiteral("状态")), QStringLiteral("2"));
    ASSERT_TRUE(server.waitFor(isPacketIn(31, kDemoUser), 30000, from));
    ASSERT_TRUE(WaitFor([&] { return client->Status.load() == 2; }));

    // Offline again, and the server refuses connections: nothing is sent.
    keeper->ChangePresence(1);
    server.setListening(false);
    view.messages.clear();
    keeper->ChangePresence(0);
    ASSERT_TRUE(WaitFor([&] { return !view.messages.isEmpty(); }, 30000));
    EXPECT_EQ(view.messages, QStringList{QStringLiteral("服务器服务停止")});
    EXPECT_EQ(client->Status.load(), 1);
}

TEST_F(PresenceTest, LostLinkShowsOfflineAndResumesEvenAfterAnUnansweredLogin)
{
    signIn();
    // The link goes down and the server refuses: the window shows offline, not "[在线]".
    server.setListening(false);
    server.cutLink(kDemoUser);
    ASSERT_TRUE(WaitFor([&] { return !client->Connected(); }));
    EXPECT_EQ(client->Status.load(), 0);
    EXPECT_EQ(keeper->ShownPresence(), 1);
    EXPECT_FALSE(keeper->ReconnectDisplayTick());
    EXPECT_EQ(view.shown.value(view.shown.size() - 1), 1);
    EXPECT_TRUE(view.reconnecting);
    EXPECT_EQ(keeper->ReconnectTicks, 1);

    // The server comes back but leaves the first re-login unanswered: the session stays
    // on its presence, and the keep-alive drops the link for another try.
    server.scriptLogin("", LoginScript::silent(1));
    qint64 from = server.mark();
    server.setListening(true);
    ASSERT_TRUE(server.waitFor(isPacketIn(20), 30000, from)) << server.dump(from).toStdString();
    clienttest::RunPostedEvents(); // without an answer or the clock moving, nothing more is due
    EXPECT_EQ(client->Status.load(), 0);
    EXPECT_TRUE(signInView.messages.isEmpty()) << signInView.messages.join('|').toStdString();

    clock.advance(2 * kMinute);
    from = server.mark();
    flow->ServerTick();
    ASSERT_TRUE(server.waitFor(isLogin(kDemoUser), 30000, from)) << server.dump(from).toStdString();
    // The answered login resumes the session with its requests.
    ASSERT_TRUE(server.waitFor(isPacketIn(31, kDemoUser), 30000, from)) << server.dump(from).toStdString();
    const QList<int> codes = server.requestsSince(from);
    EXPECT_TRUE(codes.contains(21) && codes.contains(22)) << server.dump(from).toStdString();
    EXPECT_EQ(client->Status.load(), 0);
    EXPECT_EQ(keeper->ShownPresence(), 0);
    EXPECT_TRUE(keeper->ReconnectDisplayTick());
    EXPECT_FALSE(view.reconnecting);
}

TEST_F(PresenceTest, KeepAliveActsOnceAfterALongSuspend)
{
    signIn();
    // Thirty minutes pass without a tick: the next tick drops the link once, and the
    // automatic away switches once, not once per missed tick.
    keeper->AutoAwayEnabled = true;
    clock.advance(30 * kMinute);
    qint64 from = server.mark();
    keeper->LeaveTick(30 * kMinute);
    flow->ServerTick();
    ASSERT_TRUE(server.waitFor(isLogin(kDemoUser), 30000, from)) << server.dump(from).toStdString();
    ASSERT_TRUE(queuedRequestsWritten());
    EXPECT_LE(server.requestsSince(from).count(20), 1);
    EXPECT_LE(server.requestsSince(from).count(23), 1);
}

namespace {

// A private message bus for the test, ended with it.
class PrivateBus {
public:
    PrivateBus()
    {
        daemon.start(QStringLiteral("dbus-daemon"), {QStringLiteral("--session"), QStringLiteral("--nofork"),
                                                     QStringLiteral("--print-address")});
        if (daemon.waitForStarted(30000) && WaitFor([&] { return daemon.canReadLine(); }, 30000))
            address = QString::fromUtf8(daemon.readLine()).trimmed();
    }
    ~PrivateBus()
    {
        QDBusConnection::disconnectFromBus(QStringLiteral("presence-watch"));
        QDBusConnection::disconnectFromBus(QStringLiteral("presence-login1"));
        daemon.kill();
        daemon.waitForFinished(3000);
    }
    QProcess daemon;
    QString address;
};

void emitLogind(QDBusConnection& bus, const char* name, bool start)
{
    QDBusMessage signal = QDBusMessage::createSignal(QStringLiteral("/org/freedesktop/login1"),
                                                     QStringLiteral("org.freedesktop.login1.Manager"),
                                                     QString::fromLatin1(name));
    signal << start;
    bus.send(signal);
}

} // namespace

TEST_F(PresenceTest, LogindSleepTakesTheUserOfflineAndBack)
{
    PrivateBus bus;
    ASSERT_FALSE(bus.address.isEmpty()) << "dbus-daemon did not start";
    QDBusConnection watch = QDBusConnection::connectToBus(bus.address, QStringLiteral("presence-watch"));
    QDBusConnection login1 = QDBusConnection::connectToBus(bus.address, QStringLiteral("presence-login1"));
    ASSERT_TRUE(watch.isConnected() && login1.isConnected());
    ASSERT_TRUE(login1.registerService(QStringLiteral("org.freedesktop.login1")));
    TLogindWatcher watcher(watch);
    ASSERT_TRUE(watcher.Watching());
    QObject::connect(&watcher, &TLogindWatcher::suspending, [&] { keeper->Suspend(); });
    QObject::connect(&watcher, &TLogindWatcher::resumed, [&] { keeper->Resume(); });
    int ending = 0;
    QObject::connect(&watcher, &TLogindWatcher::sessionEnding, [&] { ++ending; });

    signIn();
    keeper->ChangePresence(2);
    ASSERT_TRUE(WaitFor([&] { return client->Status.load() == 2; }));

    emitLogind(login1, "PrepareForSleep", true);
    ASSERT_TRUE(WaitFor([&] { return client->Status.load() == 1; }));
    EXPECT_FALSE(client->Connected());

    // The resume restores hidden with a new login.
    const qint64 from = server.mark();
    emitLogind(login1, "PrepareForSleep", false);
    const auto login = server.waitFor(isPacketIn(20), 30000, from);
    ASSERT_TRUE(login) << server.dump(from).toStdString();
    EXPECT_EQ(login->field(QStringLiteral("状态")), QStringLiteral("2"));
    ASSERT_TRUE(WaitFor([&] { return client->Status.load() == 2; }, 30000));

    // A resume without a suspend before it restores online; the shutdown is reported.
    keeper->Resume();
    ASSERT_TRUE(WaitFor([&] { return client->Status.load() == 0; }, 30000));
    emitLogind(login1, "PrepareForShutdown", true);
    EXPECT_TRUE(WaitFor([&] { return ending == 1; }));
}
