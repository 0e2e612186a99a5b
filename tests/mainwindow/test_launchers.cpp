// The launcher table: every entry's check and effect, the address check, the main menu's
// placement, and the main window's menu and buttons reaching the table.
#include "core/GlobalParameter.h"
#include "mainwindow/LauncherControls.h"
#include "mainwindow/Launchers.h"

#include <QDir>
#include <QFile>
#include <QHBoxLayout>
#include <QMenu>
#include <QTemporaryDir>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {

using K = TLaunchKind;

// Records every host call, in call order, as a tagged string in calls. Ask returns answer, OpenUrl
// returns IsOpenableUrl's verdict, and OpenFile and StartProgram always report success.
struct TFakeHost : ILauncherHost {
    QStringList calls;
    // The reply Ask gives. It defaults to false, so a question is declined unless a test sets
    // this.
    bool answer = false;
    QWidget* Owner() override { return nullptr; }
    void HideSkinList() override { calls << QStringLiteral("hide"); }
    void ShowRefusal(const QString& text) override { calls << QStringLiteral("refuse:") + text; }
    void OpenWindow(const QString& key, const QString& argument) override
    {
        // With an empty argument the record ends in "|". N101Click shows this as "window:关于|".
        calls << QStringLiteral("window:") + key + u'|' + argument;
    }
    bool OpenUrl(const QUrl& url) override
    {
        calls << QStringLiteral("url:") + url.toString();
        // Gives back the same verdict as the real address check, so this fake refuses the
        // addresses the check refuses.
        return IsOpenableUrl(url);
    }
    bool OpenFile(const QString& path) override
    {
        calls << QStringLiteral("file:") + path;
        return true;
    }
    bool StartProgram(const QString& path) override
    {
        calls << QStringLiteral("run:") + path;
        return true;
    }
    bool Ask(const QString& question) override
    {
        calls << QStringLiteral("ask:") + question;
        return answer;
    }
    void RunAction(const QString& action) override { calls << QStringLiteral("action:") + action; }
};

// Builds a context with every feature flag on, while ProxyClass and OemBranding keep their
// defaults. The lookup entries' expected addresses are OaUrl followed by a page name, so OaUrl
// ends in "/". ProgramDir is a folder the test never creates.
TLauncherContext Everything()
{
    TLauncherContext c;
    c.VoiceSmsEnabled = c.VideoMeetingEnabled = c.VideoMeetingOk = c.OaEnabled = true;
    c.OaUrl = QStringLiteral("http://oa.lan/");
    c.FeedbackPage = QStringLiteral("https://fb.lan/form");
    c.PaymentPage = QStringLiteral("https://pay.lan/");
    c.ProgramDir = QStringLiteral("/opt/t/");
    return c;
}

// The refusal shared by entries whose feature flag is off. Action_oa4Execute gives it even with
// every flag on.
const QString kNotOpened = QStringLiteral("暂未开通,请与管理员联系");

// Checks all 32 ids against their expected kind, detail and argument. It then requires the table
// to hold exactly these ids.
TEST(Launchers, EveryEntryWithEverythingEnabled)
{
    const TLauncherContext c = Everything();
    struct Case {
        const char* id;
        // Members left out of an expected TLaunch keep their defaults. The {} case therefore
        // expects a default TLaunch, with no kind and empty strings.
        TLaunch expected;
    };
    const Case cases[] = {
        {"Action_oa1Execute", {K::OpenWindow, launch::SmsWorkbench, QStringLiteral("0")}},
        {"spPngImageView4Click", {K::OpenWindow, launch::SmsWorkbench, QStringLiteral("0")}},
        {"Action_oa2Execute", {K::OpenWindow, launch::SmsWorkbench, QStringLiteral("1")}},
        {"Action_oa3Execute", {K::OpenWindow, QStringLiteral("发送传真")}},
        {"Action_oa4Execute", {K::Refuse, kNotOpened}},
        {"Action_oa5Execute", {K::OpenWindow, QStringLiteral("视频会议列表")}},
        {"Action_oa6Execute", {K::OpenWindow, launch::Mms}},
        {"Action_tools1Execute", {K::OpenWindow, launch::OfficeViewer, QStringLiteral("oa.asp?")}},
        {"Action_tools2Execute", {K::OpenWindow, launch::Schedule}},
        {"Action_tools3Execute", {K::OpenUrl, QStringLiteral("mailto:")}},
        {"Action_tools4Execute", {K::Action, launch::ActionFileSearch}},
        {"Action_tools5Execute", {K::OpenWindow, launch::OfficeViewer, QStringLiteral("worklog.asp?")}},
        {"Action_tools6Execute",
         {K::OpenWindow, launch::OfficeViewer, QStringLiteral("http://oa.lan/tq_cx.asp")}},
        {"Action_tools7Execute",
         {K::OpenWindow, launch::OfficeViewer, QStringLiteral("http://oa.lan/gj_cx.asp")}},
        {"Action_tools8Execute",
         {K::OpenWindow, launch::OfficeViewer, QStringLiteral("http://oa.lan/hc_cx.asp")}},
        {"Action_tools9Execute",
         {K::OpenWindow, launch::OfficeViewer, QStringLiteral("http://oa.lan/hb_cx.asp")}},
        {"Action_tools10Execute",
         {K::OpenWindow, launch::OfficeViewer, QStringLiteral("http://oa.lan/sj_cx.asp")}},
        {"spSkinSpeedButton1Click", {K::Action, launch::ActionHistory}},
        {"spSkinSpeedButton2Click", {K::Action, launch::ActionBalance}},
        {"Mi_SystemSetClick", {K::OpenWindow, launch::Settings}},
        {"buttonnotreadClick", {K::OpenWindow, QStringLiteral("收件箱")}},
        {"spSkinSpeedButton23Click", {K::OpenUrl, QStringLiteral("https://fb.lan/form")}},
        {"spSkinSpeedButton27Click", {K::OpenUrl, QStringLiteral("https://pay.lan/")}},
        {"spSkinSpeedButton28Click", {K::Action, launch::ActionMainMenu}},
        {"spSkinSpeedButton21Click", {}}, // the stand-alone program is not installed
        {"Mi_AddPelgramClick", {K::StartProgram, QStringLiteral("/opt/t/addin")}},
        {"Mi_DeletePelgramClick", {K::Action, launch::ActionRemovePelgram}},
        {"Mi_HelpClick", {K::OpenFile, QStringLiteral("/opt/t/帮助.chm")}}, // missing: the opening says so
        {"N101Click", {K::OpenWindow, launch::About}},
        {"N_CloseClick", {K::Action, launch::ActionClose}},
        {"N18Click", {K::Action, launch::ActionNewMeeting}},
        {"N29Click", {K::OpenWindow, QStringLiteral("创建修改视频会议")}},
    };
    QStringList covered;
    for (const Case& cs : cases) {
        const TLaunch got = DecideLauncher(QString::fromLatin1(cs.id), c);
        // The kinds are compared as ints so that a failure prints readable numbers.
        EXPECT_EQ(int(got.Kind), int(cs.expected.Kind)) << cs.id;
        EXPECT_EQ(got.Detail, cs.expected.Detail) << cs.id;
        EXPECT_EQ(got.Argument, cs.expected.Argument) << cs.id;
        covered << QString::fromLatin1(cs.id);
    }
    // The table holds exactly these entries.
    QStringList table;
    for (const TLauncherEntry& e : LauncherTable())
        table << e.Id;
    // QStringList equality is ordered, so the table must list these ids in this same order, with
    // none extra and none repeated.
    EXPECT_EQ(table, covered);
}

// Each case turns off one thing in an otherwise full context and expects that check's refusal.
// N29Click has three checks, and any one of them refuses alone.
TEST(Launchers, ChecksRefuseFirst)
{
    struct Case {
        const char* id;
        std::function<void(TLauncherContext&)> change;
        const char* refusal;
    };
    const Case cases[] = {
        {"Action_oa2Execute", [](TLauncherContext& c) { c.VoiceSmsEnabled = false; },
         "暂未开通,请与管理员联系"},
        {"Action_oa3Execute", [](TLauncherContext& c) { c.ProxyClass = 1; }, "暂不支持代理"},
        {"Action_oa5Execute", [](TLauncherContext& c) { c.VideoMeetingEnabled = false; },
         "暂未开通,请与管理员联系"},
        {"Action_oa5Execute", [](TLauncherContext& c) { c.ProxyClass = 1; }, "暂不支持代理"},
        {"Action_tools1Execute", [](TLauncherContext& c) { c.OaEnabled = false; }, "暂未开通,请与管理员联系"},
        {"Action_tools5Execute", [](TLauncherContext& c) { c.OaEnabled = false; }, "暂未开通,请与管理员联系"},
        {"N29Click", [](TLauncherContext& c) { c.VideoMeetingEnabled = false; }, "暂未开通,请与管理员联系"},
        {"N29Click", [](TLauncherContext& c) { c.ProxyClass = 1; }, "暂不支持代理"},
        {"N29Click", [](TLauncherContext& c) { c.VideoMeetingOk = false; }, "余额不足"},
    };
    for (const Case& cs : cases) {
        // Each case starts from a fresh context, so one case's change does not carry into the
        // next.
        TLauncherContext c = Everything();
        cs.change(c);
        const TLaunch got = DecideLauncher(QString::fromLatin1(cs.id), c);
        EXPECT_EQ(int(got.Kind), int(K::Refuse)) << cs.id;
        EXPECT_EQ(got.Detail, QString::fromUtf8(cs.refusal)) << cs.id;
    }
}

// The lookup pages still open with OaEnabled off. With OemBranding on, their argument becomes
// launch::OemLookupSite instead of an OaUrl-based page.
TEST(Launchers, LookupPagesNeedNoOfficeFlagAndFollowBranding)
{
    TLauncherContext c = Everything();
    c.OaEnabled = false;
    EXPECT_EQ(int(DecideLauncher(QStringLiteral("Action_tools6Execute"), c).Kind), int(K::OpenWindow));
    c.OemBranding = true;
    EXPECT_EQ(DecideLauncher(QStringLiteral("Action_tools10Execute"), c).Argument, launch::OemLookupSite);
}

// The help and stand-alone entries depend on which files exist in ProgramDir. With OEM branding
// and an empty folder, help falls back to the Word document. Once 帮助.chm and PelgramProgram exist,
// help opens the .chm and spSkinSpeedButton21Click starts the program.
TEST(Launchers, ProgramFolderFilesDecideHelpAndStandAloneProgram)
{
    QTemporaryDir dir;
    TLauncherContext c = Everything();
    // The trailing slash is needed because the paths are formed by plain concatenation.
    c.ProgramDir = dir.path() + u'/';
    c.OemBranding = true;
    EXPECT_EQ(DecideLauncher(QStringLiteral("Mi_HelpClick"), c),
              (TLaunch{K::OpenFile, c.ProgramDir + QStringLiteral("帮助Word文档.doc")}));
    for (const QString& name : {QStringLiteral("帮助.chm"), launch::PelgramProgram}) {
        // Creates each file's parent folder, so a name with a folder part can still be written.
        QDir().mkpath(QFileInfo(c.ProgramDir + name).path());
        QFile f(c.ProgramDir + name);
        // An empty file is enough, since the entries are decided by whether the file exists.
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    EXPECT_EQ(DecideLauncher(QStringLiteral("Mi_HelpClick"), c),
              (TLaunch{K::OpenFile, c.ProgramDir + QStringLiteral("帮助.chm")}));
    EXPECT_EQ(DecideLauncher(QStringLiteral("spSkinSpeedButton21Click"), c),
              (TLaunch{K::StartProgram, c.ProgramDir + launch::PelgramProgram}));
}

// A refusal and an office page both hide the skin list first, while the About window does not. An
// unknown id makes no host call at all.
TEST(Launchers, RunHidesTheSkinListUnlessTheEntrySaysNot)
{
    const TLauncherContext c = Everything();
    TFakeHost host;
    RunLauncher(QStringLiteral("Action_oa4Execute"), host, c);
    EXPECT_EQ(host.calls, (QStringList{QStringLiteral("hide"), QStringLiteral("refuse:") + kNotOpened}));
    host.calls.clear();
    RunLauncher(QStringLiteral("N101Click"), host, c);
    EXPECT_EQ(host.calls, QStringList{QStringLiteral("window:关于|")});
    host.calls.clear();
    RunLauncher(QStringLiteral("Action_tools1Execute"), host, c);
    EXPECT_EQ(host.calls, (QStringList{QStringLiteral("hide"), QStringLiteral("window:办公助理|oa.asp?")}));
    host.calls.clear();
    RunLauncher(QStringLiteral("no-such-entry"), host, c);
    EXPECT_TRUE(host.calls.isEmpty());
}

TEST(Launchers, OnlyWebAndMailAddressesAreOpened)
{
    struct Case {
        const char* url;
        bool ok;
    };
    const Case cases[] = {
        {"http://a.lan/x", true},
        {"https://a.lan/", true},
        {"mailto:", true},
        {"MAILTO:x@y", true},
        {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},
        {"ftp://a.lan/", false},
        {"", false},
        {"http://", false},
        {"relative/page", false},
        {"不允许", false},
    };
    for (const Case& cs : cases)
        EXPECT_EQ(IsOpenableUrl(QUrl(QString::fromUtf8(cs.url))), cs.ok) << cs.url;
    // A payment page the server turned off ("不允许") never reaches the desktop.
    EXPECT_FALSE(OpenUrlChecked(QUrl(QStringLiteral("不允许"))));
}

// In these cases x is the rect's left plus the second argument, giving 100+30=130 and 0+10=10. A
// rect reaching y 1100 against a screen height of 1000 gives 1000−200=800, or 850 with OEM. A rect
// ending at 700 gives 505, or 555 with OEM.
TEST(Launchers, MainMenuPosition)
{
    // Docked beyond the bottom edge: screen height - 200 (OEM: - 150).
    EXPECT_EQ(MainMenuPosition(QRect(100, 500, 240, 600), 30, 1000, false), QPoint(130, 800));
    EXPECT_EQ(MainMenuPosition(QRect(100, 500, 240, 600), 30, 1000, true), QPoint(130, 850));
    EXPECT_EQ(MainMenuPosition(QRect(0, 100, 240, 600), 10, 1000, false), QPoint(10, 505));
    EXPECT_EQ(MainMenuPosition(QRect(0, 100, 240, 600), 10, 1000, true), QPoint(10, 555));
}

} // namespace

// The main window's launcher controls: every menu entry and button runs its launcher id;
// "菜单" leads the bottom bar and the enterprise actions follow it.
TEST(LauncherControls, EveryControlRunsItsLauncher)
{
    QWidget window;
    auto* top = new QWidget(&window);
    // Only the top area gets a layout before the controls are built; the bottom area is passed
    // without one.
    new QHBoxLayout(top);
    auto* bottom = new QWidget(&window);
    QStringList launched;
    // The callback collects each launcher id that a control triggers, in order.
    TLauncherControls controls(&window, top, bottom, [&](const QString& id) { launched << id; });

    // Separators are skipped, so the count covers visible entries only.
    const auto entries = [](QMenu* menu) {
        QStringList out;
        for (QAction* a : menu->actions())
            if (!a->isSeparator())
                out << a->text();
        return out;
    };
    const QStringList main = entries(controls.MainMenu());
    // The menu holds 21 visible entries. The five from index 16 onward are the plug-in, help,
    // settings and exit entries.
    ASSERT_EQ(main.size(), 6 + 10 + 5);
    EXPECT_EQ(main.mid(16), (QStringList{"安装Pelgram插件", "卸载Pelgram插件", "帮助", "系统设置", "退出"}));
    EXPECT_EQ(controls.MainMenu()->objectName(), QStringLiteral("PopupMainMenu"));
    controls.MainMenu()->actions().first()->trigger();
    // The last action, exit, must map to N_CloseClick and the first to Action_oa1Execute.
    controls.MainMenu()->actions().last()->trigger();
    EXPECT_EQ(launched, (QStringList{"Action_oa1Execute", "N_CloseClick"}));

    launched.clear();
    // FindDirectChildrenOnly counts just the buttons placed straight in the bottom area.
    const QList<QToolButton*> bottomButtons = bottom->findChildren<QToolButton*>(Qt::FindDirectChildrenOnly);
    ASSERT_EQ(bottomButtons.size(), 6);
    EXPECT_EQ(bottomButtons[0], controls.MenuButton());
    for (QToolButton* b : bottomButtons)
        b->click();
    const QList<QToolButton*> topButtons = top->findChildren<QToolButton*>(Qt::FindDirectChildrenOnly);
    ASSERT_EQ(topButtons.size(), 5);
    // The top bar's fourth button is expected to run the payment entry, spSkinSpeedButton27Click.
    topButtons[3]->click();
    EXPECT_EQ(launched, (QStringList{"spSkinSpeedButton28Click", "Action_oa1Execute", "Action_oa3Execute",
                                     "Action_oa4Execute", "Action_oa5Execute", "Action_oa6Execute",
                                     "spSkinSpeedButton27Click"}));
}
