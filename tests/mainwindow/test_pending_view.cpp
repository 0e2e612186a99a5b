// The pending view follows the pending list of the conversations: without a tray the window's
// title counts what waits, and an entry whose directory entry went is dropped on the next
// change.
#include "mainwindow/DirectoryIcons.h"
#include "mainwindow/PendingMessages.h"
#include "mainwindow/PendingView.h"
#include "mainwindow/TrayIcon.h"
#include "mainwindow/uUCGroupBar.h"
#include "session/Conversations.h"

#include <QWidget>
#include <gtest/gtest.h>

TEST(PendingView, TheTitleCountsWhatWaitsWithoutATray)
{
    if (TQvTrayIcon::Available())
        GTEST_SKIP() << "a notification area is offered";
    Conversations().Clear();
    QWidget window;
    window.setWindowTitle(QStringLiteral("主窗口"));
    TDirectoryImages images;
    TPendingMessages pending;
    auto* view = new TPendingView(&window, pending, images);
    view->CreateTrayIcon();
    EXPECT_EQ(window.findChild<TQvTrayIcon*>(QStringLiteral("TrayIcon")), view->Tray());

    TUCGroupBar colleagues;
    TBarNode* group = colleagues.AddGroup(QStringLiteral("研发部"));
    TBarNode* a = colleagues.AddMember(group, QStringLiteral("张伟"));
    a->Data.ItemKind = itemkind::Colleague;
    colleagues.SetNodeID(a, QStringLiteral("1001"));
    TBarNode* b = colleagues.AddMember(group, QStringLiteral("李娜"));
    b->Data.ItemKind = itemkind::Colleague;
    colleagues.SetNodeID(b, QStringLiteral("1002"));

    pending.Add(0, a, &colleagues);
    pending.Add(0, b, &colleagues);
    EXPECT_EQ(window.windowTitle(), QStringLiteral("(2) 主窗口"));
    // The second colleague leaves the directory: the next change drops the entry too.
    colleagues.SetNodeID(b, QStringLiteral("9999"));
    EXPECT_EQ(pending.Remove(a), 1);
    EXPECT_TRUE(pending.IsEmpty());
    EXPECT_EQ(window.windowTitle(), QStringLiteral("主窗口"));
    Conversations().Clear();
}
