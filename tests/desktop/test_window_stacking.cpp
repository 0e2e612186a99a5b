// The main window stays on top of other programs' windows, not of the client's own window in
// front of it. What a person opens from it (系统设置, 企业短信, 查看历史记录, 投票, a chat, a group
// chat, the preview, and the save dialog of an offline file in a chat) must come up above it,
// and so must the update wizard that the login window starts: with the main window in the
// middle of a narrow screen, a window centred beneath it has its fields hidden. Yet none of them
// stays above another program the person goes to afterwards; only the main window does. Read
// from the window manager's stacking on a private desktop (Desktop.h), beside another program.
#include "conversations/TransferPanelOffline.h"
#include "conversations/w_ShowSimpleArriveMessage.h"
#include "conversations/w_createticket.h"
#include "conversations/w_lookview.h"
#include "conversations/w_meetingtalk.h"
#include "conversations/w_othertalk.h"
#include "conversations/w_showtalklog.h"
#include "core/GlobalParameter.h"
#include "core/U_BaseClass.h"
#include "mainwindow/SessionCleanup.h"
#include "mainwindow/w_main.h"
#include "mainwindow/w_systemset.h"
#include "platform/IniFile.h"
#include "platform/MessageBox.h"
#include "platform/WindowRegistry.h"
#include "platform/ui/WindowPlacement.h"
#include "platform/ui/w_messagebox.h"
#include "services/sms/w_pelgram.h"
#include "tests/desktop/Desktop.h"
#include "tests/support/client/Capabilities.h"
#include "tests/support/client/MainSession.h"
#include "tests/support/client/ModalAnswers.h"
#include "tests/support/testserver/TestCommServer.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QKeyEvent>
#include <QMenu>
#include <QProcess>
#include <QScreen>
#include <QUuid>
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <functional>

using namespace testserver;
using clienttest::OpenWindow;
using clienttest::WaitFor;

namespace {

// The window manager needs a moment to take a new window and stack it; a busy machine more.
constexpr int StackedMs = 20000;

// Where the two stand among the managed windows, bottom to top.
QString Describe(const QList<quint64>& order, quint64 upper, quint64 lower)
{
    QStringList titles;
    for (const quint64 window : order)
        titles << (window == upper ? QStringLiteral("*") : QString()) + desktop::TitleOf(window);
    return QStringLiteral("at %1 of %2, below it at %3; bottom to top: %4")
        .arg(order.indexOf(upper))
        .arg(order.size())
        .arg(order.indexOf(lower))
        .arg(titles.join(QStringLiteral(" | ")));
}

// The window the window manager took for a window of this program: the one of its title. (A
// window's own X window, winId(), is not always the one it manages.)
quint64 ManagedWindowOf(const QWidget* window)
{
    quint64 managed = 0;
    WaitFor([&] { return (managed = desktop::ManagedWindowTitled(window->windowTitle())) != 0; }, StackedMs);
    return managed;
}

// Whether upper stands above lower once the window manager has stacked both.
::testing::AssertionResult StandsAbove(quint64 upper, quint64 lower)
{
    QList<quint64> order;
    if (WaitFor(
            [&] {
                order = desktop::StackingOrder();
                const qsizetype u = order.indexOf(upper), l = order.indexOf(lower);
                return u >= 0 && l >= 0 && u > l;
            },
            StackedMs))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << Describe(order, upper, lower).toStdString();
}

::testing::AssertionResult StandsAbove(quint64 upper, const QWidget* lowerWindow)
{
    return StandsAbove(upper, ManagedWindowOf(lowerWindow));
}

::testing::AssertionResult StandsAbove(const QWidget* upperWindow, const QWidget* lowerWindow)
{
    return StandsAbove(ManagedWindowOf(upperWindow), lowerWindow);
}

// Another program beside the client (Desktop.h), ended with the test.
class TAnotherProgram {
public:
    // Its window once the window manager has taken it; 0 when it did not come.
    quint64 Start()
    {
        m_process.start(QCoreApplication::applicationFilePath(),
                        {QString::fromLatin1(desktop::AnotherProgramArgument)});
        const QString title = QString::fromUtf16(desktop::AnotherProgramTitle);
        WaitFor([&] { return (m_window = desktop::ManagedWindowTitled(title)) != 0; }, StackedMs);
        return m_window;
    }
    ~TAnotherProgram()
    {
        m_process.kill();
        m_process.waitForFinished(3000);
    }
    quint64 Window() const { return m_window; }

    // A person goes to it: a click on a place of it that no window of the client covers.
    ::testing::AssertionResult Click() const
    {
        QList<QRect> covered;
        for (const QWidget* window : QApplication::topLevelWidgets())
            if (window->isVisible())
                covered << window->frameGeometry().adjusted(-8, -8, 8, 8);
        const QRect area = desktop::GeometryOf(m_window).adjusted(8, 8, -8, -8);
        for (int y = area.top(); y < area.bottom(); y += 16)
            for (int x = area.left(); x < area.right(); x += 16)
                if (std::none_of(covered.begin(), covered.end(),
                                 [&](const QRect& r) { return r.contains(x, y); }))
                    return desktop::ClickAt({x, y}) ? ::testing::AssertionSuccess()
                                                    : ::testing::AssertionFailure() << "no fake click";
        return ::testing::AssertionFailure() << "the client's windows cover the other program";
    }

private:
    QProcess m_process;
    quint64 m_window = 0;
};

// Whether the window manager made this window of the program the active one (the window it weighs
// a new window's claim to the focus against) and the program knows it.
::testing::AssertionResult BecomesActive(const QWidget* window)
{
    const quint64 managed = ManagedWindowOf(window);
    if (WaitFor([&] { return desktop::ActiveWindow() == managed && QApplication::activeWindow() == window; },
                StackedMs))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "active: " << desktop::TitleOf(desktop::ActiveWindow()).toStdString();
}

// The person presses and lets go of Shift in the window they work in, as they give input before
// whatever they open there: the program's last input is then newer than anything they did
// elsewhere, and a window it opens now follows their input.
::testing::AssertionResult PressShift()
{
    struct TSeen : QObject {
        bool released = false;
        bool eventFilter(QObject*, QEvent* event) override
        {
            if (event->type() == QEvent::KeyRelease && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Shift)
                released = true;
            return false;
        }
    } seen;
    qApp->installEventFilter(&seen);
    if (!desktop::TapShift())
        return ::testing::AssertionFailure() << "no fake key";
    if (!WaitFor([&] { return seen.released; }, StackedMs))
        return ::testing::AssertionFailure() << "the key did not reach the program";
    return ::testing::AssertionSuccess();
}

// The main window in the middle of the screen, in front and active, as a person makes it: they
// click its title bar and press a key in it. (The window manager lets a window the program opens
// then take the focus: the person works in a relative of it, and the program's input is newer
// than theirs elsewhere.)
void PlaceInTheMiddle(QWidget* form)
{
    const QRect area = form->screen()->availableGeometry();
    form->move(area.center() - QPoint(form->width() / 2, form->height() / 2));
    const quint64 managed = ManagedWindowOf(form);
    ASSERT_NE(managed, 0u);
    QRect client;
    ASSERT_TRUE(WaitFor(
        [&] {
            client = desktop::GeometryOf(managed);
            return client.contains(area.center());
        },
        StackedMs));
    ASSERT_TRUE(desktop::ClickAt({client.center().x(), client.top() - 8}));
    ASSERT_TRUE(BecomesActive(form));
    ASSERT_TRUE(PressShift());
}

QAction* MenuEntry(QWidget* form, const QString& text)
{
    auto* menu = form->findChild<QMenu*>(QStringLiteral("PopupMainMenu"));
    for (QAction* a : menu ? menu->actions() : QList<QAction*>())
        if (a->text() == text)
            return a;
    return nullptr;
}

template <class W> W* WaitForWindow()
{
    W* window = nullptr;
    WaitFor([&] { return (window = OpenWindow<W>()) != nullptr; }, StackedMs);
    return window;
}

class WindowStacking : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!desktop::Missing().isEmpty())
            TAVIMO_SKIP_WITHOUT(desktop::Missing().toStdString());
        ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
        ASSERT_EQ(QGuiApplication::primaryScreen()->geometry().width(), desktop::ScreenWidth);
        placement::TWindowPlacer::Install();
        ASSERT_TRUE(server.start());
    }

    TestCommServer server{DemoCompany()};
    clienttest::TMainSession session;
};

TEST_F(WindowStacking, WhatIsOpenedFromTheMainWindowStandsAboveItButNotAboveAnotherProgram)
{
    TAnotherProgram other;
    ASSERT_NE(other.Start(), 0u);
    ASSERT_TRUE(session.SignIn(QStringLiteral("demo"), server.port())) << server.dump().toStdString();
    Tform_main* form = session.form.get();
    ASSERT_TRUE(form->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    TBarNode* lisi = form->Bars.ColleagueBar->FindMemberNode(QStringLiteral("10000002"));
    ASSERT_NE(lisi, nullptr);
    const QString room = QStringLiteral("10000001240520100100");
    ASSERT_TRUE(WaitFor([&] { return form->Bars.MeetingBar->FindMemberNode(room) != nullptr; }, StackedMs));

    struct Case {
        const char* name;
        std::function<QWidget*()> open;
    };
    const Case cases[] = {
        {"系统设置",
         [&]() -> QWidget* {
             MenuEntry(form, QStringLiteral("系统设置"))->trigger();
             return WaitForWindow<TForm_systemset>();
         }},
        {"企业短信",
         [&]() -> QWidget* {
             MenuEntry(form, QStringLiteral("企业短信"))->trigger();
             return WaitForWindow<TForm_pelgram>();
         }},
        {"查看历史记录",
         [&]() -> QWidget* {
             form->OpenTalkHistory(form->Bars.ColleagueBar, lisi);
             return WaitForWindow<Tform_showtalklog>();
         }},
        {"投票",
         [&]() -> QWidget* {
             form->N8Click();
             return WaitForWindow<TForm_createticket>();
         }},
        {"group chat",
         [&]() -> QWidget* {
             form->OpenMeetingTalk(form->Bars.MeetingBar, form->Bars.MeetingBar->FindMemberNode(room));
             return WaitForWindow<TForm_meetingtalk>();
         }},
        {"预览",
         [&]() -> QWidget* {
             // A line waits; 预览 in the pop-up of waiting messages shows it.
             CurrentAccount().Prefs.AutoOpenTalkOther = false;
             server.pushChat(10000002, 10000001, QStringLiteral("下午开会"));
             if (!WaitFor([&] { return !form->PendingMessages.IsEmpty(); }, StackedMs))
                 return nullptr;
             auto* popup = static_cast<TForm_ShowSimpleArriveMessage*>(form->ArrivalPopupWindow());
             form->TrayMouseMove();
             if (!popup || !WaitFor([&] { return popup->isVisible(); }, StackedMs))
                 return nullptr;
             popup->Label_ignore->click();
             return WaitForWindow<TForm_lookview>();
         }},
        {"chat",
         [&]() -> QWidget* {
             form->OpenFriendTalk(form->Bars.ColleagueBar, lisi);
             return WaitForWindow<TForm_othertalk>();
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PlaceInTheMiddle(form);
        QWidget* window = c.open();
        ASSERT_NE(window, nullptr);
        EXPECT_TRUE(StandsAbove(window, form));
        // The person goes to the other program: it comes in front of the window, and the main
        // window stands above it.
        ASSERT_TRUE(other.Click());
        EXPECT_TRUE(StandsAbove(other.Window(), window)) << "the other program above the window";
        EXPECT_TRUE(StandsAbove(ManagedWindowOf(form), other.Window()))
            << "the main window above the other program";
        if (qobject_cast<TForm_othertalk*>(window))
            continue; // kept for the offline file below
        window->close();
    }

    // An offline file offered in the chat: its 下载 asks where to save it.
    auto* talk = OpenWindow<TForm_othertalk>();
    ASSERT_NE(talk, nullptr);
    TIniFile ini(AppPaths().GlobalConfigPath);
    ini.WriteString("OfflineFile", "Host", "127.0.0.1");
    ini.WriteInteger("OfflineFile", "Port", 21);
    ini.WriteString("OfflineFile", "User", "u");
    ini.WriteString("OfflineFile", "Password", "p");
    PlaceInTheMiddle(form);
    talk->raise();
    talk->activateWindow();
    ASSERT_TRUE(BecomesActive(talk));
    int asked = 0;
    {
        clienttest::TModalAnswers answers([&](QWidget* window) {
            if (!qobject_cast<QFileDialog*>(window))
                return;
            ++asked;
            EXPECT_TRUE(StandsAbove(window, form)) << "the save dialog";
        });
        BeginOfflineReceive(talk, QStringLiteral("a.txt下载"), QStringLiteral("10000002"));
    }
    EXPECT_EQ(asked, 1);
    talk->close();
}

// A line comes while the person works in another program, and the client opens its chat: the
// chat comes in front of that program (which keeps the keys), and the main window stays above.
TEST_F(WindowStacking, AChatOpenedByAnIncomingLineComesInFrontOfTheProgramThePersonWorksIn)
{
    TAnotherProgram other;
    ASSERT_NE(other.Start(), 0u);
    ASSERT_TRUE(session.SignIn(QStringLiteral("demo"), server.port())) << server.dump().toStdString();
    Tform_main* form = session.form.get();
    PlaceInTheMiddle(form);
    ASSERT_TRUE(other.Click());
    ASSERT_TRUE(WaitFor([&] { return desktop::ActiveWindow() == other.Window(); }, StackedMs));
    CurrentAccount().Prefs.AutoOpenTalkOther = true;
    server.pushChat(10000002, 10000001, QStringLiteral("下午开会"));
    auto* talk = WaitForWindow<TForm_othertalk>();
    ASSERT_NE(talk, nullptr);
    EXPECT_TRUE(StandsAbove(ManagedWindowOf(talk), other.Window())) << "the chat above the other program";
    EXPECT_TRUE(StandsAbove(ManagedWindowOf(form), other.Window()))
        << "the main window above the other program";
    talk->close();
}

// The question whether to clear quiet multi-person chats comes from the main window a minute
// after sign-in. The person works in 企业短信 meanwhile: the main window must not come over it.
TEST_F(WindowStacking, TheQuestionOfQuietChatsLeavesTheWindowInFrontAboveTheMainWindow)
{
    ASSERT_TRUE(session.SignIn(QStringLiteral("demo"), server.port())) << server.dump().toStdString();
    Tform_main* form = session.form.get();
    Meeting quiet;
    quiet.id = QStringLiteral("10000002250101090000"); // made long ago, never a line
    quiet.title = QStringLiteral("安静的会话");
    quiet.type = 1;
    quiet.creator = 10000002;
    quiet.members = {10000002, 10000001};
    server.pushMeetingChange(10000001, quiet, 0);
    ASSERT_TRUE(
        WaitFor([&] { return form->Bars.MeetingBar->FindMemberNode(quiet.id) != nullptr; }, StackedMs));
    CurrentAccount().Prefs.EnableClearSession = true;
    CurrentAccount().Prefs.ClearSessionDay = 5;
    form->findChild<TSessionCleanup*>(QStringLiteral("SessionCleanup"))->RetryMs = 20;
    const auto question = [&]() -> QWidget* {
        auto* box = form->findChild<TForm_messagebox*>(QStringLiteral("SessionCleanupQuestion"));
        return box && box->isVisible() ? box : nullptr;
    };

    PlaceInTheMiddle(form);
    MenuEntry(form, QStringLiteral("企业短信"))->trigger();
    auto* bench = WaitForWindow<TForm_pelgram>();
    ASSERT_NE(bench, nullptr);
    ASSERT_TRUE(StandsAbove(bench, form));
    ASSERT_TRUE(WaitFor([&] { return QApplication::activeWindow() == bench; }, StackedMs));

    form->OfferSessionCleanup();
    if (QWidget* box = question()) {
        // Asked at once: once the window manager has stacked the box, the main window is
        // still beneath 企业短信.
        ASSERT_NE(ManagedWindowOf(box), 0u);
        ASSERT_TRUE(StandsAbove(box, bench));
        const QList<quint64> order = desktop::StackingOrder();
        EXPECT_GT(order.indexOf(ManagedWindowOf(bench)), order.indexOf(ManagedWindowOf(form)))
            << Describe(order, ManagedWindowOf(form), ManagedWindowOf(bench)).toStdString();
        box->close();
    } else {
        // Asked when the person comes back to the main window, above it.
        form->raise();
        form->activateWindow();
        QWidget* asked = nullptr;
        ASSERT_TRUE(WaitFor([&] { return (asked = question()) != nullptr; }, StackedMs));
        EXPECT_TRUE(StandsAbove(asked, form));
        asked->close();
    }
    bench->close();
}

// Whether a process runs whose command line holds text.
bool ProgramRunsWith(const QString& text)
{
    for (const QFileInfo& process :
         QDir(QStringLiteral("/proc")).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile commandLine(process.filePath() + QStringLiteral("/cmdline"));
        if (commandLine.open(QIODevice::ReadOnly) && commandLine.readAll().contains(text.toUtf8()))
            return true;
    }
    return false;
}

// A refused client version: the login window says so, then starts the update wizard, a program
// of its own, which must open neither beneath the login window nor over the refusal.
TEST_F(WindowStacking, TheUpdateWizardStandsAboveTheLoginWindowAfterTheRefusal)
{
    ASSERT_TRUE(session.Prepare(server.port()));
    ASSERT_TRUE(
        QFile::link(clienttest::BinDir() + QStringLiteral("/update"), session.home.filePath("update")));
    // The list's address names this run's update program among the machine's processes.
    const QString address = QStringLiteral("http://127.0.0.1:1/%1/files.ini")
                                .arg(QUuid::createUuid().toString(QUuid::WithoutBraces));
    server.scriptLogin("", LoginScript::versionRefused(address));
    ASSERT_TRUE(session.OpenWindow());
    Tform_main* form = session.form.get();
    PlaceInTheMiddle(form);
    bool startedBeforeTheRefusal = false;
    TSkinMessage::SetResponder([&](TMessageKind kind, const QString& text) {
        session.messages << text;
        startedBeforeTheRefusal = startedBeforeTheRefusal || ProgramRunsWith(address);
        return kind == TMessageKind::Question ? mrNo : mrOk;
    });

    session.Login(QStringLiteral("demo"));
    quint64 wizard = 0;
    ASSERT_TRUE(WaitFor(
        [&] { return (wizard = desktop::ManagedWindowTitled(QStringLiteral("升级向导"))) != 0; }, StackedMs))
        << session.messages.join(u'|').toStdString();
    // The wizard this test's client started goes with the test.
    struct TEnd {
        qint64 pid;
        ~TEnd()
        {
            if (pid > 0)
                ::kill(pid_t(pid), SIGKILL);
        }
    } end{desktop::ProcessOf(wizard)};
    EXPECT_GT(end.pid, 0);
    EXPECT_TRUE(StandsAbove(wizard, form));
    EXPECT_EQ(session.messages, QStringList{QStringLiteral("您的版本已经过期，请升级")});
    EXPECT_FALSE(startedBeforeTheRefusal) << "the wizard would open over the refusal";
}

} // namespace
