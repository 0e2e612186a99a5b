// The main window stays on top of other windows. What a person opens from it (系统设置, 企业短信,
// 查看历史记录, 投票, a chat and the save dialog of an offline file in it) must come up above it,
// and so must the update wizard that the login window starts: with the main window in the
// middle of a narrow screen, a window centred beneath it has its fields hidden. Read from the
// window manager's stacking on a private desktop (Desktop.h).
#include "conversations/TransferPanelOffline.h"
#include "conversations/w_createticket.h"
#include "conversations/w_othertalk.h"
#include "conversations/w_showtalklog.h"
#include "core/GlobalParameter.h"
#include "core/U_BaseClass.h"
#include "mainwindow/w_main.h"
#include "mainwindow/w_systemset.h"
#include "platform/IniFile.h"
#include "platform/WindowRegistry.h"
#include "platform/ui/WindowPlacement.h"
#include "services/sms/w_pelgram.h"
#include "tests/desktop/Desktop.h"
#include "tests/support/client/Capabilities.h"
#include "tests/support/client/MainSession.h"
#include "tests/support/client/ModalAnswers.h"
#include "tests/support/testserver/TestCommServer.h"

#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QMenu>
#include <QScreen>
#include <gtest/gtest.h>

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
::testing::AssertionResult StandsAbove(quint64 upper, const QWidget* lowerWindow)
{
    const quint64 lower = ManagedWindowOf(lowerWindow);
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

::testing::AssertionResult StandsAbove(const QWidget* upperWindow, const QWidget* lowerWindow)
{
    return StandsAbove(ManagedWindowOf(upperWindow), lowerWindow);
}

// The main window in the middle of the screen, in front and active, as after a click on it.
void PlaceInTheMiddle(QWidget* form)
{
    const QRect area = form->screen()->availableGeometry();
    form->move(area.center() - QPoint(form->width() / 2, form->height() / 2));
    form->raise();
    form->activateWindow();
    ASSERT_TRUE(WaitFor([&] { return QApplication::activeWindow() == form; }, StackedMs));
    ASSERT_NE(ManagedWindowOf(form), 0u);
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

TEST_F(WindowStacking, WhatIsOpenedFromTheMainWindowStandsAboveIt)
{
    ASSERT_TRUE(session.SignIn(QStringLiteral("demo"), server.port())) << server.dump().toStdString();
    Tform_main* form = session.form.get();
    ASSERT_TRUE(form->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    TBarNode* lisi = form->Bars.ColleagueBar->FindMemberNode(QStringLiteral("10000002"));
    ASSERT_NE(lisi, nullptr);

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
    ASSERT_TRUE(WaitFor([&] { return QApplication::activeWindow() == talk; }, StackedMs));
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

// A refused client version: the login window starts the update wizard, a program of its own,
// which must not open beneath it.
TEST_F(WindowStacking, TheUpdateWizardStandsAboveTheLoginWindow)
{
    ASSERT_TRUE(session.Prepare(server.port()));
    ASSERT_TRUE(
        QFile::link(clienttest::BinDir() + QStringLiteral("/update"), session.home.filePath("update")));
    server.scriptLogin("", LoginScript::versionRefused(QStringLiteral("http://127.0.0.1:1/files.ini")));
    ASSERT_TRUE(session.OpenWindow());
    Tform_main* form = session.form.get();
    PlaceInTheMiddle(form);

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
}

} // namespace
