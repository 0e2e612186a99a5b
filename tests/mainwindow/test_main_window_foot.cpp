// The reminder button at the right end of the main window's bottom bar shows its whole caption,
// "无提醒事项" and a reminder's title, in the shipped skin's style sheet and font; a title longer
// than the narrow window leaves room for keeps its beginning and ends in "…".
#include "core/GlobalParameter.h"
#include "mainwindow/ReminderBar.h"
#include "mainwindow/Reminders.h"
#include "mainwindow/w_main.h"
#include "platform/Clock.h"
#include "platform/ui/DisplayHooks.h"
#include "tests/support/client/DemoReminders.h"
#include "tests/support/client/DemoSignIn.h"
#include "tests/support/client/MainSession.h"
#include "tests/support/client/QtPrinters.h"
#include "tests/support/testserver/TestCommServer.h"

#include <QApplication>
#include <QLayout>
#include <QSignalSpy>
#include <QStyle>
#include <QStyleOptionToolButton>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace testserver;

namespace {

// The room the button gives its caption: the button part beside the menu arrow, inside the
// style's frame and margins.
class TCaptionRoom : public QToolButton {
public:
    // initStyleOption is protected in QToolButton, so the cast to this subclass is what lets the
    // static member fill the option for a button made elsewhere. The room is the SC_ToolButton
    // part, which leaves out the menu arrow, less one button margin and a frame on each side.
    static int Of(QToolButton* button)
    {
        QStyleOptionToolButton option;
        static_cast<TCaptionRoom*>(button)->initStyleOption(&option);
        const QRect part =
            button->style()->subControlRect(QStyle::CC_ToolButton, &option, QStyle::SC_ToolButton, button);
        const int margin = button->style()->pixelMetric(QStyle::PM_ButtonMargin, &option, button);
        const int frame = button->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, button);
        // For example, a part 120 wide with a margin of 6 and a frame of 2 leaves 120 - 6 - 2 * 2
        // = 110 pixels for the caption.
        return part.width() - margin - 2 * frame;
    }
};

// Runs one sign-in and walks the clock through the day's two reminders and past them, checking the
// button's shown text at each step.
TEST(MainWindowFoot, TheReminderButtonShowsItsWholeCaption)
{
    TestCommServer server{DemoCompany()};
    ASSERT_TRUE(server.start());
    clienttest::TMainSession session;
    ASSERT_TRUE(session.Prepare(server.port()));
    InstallDisplayHooks(); // the skin's style sheet styles the windows, as in the client
    // The clock starts at 09:00 on the reminders' day, so the 09:30 and 10:00 reminders are
    // reached only as the loop advances it.
    TManualClock clock(QDateTime(QDate(2026, 1, 1), QTime(9, 0)));
    SetAppClock(&clock);
    const QString shortTitle = QStringLiteral("公历提醒测试");
    const QString longTitle = QStringLiteral("公历提醒测试：三楼会议室季度总结");
    ASSERT_TRUE(clienttest::SaveDemoReminders(QDate(2026, 1, 1),
                                              {{QTime(9, 30), shortTitle}, {QTime(10, 0), longTitle}}));
    ASSERT_TRUE(session.OpenWindow());
    // The spy is made before Login so that the single mainUIEntered emission cannot be missed.
    QSignalSpy entered(session.form.get(), &Tform_main::mainUIEntered);
    session.Login(QStringLiteral("demo"));
    ASSERT_TRUE(server.waitUntil([&] { return entered.count() == 1; }, 30000)) << server.dump().toStdString();
    auto* button = session.form->findChild<QToolButton*>(QStringLiteral("ButtonReminder"));
    auto* reminders = session.form->findChild<TReminderBar*>(QStringLiteral("ReminderBar"));
    ASSERT_NE(button, nullptr);
    ASSERT_NE(reminders, nullptr);

    // The minutes are offsets from 09:00, not steps. The loop advances by the difference: 0 to 30
    // and 30 to 60 each add 30 * 60 * 1000 = 1,800,000 ms.
    const struct {
        int minutes; // past 09:00
        QString caption;
    } steps[] = {{0, shortTitle}, {30, longTitle}, {60, QStringLiteral("无提醒事项")}};
    int minutes = 0;
    for (const auto& step : steps) {
        SCOPED_TRACE(step.caption.toStdString());
        // The cast to qint64 comes before the multiplications, so the millisecond product is
        // computed in 64 bits.
        clock.advance(qint64(step.minutes - minutes) * 60 * 1000);
        minutes = step.minutes;
        // Check is called directly so the bar rereads the reminders at the new time without
        // waiting for anything else to trigger it.
        reminders->Check();
        ASSERT_TRUE(server.waitUntil(
            [&] {
                // The server's waitUntil serves only as a polling loop here. processEvents inside
                // the predicate lets the caption change and the button's showing be delivered
                // while it waits.
                QApplication::processEvents();
                return button->isVisible() && reminders->Caption() == step.caption;
            },
            30000))
            << reminders->Caption().toStdString();
        // Activating the layout first gives the button its final width before its elided text is
        // read and measured.
        session.form->layout()->activate();
        QApplication::processEvents();
        const QString shown = button->text();
        if (step.caption == longTitle) {
            // An elided caption must be the title's start plus "…". With at least 4 characters, at
            // least three of the title's characters remain.
            EXPECT_TRUE(shown.endsWith(u'…')) << shown.toStdString();
            EXPECT_TRUE(step.caption.startsWith(shown.chopped(1))) << shown.toStdString();
            EXPECT_GE(shown.size(), 4) << shown.toStdString();
        } else {
            EXPECT_EQ(shown, step.caption);
        }
        // The shown text must fit the room TCaptionRoom computes. On failure, the button's width,
        // its size hint and the window's width are printed.
        EXPECT_LE(button->fontMetrics().horizontalAdvance(shown), TCaptionRoom::Of(button))
            << "button " << button->width() << " wide of " << button->sizeHint().width() << " asked; window "
            << session.form->width();
        // The button's right edge, mapped into the window, must not lie past the window's width.
        EXPECT_LE(button->mapTo(session.form.get(), QPoint(button->width(), 0)).x(), session.form->width());
    }
    // Every other visible top-level window inheriting TForm_Tip is closed before signing out.
    for (QWidget* window : QApplication::topLevelWidgets())
        if (window != session.form.get() && window->isVisible() && window->inherits("TForm_Tip"))
            window->close();
    session.SignOut();
    // The clock is unset only after SignOut, so everything up to the sign-out runs on the manual
    // clock.
    SetAppClock(nullptr);
}

} // namespace
