// Today's reminders from sign-in to toast: a reminder stored for the account is loaded
// when the main user interface is entered, named on the reminder button, and shown as a
// toast at its minute.
#include "conversations/w_ShowSimpleArriveMessage.h"
#include "core/DataModule.h"
#include "core/GlobalParameter.h"
#include "mainwindow/DirectoryIcons.h"
#include "mainwindow/ReminderBar.h"
#include "mainwindow/Reminders.h"
#include "mainwindow/Toast.h"
#include "mainwindow/TrayIcon.h"
#include "mainwindow/uUCGroupBar.h"
#include "mainwindow/w_main.h"
#include "platform/Clock.h"
#include "session/directory/PendingMessages.h"
#include "tests/support/client/DemoReminders.h"
#include "tests/support/client/DemoSignIn.h"
#include "tests/support/client/MainSession.h"
#include "tests/support/testserver/TestCommServer.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTextEdit>
#include <QTimer>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace testserver;

namespace {

// Walks every top-level widget of the application and keeps the visible TForm_Tip windows.
// qobject_cast gives null for any other type, and hidden tips are skipped, so only toasts actually
// on screen are counted.
QList<TForm_Tip*> OpenToasts()
{
    QList<TForm_Tip*> out;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (auto* tip = qobject_cast<TForm_Tip*>(w); tip && tip->isVisible())
            out << tip;
    }
    return out;
}

} // namespace

TEST(ReminderSignIn, TodaysReminderIsNamedOnTheButtonAndFiresAsAToast)
{
    // The local test server serves the demo company's data, and the session is prepared against
    // the port it listens on.
    TestCommServer server{DemoCompany()};
    ASSERT_TRUE(server.start());
    clienttest::TMainSession session;
    ASSERT_TRUE(session.Prepare(server.port()));
    // The fake clock starts at 09:00 on 1 January 2026 and is installed for the whole application.
    // It is removed once the block has ended.
    TManualClock clock(QDateTime(QDate(2026, 1, 1), QTime(9, 0)));
    SetAppClock(&clock);

    // The account's database with a daily reminder at 09:30 and one at 08:00 (already past).
    ASSERT_TRUE(clienttest::SaveDemoReminders(
        QDate(2026, 1, 1), {{QTime(9, 30), QStringLiteral("站会")}, {QTime(8, 0), QStringLiteral("早会")}}));

    {
        ASSERT_TRUE(session.OpenWindow());
        const auto& module = session.module;
        const auto& form = session.form;
        // The spy is attached before Login so that the mainUIEntered emission cannot happen before
        // it is listening.
        QSignalSpy entered(form.get(), &Tform_main::mainUIEntered);
        session.Login(QStringLiteral("demo"));
        // Waits up to 30 seconds for the main interface. On failure the server's dump is printed
        // with the assertion.
        ASSERT_TRUE(server.waitUntil([&] { return entered.count() == 1; }, 30000))
            << server.dump().toStdString();
        auto* button = form->findChild<QToolButton*>(QStringLiteral("ButtonReminder"));
        auto* reminders = form->findChild<TReminderBar*>(QStringLiteral("ReminderBar"));
        ASSERT_NE(button, nullptr);
        ASSERT_NE(reminders, nullptr);
        // At 09:00 the next reminder is 站会 at 09:30. The 08:00 reminder has already passed, so it
        // is neither named on the button nor kept in today's list.
        ASSERT_TRUE(server.waitUntil([&] { return button->text() == QStringLiteral("站会"); }, 30000))
            << button->text().toStdString();
        ASSERT_EQ(module->TodayReminders.size(), 1u);
        // Sign-in alone must show no toast, either as a window or in the session's recorded
        // toasts.
        EXPECT_TRUE(OpenToasts().isEmpty());
        EXPECT_TRUE(session.toasts.isEmpty()) << session.toasts.join(u' ').toStdString();

        // 30 × 60 × 1000 = 1,800,000 ms moves the clock to exactly 09:30. Check is then called
        // directly instead of waiting for a timer to fire.
        clock.advance(30 * 60 * 1000);
        reminders->Check();
        const QList<TForm_Tip*> toasts = OpenToasts();
        ASSERT_EQ(toasts.size(), 1);
        EXPECT_EQ(toasts[0]->TitleLabel->text(), QStringLiteral("日程提醒"));
        EXPECT_EQ(toasts[0]->ContentText->toPlainText(), QStringLiteral("站会"));
        // Once the last reminder of the day has fired, the caption falls back to the no-reminder
        // text and the list is empty.
        EXPECT_EQ(button->text(), QStringLiteral("无提醒事项"));
        EXPECT_TRUE(module->TodayReminders.empty());
        for (TForm_Tip* tip : toasts)
            tip->Button1Click();
        session.SignOut();
    }
    SetAppClock(nullptr);
}

TEST(Toast, PlacementAndTrimmedTexts)
{
    const QRect screen(0, 0, 1920, 1080);
    // Centred placement: (1920 − 253) / 2 = 833.5, which gives 833, and (1080 − 170) / 2 = 455.
    EXPECT_EQ(TipPosition(screen, QSize(253, 170), TForm_Tip::PlacementCentre), QPoint(833, 455));
    // Placement 0 puts the toast at the bottom right, 12 px from the right edge and 42 px from the
    // bottom, which is (1655, 868).
    EXPECT_EQ(TipPosition(screen, QSize(253, 170), 0), QPoint(1920 - 253 - 12, 1080 - 170 - 42));
    TForm_Tip tip;
    // The tip lives on the stack. With delete-on-close cleared, closing it cannot make Qt delete
    // an object that the stack also destroys.
    tip.setAttribute(Qt::WA_DeleteOnClose, false);
    // The title and content are expected back trimmed. The third argument is empty, so the tip has
    // no target.
    tip.ShowTip(QStringLiteral(" 日程提醒 "), QStringLiteral("  开会  "), QString());
    EXPECT_EQ(tip.TitleLabel->text(), QStringLiteral("日程提醒"));
    EXPECT_EQ(tip.ContentText->toPlainText(), QStringLiteral("开会"));
    tip.s_ContentClick(); // no target: a click changes nothing
    EXPECT_TRUE(tip.isVisible());
}

TEST(ReminderSignIn, AMinuteAfterSignInTheOpenVoteWaitsInThePendingList)
{
    clienttest::TDemoSignIn demo;
    const QString voteId = QStringLiteral("10000001240520101000"); // 周五团建去哪里, not voted yet
    // SignIn returns only once the vote's node is present in the meeting directory.
    ASSERT_TRUE(demo.SignIn([&] { return demo.session.form->Bars.MeetingBar->FindMemberNode(voteId); }));
    Tform_main* form = demo.session.form.get();
    // The per-minute timer is found by its object name. It must already be running after sign-in.
    auto* minute = form->findChild<QTimer*>(QStringLiteral("Timer6"));
    ASSERT_NE(minute, nullptr);
    ASSERT_TRUE(minute->isActive()); // the minute after sign-in
    EXPECT_TRUE(form->PendingMessages.IsEmpty());
    // start(0) restarts the timer with a zero interval, so it fires on the next pass of the event
    // loop instead of a minute later.
    minute->start(0); // the minute is up
    // Waits while the event loop runs until the timer's work has put something into the pending
    // list.
    ASSERT_TRUE(clienttest::WaitFor([&] { return !form->PendingMessages.IsEmpty(); }));
    const QList<TPendingMessages::TEntry> entries = form->PendingMessages.Entries();
    ASSERT_EQ(entries.size(), 1);
    EXPECT_EQ(entries[0].Id, voteId);
    EXPECT_EQ(entries[0].ImageIndex, smallimages::Vote);
    EXPECT_EQ(form->Bars.MeetingBar->Model()->QueuedCount(form->Bars.MeetingBar->FindMemberNode(voteId)), 1);
    // The tray blinks with it; without a tray the arrival pop-up shows by itself. Either way
    // the pop-up lists the vote.
    if (TQvTrayIcon::Available())
        EXPECT_TRUE(form->findChild<TQvTrayIcon*>(QStringLiteral("TrayIcon"))->Cycling());
    else
        EXPECT_TRUE(form->windowTitle().startsWith(QStringLiteral("(1)")))
            << form->windowTitle().toStdString();
    // The popup is cast without a check, so it must be a TForm_ShowSimpleArriveMessage.
    // RebuildList is called first so that VisibleButtons reflects the pending vote.
    auto* popup = static_cast<TForm_ShowSimpleArriveMessage*>(form->ArrivalPopupWindow());
    ASSERT_NE(popup, nullptr);
    popup->RebuildList();
    ASSERT_EQ(popup->VisibleButtons().size(), 1);
    EXPECT_TRUE(popup->VisibleButtons()[0]->text().startsWith(QStringLiteral("周五团建去哪里")))
        << popup->VisibleButtons()[0]->text().toStdString();

    // The meeting directory flashes the vote only while it is on screen: on the colleague
    // page its flash timer does not wake the program.
    TUCGroupBar* meetings = form->Bars.MeetingBar;
    // Page 2 is the colleague page and page 5 the meeting directory, as the visibility checks of
    // the meeting bar show. The flash timer runs only while that bar is visible.
    form->TabPictureClick(2);
    EXPECT_FALSE(meetings->isVisible());
    EXPECT_FALSE(meetings->FlashTimerActive());
    form->TabPictureClick(5);
    EXPECT_TRUE(meetings->isVisible());
    EXPECT_TRUE(meetings->FlashTimerActive());
    form->TabPictureClick(2);
    // Going back to the colleague page stops the flash timer again.
    EXPECT_FALSE(meetings->FlashTimerActive());
    demo.session.SignOut();
}
