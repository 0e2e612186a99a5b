// The small boxes (the 提示 and 询问 prompts, the 新消息 pop-up of waiting messages) are of a
// fixed size: the window manager must offer neither to maximise nor to resize them, and of the
// program's own buttons only the prompts ask for a close button. Their title bars are narrow:
// each shows its own caption alone, the program's title being the main window's, and has room
// for it beside the window manager's buttons, however short the box's text. Read from
// what the window manager allows each window (_NET_WM_ALLOWED_ACTIONS) and the title it shows
// (_NET_WM_NAME) on a private desktop (Desktop.h), the program's title set as at its start.
#include "conversations/w_ShowSimpleArriveMessage.h"
#include "core/u_Resource.h"
#include "mainwindow/TrayIcon.h"
#include "mainwindow/w_main.h"
#include "platform/ui/DisplayHooks.h"
#include "platform/ui/w_messagebox.h"
#include "tests/desktop/Desktop.h"
#include "tests/support/client/Capabilities.h"
#include "tests/support/client/MainSession.h"
#include "tests/support/testserver/TestCommServer.h"

#include <QApplication>
#include <QMessageBox>
#include <gtest/gtest.h>

#include <functional>

using namespace testserver;
using clienttest::WaitFor;

namespace {

// The window manager needs a moment to take a new window; a busy machine more.
constexpr int ManagedMs = 20000;

constexpr qint64 Demo = 10000001; // 张三, who signs in
constexpr qint64 Lisi = 10000002;

// The window manager's window of this widget, once it manages it and has set what it allows.
quint64 ManagedOf(const QWidget* window)
{
    quint64 managed = 0;
    WaitFor(
        [&] {
            managed = desktop::ManagedWindowTitled(window->windowTitle());
            return managed && !desktop::AllowedActions(managed).isEmpty();
        },
        ManagedMs);
    return managed;
}

// The message box of this title the program shows over owner.
QWidget* ShownBox(const QWidget* owner, const QString& title)
{
    QWidget* shown = nullptr;
    WaitFor(
        [&] {
            for (QMessageBox* box : owner->findChildren<QMessageBox*>())
                if (box->isVisible() && box->windowTitle() == title)
                    shown = box;
            return shown != nullptr;
        },
        ManagedMs);
    return shown;
}

class SmallBoxes : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!desktop::Missing().isEmpty())
            TAVIMO_SKIP_WITHOUT(desktop::Missing().toStdString());
        ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
        ASSERT_TRUE(server.start());
        ASSERT_TRUE(session.Prepare(server.port()));
        LoadBranding(AppPaths().DataDir); // as the program starts
        ASSERT_TRUE(session.SignIn(QStringLiteral("demo"), server.port())) << server.dump().toStdString();
    }

    TestCommServer server{DemoCompany()};
    clienttest::TMainSession session;
};

TEST_F(SmallBoxes, EachShowsItsCaptionAloneAndNoneCanBeMaximisedOrResized)
{
    Tform_main* form = session.form.get();
    const quint64 main = ManagedOf(form);
    ASSERT_NE(main, 0U);
    EXPECT_EQ(desktop::TitleOf(main).toStdString(), AppTitle().toStdString());
    struct Case {
        const char* name;
        // Brings the box up as the program does; returns it shown.
        std::function<QWidget*()> open;
        bool closable; // a close button belongs on it
    };
    const Case cases[] = {
        {"提示 (the program's own box)",
         [&]() -> QWidget* {
             return TForm_messagebox::ShowNonModal(QStringLiteral("对方已经离线"), true, form);
         },
         true},
        {"提示 (a notice)",
         [&]() -> QWidget* {
             ShowNoticeBox(form, QStringLiteral("文件发送完成"), TMessageKind::Information,
                           QStringLiteral("提示"), {});
             return ShownBox(form, QStringLiteral("提示"));
         },
         true},
        {"提示 (a short text, as the update program's 升级完成.)",
         [&]() -> QWidget* {
             // The update program has no skin: its box is drawn in the plain style.
             const QString skin = qApp->styleSheet();
             qApp->setStyleSheet(QString());
             ShowNoticeBox(form, QStringLiteral("升级完成."), TMessageKind::Information,
                           QStringLiteral("提示"), {});
             QWidget* box = ShownBox(form, QStringLiteral("提示"));
             qApp->setStyleSheet(skin);
             return box;
         },
         true},
        {"询问",
         [&]() -> QWidget* {
             ShowNoticeBox(form, QStringLiteral("是否接收文件?"), TMessageKind::Question,
                           QStringLiteral("询问"), {});
             return ShownBox(form, QStringLiteral("询问"));
         },
         true},
        {"新消息",
         [&]() -> QWidget* {
             // A colleague writes; the pop-up of waiting messages lists him. A desktop without a
             // tray (as this one) gets it as soon as the line is listed; with one, the person
             // asks for it at the tray icon.
             server.pushChat(Lisi, Demo, QStringLiteral("下午开会"));
             WaitFor([&] { return !form->PendingMessages.IsEmpty(); }, ManagedMs);
             auto* popup = static_cast<TForm_ShowSimpleArriveMessage*>(form->ArrivalPopupWindow());
             if (!popup)
                 return nullptr;
             if (TQvTrayIcon::Available() && !popup->isVisible())
                 form->TrayMouseMove();
             WaitFor([&] { return popup->isVisible(); }, ManagedMs);
             return popup->isVisible() ? popup : nullptr;
         },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QWidget* box = c.open();
        ASSERT_NE(box, nullptr);
        const QString title = box->windowTitle();
        const quint64 managed = ManagedOf(box);
        ASSERT_NE(managed, 0U);
        EXPECT_EQ(desktop::TitleOf(managed).toStdString(), title.toStdString());
        const QStringList actions = desktop::AllowedActions(managed);
        ASSERT_FALSE(actions.isEmpty());
        const std::string shown = actions.join(u' ').toStdString();
        for (const char* needless :
             {"_NET_WM_ACTION_MAXIMIZE_HORZ", "_NET_WM_ACTION_MAXIMIZE_VERT", "_NET_WM_ACTION_RESIZE"})
            EXPECT_FALSE(actions.contains(QLatin1String(needless))) << needless << " in " << shown;
        // (openbox keeps a close button on every window; other window managers follow the box.)
        EXPECT_EQ(box->windowFlags().testFlag(Qt::WindowCloseButtonHint), c.closable);
        if (c.closable) {
            // Its title bar holds the icon and three buttons, each about as wide as the bar is
            // high, with their margins, and the caption beside them.
            // (The main window's frame is known; the box's may not be yet.)
            const int barHeight = form->frameGeometry().height() - form->height();
            const int needed = box->fontMetrics().horizontalAdvance(title) + 6 * barHeight;
            EXPECT_GE(desktop::GeometryOf(managed).width(), needed)
                << "title bar " << barHeight << ", box " << box->width();
        }
        box->close();
        EXPECT_TRUE(WaitFor([&] { return desktop::ManagedWindowTitled(title) == 0; }, ManagedMs));
    }
}

} // namespace
