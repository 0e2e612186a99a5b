// The notice toast: its placement, trimmed texts and where a click leads.
#include "mainwindow/Toast.h"
#include "mainwindow/w_web_showoa.h"
#include "platform/WindowRegistry.h"
#include "platform/ui/ToolWindow.h"

#include <QCoreApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <gtest/gtest.h>

namespace {

// Only placement 5 is checked to centre: (1920 - 253) / 2 = 833 and (1080 - 170) / 2 = 455 put the
// frame's top-left at (833, 455).
TEST(Toast, Placement)
{
    const QRect screen(0, 0, 1920, 1080);
    const QSize frame(253, 170);
    EXPECT_EQ(TipPosition(screen, frame, 5), QPoint((1920 - 253) / 2, (1080 - 170) / 2));
    // Each of 0, 1, 4 and 6 puts the frame in the bottom-right corner, 12 pixels in from the right
    // and 42 up from the bottom: (1920 - 253 - 12, 1080 - 170 - 42) = (1655, 868).
    for (const int placement : {0, 1, 4, 6})
        EXPECT_EQ(TipPosition(screen, frame, placement), QPoint(1920 - 253 - 12, 1080 - 170 - 42))
            << placement;
}

// Each test installs its own window registry and tip routing. The first routing callable accepts
// only the id "u7". The second records every id it is given in talks, so a test can see whether a
// click fell through to it.
class ToastClick : public ::testing::Test {
protected:
    TWindowRegistry registry;
    QStringList talks;
    void SetUp() override
    {
        SetOpenWindowsRegistry(&registry);
        SetTipRouting({[](const QString& id) { return id.compare(QStringLiteral("u7")) == 0; },
                       [this](const QString& id) { talks << id; }});
    }
    void TearDown() override
    {
        // Routing is cleared first, so no callable that captures this outlives the fixture.
        SetTipRouting({});
        SetOpenWindowsRegistry(nullptr);
    }
    static QPointer<TForm_Tip> Show(const QString& target)
    {
        // Title and body are padded with spaces so the tests can check that the toast trims them.
        QPointer<TForm_Tip> tip =
            OpenTip(QStringLiteral(" 抖动提醒 "), QStringLiteral("  张三给您发送了一个窗口抖动。 "), target);
        return tip;
    }
    // A closed toast is only scheduled for deletion, so deferred deletes are flushed before the
    // QPointer is read.
    static bool Gone(const QPointer<TForm_Tip>& tip)
    {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return tip.isNull();
    }
};

// With an empty target, a click on the content leaves the toast open and visible; only
// Button1Click closes it.
TEST_F(ToastClick, WithoutTargetAClickDoesNothing)
{
    QPointer<TForm_Tip> tip = Show(QString());
    EXPECT_EQ(tip->TitleLabel->text(), QStringLiteral("抖动提醒"));
    EXPECT_EQ(tip->ContentText->toPlainText(), QStringLiteral("张三给您发送了一个窗口抖动。"));
    tip->s_ContentClick();
    EXPECT_FALSE(Gone(tip));
    EXPECT_TRUE(tip->isVisible());
    tip->Button1Click();
    EXPECT_TRUE(Gone(tip));
}

// An existing registered window for "u7" is restored and the toast closes. talks stays empty, so
// an open window wins over the conversation callback.
TEST_F(ToastClick, OpenWindowComesUp)
{
    auto* chat = new TToolWindow(QStringLiteral("u7"), nullptr);
    chat->showMinimized();
    QPointer<TForm_Tip> tip = Show(QStringLiteral("u7"));
    tip->s_ContentClick();
    EXPECT_TRUE(Gone(tip));
    EXPECT_FALSE(chat->isMinimized());
    EXPECT_TRUE(talks.isEmpty());
    delete chat;
}

// With no open window, the accepted id "u7" reaches the second routing callable exactly once.
TEST_F(ToastClick, ColleagueWithoutWindowOpensTheConversation)
{
    QPointer<TForm_Tip> tip = Show(QStringLiteral("u7"));
    tip->s_ContentClick();
    EXPECT_TRUE(Gone(tip));
    EXPECT_EQ(talks, QStringList{QStringLiteral("u7")});
}

// The target "oa.asp?" finds the window registered under officepages::RegistryName and restores
// it.
TEST_F(ToastClick, PageFocusesAnOpenOfficeViewer)
{
    auto* viewer = new TToolWindow(officepages::RegistryName, nullptr);
    viewer->showMinimized();
    QPointer<TForm_Tip> tip = Show(QStringLiteral("oa.asp?"));
    tip->s_ContentClick();
    EXPECT_TRUE(Gone(tip));
    EXPECT_FALSE(viewer->isMinimized());
    EXPECT_TRUE(talks.isEmpty());
    delete viewer;
}

} // namespace
