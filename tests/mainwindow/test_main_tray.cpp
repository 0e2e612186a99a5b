// The main window and the system tray after sign-in: without a tray a minimised main window
// stays in the task bar (nothing else would bring it back but the hotkey); back at the login
// panel the tray no longer offers the presence menu of the session that ended.
#include "mainwindow/TrayIcon.h"
#include "mainwindow/w_main.h"
#include "tests/support/client/ClientTestUtil.h"
#include "tests/support/client/DemoSignIn.h"

#include <QMenu>
#include <gtest/gtest.h>

TEST(MainWindowTray, WithoutATrayTheMinimisedWindowStaysAndTheLoginPanelDropsThePresenceMenu)
{
    if (TQvTrayIcon::Available())
        GTEST_SKIP() << "a notification area is offered";
    clienttest::TDemoSignIn demo;
    ASSERT_TRUE(demo.SignIn());
    Tform_main* form = demo.session.form.get();
    auto* tray = form->findChild<TQvTrayIcon*>(QStringLiteral("TrayIcon"));
    ASSERT_NE(tray, nullptr);
    ASSERT_NE(tray->Menu(), nullptr);
    EXPECT_EQ(tray->Menu(), form->findChild<QMenu*>(QStringLiteral("PopupMenu7")));

    form->showMinimized();
    ASSERT_TRUE(clienttest::WaitFor([&] { return form->isMinimized(); }));
    clienttest::RunPostedEvents(); // what the state change posted
    EXPECT_FALSE(form->isHidden());
    form->showNormal();
    ASSERT_TRUE(clienttest::WaitFor([&] { return !form->isMinimized(); }));
    EXPECT_TRUE(form->isVisible());

    // The session ends at the login panel (as after a refused version): its 在线 would sign in
    // again, so the tray's menu goes with it.
    form->ShowLoginScreen();
    EXPECT_EQ(tray->Menu(), nullptr);
    demo.session.SignOut();
}
