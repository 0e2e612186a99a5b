// The main window stays on top of other programs' windows, not of the client's own window in
// front of it. Every window a person opens from it (its buttons, menus, tray menu and pages; the
// table below lists them all) comes up above it, yet none stays above another program the person
// goes to afterwards: that program comes in front and holds the keys, the main window above it.
// When the person comes back to such a window and closes it, the window manager gives the keys to
// the program visited last, and the main window is above that program again. A window the client
// opens by itself (a chat of an incoming line, the meeting prompt, a client the update program
// started again) comes in front and leaves the keys where they are. Read from the window
// manager's stacking and the X input focus on a private desktop (Desktop.h), beside another
// program.
#include "conversations/TransferPanelOffline.h"
#include "conversations/w_ShowSimpleArriveMessage.h"
#include "conversations/w_createticket.h"
#include "conversations/w_lookview.h"
#include "conversations/w_meetingtalk.h"
#include "conversations/w_othertalk.h"
#include "conversations/w_showtalklog.h"
#include "conversations/w_viewTicket.h"
#include "core/GlobalParameter.h"
#include "core/U_BaseClass.h"
#include "mainwindow/AddressBookPage.h"
#include "mainwindow/DateCnCalendar.h"
#include "mainwindow/SessionCleanup.h"
#include "mainwindow/w_AboutDlg.h"
#include "mainwindow/w_main.h"
#include "mainwindow/w_systemset.h"
#include "mainwindow/w_viewfriend.h"
#include "mainwindow/w_web_showoa.h"
#include "platform/ClientLock.h"
#include "platform/IniFile.h"
#include "platform/MessageBox.h"
#include "platform/WindowRegistry.h"
#include "platform/ui/DisplayHooks.h"
#include "platform/ui/WindowPlacement.h"
#include "platform/ui/w_messagebox.h"
#include "services/addressbook/AddressBookService.h"
#include "services/addressbook/w_MobileEditor.h"
#include "services/fax/w_sendfax.h"
#include "services/imports/w_Import.h"
#include "services/imports/w_pelgramimport.h"
#include "services/mms/w_sendmobilemms.h"
#include "services/sms/w_RecvLog.h"
#include "services/sms/w_pelgram.h"
#include "services/sms/w_sendmobilesms.h"
#include "services/video/w_RunVideoMeeting.h"
#include "services/video/w_createvideomeeting.h"
#include "services/video/w_videomeetinglist.h"
#include "tests/desktop/Desktop.h"
#include "tests/support/HttpStub.h"
#include "tests/support/MeetingServiceStub.h"
#include "tests/support/client/Capabilities.h"
#include "tests/support/client/MainSession.h"
#include "tests/support/client/ModalAnswers.h"
#include "tests/support/testserver/TestCommServer.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QToolButton>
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
    return ::testing::AssertionFailure()
           << Describe(order, upper, lower).toStdString() << "; active "
           << desktop::TitleOf(desktop::ActiveWindow()).toStdString() << ", keys in "
           << desktop::TitleOf(desktop::FocusedWindow()).toStdString();
}

::testing::AssertionResult StandsAbove(quint64 upper, const QWidget* lowerWindow)
{
    return StandsAbove(upper, ManagedWindowOf(lowerWindow));
}

::testing::AssertionResult StandsAbove(const QWidget* upperWindow, const QWidget* lowerWindow)
{
    return StandsAbove(ManagedWindowOf(upperWindow), lowerWindow);
}

// Waits until the window manager has handled what it was given so far (this program's own requests
// sent first).
::testing::AssertionResult WindowManagerDone()
{
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    const quint64 question = desktop::AskWindowManagerAfterTheRest();
    const bool answered = WaitFor([&] { return desktop::WindowManagerAnswered(question); }, StackedMs);
    desktop::ForgetQuestion(question);
    if (answered)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "the window manager did not answer";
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

    // A person goes to it: a click on a place of it that no window of the client covers. Done once
    // the window manager has handled the click (brought the program in front, given it the keys).
    ::testing::AssertionResult Click() const
    {
        // What the client asked of the window manager meanwhile goes out first: a person is never
        // quicker than the client's event loop.
        QCoreApplication::processEvents();
        QList<QRect> covered;
        for (const QWidget* window : QApplication::topLevelWidgets())
            if (window->isVisible())
                covered << window->frameGeometry().adjusted(-8, -8, 8, 8);
        const QRect area = desktop::GeometryOf(m_window).adjusted(8, 8, -8, -8);
        for (int y = area.top(); y < area.bottom(); y += 16)
            for (int x = area.left(); x < area.right(); x += 16)
                if (std::none_of(covered.begin(), covered.end(),
                                 [&](const QRect& r) { return r.contains(x, y); })) {
                    if (!desktop::ClickAt({x, y}))
                        return ::testing::AssertionFailure() << "no fake click";
                    return WindowManagerDone();
                }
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
    QCoreApplication::processEvents(); // the client's requests first, as for a click
    ASSERT_TRUE(desktop::ClickAt({client.center().x(), client.top() - 8}));
    ASSERT_TRUE(BecomesActive(form));
    ASSERT_TRUE(PressShift());
}

template <class W> W* WaitForWindow()
{
    W* window = nullptr;
    WaitFor([&] { return (window = OpenWindow<W>()) != nullptr; }, StackedMs);
    return window;
}

// Whether the managed window holds the keys once the window manager has given them.
::testing::AssertionResult HoldsTheKeys(quint64 managed)
{
    if (WaitFor([&] { return desktop::FocusedWindow() == managed; }, StackedMs))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "the keys are in: " << desktop::TitleOf(desktop::FocusedWindow()).toStdString();
}

// Whether the managed window still holds the keys now that this program and the window manager
// have done what they were asked (the client's posted events served, the window manager's
// queue passed): a window opened meanwhile did not take them.
::testing::AssertionResult StillHoldsTheKeys(quint64 managed)
{
    if (const ::testing::AssertionResult done = WindowManagerDone(); !done)
        return done;
    if (desktop::FocusedWindow() == managed)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "the keys went to: " << desktop::TitleOf(desktop::FocusedWindow()).toStdString();
}

// The person comes back to the window through its entry in the task bar (the other program
// fills the screen and covers it): the window manager makes it active.
::testing::AssertionResult ComeBackTo(const QWidget* window)
{
    QCoreApplication::processEvents(); // the client's requests first, as for a click
    if (!desktop::ActivateFromTaskBar(ManagedWindowOf(window)))
        return ::testing::AssertionFailure() << "no task bar";
    return BecomesActive(window);
}

// How a person closes the window in front of them.
enum class TClosing {
    OwnButton, // its own 关闭 (or 取消); lacking one, the close button of its title bar
    AltF4,     // the window manager's key
};

const char* NameOf(TClosing closing)
{
    return closing == TClosing::OwnButton ? "关闭" : "Alt+F4";
}

// The window's own button that closes it: 关闭, else 取消; nullptr when it has none.
QAbstractButton* CloseButtonOf(QWidget* window)
{
    for (const QString& caption : {QStringLiteral("关闭"), QStringLiteral("取消")})
        for (QAbstractButton* button : window->findChildren<QAbstractButton*>())
            if (button->isVisible() && button->isEnabled() &&
                button->text().remove(u'&').trimmed().startsWith(caption))
                return button;
    return nullptr;
}

// Closes the active window as a person does, and waits until the window manager lets it go.
::testing::AssertionResult Close(QWidget* window, TClosing closing)
{
    const quint64 managed = ManagedWindowOf(window);
    QCoreApplication::processEvents(); // the client's requests first, as for a click
    if (closing == TClosing::AltF4) {
        if (!desktop::TapKey("F4", "Alt_L"))
            return ::testing::AssertionFailure() << "no fake key";
    } else if (QAbstractButton* button = CloseButtonOf(window)) {
        button->click();
    } else if (!desktop::CloseFromTitleBar(managed)) {
        return ::testing::AssertionFailure() << "no window manager";
    }
    if (WaitFor([&] { return !desktop::StackingOrder().contains(managed); }, StackedMs))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "still open";
}

// The button of the main window's bottom bar with this caption.
QAbstractButton* BottomButton(QWidget* form, const QString& caption)
{
    auto* bar = form->findChild<QWidget*>(QStringLiteral("Panel_bottom"));
    for (QToolButton* button : bar ? bar->findChildren<QToolButton*>() : QList<QToolButton*>())
        if (button->text() == caption)
            return button;
    return nullptr;
}

// A person right-clicks the selected entry of a directory and chooses the menu's entry of this
// name: the menu is made ready as it pops up; the entry must be offered.
bool Choose(QMenu* menu, const char* entry)
{
    if (!menu)
        return false;
    emit menu->aboutToShow();
    auto* action = menu->findChild<QAction*>(QLatin1String(entry));
    if (!action || !action->isVisible() || !action->isEnabled())
        return false;
    action->trigger();
    emit menu->aboutToHide();
    return true;
}

// The entry of the main menu, or of one of its submenus, with this caption.
QAction* MainMenuEntry(QWidget* form, const QString& text)
{
    QList<QMenu*> menus{form->findChild<QMenu*>(QStringLiteral("PopupMainMenu"))};
    while (!menus.isEmpty()) {
        QMenu* menu = menus.takeFirst();
        for (QAction* a : menu ? menu->actions() : QList<QAction*>()) {
            if (a->text() == text)
                return a;
            if (a->menu())
                menus << a->menu();
        }
    }
    return nullptr;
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
        // The company's web-conferencing service (video meetings need it to open).
        ASSERT_TRUE(service.Listen());
        server.withState([this](CompanyData& data) {
            for (auto& [key, value] : data.companies[0].parameters)
                if (key == QStringLiteral("视频参数"))
                    value = QStringLiteral("server=%1,sitename=8001,username=tavimo,password=demo,"
                                           "account=TAVIMO,ticket=demo,email=m@x,videomeetinglimit=10")
                                .arg(service.Url());
        });
        ASSERT_TRUE(server.start());
    }

    TMeetingServiceStub service;
    TestCommServer server{DemoCompany()};
    clienttest::TMainSession session;
};

// One window a person opens from the main window, and how they open it.
struct TOpening {
    const char* name;               // the window, and the control or menu entry that opens it
    std::function<QWidget*()> open; // opens it as the person does; the window shown
    bool keptOnTop = false;         // made to stay above other programs while it is open
};

// Every window the main window's controls open without waiting, found from its code: the feature
// launchers behind its top and bottom bars, its main menu, the presence menu (also the tray's)
// and its two pages of buttons (Launchers.cpp: the table's OpenWindow entries); the four
// directory menus (DirectoryCommands.cpp), the address book's two menus and tabs
// (AddressBookCommands.cpp), the hover card's links and icons (DirectoryCards.cpp, CardIcons.cpp),
// the reminder button (ReminderBar.cpp), the search box, the tray and the arrival pop-up
// (w_main_wiring.cpp, PendingView.cpp). Several entries open the same window; each window is here
// once, opened through one of them:
//   系统设置: 设置, 系统设置 (main menu, presence and tray menu), the own picture, 个人设置 on oneself;
//   企业短信: 企业短信 (bottom bar, main menu, left icon, 统一通信 page), 语音短信;
//   the chat: a colleague double-clicked, 发送消息, 发送文件, a search result, the tray, a toast, the
//   pop-up;
//   发送传真: 网络传真 (bottom bar, main menu, page), 发送传真 of the address book's two menus;
//   视频会议列表: 在线会议 (bottom bar, main menu, page);
//   发送短信: 发送短信 of the colleague, group, meeting and customer menus, the card's icon, a
//   customer double-clicked, 发送语音短信;
//   企业彩信: 企业彩信 (bottom bar, main menu, page), 发送彩信 of every menu;
//   办公助理: 办公OA, 工作日志 and the five lookups (tools page and main menu);
//   查看日程: 日程提醒 (top bar, tools page, main menu), the reminder button and its menu;
//   查看历史记录: 历史记录, 查看历史记录 of the colleague and meeting menus;
//   创建修改视频会议: 在线会议 of the colleague group menu and of a meeting;
//   创建投票: 发起投票 of the colleague group menu and of the votes' group;
//   编辑号码: 添加新名单 (menu and tab), 修改名单, the customer card's 详细资料.
// Not here: what waits for an answer (the boxes, the participant chooser of 创建会议 and 会议室,
// 提醒设置, the group name and file dialogs), kept above its opener while it waits; the hover card,
// the balance pop-up, the toast and the arrival pop-up, which stay on top; other programs (the
// browser of 邮件收发, 意见反馈, 自助缴费 and 帮助文档, the file search, the Pelgram and add-in
// programs).
std::vector<TOpening> EveryOpening(Tform_main* form, TestCommServer& server)
{
    TUCGroupBar* colleagues = form->Bars.ColleagueBar;
    TUCGroupBar* meetings = form->Bars.MeetingBar;
    TUCGroupBar* customers = form->Bars.CustomerBar;
    auto button = [form](const char* name) { return form->findChild<QAbstractButton*>(QLatin1String(name)); };
    // The person first clicks the node in its directory (its page in front), then right-clicks it.
    auto select = [form](TUCGroupBar* bar, TBarNode* node, int page) {
        form->ShowPage(page);
        bar->SelectNode(node);
        return node != nullptr;
    };
    auto menu = [form](const char* name) { return form->findChild<QMenu*>(QLatin1String(name)); };
    TBarNode* lisi = colleagues->FindMemberNode(QStringLiteral("10000002"));
    TBarNode* research = colleagues->FindGroupByCaption(QStringLiteral("研发部"));
    TBarNode* lunch = meetings->FindMemberNode(QStringLiteral("10000001240520100500"));
    TBarNode* vote = meetings->FindMemberNode(QStringLiteral("10000001240520101000"));
    auto customerGroup = [customers] { return customers->FindGroupByCaption(QStringLiteral("客户")); };
    return {
        {"系统设置 (设置)",
         [=] {
             button("Button_SystemSet")->click();
             return WaitForWindow<TForm_systemset>();
         }},
        {"企业短信 (企业短信 of the bottom bar)",
         [=] {
             BottomButton(form, QStringLiteral("企业短信"))->click();
             return WaitForWindow<TForm_pelgram>();
         }},
        {"发送传真 (网络传真)",
         [=] {
             BottomButton(form, QStringLiteral("网络传真"))->click();
             return WaitForWindow<TForm_sendfax>();
         }},
        {"视频会议列表 (在线会议)",
         [=] {
             BottomButton(form, QStringLiteral("在线会议"))->click();
             return WaitForWindow<TForm_videomeetinglist>();
         }},
        {"企业彩信 (企业彩信)",
         [=] {
             BottomButton(form, QStringLiteral("企业彩信"))->click();
             return WaitForWindow<TForm_sendmobilemms>();
         }},
        {"办公助理 (天气查询 of the tools page)",
         [=] {
             form->ShowPage(4);
             button("spSkinSpeedButton10")->click();
             return WaitForWindow<TForm_showoa>();
         }},
        {"查看日程 (日程提醒)",
         [=] {
             button("Button_Schedule")->click();
             return WaitForWindow<TFDataCn>();
         }},
        {"查看历史记录 (历史记录)",
         [=] {
             button("spSkinSpeedButton1")->click();
             return WaitForWindow<Tform_showtalklog>();
         }},
        {"收件箱 (未读消息)",
         [=] {
             QTest::mouseClick(form->findChild<QLabel*>(QStringLiteral("buttonnotread")), Qt::LeftButton);
             return WaitForWindow<TForm_RecvLog>();
         }},
        {"关于 (帮助 → 关于)",
         [=] {
             MainMenuEntry(form, QStringLiteral("关于"))->trigger();
             return WaitForWindow<TForm_AboutDlg>();
         }},
        {"chat (发送消息 of 李四)",
         [=]() -> QWidget* {
             if (!select(colleagues, lisi, 0) || !Choose(menu("PopupMenu5"), "N15"))
                 return nullptr;
             return WaitForWindow<TForm_othertalk>();
         }},
        {"department chat (发送消息 of 研发部)",
         [=]() -> QWidget* {
             if (!select(colleagues, research, 0) || !Choose(menu("PopupMenu10"), "N41"))
                 return nullptr;
             return WaitForWindow<TForm_othertalk>();
         }},
        {"group chat (发送消息 of 午餐群)",
         [=]() -> QWidget* {
             if (!select(meetings, lunch, 0) || !Choose(menu("PopupMenu6"), "N11"))
                 return nullptr;
             return WaitForWindow<TForm_meetingtalk>();
         }},
        {"发送短信 (发送短信 of 李四)",
         [=]() -> QWidget* {
             if (!select(colleagues, lisi, 0) || !Choose(menu("PopupMenu5"), "N23"))
                 return nullptr;
             return WaitForWindow<TForm_sendmobilesms>();
         }},
        {"创建修改视频会议 (在线会议 of 研发部)",
         [=]() -> QWidget* {
             if (!select(colleagues, research, 0) || !Choose(menu("PopupMenu10"), "N45"))
                 return nullptr;
             return WaitForWindow<TForm_createvideomeeting>();
         }},
        {"创建投票 (发起投票 of the votes)",
         [=]() -> QWidget* {
             if (!select(meetings, vote ? vote->Parent() : nullptr, 0) ||
                 !Choose(menu("PopupMenumeetingtitle"), "N8"))
                 return nullptr;
             return WaitForWindow<TForm_createticket>();
         }},
        {"查看投票 (a vote double-clicked)",
         [=]() -> QWidget* {
             if (!select(meetings, vote, 0))
                 return nullptr;
             meetings->OnNodeDblClick(meetings, vote);
             return WaitForWindow<TForm_viewTicket>();
         }},
        {"查看详细资料 (查看详细资料 of 李四)",
         [=]() -> QWidget* {
             if (!select(colleagues, lisi, 0) || !Choose(menu("PopupMenu5"), "N16"))
                 return nullptr;
             return WaitForWindow<TForm_viewfriend>();
         },
         true},
        {"客户资料导入 (导入向导 of a group)",
         [=]() -> QWidget* {
             if (!select(customers, customerGroup(), 1) ||
                 !Choose(form->AddressBookPage()->PopupMenu1(), "mi_Importwizard"))
                 return nullptr;
             return WaitForWindow<TForm_Import>();
         }},
        {"Pelgram数据导入 (Pelgram数据导入 of a group)",
         [=]() -> QWidget* {
             if (!select(customers, customerGroup(), 1) ||
                 !Choose(form->AddressBookPage()->PopupMenu1(), "mi_PelgramImport"))
                 return nullptr;
             return WaitForWindow<TForm_pelgramimport>();
         }},
        {"编辑号码 (添加新名单 of a group)",
         [=]() -> QWidget* {
             if (!select(customers, customerGroup(), 1) ||
                 !Choose(form->AddressBookPage()->PopupMenu1(), "mi_NewCustomer"))
                 return nullptr;
             return WaitForWindow<TForm_MobileEditor>();
         }},
        {"预览 (预览 of the arrival pop-up)",
         [=, &server]() -> QWidget* {
             // A line waits; 预览 in the pop-up of waiting messages shows it.
             form->ShowPage(0);
             CurrentAccount().Prefs.AutoOpenTalkOther = false;
             server.pushChat(10000002, 10000001, QStringLiteral("下午开会"));
             if (!WaitFor([&] { return !form->PendingMessages.IsEmpty(); }, StackedMs))
                 return nullptr;
             auto* popup = static_cast<TForm_ShowSimpleArriveMessage*>(form->ArrivalPopupWindow());
             if (!popup)
                 return nullptr;
             if (!popup->isVisible())
                 form->TrayMouseMove();
             if (!WaitFor([&] { return popup->isVisible(); }, StackedMs))
                 return nullptr;
             popup->Label_ignore->click();
             return WaitForWindow<TForm_lookview>();
         }},
    };
}

// Each window the person opens from the main window comes up above it. They go to another
// program: it comes in front of the window and holds the keys, and the main window stands above
// it (a window made to stay on top stays above that program too). They come back to the window
// and close it, with its own button or Alt+F4: the window manager gives the keys back to the
// other program, and the main window stands above it again, as it does whenever no window of
// the client is active.
TEST_F(WindowStacking, EveryWindowTheMainWindowOpensLetsAnotherProgramInFrontAndTheMainWindowAboveIt)
{
    TAnotherProgram other;
    ASSERT_NE(other.Start(), 0u);
    ASSERT_TRUE(session.SignIn(QStringLiteral("demo"), server.port(), [this] {
        return session.ListsShown() && session.form->AddressBookPage()->Book() &&
               !session.form->AddressBookPage()->Loading() && CurrentAccount().Client->VideoMeetingOk;
    })) << server.dump().toStdString();
    Tform_main* form = session.form.get();
    ASSERT_TRUE(form->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    // No question of quiet chats nor notice of open votes a minute after sign-in, among the windows.
    CurrentAccount().Prefs.EnableClearSession = false;
    // The address book (read once the main window is entered) has a group to import into and to
    // add to.
    ASSERT_TRUE(form->AddressBookPage()->Book()->AddGroup(0, QStringLiteral("客户")).ok);
    ASSERT_TRUE(WaitFor([&] { return form->Bars.CustomerBar->FindGroupByCaption(QStringLiteral("客户")); }));
    const quint64 main = ManagedWindowOf(form);

    for (const TOpening& opening : EveryOpening(form, server))
        for (const TClosing closing : {TClosing::OwnButton, TClosing::AltF4}) {
            SCOPED_TRACE(std::string(opening.name) + ", closed with " + NameOf(closing));
            PlaceInTheMiddle(form);
            QWidget* window = opening.open();
            ASSERT_NE(window, nullptr);
            const quint64 managed = ManagedWindowOf(window);
            ASSERT_NE(managed, 0u);
            EXPECT_TRUE(StandsAbove(managed, main)) << "the window above the main window";
            ASSERT_TRUE(BecomesActive(window)); // opened at the person's click, it has the keys

            ASSERT_TRUE(other.Click());
            ASSERT_TRUE(WaitFor([&] { return desktop::ActiveWindow() == other.Window(); }, StackedMs));
            EXPECT_TRUE(HoldsTheKeys(other.Window()));
            if (opening.keptOnTop)
                EXPECT_TRUE(StandsAbove(managed, other.Window())) << "the window above the other program";
            else
                EXPECT_TRUE(StandsAbove(other.Window(), managed)) << "the other program above the window";
            EXPECT_TRUE(StandsAbove(main, other.Window())) << "the main window above the other program";

            ASSERT_TRUE(ComeBackTo(window));
            ASSERT_TRUE(Close(window, closing));
            EXPECT_TRUE(WaitFor([&] { return desktop::ActiveWindow() == other.Window(); }, StackedMs))
                << "active: " << desktop::TitleOf(desktop::ActiveWindow()).toStdString();
            EXPECT_TRUE(HoldsTheKeys(other.Window()));
            // The person works on in the other program: it comes in front as they click it, yet
            // the main window stays above it.
            ASSERT_TRUE(other.Click());
            EXPECT_TRUE(StandsAbove(main, other.Window())) << "the main window above the other program";
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
}

// An offline file offered in a chat: its 下载 asks where to save it, above the main window.
TEST_F(WindowStacking, TheSaveDialogOfAnOfflineFileStandsAboveTheMainWindow)
{
    ASSERT_TRUE(session.SignIn(QStringLiteral("demo"), server.port())) << server.dump().toStdString();
    Tform_main* form = session.form.get();
    form->OpenFriendTalk(form->Bars.ColleagueBar,
                         form->Bars.ColleagueBar->FindMemberNode(QStringLiteral("10000002")));
    auto* talk = WaitForWindow<TForm_othertalk>();
    ASSERT_NE(talk, nullptr);
    TIniFile ini(AppPaths().GlobalConfigPath);
    ini.WriteString("OfflineFile", "Host", "127.0.0.1");
    ini.WriteInteger("OfflineFile", "Port", 21);
    ini.WriteString("OfflineFile", "User", "u");
    ini.WriteString("OfflineFile", "Password", "p");
    PlaceInTheMiddle(form);
    ASSERT_TRUE(desktop::ActivateFromTaskBar(ManagedWindowOf(talk)));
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

// A line comes while the person works in another program, and the client opens its chat by
// itself: the chat comes in front of that program, which keeps the keys, and the main window
// stays above it.
TEST_F(WindowStacking, AChatOpenedByAnIncomingLineComesInFrontAndLeavesTheKeysWithTheProgramThePersonWorksIn)
{
    TAnotherProgram other;
    ASSERT_NE(other.Start(), 0u);
    ASSERT_TRUE(session.SignIn(QStringLiteral("demo"), server.port())) << server.dump().toStdString();
    Tform_main* form = session.form.get();
    PlaceInTheMiddle(form);
    ASSERT_TRUE(other.Click());
    ASSERT_TRUE(WaitFor([&] { return desktop::ActiveWindow() == other.Window(); }, StackedMs));
    ASSERT_TRUE(HoldsTheKeys(other.Window()));
    CurrentAccount().Prefs.AutoOpenTalkOther = true;
    server.pushChat(10000002, 10000001, QStringLiteral("下午开会"));
    auto* talk = WaitForWindow<TForm_othertalk>();
    ASSERT_NE(talk, nullptr);
    EXPECT_TRUE(StandsAbove(ManagedWindowOf(talk), other.Window())) << "the chat above the other program";
    EXPECT_TRUE(StillHoldsTheKeys(other.Window()));
    EXPECT_EQ(desktop::ActiveWindow(), other.Window())
        << desktop::TitleOf(desktop::ActiveWindow()).toStdString();
    EXPECT_TRUE(StandsAbove(ManagedWindowOf(form), other.Window()))
        << "the main window above the other program";
    talk->close();
}

// The same while a box of the client waits: 系统设置's "保存成功", left open when the person went to
// the other program. The chat comes in front; the box and 系统设置 stay where the person left them,
// beneath that program, which keeps the keys.
TEST_F(WindowStacking, AChatOpenedByAnIncomingLineWhileABoxWaitsLeavesTheBoxAndTheKeysWhereTheyWere)
{
    TAnotherProgram other;
    ASSERT_NE(other.Start(), 0u);
    ASSERT_TRUE(session.SignIn(QStringLiteral("demo"), server.port())) << server.dump().toStdString();
    Tform_main* form = session.form.get();
    CurrentAccount().Prefs.AutoOpenTalkOther = true;
    TSkinMessage::SetResponder(nullptr);
    TSkinMessage::SetPresenter(ShowMessageBox); // the boxes are shown and wait
    PlaceInTheMiddle(form);
    form->findChild<QAbstractButton*>(QStringLiteral("Button_SystemSet"))->click();
    auto* settings = WaitForWindow<TForm_systemset>();
    ASSERT_NE(settings, nullptr);
    ASSERT_TRUE(BecomesActive(settings));
    bool seen = false;
    {
        clienttest::TModalAnswers answers([&](QWidget* box) {
            const QList<QLabel*> labels = box->findChildren<QLabel*>();
            if (std::none_of(labels.begin(), labels.end(),
                             [](const QLabel* label) { return label->text() == QStringLiteral("保存成功"); }))
                return;
            seen = true;
            const quint64 managedBox = ManagedWindowOf(box);
            ASSERT_TRUE(BecomesActive(box)); // the person sees it, then goes to the other program
            ASSERT_TRUE(other.Click());
            ASSERT_TRUE(WaitFor([&] { return desktop::ActiveWindow() == other.Window(); }, StackedMs));
            ASSERT_TRUE(HoldsTheKeys(other.Window()));
            ASSERT_TRUE(StandsAbove(other.Window(), managedBox));

            server.pushChat(10000002, 10000001, QStringLiteral("下午开会"));
            auto* talk = WaitForWindow<TForm_othertalk>();
            ASSERT_NE(talk, nullptr);
            EXPECT_TRUE(StandsAbove(ManagedWindowOf(talk), other.Window()))
                << "the chat above the other program";
            EXPECT_TRUE(StillHoldsTheKeys(other.Window()));
            EXPECT_EQ(desktop::ActiveWindow(), other.Window())
                << desktop::TitleOf(desktop::ActiveWindow()).toStdString();
            const QList<quint64> order = desktop::StackingOrder();
            EXPECT_GT(order.indexOf(other.Window()), order.indexOf(managedBox))
                << Describe(order, other.Window(), managedBox).toStdString();
            EXPECT_GT(order.indexOf(other.Window()), order.indexOf(ManagedWindowOf(settings)))
                << Describe(order, other.Window(), ManagedWindowOf(settings)).toStdString();
            EXPECT_TRUE(StandsAbove(ManagedWindowOf(form), other.Window()))
                << "the main window above the other program";
        });
        settings->OkButton->click(); // 确定: "保存成功"
    }
    TSkinMessage::SetPresenter(nullptr);
    EXPECT_TRUE(seen) << "no 保存成功";
}

// 李四 works in another program when 张三 makes a video meeting he is invited to: 李四's client
// shows "进入视频会议" by itself, on top, and the other program keeps the keys.
TEST_F(WindowStacking, TheMeetingPromptComesInFrontAndLeavesTheKeysWithTheProgramThePersonWorksIn)
{
    TAnotherProgram other;
    ASSERT_NE(other.Start(), 0u);
    ASSERT_TRUE(session.SignIn(QStringLiteral("lisi"), server.port())) << server.dump().toStdString();
    Tform_main* form = session.form.get();
    PlaceInTheMiddle(form);
    ASSERT_TRUE(other.Click());
    ASSERT_TRUE(WaitFor([&] { return desktop::ActiveWindow() == other.Window(); }, StackedMs));
    ASSERT_TRUE(HoldsTheKeys(other.Window()));

    // The meeting 张三 made: the conferencing service holds it, the server tells 李四.
    TMeetingServiceStub::TMeeting made;
    made.ConfId = QStringLiteral("880042");
    made.Subject = QStringLiteral("项目评审");
    made.Start = QDateTime::currentDateTime().addSecs(600);
    made.Minutes = 45;
    made.Status = 1;
    service.AddMeeting(made);
    server.pushVideoMeetingChange(10000002, {made.ConfId, made.Subject, 10000001, {10000001, 10000002}}, 0);
    auto* prompt = WaitForWindow<TForm_RunVideoMeeting>();
    ASSERT_NE(prompt, nullptr) << server.dump().toStdString();
    EXPECT_EQ(prompt->windowTitle(), QStringLiteral("进入视频会议"));
    EXPECT_TRUE(StandsAbove(ManagedWindowOf(prompt), other.Window())) << "the prompt above the other program";
    EXPECT_TRUE(StillHoldsTheKeys(other.Window()));
    EXPECT_EQ(desktop::ActiveWindow(), other.Window())
        << desktop::TitleOf(desktop::ActiveWindow()).toStdString();
    EXPECT_TRUE(StandsAbove(ManagedWindowOf(form), other.Window()))
        << "the main window above the other program";
    prompt->close();
}

// The update program ends the client, replaces its files and starts it again; then it says
// "升级完成." in a box that waits for the person. The client started again shows its login
// window by itself: the box keeps the keys. Both are the real programs, in an installation of
// their own.
TEST_F(WindowStacking, TheClientTheUpdateProgramStartsAgainLeavesTheKeysWithTheUpdateProgramsBox)
{
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    const QString shipped = clienttest::BinDir() + QStringLiteral("/skins/蓝色");
    QDir().mkpath(home.filePath(QStringLiteral("skins/蓝色")));
    for (const QString& name : QDir(shipped).entryList(QDir::Files))
        QFile::copy(shipped + u'/' + name, home.filePath(QStringLiteral("skins/蓝色/")) + name);
    for (const char* program : {"tavimouc", "update"})
        ASSERT_TRUE(QFile::link(clienttest::BinDir() + u'/' + QLatin1String(program),
                                home.filePath(QLatin1String(program))));
    // The update's list: one file to replace.
    THttpStub web;
    ASSERT_TRUE(web.Listen());
    web.Answer("/files.ini",
               {200, "text/plain", "[list]\r\nCount=1\r\n[Item1]\r\nSrc=notes.txt\r\nDst=notes.txt\r\n"});
    web.Answer("/notes.txt", {200, "text/plain", "new notes\r\n"});

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("TAVIMO_HOME"), home.path());
    environment.remove(QStringLiteral("TAVIMO_AUTO_ANSWER"));
    // Ends the programs of this installation with the test (the client started again is not a
    // child of it).
    struct TEnd {
        QString home;
        QProcess client{}, update{};
        ~TEnd()
        {
            update.kill();
            update.waitForFinished(3000);
            clientlock::RequestQuit(home, 5000);
            client.kill();
            client.waitForFinished(3000);
        }
    } end{home.path()};
    end.client.setProcessEnvironment(environment);
    end.client.setWorkingDirectory(home.path());
    end.client.start(home.filePath(QStringLiteral("tavimouc")), {});
    ASSERT_TRUE(WaitFor([&] { return clientlock::IsHeld(clientlock::LockPath(home.path())); }, StackedMs))
        << end.client.readAllStandardError().toStdString();
    // A window of a process other than these: the client's login window.
    const auto windowOfAnother = [](const QList<qint64>& known) -> quint64 {
        for (const quint64 window : desktop::StackingOrder())
            if (const qint64 pid = desktop::ProcessOf(window); pid > 0 && !known.contains(pid))
                return window;
        return 0;
    };
    const qint64 self = QCoreApplication::applicationPid(), first = end.client.processId();
    quint64 login = 0;
    ASSERT_TRUE(WaitFor([&] { return (login = windowOfAnother({self})) != 0; }, StackedMs));

    end.update.setProcessEnvironment(environment);
    end.update.setWorkingDirectory(home.path());
    end.update.start(home.filePath(QStringLiteral("update")), {web.Url(QStringLiteral("/files.ini"))});
    quint64 wizard = 0;
    ASSERT_TRUE(WaitFor(
        [&] { return (wizard = desktop::ManagedWindowTitled(QStringLiteral("升级向导"))) != 0; }, StackedMs));
    ASSERT_TRUE(HoldsTheKeys(wizard)); // it asks for them when it appears
    // The person clicks 开始 (84 by 26 pixels at 262, 262 of the wizard).
    const QRect area = desktop::GeometryOf(wizard);
    ASSERT_TRUE(desktop::ClickAt(area.topLeft() + QPoint(262 + 42, 262 + 13)));

    // The client ends, the update program starts it again and says it is done.
    ASSERT_TRUE(WaitFor([&] { return !web.Requests().isEmpty(); }, StackedMs)) << "开始 not pressed";
    quint64 box = 0;
    ASSERT_TRUE(WaitFor(
        [&] {
            box = desktop::ManagedWindowTitled(QStringLiteral("提示"));
            return end.client.state() == QProcess::NotRunning && box != 0;
        },
        StackedMs * 2));
    EXPECT_EQ(end.client.exitCode(), 4);
    ASSERT_TRUE(HoldsTheKeys(box));
    const QList<qint64> known{self, first, end.update.processId()};
    ASSERT_TRUE(WaitFor([&] { return windowOfAnother(known) != 0; }, StackedMs * 2))
        << "the client was not started again";
    EXPECT_TRUE(StillHoldsTheKeys(box));
    EXPECT_EQ(desktop::ActiveWindow(), box) << desktop::TitleOf(desktop::ActiveWindow()).toStdString();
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
    MainMenuEntry(form, QStringLiteral("企业短信"))->trigger();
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
