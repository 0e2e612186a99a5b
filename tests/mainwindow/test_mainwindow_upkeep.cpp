// The signed-in main window against the test communication server: the presence menu and
// caption, the presence shown while the link is down, the directory menus, the skin
// colours and the notes of empty directories.
#include "conversations/w_othertalk.h"
#include "core/DataModule.h"
#include "core/GlobalParameter.h"
#include "core/QvDb.h"
#include "core/U_BaseClass.h"
#include "core/u_Resource.h"
#include "mainwindow/DirectoryCommands.h"
#include "mainwindow/SkinStrip.h"
#include "mainwindow/TrayIcon.h"
#include "mainwindow/uUCGroupBar.h"
#include "mainwindow/w_main.h"
#include "mainwindow/w_systemset.h"
#include "platform/Clock.h"
#include "platform/GlobalHotkey.h"
#include "platform/IniFile.h"
#include "platform/MainThread.h"
#include "platform/MessageBox.h"
#include "platform/ui/ImageEx.h"
#include "session/UserSettings.h"
#include "tests/support/PrivateDisplay.h"
#include "tests/support/client/Capabilities.h"
#include "tests/support/client/ClientTestUtil.h"
#include "tests/support/client/MainSession.h"
#include "tests/support/testserver/TestCommServer.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace testserver;
using clienttest::WaitFor;

// Presses and releases Ctrl+Alt+S on the named X display (defined at the end of the file,
// after the X headers); false without the XTest extension.
bool PressCtrlAltS(const QString& display);

namespace {

// The demo account's number: the tests match it in incoming packets and use it, as text, as the
// own member node's id in the colleague tree.
constexpr qint64 kDemoUser = 10000001;
// The four skin colours as UTF-8 literals. SetUp hands them to Prepare in this order, and the
// colour test walks them in the same order.
const char* const kColours[] = {"蓝色", "灰色", "绿色", "红色"};

// Each test gets its own server and a session already signed in as "demo". form points into
// session.form and is valid only while the session holds the window.
class MainWindowUpkeepTest : public ::testing::Test {
protected:
    TestCommServer server{DemoCompany()};
    clienttest::TMainSession session;
    Tform_main* form = nullptr;
    // A reference into the session's list of message texts, so tests read and clear that same list
    // directly.
    QStringList& messages = session.messages;

    void SetUp() override
    {
        // The server must be listening before Prepare is given its port.
        ASSERT_TRUE(server.start());
        QStringList colours;
        for (const char* colour : kColours)
            colours << QString::fromUtf8(colour);
        ASSERT_TRUE(session.Prepare(server.port(), colours));
        // The mark is taken before signing in, so the waits and dumps that follow look only at
        // traffic from here on.
        const qint64 from = server.mark();
        ASSERT_TRUE(session.SignIn(QStringLiteral("demo"), server.port(), [] { return true; }))
            << server.dump(from).toStdString();
        form = session.form.get();
        // SetUp returns only after packet 31 from the demo user has come in after the mark, within
        // 30 s. Every test therefore starts after that packet.
        ASSERT_TRUE(server.waitFor(isPacketIn(31, kDemoUser), 30000, from))
            << server.dump(from).toStdString();
    }

    // The signed-in caption. The tests check only its presence suffix, such as " [在线]".
    QString caption() const { return widget<QLabel>("Label_ShowLoginerName")->text(); }

    // A widget or object of the window by its object name.
    template <class T> T* widget(const char* name) const
    {
        // findChild searches all descendants, so nested widgets and non-widget children such as
        // QTimer are found; it returns nullptr when no object has the name.
        return form->findChild<T*>(QString::fromLatin1(name));
    }
    // The tab pictures are named by their tag: tab(5) looks up "TabPicture5".
    TImageEx* tab(int tag) const
    {
        return form->findChild<TImageEx*>(QStringLiteral("TabPicture%1").arg(tag));
    }
    // The office-tool buttons (5-14) and the unified-communication buttons (15-21).
    QToolButton* gridButton(int number) const
    {
        // gridButton(19) looks up "spSkinSpeedButton19".
        return form->findChild<QToolButton*>(QStringLiteral("spSkinSpeedButton%1").arg(number));
    }

    QMenu* menu(const char* name) const { return form->findChild<QMenu*>(QString::fromLatin1(name)); }
    TDirectoryCommands* commands() const
    {
        return form->findChild<TDirectoryCommands*>(QStringLiteral("DirectoryCommands"));
    }

    // Looks the action up among the menu's children by object name.
    QAction* action(QMenu* menu, const char* name) const
    {
        return menu->findChild<QAction*>(QString::fromLatin1(name));
    }

    // Lists the object names of the visible, non-separator actions in menu order, so a test can
    // compare a menu's shown entries as one list.
    QStringList visibleEntries(QMenu* menu) const
    {
        QStringList names;
        for (QAction* a : menu->actions())
            if (a->isVisible() && !a->isSeparator())
                names << a->objectName();
        return names;
    }
};

} // namespace

// At rest the reconnect display's timer is off; the link that drops turns it on, and the
// window shows offline and the reconnect hint until the link is back.
TEST_F(MainWindowUpkeepTest, ReconnectDisplaySleepsUntilTheLinkDrops)
{
    // The timer is looked up by object name. The test fails at once if it is missing.
    QTimer* display = widget<QTimer>("Timer_AutoConnect");
    ASSERT_TRUE(display);
    ASSERT_TRUE(WaitFor([&] { return !display->isActive(); }, 30000));
    EXPECT_TRUE(caption().endsWith(QStringLiteral(" [在线]"))) << caption().toStdString();

    // The server stops listening before the link is cut, so the client cannot reconnect
    // immediately and the offline state lasts long enough to be seen.
    server.setListening(false);
    server.cutLink(kDemoUser);
    ASSERT_TRUE(WaitFor([&] { return caption().endsWith(QStringLiteral(" [离线]")); }, 30000))
        << caption().toStdString();
    EXPECT_EQ(form->TrayHint, QStringLiteral("正在重连服务器，请稍等..."));

    // Once listening again, the caption must return to " [在线]" within 10 s. The timer must then go
    // idle again.
    server.setListening(true);
    ASSERT_TRUE(WaitFor([&] { return caption().endsWith(QStringLiteral(" [在线]")); }, 10000))
        << caption().toStdString();
    ASSERT_TRUE(WaitFor([&] { return !display->isActive(); }, 30000));
}

TEST_F(MainWindowUpkeepTest, PresenceMenuAndTheCaptionFollowTheLink)
{
    EXPECT_TRUE(caption().endsWith(QStringLiteral(" [在线]"))) << caption().toStdString();

    // 离开 from the name button's menu: a presence request, the caption follows the reply.
    form->Label_ShowLoginerNameClick();
    // Opened from the name button, the menu hides Mi_Close.
    EXPECT_FALSE(action(widget<QMenu>("PopupMenu7"), "Mi_Close")->isVisible());
    qint64 from = server.mark();
    action(widget<QMenu>("PopupMenu7"), "Mi_Leave")->trigger();
    // Label_ShowLoginerNameClick leaves the menu popped up, so it is hidden after the trigger.
    widget<QMenu>("PopupMenu7")->hide();
    // The 离开 entry must send packet 23 from the demo user after the mark, and its zt field must
    // carry 3.
    const auto request = server.waitFor(isPacketIn(23, kDemoUser), 30000, from);
    ASSERT_TRUE(request);
    EXPECT_EQ(request->field(QStringLiteral("zt")), QStringLiteral("3"));
    ASSERT_TRUE(WaitFor([&] { return caption().endsWith(QStringLiteral(" [离开]")); }));

    // The link drops and the server refuses: the window shows offline and the reconnect
    // hint, never "[在线]"; the session itself keeps its presence for the re-login.
    server.setListening(false);
    server.cutLink(kDemoUser);
    // The test waits until the client has noticed the cut before calling the timer slot by hand,
    // so the slot sees a dropped link.
    ASSERT_TRUE(WaitFor([&] { return !CurrentAccount().Client->Connected(); }));
    form->Timer_AutoConnectTimer();
    EXPECT_TRUE(caption().endsWith(QStringLiteral(" [离线]"))) << caption().toStdString();
    EXPECT_EQ(form->TrayHint, QStringLiteral("正在重连服务器，请稍等..."));
    // Status keeps the 3 sent by 离开 even though the window shows offline.
    EXPECT_EQ(CurrentAccount().Client->Status.load(), 3);

    // The server is back: the receive thread reconnects and signs in again as away.
    from = server.mark();
    server.setListening(true);
    // Any packet 20 after the mark is accepted, with no user filter. Its 状态 field must carry the
    // kept 3.
    const auto login = server.waitFor(isPacketIn(20), 30000, from);
    ASSERT_TRUE(login) << server.dump(from).toStdString();
    EXPECT_EQ(login->field(QStringLiteral("状态")), QStringLiteral("3"));
    ASSERT_TRUE(WaitFor([&] { return caption().endsWith(QStringLiteral(" [离开]")); }, 30000))
        << caption().toStdString();
    // The whole drop and reconnect must pass without a message.
    EXPECT_TRUE(messages.isEmpty()) << messages.join('|').toStdString();
}

TEST_F(MainWindowUpkeepTest, PresenceMenuOpensTheSettings)
{
    // As the user reaches it: the tray's menu, whole again after the name button used it.
    form->Label_ShowLoginerNameClick();
    // Hides the copy of the menu that the name button popped up.
    widget<QMenu>("PopupMenu7")->hide();
    auto* tray = form->findChild<TQvTrayIcon*>(QStringLiteral("TrayIcon"));
    ASSERT_NE(tray, nullptr);
    // The tray offers the very same QMenu object as the name button. Entries the name button hid
    // must therefore be shown again when the tray uses it.
    ASSERT_EQ(tray->Menu(), widget<QMenu>("PopupMenu7"));
    QAction* settingsEntry = action(tray->Menu(), "Mi_SystemSet");
    ASSERT_TRUE(settingsEntry->isVisible());
    settingsEntry->trigger();
    // The settings window is found as a child of the form; findChild without a name takes the
    // first one.
    auto* settings = form->findChild<TForm_systemset*>();
    ASSERT_NE(settings, nullptr);
    EXPECT_TRUE(messages.isEmpty()) << messages.join('|').toStdString(); // no "not available"
    settings->close();
}

TEST_F(MainWindowUpkeepTest, DirectoryMenusFollowTheSelection)
{
    TUCGroupBar* bar = form->Bars.ColleagueBar;
    // The colleague tree fills after sign-in, so the test waits for the own member node before
    // selecting it.
    ASSERT_TRUE(WaitFor([&] { return bar->FindMemberNode(QString::number(kDemoUser)) != nullptr; }));

    bar->ClearSelection();
    form->PopupMenu10Popup();
    // With nothing selected, exactly these four entries show, in this order.
    EXPECT_EQ(visibleEntries(menu("PopupMenu10")), (QStringList{"N22", "N25", "N14", "N45"}));

    // The own row: "个人设置" and nothing to send to oneself.
    bar->SelectNode(bar->FindMemberNode(QString::number(kDemoUser)), true);
    // The popup handler prepares the item menu for the selected own row.
    form->PopupMenu5Popup();
    EXPECT_EQ(action(menu("PopupMenu5"), "N16")->text(), QStringLiteral("个人设置"));
    EXPECT_FALSE(action(menu("PopupMenu5"), "N15")->isVisible());
}

TEST_F(MainWindowUpkeepTest, MeetingItemMenuDeletesMeetingsAndVotesAfterAsking)
{
    TUCGroupBar* bar = form->Bars.MeetingBar;
    const QString meetingId = QStringLiteral("10000001240520100100"); // 项目例会, created by the user
    const QString voteId = QStringLiteral("10000001240520101000"); // 周五团建去哪里, started by the user
    ASSERT_TRUE(
        WaitFor([&] { return bar->FindMemberNode(meetingId) && bar->FindMemberNode(voteId); }, 30000));
    form->TabPictureClick(5); // the meeting tree is the one the menu works on
    bool answer = false;
    // The responder stands in for the message box. It records each text and answers from answer,
    // which is captured by reference so the loop's changes apply to the next question.
    TSkinMessage::SetResponder([&](TMessageKind, const QString& text) {
        messages << text;
        return answer ? mrYes : mrNo;
    });
    struct Case {
        const char* command;
        QString node;
        QString question;
        int code;
    };
    // Each case holds the command, the node to select, the expected question ("是否真的删除" plus the
    // item's title) and the packet code expected after a Yes.
    for (const Case& c : {Case{"N20", meetingId, QStringLiteral("是否真的删除项目例会"), 26},
                          Case{"N9", voteId, QStringLiteral("是否真的删除周五团建去哪里"), 43}}) {
        SCOPED_TRACE(c.command);
        bar->ClearSelection();
        bar->SelectNode(bar->FindMemberNode(c.node), true);
        messages.clear();
        answer = false; // No: nothing is asked of the server
        const qint64 from = server.mark();
        commands()->MeetingItemCommand(QString::fromLatin1(c.command));
        // Exactly one question follows the No.
        EXPECT_EQ(messages, QStringList{c.question});
        answer = true;
        commands()->MeetingItemCommand(QString::fromLatin1(c.command));
        ASSERT_TRUE(server.waitFor(isPacketIn(c.code, kDemoUser), 30000, from))
            << server.dump(from).toStdString();
        // Two texts: the No's question and the Yes's question. Any further message would make a
        // third.
        EXPECT_EQ(messages.size(), 2) << messages.join('|').toStdString(); // no "not available"
    }
}

TEST_F(MainWindowUpkeepTest, MeetingGroupMenuClearsTheRecentContacts)
{
    // The recent-contacts group and colleague 10000002 must both exist before that colleague can
    // be added.
    ASSERT_TRUE(WaitFor([&] {
        return form->RecentContacts && form->RecentContacts->Group() &&
               form->Bars.ColleagueBar->FindMemberNode(QStringLiteral("10000002"));
    }));
    form->AddRecentContact(nullptr, QStringLiteral("10000002"), true);
    ASSERT_EQ(form->RecentContacts->Ids(), QStringList{"10000002"});
    // N1 must empty both the in-memory list and the table in the log database. The table is
    // checked through count(*), read from row 0's column n.
    commands()->MeetingGroupCommand(QStringLiteral("N1"));
    EXPECT_TRUE(form->RecentContacts->Ids().isEmpty());
    const TDbRows rows = CurrentAccount().Database->Query(
        CurrentAccount().Database->LogConnection, QStringLiteral("select count(*) as n from 最近联系人表"));
    ASSERT_TRUE(rows.ok);
    EXPECT_EQ(rows.value(0, QStringLiteral("n")).toInt(), 0);
    EXPECT_TRUE(messages.isEmpty()) << messages.join('|').toStdString();
}

TEST_F(MainWindowUpkeepTest, GroupMenuWritesToTheDepartment)
{
    TUCGroupBar* bar = form->Bars.ColleagueBar;
    ASSERT_TRUE(WaitFor([&] { return bar->FindGroupByCaption(QStringLiteral("研发部")) != nullptr; }));
    TBarNode* group = bar->FindGroupByCaption(QStringLiteral("研发部"));
    bar->ClearSelection();
    // With the selection cleared first, only the department's group node is selected when N41
    // runs.
    bar->SelectNode(group, true);
    commands()->ColleagueGroupCommand(QStringLiteral("N41"));
    auto* window = form->findChild<TForm_othertalk*>();
    ASSERT_NE(window, nullptr);
    // The window's key is the group's caption followed by its ID.
    EXPECT_EQ(window->DepartmentKey, group->Data.Caption + group->Data.ID());
    EXPECT_EQ(window->Members.size(), 2); // its own members, not the subgroup's
    EXPECT_TRUE(messages.isEmpty()) << messages.join('|').toStdString();
    // Closed so that the conversation window does not outlive the test.
    window->close();
}

TEST_F(MainWindowUpkeepTest, SkinColoursAreAppliedSavedAndShot)
{
    // Screenshots are saved only when TAVIMO_SHOTS_DIR is set.
    const QString shots = qEnvironmentVariable("TAVIMO_SHOTS_DIR");
    for (const char* colour : kColours) {
        const QString name = QString::fromUtf8(colour);
        form->ChooseSkin(name);
        EXPECT_EQ(form->SkinColor(), name);
        // The user's config file is opened anew for each colour, so it shows what ChooseSkin has
        // just saved.
        TIniFile ini(usercfg::PathIn(CurrentAccount().UserDir));
        EXPECT_EQ(ini.ReadString(QStringLiteral("CurrentConfig"), QStringLiteral("CurrentSkinColor")), name);
        // The title picture is the top bar's background.
        EXPECT_FALSE(widget<QWidget>("Panel_top")->palette().brush(QPalette::Window).texture().isNull())
            << colour;
        // The selected organisation tab shows the colour's own "down" picture.
        EXPECT_EQ(tab(2)->pixmap().toImage(),
                  QImage(session.home.filePath("skins/" + name + "/friend_down.png"))
                      .convertToFormat(tab(2)->pixmap().toImage().format()))
            << colour;
        if (!shots.isEmpty()) {
            QApplication::processEvents();
            form->grab().save(shots + QStringLiteral("/main-") + name + QStringLiteral(".png"));
        }
    }
    // The strip's four parts; outside it, blue.
    EXPECT_EQ(SkinColourAt(0, 96), QStringLiteral("蓝色"));
    EXPECT_EQ(SkinColourAt(30, 96), QStringLiteral("灰色"));
    EXPECT_EQ(SkinColourAt(95, 96), QStringLiteral("红色"));
    EXPECT_EQ(SkinColourAt(96, 96), QStringLiteral("蓝色"));
}

TEST_F(MainWindowUpkeepTest, EmptyDirectoriesSayTheyAreEmpty)
{
    // Each bar's note is its child named "EmptyNote".
    auto note = [](TUCGroupBar* bar) { return bar->findChild<QLabel*>(QStringLiteral("EmptyNote")); };
    ASSERT_TRUE(note(form->Bars.CustomerBar));
    // isVisibleTo is taken relative to the bar, so the check does not depend on whether the bar's
    // page is the one shown. The demo customers leave this directory empty.
    EXPECT_TRUE(WaitFor([&] { return note(form->Bars.CustomerBar)->isVisibleTo(form->Bars.CustomerBar); }));
    // The colleague directory has members, so its note must stay hidden.
    EXPECT_TRUE(
        WaitFor([&] { return !note(form->Bars.ColleagueBar)->isVisibleTo(form->Bars.ColleagueBar); }));
}

TEST_F(MainWindowUpkeepTest, TabPicturesPagesAndButtonGrids)
{
    // The organisation tab is down after the sign-in; the applications tab brings its
    // directory forward and takes the "down" state.
    EXPECT_EQ(tab(2)->whatsThis(), QStringLiteral("down"));
    EXPECT_FALSE(tab(2)->pixmap().isNull());
    // Clicking tab 5 brings the meeting tree forward and moves the "down" state there from tab 2.
    form->TabPictureClick(5);
    EXPECT_EQ(widget<QStackedWidget>("ImBars")->currentWidget(), form->Bars.MeetingBar);
    EXPECT_EQ(tab(5)->whatsThis(), QStringLiteral("down"));
    EXPECT_EQ(tab(2)->whatsThis(), QStringLiteral("up"));
    form->TabPictureClick(8);
    EXPECT_EQ(widget<QStackedWidget>("ImBars")->currentWidget(), form->Bars.RecentBar);
    if (const QString dir = qEnvironmentVariable("TAVIMO_SHOTS_DIR"); !dir.isEmpty()) {
        QApplication::processEvents();
        form->grab().save(dir + QStringLiteral("/main-recent.png"));
    }
    // The spacers share the strip's width.
    EXPECT_EQ(tab(1)->width(),
              mainlayout::DirectorySpacerWidth(widget<QWidget>("ImPage")->width(), tab(2)->width()));

    // The office tools and the unified-communication page: every button placed on the grid.
    form->ShowPage(4);
    EXPECT_EQ(widget<QStackedWidget>("Pages")->currentWidget(), widget<QWidget>("Panel_tools"));
    for (int number = 5; number <= 14; ++number)
        ASSERT_TRUE(gridButton(number)) << number;
    // The expected positions come from ButtonGrid itself, given the Pages width, the size of
    // button 5 and ten buttons.
    const QList<QPoint> grid =
        mainlayout::ButtonGrid(widget<QStackedWidget>("Pages")->width(), gridButton(5)->size(), 10);
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(gridButton(5 + i)->pos(), grid[i]) << i;
    EXPECT_EQ(gridButton(7)->text(), QStringLiteral("邮件收发"));
    const QString shots = qEnvironmentVariable("TAVIMO_SHOTS_DIR");
    const auto shoot = [&](const char* name) {
        if (shots.isEmpty())
            return;
        QApplication::processEvents();
        form->grab().save(shots + QStringLiteral("/main-") + QString::fromLatin1(name) +
                          QStringLiteral(".png"));
    };
    shoot("tools");
    form->ShowPage(2);
    EXPECT_EQ(widget<QStackedWidget>("Pages")->currentWidget(), widget<QWidget>("Panel_oa"));
    shoot("services");
    for (int number = 15; number <= 21; ++number)
        ASSERT_TRUE(gridButton(number)) << number;
    EXPECT_EQ(gridButton(19)->text(), QStringLiteral("网络电话"));
    // 网络电话 is refused as the soft phone stays closed.
    messages.clear();
    // Clicking 网络电话 must raise exactly the refusal text.
    gridButton(19)->click();
    EXPECT_EQ(messages, QStringList{QStringLiteral("暂未开通,请与管理员联系")});
    // Page 3 has no page of its own: the shown page stays.
    form->ShowPage(3);
    EXPECT_EQ(widget<QStackedWidget>("Pages")->currentWidget(), widget<QWidget>("Panel_oa"));
}

TEST_F(MainWindowUpkeepTest, OwnPictureFollowsThePresence)
{
    // The small presence picture is hidden while online.
    EXPECT_TRUE(widget<QLabel>("Image_smallstatus")->isHidden());
    // Presence 3 shows it. Presence 1 hides it again and greys the own picture, so the centre
    // pixel has equal red, green and blue.
    form->ShowPresence(3);
    EXPECT_FALSE(widget<QLabel>("Image_smallstatus")->isHidden());
    form->ShowPresence(1);
    EXPECT_TRUE(widget<QLabel>("Image_smallstatus")->isHidden());
    const QImage grey = widget<QLabel>("Image_self")->pixmap().toImage();
    const QRgb pixel = grey.pixel(grey.width() / 2, grey.height() / 2);
    EXPECT_TRUE(qRed(pixel) == qGreen(pixel) && qGreen(pixel) == qBlue(pixel));
    // Presence 0 brings back a picture whose corner pixel has different red and blue, so it is no
    // longer grey.
    form->ShowPresence(0);
    const QRgb back = widget<QLabel>("Image_self")->pixmap().toImage().pixel(0, 0);
    EXPECT_NE(qRed(back), qBlue(back)); // the coloured default picture again
}

TEST_F(MainWindowUpkeepTest, ArrivalButtonsFitTheContact)
{
    TMemberList members;
    // The first colleague's node is the contact used for the button.
    form->Bars.ColleagueBar->GetMemberList(members, nullptr, true);
    ASSERT_FALSE(members.isEmpty());
    TBarNode* node = form->Bars.ColleagueBar->FindMemberNode(members.first().ID);
    ASSERT_TRUE(node);
    QToolButton button;
    // The tooltip supplies the text that the fitted caption ends with in parentheses, "(2)" here.
    button.setToolTip(QStringLiteral("2"));
    form->FitContactButton(&button, node);
    EXPECT_TRUE(button.text().startsWith(node->Data.Caption)) << button.text().toStdString();
    EXPECT_TRUE(button.text().endsWith(QStringLiteral("(2)")));
    EXPECT_FALSE(button.icon().isNull());
}

TEST_F(MainWindowUpkeepTest, ClosingSavesTheGeometryAndStopsInOrder)
{
    int exitCode = -1;
    // ExitProcess is replaced so that FormClose records its code instead of ending the test
    // process.
    form->ExitProcess = [&](int code) { exitCode = code; };
    form->move(123, 45);
    form->resize(260, 600);
    // Events are processed so that the move and resize are applied before closing saves the
    // geometry.
    QApplication::processEvents();
    form->FormClose();
    // Closing must give exit code 1, set the client's status to 1, drop the link and leave the
    // program closing.
    EXPECT_EQ(exitCode, 1);
    EXPECT_EQ(CurrentAccount().Client->Status.load(), 1);
    EXPECT_FALSE(CurrentAccount().Client->Connected());
    EXPECT_TRUE(IsClosing());
    // Each key is read with a default of 0, so a missing key passes only if the window's value
    // happens to be 0.
    const TIniFile ini(usercfg::PathIn(CurrentAccount().UserDir));
    EXPECT_EQ(ini.ReadInteger(QStringLiteral("CurrentConfig"), QStringLiteral("Clientwidth"), 0),
              form->width());
    EXPECT_EQ(ini.ReadInteger(QStringLiteral("CurrentConfig"), QStringLiteral("ClientHeight"), 0),
              form->height());
    EXPECT_EQ(ini.ReadInteger(QStringLiteral("CurrentConfig"), QStringLiteral("LastLeft"), 0), form->x());
    EXPECT_EQ(ini.ReadInteger(QStringLiteral("CurrentConfig"), QStringLiteral("LastTop"), 0), form->y());
    EXPECT_FALSE(widget<QTimer>("Timer_Server")->isActive());
    EXPECT_FALSE(widget<QTimer>("Timer_HideShow")->isActive());
    // Clears the shutting-down state that FormClose left, so that later tests in the process run
    // normally.
    mainthread::SetShuttingDown(false);
}

// The global hotkey is grabbed for the signed-in window: on a private X server, Ctrl+Alt+S
// brings the hidden window back; closing releases the grab.
class MainWindowHotkeyTest : public MainWindowUpkeepTest {
protected:
    PrivateDisplay display;
    bool haveDisplay = false;
    void SetUp() override
    {
        // The display starts before the base SetUp signs in, so the window's hotkey is grabbed on
        // it. haveDisplay records whether it started.
        haveDisplay = display.start(); // the hotkey's own connection reads $DISPLAY
        MainWindowUpkeepTest::SetUp();
    }
    // The window and its hotkey connection go before the X server they talk to.
    void TearDown() override { session.form.reset(); }
};

TEST_F(MainWindowHotkeyTest, HotkeyShowsTheWindowAndClosingReleasesIt)
{
    if (!haveDisplay)
        TAVIMO_SKIP_WITHOUT("no Xvfb");
    // The hotkey object is looked up by name. It must already hold its grab after sign-in.
    auto* hotkey = form->findChild<TGlobalHotkey*>(QStringLiteral("MainHotkey"));
    ASSERT_TRUE(hotkey);
    ASSERT_TRUE(hotkey->IsRegistered()) << hotkey->ErrorText().toStdString();
    // The window is hidden first, so only the faked key press can make it visible again.
    form->hide();
    if (!PressCtrlAltS(display.name))
        TAVIMO_SKIP_WITHOUT("no XTest");
    EXPECT_TRUE(WaitFor([&] { return form->isVisible(); }, 30000));

    // A no-op ExitProcess lets FormClose run without ending the test process; closing must release
    // the grab.
    form->ExitProcess = [](int) {};
    form->FormClose();
    EXPECT_FALSE(hotkey->IsRegistered());
    mainthread::SetShuttingDown(false);
}

// An OEM build: the branding's pictures replace the presence icons and the default own
// picture; the plug-in and help entries of the main menu are hidden.
TEST(MainWindowBranding, OemPicturesAndMenus)
{
    QTemporaryDir home;
    // TAVIMO_HOME points at the temporary folder before the folders are made. It is unset at the
    // end.
    qputenv("TAVIMO_HOME", home.path().toUtf8());
    ASSERT_TRUE(InitAppFolders());
    // Writes a 16x16 picture of one colour into the home folder and returns its path.
    const auto picture = [&](const char* name, QColor colour) {
        QImage image(16, 16, QImage::Format_RGB32);
        image.fill(colour);
        const QString path = home.filePath(QString::fromLatin1(name));
        image.save(path);
        return path;
    };
    // The branding is copied so it can be restored after the window is gone, leaving later tests
    // the original branding.
    const TResource saved = Branding();
    TResource branding = saved;
    branding.OemMode = true;
    branding.mPic_ICO1 = picture("all.png", Qt::red);
    branding.mPic_ICO3 = picture("hidden.png", Qt::blue);
    branding.mPic_MainDlg = picture("self.png", Qt::green);
    branding.mPic_ICO2 = home.filePath("missing.png"); // a missing file changes nothing
    SetBranding(branding);
    {
        Tform_main form;
        form.ExitProcess = [](int) {};
        // Reads the centre pixel of one presence icon.
        const auto colourOf = [&](int index) {
            return form.SmallImageList.Pixmap(index).toImage().pixel(8, 8);
        };
        // The expectations put the red all.png at indices 0, 1 and 3 and the blue hidden.png at 2.
        // The missing file's path brings no picture of its own.
        EXPECT_EQ(colourOf(0), qRgb(255, 0, 0));
        EXPECT_EQ(colourOf(1), qRgb(255, 0, 0));
        EXPECT_EQ(colourOf(2), qRgb(0, 0, 255));
        EXPECT_EQ(colourOf(3), qRgb(255, 0, 0));
        EXPECT_EQ(form.findChild<QLabel*>(QStringLiteral("Image_self"))->pixmap().toImage().pixel(8, 8),
                  qRgb(0, 255, 0));
        // Collects the texts of the main menu's visible entries.
        QStringList shown;
        for (QAction* action : form.findChild<QMenu*>(QStringLiteral("PopupMainMenu"))->actions())
            if (action->isVisible())
                shown << action->text();
        EXPECT_FALSE(shown.contains(QStringLiteral("帮助")));
        EXPECT_FALSE(shown.contains(QStringLiteral("安装Pelgram插件")));
        EXPECT_TRUE(shown.contains(QStringLiteral("系统设置")));
    }
    SetBranding(saved);
    qunsetenv("TAVIMO_HOME");
}

#ifdef TAVIMO_HAVE_XTEST
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

// Opens its own connection to the named display and presses Ctrl, Alt and S in that order. It
// releases them in reverse order: S, Alt, then Ctrl.
bool PressCtrlAltS(const QString& name)
{
    Display* d = XOpenDisplay(name.toLatin1().constData());
    if (!d)
        return false;
    // The keysyms are turned into this display's keycodes, since fake key events take keycodes.
    const KeyCode keys[] = {XKeysymToKeycode(d, XK_Control_L), XKeysymToKeycode(d, XK_Alt_L),
                            XKeysymToKeycode(d, XK_s)};
    for (KeyCode k : keys)
        XTestFakeKeyEvent(d, k, True, 0);
    for (int i = 2; i >= 0; --i)
        XTestFakeKeyEvent(d, keys[i], False, 0);
    // XSync flushes the fake events to the server before the connection is closed.
    XSync(d, False);
    XCloseDisplay(d);
    return true;
}
#else
// Without XTest this always returns false, so the hotkey test skips.
bool PressCtrlAltS(const QString&)
{
    return false;
}
#endif
