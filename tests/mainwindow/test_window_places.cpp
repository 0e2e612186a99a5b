// Where the windows a person opens from the signed-in main window come up: centred on the
// screen (系统设置, the workbench and its file chooser, the history viewer, 选择与会人员, a
// message box) wherever the main window stands, and a notice in the screen's bottom-right
// corner.
#include "conversations/ConversationServices.h"
#include "conversations/w_createmeeting.h"
#include "conversations/w_othertalk.h"
#include "conversations/w_showtalklog.h"
#include "core/U_BaseClass.h"
#include "mainwindow/Toast.h"
#include "mainwindow/w_main.h"
#include "mainwindow/w_systemset.h"
#include "platform/MessageBox.h"
#include "platform/WindowMessages.h"
#include "platform/WindowRegistry.h"
#include "platform/ui/DisplayHooks.h"
#include "platform/ui/WindowPlacement.h"
#include "services/sms/w_pelgram.h"
#include "tests/support/client/MainSession.h"
#include "tests/support/client/ModalAnswers.h"
#include "tests/support/client/WindowChecks.h"
#include "tests/support/testserver/TestCommServer.h"

#include <QApplication>
#include <QFileDialog>
#include <QMenu>
#include <QMessageBox>
#include <QScreen>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace testserver;
using clienttest::CentredOnScreen;
using clienttest::OpenWindow;
using clienttest::WaitFor;

namespace {

QAction* MenuEntry(QMenu* menu, const QString& text)
{
    for (QAction* a : menu->actions())
        if (a->text() == text)
            return a;
    return nullptr;
}

TEST(WindowPlaces, WindowsOpenedFromTheMainWindowComeUpWhereTheyBelong)
{
    TestCommServer server{DemoCompany()};
    ASSERT_TRUE(server.start());
    clienttest::TMainSession session;
    ASSERT_TRUE(session.SignIn(QStringLiteral("demo"), server.port())) << server.dump().toStdString();
    placement::TWindowPlacer::Install();
    Tform_main* form = session.form.get();
    form->move(QGuiApplication::primaryScreen()
                   ->availableGeometry()
                   .topLeft()); // the main window in the top-left corner

    auto* mainMenu = form->findChild<QMenu*>(QStringLiteral("PopupMainMenu"));
    ASSERT_NE(mainMenu, nullptr);
    MenuEntry(mainMenu, QStringLiteral("系统设置"))->trigger();
    TForm_systemset* settings = nullptr;
    ASSERT_TRUE(WaitFor([&] { return (settings = OpenWindow<TForm_systemset>()) != nullptr; }));
    EXPECT_TRUE(CentredOnScreen(settings));
    settings->close();

    MenuEntry(mainMenu, QStringLiteral("企业短信"))->trigger();
    TForm_pelgram* bench = nullptr;
    ASSERT_TRUE(WaitFor([&] { return (bench = OpenWindow<TForm_pelgram>()) != nullptr; }));
    EXPECT_TRUE(CentredOnScreen(bench));

    // The modal windows, looked at while they wait: the workbench's file chooser, a box.
    TSkinMessage::SetResponder(nullptr);
    TSkinMessage::SetPresenter(ShowMessageBox);
    QStringList seen;
    {
        clienttest::TModalAnswers answers([&](QWidget* window) {
            seen << (qobject_cast<QFileDialog*>(window) ? "file chooser" : window->metaObject()->className());
            EXPECT_TRUE(CentredOnScreen(window)) << seen.last().toStdString();
        });
        MenuEntry(bench->ReceiverListMenu, QStringLiteral("从纯号码文件导入(&L)"))->trigger();
        TSkinMessage::Show(form, QStringLiteral("已保存"));
        EXPECT_EQ(answers.Count(), 2);
    }
    TSkinMessage::SetPresenter(nullptr);
    EXPECT_EQ(seen, (QStringList{QStringLiteral("file chooser"), QStringLiteral("QMessageBox")}));
    bench->close();

    auto* history = OpenTalkHistoryViewer(form, QStringLiteral("0"), 0);
    ASSERT_NE(history, nullptr);
    EXPECT_TRUE(CentredOnScreen(history));
    history->close();

    // 选择与会人员 from a one-to-one window's "多人会话".
    form->OpenFriendTalk(form->Bars.ColleagueBar, form->Bars.ColleagueBar->FindMemberNode("10000002"));
    auto* talk =
        qobject_cast<TForm_othertalk*>(WindowOf(CurrentAccount().Data->OpenWindows.Find("10000002")));
    ASSERT_NE(talk, nullptr);
    bool chooserCentred = false;
    {
        clienttest::TModalAnswers answers([&](QWidget* window) {
            if (auto* chooser = qobject_cast<TForm_createmeeting*>(window))
                chooserCentred = CentredOnScreen(chooser);
        });
        talk->SpeedButton2->click();
        EXPECT_EQ(answers.Count(), 1);
    }
    EXPECT_TRUE(chooserCentred);
    talk->close();

    // A notice: its frame's bottom-right corner 12 pixels from the right, 42 above the bottom.
    TForm_Tip* tip = OpenTip(QStringLiteral("日程提醒"), QStringLiteral("开会"));
    ASSERT_NE(tip, nullptr);
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    const QRect frame = tip->geometry().marginsAdded(placement::FrameMarginsOf(tip));
    EXPECT_EQ(frame.bottomRight() + QPoint(1, 1), screen.bottomRight() + QPoint(1, 1) - QPoint(12, 42));
    tip->close();
}

} // namespace
