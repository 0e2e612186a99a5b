// The signed-in main window's entries as a user reaches them: the presence menu in the tray,
// the main menu and the name button; the reminder calendar from every entry; the unread
// count; the balance button; the company's switches for the office tools and the payment
// page; the desktop's file search. And the faults around presence and the end of the
// desktop session.
#include "core/CommandCodes.h"
#include "core/DataModule.h"
#include "core/GlobalParameter.h"
#include "core/QvCodec.h"
#include "core/U_Actions.h"
#include "core/U_BaseClass.h"
#include "core/u_Resource.h"
#include "mainwindow/DateCnCalendar.h"
#include "mainwindow/TrayIcon.h"
#include "mainwindow/w_main.h"
#include "mainwindow/w_systemset.h"
#include "platform/Clock.h"
#include "platform/FileSearch.h"
#include "platform/Logind.h"
#include "platform/WindowMessages.h"
#include "platform/WindowRegistry.h"
#include "tests/support/client/ClientTestUtil.h"
#include "tests/support/client/DesktopOpens.h"
#include "tests/support/client/MainSession.h"
#include "tests/support/testserver/TestCommServer.h"

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace testserver;
using clienttest::WaitFor;

namespace {

constexpr qint64 kDemoUser = 10000001;

class TFixedIdle : public IIdleSource {
public:
    explicit TFixedIdle(qint64 ms = 0) : m_ms(ms) {}
    std::optional<qint64> IdleMs() override { return m_ms; }

private:
    qint64 m_ms;
};

// A chat window with a file on its way: it answers the main window's transfer question.
class TBusyTalkWindow : public QWidget {
public:
    explicit TBusyTalkWindow(QWidget* main) : m_main(main)
    {
        CurrentAccount().Data->TalkWindowHandles.Add(HandleOf(this));
    }
    ~TBusyTalkWindow() override { CurrentAccount().Data->TalkWindowHandles.Remove(HandleOf(this)); }

protected:
    bool event(QEvent* e) override
    {
        if (e->type() == TWindowMessageEvent::eventType()) {
            auto* message = static_cast<TWindowMessageEvent*>(e);
            if (message->message() == WM_TRANSFER_QUERY)
                PostMessage(HandleOf(m_main), WM_TRANSFER_QUERY, 1, 0);
            return true;
        }
        return QWidget::event(e);
    }

private:
    QWidget* m_main;
};

class MainEntries : public ::testing::Test {
protected:
    TManualClock clock{QDateTime::currentDateTime()}; // outlives the session's threads
    std::unique_ptr<TestCommServer> server_;
    clienttest::TMainSession session;
    Tform_main* form = nullptr;
    QStringList& messages = session.messages;
    bool prepared = false;

    void SetUp() override { SetAppClock(&clock); }
    void TearDown() override
    {
        session.SignOut();
        SetAppClock(nullptr);
    }

    TestCommServer& server() { return *server_; }

    void signIn(const CompanyData& company = DemoCompany())
    {
        session.SignOut();
        server_ = std::make_unique<TestCommServer>(company);
        ASSERT_TRUE(server_->start());
        auto& server = *server_;
        if (prepared)
            clienttest::TMainSession::PointAt(server.port()); // the folder of the first sign-in
        prepared = true;
        const qint64 from = server.mark();
        ASSERT_TRUE(session.SignIn(QStringLiteral("demo"), server.port())) << server.dump(from).toStdString();
        form = session.form.get();
        ASSERT_TRUE(server.waitFor(isPacketIn(31, kDemoUser), 30000, from))
            << server.dump(from).toStdString();
    }

    template <class T> T* widget(const char* name) const
    {
        return form->findChild<T*>(QString::fromLatin1(name));
    }
    QAction* entry(QMenu* menu, const char* name) const
    {
        return menu->findChild<QAction*>(QString::fromLatin1(name));
    }
    QStringList visibleEntries(QMenu* menu) const
    {
        QStringList names;
        for (QAction* a : menu->actions())
            if (a->isVisible() && !a->isSeparator())
                names << a->objectName();
        return names;
    }
    // The presence requested by the next presence change the server gets.
    QString requestedPresence(qint64 from)
    {
        const auto request = server_->waitFor(isPacketIn(23, kDemoUser), 30000, from);
        return request ? request->field(QStringLiteral("zt")) : QStringLiteral("none");
    }
    TFDataCn* openCalendar() const
    {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* calendar = qobject_cast<TFDataCn*>(w); calendar && calendar->isVisible())
                return calendar;
        return nullptr;
    }
};

} // namespace

// The tray, the main menu and the name button all change the presence; the name button
// hides the program entries only while its menu is open, so the tray shows them again.
TEST_F(MainEntries, PresenceFromTheTrayTheMainMenuAndTheNameButton)
{
    signIn();
    auto* tray = form->findChild<TQvTrayIcon*>(QStringLiteral("TrayIcon"));
    ASSERT_NE(tray, nullptr);
    auto* presenceMenu = widget<QMenu>("PopupMenu7");
    EXPECT_EQ(tray->Menu(), presenceMenu);
    EXPECT_EQ(tray->Hint(), QStringLiteral("demo"));

    // "我的状态" of the main menu: 离开, then 在线 again.
    auto* status = widget<QMenu>("N_MyStatus");
    ASSERT_NE(status, nullptr);
    EXPECT_EQ(status->title(), QStringLiteral("我的状态"));
    EXPECT_EQ(widget<QMenu>("PopupMainMenu")->actions().value(0), status->menuAction());
    EXPECT_EQ(visibleEntries(status), (QStringList{"N12", "N31", "N33", "N32"}));
    qint64 from = server().mark();
    entry(status, "N32")->trigger();
    EXPECT_EQ(requestedPresence(from), QStringLiteral("3"));
    ASSERT_TRUE(WaitFor([&] { return CurrentAccount().Client->Status.load() == 3; }));
    from = server().mark();
    entry(status, "N12")->trigger();
    EXPECT_EQ(requestedPresence(from), QStringLiteral("0"));

    // The name button's menu is the presence part only; closed, the tray's menu is whole.
    form->Label_ShowLoginerNameClick();
    EXPECT_EQ(visibleEntries(presenceMenu), (QStringList{"Mi_Online", "Mi_Offline", "Mi_Hide", "Mi_Leave"}));
    presenceMenu->hide();
    EXPECT_EQ(visibleEntries(presenceMenu), (QStringList{"Mi_Online", "Mi_Offline", "Mi_Hide", "Mi_Leave",
                                                         "Mi_SystemSet", "Mi_Help", "Mi_Close"}));

    EXPECT_TRUE(messages.isEmpty()) << messages.join('|').toStdString();
}

// "日程提醒" opens the reminder calendar from the main menu, the tools page and the top bar;
// a click on the unread count opens the inbox (收件箱).
TEST_F(MainEntries, ScheduleFromEveryEntryAndTheUnreadCount)
{
    signIn();
    const std::pair<const char*, std::function<void()>> entries[] = {
        {"main menu", [&] { entry(widget<QMenu>("PopupMainMenu"), "Mi_Tools2")->trigger(); }},
        {"tools page", [&] { widget<QToolButton>("spSkinSpeedButton6")->click(); }},
        {"top bar", [&] { widget<QToolButton>("Button_Schedule")->click(); }},
    };
    for (const auto& [where, open] : entries) {
        open();
        TFDataCn* calendar = openCalendar();
        ASSERT_NE(calendar, nullptr) << where;
        EXPECT_EQ(calendar->windowTitle(), QString::fromUtf8(TFDataCn::CalendarCaption)) << where;
        calendar->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    EXPECT_TRUE(messages.isEmpty()) << messages.join('|').toStdString();

    auto* unread = widget<QLabel>("buttonnotread");
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(2, 2), unread->mapToGlobal(QPointF(2, 2)),
                      Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(2, 2), unread->mapToGlobal(QPointF(2, 2)),
                        Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(unread, &press);
    QApplication::sendEvent(unread, &release);
    EXPECT_TRUE(messages.isEmpty()) << messages.join('|').toStdString();
    QWidget* inbox = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == u"TForm_RecvLog" && w->isVisible())
            inbox = w;
    ASSERT_NE(inbox, nullptr);
    EXPECT_EQ(inbox->windowTitle(), QStringLiteral("收件箱"));
    inbox->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// One balance button: hovering shows the balances, a click asks the server for new ones.
TEST_F(MainEntries, OneBalanceButtonShowsAndQueries)
{
    signIn();
    int balanceButtons = 0;
    for (QToolButton* b : widget<QWidget>("Panel_top")->findChildren<QToolButton*>())
        balanceButtons += b->text() == QStringLiteral("余额");
    EXPECT_EQ(balanceButtons, 1);
    auto* balance = widget<QToolButton>("spSkinSpeedButton2");
    ASSERT_NE(balance, nullptr);
    EXPECT_FALSE(balance->isHidden()) << "the payment switch leaves the balance alone";

    QEnterEvent enter(QPointF(2, 2), QPointF(2, 2), QPointF(2, 2));
    QApplication::sendEvent(balance, &enter);
    auto* popup = form->findChild<QWidget*>(QStringLiteral("Form_showfreemoney"));
    ASSERT_NE(popup, nullptr);
    EXPECT_TRUE(popup->isVisible());
    const qint64 from = server().mark();
    balance->click();
    EXPECT_TRUE(server().waitFor(isPacketIn(5, kDemoUser), 30000, from)) << server().dump(from).toStdString();
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(balance, &leave);
    EXPECT_FALSE(popup->isVisible());
}

// The company's parameters: "开通OA" off disables 办公OA and 工作日志 in the grid and the
// menu; "缴费地址" 不允许 hides 自助缴费 (and only it).
TEST_F(MainEntries, CompanySwitchesForOfficeToolsAndPayment)
{
    struct Case {
        const char* oa;
        const char* payment;
        bool toolsEnabled;
        bool paymentShown;
    };
    for (const Case& c :
         {Case{"否", "不允许", false, false}, Case{"是", "http://127.0.0.1:8080/pay", true, true}}) {
        CompanyData company = DemoCompany();
        auto& parameters = company.companies.first().parameters;
        if (parameters.isEmpty())
            parameters = CompanyData::defaultParameters();
        for (auto& [name, value] : parameters) {
            if (name == QStringLiteral("开通OA"))
                value = QString::fromUtf8(c.oa);
            if (name == QStringLiteral("缴费地址"))
                value = QString::fromUtf8(c.payment);
        }
        signIn(company);
        ASSERT_TRUE(WaitFor([&] { return CurrentAccount().Client->OaEnabled == c.toolsEnabled; })) << c.oa;
        ASSERT_TRUE(WaitFor([&] {
            return widget<QToolButton>("spSkinSpeedButton27")->isHidden() != c.paymentShown;
        })) << c.payment;
        QMenu* menu = widget<QMenu>("PopupMainMenu");
        for (const char* name : {"spSkinSpeedButton5", "spSkinSpeedButton9"})
            EXPECT_EQ(widget<QToolButton>(name)->isEnabled(), c.toolsEnabled) << name << " " << c.oa;
        for (const char* name : {"Mi_Tools1", "Mi_Tools5"})
            EXPECT_EQ(entry(menu, name)->isEnabled(), c.toolsEnabled) << name << " " << c.oa;
        EXPECT_TRUE(widget<QToolButton>("spSkinSpeedButton6")->isEnabled());
        EXPECT_FALSE(widget<QToolButton>("spSkinSpeedButton2")->isHidden());
    }
}

// An OEM build shows "意见反馈" only where its branding allows it.
TEST_F(MainEntries, FeedbackButtonFollowsTheBranding)
{
    const TResource saved = Branding();
    for (const bool allowed : {false, true}) {
        TResource branding = saved;
        branding.OemMode = true;
        branding.EnableShow800 = allowed;
        SetBranding(branding);
        signIn();
        EXPECT_EQ(widget<QToolButton>("spSkinSpeedButton23")->isHidden(), !allowed) << allowed;
    }
    SetBranding(saved);
}

// Without a program on the desktop to open them (no browser, no mail program) the entries
// that leave the program say what could not be opened and why; the help entry without a
// help file and the add-in entry without its program say so too.
TEST_F(MainEntries, EntriesThatLeaveTheProgramSayWhatCouldNotBeOpened)
{
    signIn();
    QStringList handed;
    QMenu* menu = widget<QMenu>("PopupMainMenu");
    const auto menuEntry = [&](const QString& text) {
        for (QAction* a : menu->findChildren<QAction*>())
            if (a->text() == text)
                return a;
        return static_cast<QAction*>(nullptr);
    };
    struct Case {
        QString entry;
        QStringList said;
    } cases[] = {
        {QStringLiteral("意见反馈"), {QStringLiteral("无法打开意见反馈"), QStringLiteral("网页浏览器")}},
        {QStringLiteral("邮件收发"), {QStringLiteral("无法打开邮件收发"), QStringLiteral("邮件程序")}},
        {QStringLiteral("帮助文档"), {QStringLiteral("无法打开帮助文档"), QStringLiteral("文件不存在")}},
        {QStringLiteral("安装Pelgram插件"),
         {QStringLiteral("无法打开安装Pelgram插件"), QStringLiteral("addin")}},
    };
    const auto choose = [&](const Case& c) {
        if (c.entry == QStringLiteral("意见反馈")) {
            widget<QToolButton>("spSkinSpeedButton23")->click();
        } else {
            QAction* action = menuEntry(c.entry);
            ASSERT_NE(action, nullptr);
            action->trigger();
        }
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entry.toStdString());
        // What the entry hands to the desktop, seen by a handler of its address.
        {
            clienttest::TDesktopOpens desktop;
            choose(c);
            for (const QUrl& url : std::as_const(desktop.Opened))
                handed << url.toString();
        }
        // The offscreen desktop has no program for it.
        messages.clear();
        choose(c);
        ASSERT_EQ(messages.size(), 1) << messages.join(u'|').toStdString();
        for (const QString& part : c.said)
            EXPECT_TRUE(messages.first().contains(part)) << messages.first().toStdString();
    }
    EXPECT_EQ(handed, (QStringList{CurrentAccount().Client->FeedbackPage, QStringLiteral("mailto:")}));
}

// "本机搜索" starts the first search tool of the PATH with the home folder, without a shell;
// with none installed it names the tools it looked for.
TEST_F(MainEntries, FileSearchStartsTheInstalledToolOrNamesTheMissingOnes)
{
    signIn();
    const QByteArray path = qgetenv("PATH");
    QTemporaryDir bin;
    ASSERT_TRUE(bin.isValid());
    qputenv("PATH", bin.path().toLocal8Bit());

    entry(widget<QMenu>("PopupMainMenu"), "Mi_Tools4")->trigger();
    EXPECT_EQ(messages, QStringList{filesearch::MissingText()});
    EXPECT_TRUE(filesearch::MissingText().contains(QStringLiteral("catfish")));

    // A tool that writes down its arguments; a second, less preferred one is not started.
    const QString record = bin.filePath(QStringLiteral("args.txt"));
    for (const char* name : {"kfind", "searchmonkey"}) {
        QFile tool(bin.filePath(QString::fromLatin1(name)));
        ASSERT_TRUE(tool.open(QIODevice::WriteOnly));
        tool.write("#!/bin/sh\nprintf '%s|' \"$0\" \"$@\" >> '" + record.toLocal8Bit() + "'\n");
        tool.close();
        tool.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
    messages.clear();
    widget<QToolButton>("spSkinSpeedButton8")->click(); // the tools page's button
    qputenv("PATH", path);
    ASSERT_TRUE(WaitFor([&] { return QFile::exists(record); }));
    QFile written(record);
    ASSERT_TRUE(WaitFor([&] {
        written.open(QIODevice::ReadOnly);
        const bool whole = written.readAll().endsWith('|');
        written.close();
        return whole;
    }));
    written.open(QIODevice::ReadOnly);
    EXPECT_EQ(QString::fromLocal8Bit(written.readAll()),
              bin.filePath(QStringLiteral("kfind")) + u'|' + QDir::homePath() + u'|');
    EXPECT_TRUE(messages.isEmpty()) << messages.join('|').toStdString();
}

// Regression: a failed action while away set a flag the idle tick never read, so after it
// the user stayed away for good. Now the first input brings the user back online.
TEST_F(MainEntries, FailedActionWhileAwayReturnsOnlineAtTheNextInput)
{
    signIn();
    form->IdleSource = std::make_unique<TFixedIdle>();
    CurrentAccount().Prefs.EnableAutoChangeLeave = true;
    qint64 from = server().mark();
    form->Mi_LeaveClick();
    ASSERT_EQ(requestedPresence(from), QStringLiteral("3"));
    ASSERT_TRUE(WaitFor([&] { return CurrentAccount().Client->Status.load() == 3; }));

    // Chosen by hand: the tick keeps it.
    from = server().mark();
    form->Timer_LeaveTimer();
    QCoreApplication::processEvents();
    EXPECT_FALSE(server().waitFor(isPacketIn(23, kDemoUser), 300, from));

    TQvAction failed(CurrentAccount().Client);
    form->ActionFailed(&failed); // no failure text
    from = server().mark();
    form->Timer_LeaveTimer();
    EXPECT_EQ(requestedPresence(from), QStringLiteral("0"));
    EXPECT_TRUE(messages.isEmpty()) << messages.join('|').toStdString();
}

// A shorter away time saved in the settings takes effect at once: the user, idle for three
// minutes with five set, is away as soon as two are saved, not at the tick's next look.
TEST_F(MainEntries, SavedAwayMinutesAreSeenAtOnce)
{
    signIn();
    form->IdleSource = std::make_unique<TFixedIdle>(3 * 60000);
    CurrentAccount().Prefs.EnableAutoChangeLeave = true;
    CurrentAccount().Prefs.AutoChangeLeaveMinute = 5;
    form->Timer_LeaveTimer();
    ASSERT_EQ(CurrentAccount().Client->Status.load(), 0);

    qint64 from = server().mark();
    entry(widget<QMenu>("PopupMenu7"), "Mi_SystemSet")->trigger();
    auto* settings = form->findChild<TForm_systemset*>();
    ASSERT_NE(settings, nullptr);
    settings->LeaveMinutesEdit->setText(QStringLiteral("2"));
    settings->Button1Click();
    EXPECT_EQ(requestedPresence(from), QStringLiteral("3"));
    EXPECT_TRUE(WaitFor([&] { return CurrentAccount().Client->Status.load() == 3; }));
}

// Regression: a sign-in started by choosing a presence while offline reported its failure as
// a failed first sign-in (the login panel's message and its handling); it goes to the
// common failure handler instead, and the main window stays.
TEST_F(MainEntries, FailedSignInFromThePresenceMenuKeepsTheMainWindow)
{
    signIn();
    form->Mi_OfflineClick();
    ASSERT_TRUE(WaitFor([&] { return !CurrentAccount().Client->Connected(); }));
    int failures = 0;
    const auto common = form->Presence->ActionFailed;
    form->Presence->ActionFailed = [&](TQvAction* action) {
        ++failures;
        common(action);
    };
    server().addReplyRule(ReplyRule::dropNext(20, 100));
    const qint64 from = server().mark();
    form->Mi_OnlineClick();
    ASSERT_TRUE(server().waitFor(isPacketIn(20), 30000, from)) << server().dump(from).toStdString();
    clock.advance(4 * 60 * 1000); // past the login's deadline
    ASSERT_TRUE(WaitFor([&] { return failures == 1; }));
    QCoreApplication::processEvents();
    EXPECT_FALSE(messages.contains(QStringLiteral("登录失败，请检查网络设置是否正确")))
        << messages.join('|').toStdString();
    EXPECT_TRUE(form->MainUIEntered());
    EXPECT_FALSE(widget<QWidget>("panel_login")->isVisible());
}

// Regression: the end of the desktop session was refused while a file was on its way, and
// the program stayed; now it mentions the transfer and ends.
TEST_F(MainEntries, SessionEndEndsTheProgramDuringATransfer)
{
    signIn();
    QList<int> exits;
    form->ExitProcess = [&](int code) { exits << code; };
    TBusyTalkWindow busy(form);
    ASSERT_TRUE(form->IsTransferRunning());

    ASSERT_NE(form->Logind, nullptr);
    emit form->Logind->sessionEnding();
    EXPECT_EQ(exits, QList<int>{1});
    EXPECT_TRUE(messages.contains(QStringLiteral("您还有文件在传输请先停止。")))
        << messages.join('|').toStdString();
}

// The card icons of every directory and the click on any tree: SMS on the left, the phone's
// feature check on the right, nothing on a meeting; a click on a tree closes the skin strip.
TEST_F(MainEntries, CardIconsAndTreeClicksOnEveryDirectory)
{
    signIn();
    auto& bars = form->Bars;
    TBarNode* lisi = bars.ColleagueBar->FindMemberNode(QStringLiteral("10000002"));
    ASSERT_NE(lisi, nullptr);
    // The recent contacts' group comes with the meeting lists, after the colleagues.
    ASSERT_TRUE(clienttest::WaitFor(
        [&] { return bars.RecentBar->FindGroupByCaption(QStringLiteral("最近联系人")); }));
    form->AddRecentContact(nullptr, QStringLiteral("10000002"), false);
    TBarNode* recent = bars.RecentBar->FindMemberNode(QStringLiteral("[10000002]"));
    ASSERT_NE(recent, nullptr);
    const auto smsWindows = [] {
        int n = 0;
        for (QWidget* w : QApplication::topLevelWidgets())
            n += w->inherits("TForm_sendmobilesms") && w->isVisible();
        return n;
    };
    for (const auto& [bar, node] : {std::pair{bars.ColleagueBar, lisi}, std::pair{bars.RecentBar, recent}}) {
        ASSERT_TRUE(bar->OnCardIconClick);
        const int before = smsWindows();
        bar->OnCardIconClick(bar, node, 2);
        EXPECT_EQ(smsWindows(), before + 1) << bar->objectName().toStdString();
        messages.clear();
        bar->OnCardIconClick(bar, node, 1);
        EXPECT_EQ(messages, QStringList{QStringLiteral("暂未开通,请与管理员联系")});
    }
    ASSERT_TRUE(bars.MeetingBar->OnCardIconClick);
    ASSERT_TRUE(bars.CustomerBar->OnCardIconClick);
    messages.clear();
    const int before = smsWindows();
    for (TBarNode* node :
         {bars.MeetingBar->FindMemberNode(QStringLiteral("x")), static_cast<TBarNode*>(nullptr)})
        for (int icon : {1, 2})
            bars.MeetingBar->OnCardIconClick(bars.MeetingBar, node, icon);
    EXPECT_EQ(smsWindows(), before);
    EXPECT_TRUE(messages.isEmpty());

    for (TUCGroupBar* bar : {bars.ColleagueBar, bars.MeetingBar, bars.CustomerBar, bars.RecentBar}) {
        widget<QToolButton>("Button_ChangeSkin")->click();
        QWidget* strip = widget<QWidget>("Panel_SkinList");
        ASSERT_NE(strip, nullptr);
        ASSERT_TRUE(strip->isVisible());
        ASSERT_TRUE(bar->OnTreeClick);
        bar->OnTreeClick(nullptr);
        EXPECT_FALSE(strip->isVisible()) << bar->objectName().toStdString();
    }
}

// The own picture at the entry into the main window: a missing one is asked for and shown
// when it comes; the next sign-in with the same picture asks nothing.
TEST_F(MainEntries, OwnPictureIsAskedForWhenMissingOrStale)
{
    QImage image(16, 16, QImage::Format_RGB32);
    image.fill(Qt::red);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "BMP"); // uncompressed: a picture index above 500
    CompanyData company = DemoCompany();
    Account* demo = company.findUser(kDemoUser);
    ASSERT_NE(demo, nullptr);
    demo->picture = QString::fromLatin1(qvcodec::Base64Encode(png));
    demo->pictureNumber = QString::number(demo->picture.size());
    ASSERT_GT(demo->picture.size(), 500);

    const auto shownColour = [&] {
        const QImage shown = widget<QLabel>("Image_self")->pixmap().toImage();
        return shown.isNull() ? QColor() : shown.pixelColor(0, 0);
    };
    signIn(company);
    ASSERT_TRUE(server().waitFor(isPacketIn(qvcmd::SendPicture, kDemoUser), 30000, 0))
        << server().dump(0).toStdString();
    const QString self = QDir(CurrentAccount().UserDir).filePath(QStringLiteral("face/self"));
    ASSERT_TRUE(WaitFor([&] { return QFile::exists(self); }));
    ASSERT_TRUE(WaitFor([&] { return shownColour() == QColor(Qt::red); }))
        << shownColour().name().toStdString();

    signIn(company);
    QCoreApplication::processEvents();
    EXPECT_FALSE(server().waitFor(isPacketIn(qvcmd::SendPicture, kDemoUser), 500, 0));
    EXPECT_EQ(shownColour(), QColor(Qt::red));
}
