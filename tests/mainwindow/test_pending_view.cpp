// The pending view follows the pending list of the conversations: without a tray the window's
// title counts what waits, and an entry whose directory entry went is dropped on the next
// change.
#include "conversations/w_ShowSimpleArriveMessage.h"
#include "mainwindow/DirectoryIcons.h"
#include "mainwindow/PendingView.h"
#include "mainwindow/TrayIcon.h"
#include "mainwindow/uUCGroupBar.h"
#include "platform/ui/WindowPlacement.h"
#include "session/Conversations.h"
#include "session/directory/PendingMessages.h"

#include <QCoreApplication>
#include <QScreen>
#include <QToolButton>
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

    pending.Add(0, a, colleagues.Model());
    pending.Add(0, b, colleagues.Model());
    EXPECT_EQ(window.windowTitle(), QStringLiteral("(2) 主窗口"));
    // The second colleague leaves the directory: the next change drops the entry too.
    colleagues.SetNodeID(b, QStringLiteral("9999"));
    EXPECT_EQ(pending.Remove(a), 1);
    EXPECT_TRUE(pending.IsEmpty());
    EXPECT_EQ(window.windowTitle(), QStringLiteral("主窗口"));
    Conversations().Clear();
}

// Something waits: the tray icon is told to blink. Its timer runs only while the icon is
// shown in a notification area; elsewhere the blink is kept as state and nothing wakes.
TEST(PendingView, TheBlinkWakesOnlyForAShownTrayIcon)
{
    QWidget window;
    TDirectoryImages images;
    TPendingMessages pending;
    auto* view = new TPendingView(&window, pending, images);
    view->CreateTrayIcon();
    TQvTrayIcon* tray = view->Tray();
    const bool shown = TQvTrayIcon::Available();

    view->Blink(true);
    EXPECT_TRUE(tray->Cycling());
    EXPECT_EQ(tray->CycleTimerActive(), shown);
    tray->SetIconVisible(false);
    EXPECT_TRUE(tray->Cycling());
    EXPECT_FALSE(tray->CycleTimerActive());
    tray->SetIconVisible(true);
    EXPECT_EQ(tray->CycleTimerActive(), shown);
    view->Blink(false);
    EXPECT_FALSE(tray->Cycling());
    EXPECT_FALSE(tray->CycleTimerActive());
}

// The arrival pop-up stands whole on the screen's free area, its frame included: when it
// opens for one conversation, when it grows while shown, and with more conversations than
// the screen has rows for.
TEST(PendingView, TheArrivalPopupStandsWholeOnTheScreen)
{
    Conversations().Clear();
    QWidget window;
    TDirectoryImages images;
    TPendingMessages pending;
    auto* view = new TPendingView(&window, pending, images);
    TForm_ShowSimpleArriveMessage popup;
    view->SetPopup(&popup);
    TUCGroupBar colleagues;
    TBarNode* group = colleagues.AddGroup(QStringLiteral("研发部"));
    QList<QString> keys;
    popup.PendingSource = [&] { return keys; };
    auto arrive = [&](int n) {
        for (int i = 0; i < n; ++i) {
            TBarNode* member = colleagues.AddMember(group, QStringLiteral("同事%1").arg(keys.size()));
            member->Data.ItemKind = itemkind::Colleague;
            colleagues.SetNodeID(member, QString::number(2000 + keys.size()));
            keys << QStringLiteral("0:%1").arg(2000 + keys.size());
            pending.Add(0, member, colleagues.Model());
        }
    };
    auto whole = [&] {
        QCoreApplication::processEvents(); // the arrivals the view passed on to the pop-up
        const QRect area = popup.screen()->availableGeometry();
        const QRect frame = popup.geometry().marginsAdded(placement::FrameMarginsOf(&popup));
        return area.contains(frame) && area.contains(popup.frameGeometry());
    };

    arrive(1);
    view->ShowArrivalPopup();
    ASSERT_TRUE(popup.isVisible());
    EXPECT_EQ(popup.VisibleButtons().size(), 1);
    EXPECT_TRUE(whole()) << popup.frameGeometry().bottom();
    // Growing while shown.
    arrive(2);
    popup.RebuildList();
    EXPECT_EQ(popup.VisibleButtons().size(), 3);
    EXPECT_TRUE(whole()) << popup.frameGeometry().bottom();
    popup.close();

    // More conversations than rows: as many rows as fit (the view may have opened the pop-up
    // at the first arrival; each later one reaches it as the main window passes it on).
    arrive(60);
    if (popup.isVisible())
        popup.RebuildList();
    else
        view->ShowArrivalPopup();
    ASSERT_TRUE(popup.isVisible());
    EXPECT_GT(popup.VisibleButtons().size(), 10);
    EXPECT_LE(popup.VisibleButtons().size(), popup.MaxRows());
    EXPECT_TRUE(whole()) << popup.frameGeometry().bottom() << " of "
                         << popup.screen()->availableGeometry().bottom();
    popup.close();
    Conversations().Clear();
}
