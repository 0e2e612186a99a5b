/*
 * Turns a launcher id into a decision and then carries it out. LauncherTable builds the list of
 * entries and their captions once, and FindLauncher looks an id up in it. DecideLauncher maps the
 * id and a TLauncherContext snapshot to a TLaunch and has no side effects. RunLauncher hands that
 * launch to an ILauncherHost, whose default methods show message boxes and open addresses, files
 * and programs through the desktop. TLauncherContext::Current collects the flags and pages the
 * decisions read, and MainMenuPosition computes where the main menu pops up.
 */
#include "mainwindow/Launchers.h"

#include "conversations/ConversationServices.h"
#include "core/DataModule.h"
#include "core/GlobalParameter.h"
#include "core/U_BaseClass.h"
#include "core/u_Resource.h"
#include "platform/DesktopOpen.h"
#include "platform/MessageBox.h"

#include <QFileInfo>

namespace {

// kNotOpened is the refusal for a feature the session has not enabled, and the phone entry uses it
// unconditionally; kNoProxy refuses entries whenever ProxyClass is non-zero.
const QString kNotOpened = QStringLiteral("暂未开通,请与管理员联系");
const QString kNoProxy = QStringLiteral("暂不支持代理");

// Builders for the three common launch shapes. Refuse and Action leave Argument empty, and
// Window's argument defaults to empty.
TLaunch Refuse(const QString& text)
{
    return {TLaunchKind::Refuse, text, {}};
}
TLaunch Window(const QString& key, const QString& argument = {})
{
    return {TLaunchKind::OpenWindow, key, argument};
}
TLaunch Action(const QString& action)
{
    return {TLaunchKind::Action, action, {}};
}

// One row per lookup tool. Id is both the table id and the key DecideLauncher matches, Caption
// goes into the launcher table, and Page is appended to OaUrl when the office viewer opens.
struct TLookup {
    const char* Id;
    const char* Caption;
    const char* Page;
};
// Appended to the table right after Action_tools5Execute, so the tools keep their order tools1 to
// tools10.
const TLookup kLookups[] = {
    {"Action_tools6Execute", "天气查询", "tq_cx.asp"},  {"Action_tools7Execute", "公交查询", "gj_cx.asp"},
    {"Action_tools8Execute", "火车车次", "hc_cx.asp"},  {"Action_tools9Execute", "航班查询", "hb_cx.asp"},
    {"Action_tools10Execute", "手机归属", "sj_cx.asp"},
};

// Shared gate of the two meeting entries. It refuses a disabled feature first, then any proxy
// class other than 0, and returns a default (Nothing) launch when both pass. Callers tell the
// cases apart by Kind.
TLaunch VideoMeetingChecks(const TLauncherContext& c)
{
    if (!c.VideoMeetingEnabled)
        return Refuse(kNotOpened);
    if (c.ProxyClass != 0)
        return Refuse(kNoProxy);
    return {};
}

} // namespace

TLauncherContext TLauncherContext::Current()
{
    TLauncherContext c;
    // Without a session, every session field keeps its default (false flags, empty pages), so
    // entries gated on those flags refuse. The proxy class, branding and program folder are read
    // regardless.
    if (QvClient) {
        c.VoiceSmsEnabled = QvClient->VoiceSmsEnabled;
        c.VideoMeetingEnabled = QvClient->VideoMeetingEnabled;
        c.VideoMeetingOk = QvClient->VideoMeetingOk;
        c.OaEnabled = QvClient->OaEnabled;
        c.SmsPluginParam = QvClient->SmsPluginParam;
        c.OaUrl = QvClient->OaUrl;
        c.FeedbackPage = QvClient->FeedbackPage;
        c.PaymentPage = QvClient->PaymentPage;
    }
    c.ProxyClass = ::ProxyClass;
    c.OemBranding = Branding.OemMode;
    c.ProgramDir = ::ProgramDir;
    return c;
}

const std::vector<TLauncherEntry>& LauncherTable()
{
    // An immediately invoked lambda builds the table on the first call into a function-local
    // static. The table therefore exists once, and the pointers FindLauncher returns into it stay
    // valid for the rest of the run.
    static const std::vector<TLauncherEntry> table = [] {
        std::vector<TLauncherEntry> t = {
            {QStringLiteral("Action_oa1Execute"), QStringLiteral("企业短信")},
            {QStringLiteral("spPngImageView4Click"), QStringLiteral("企业短信")},
            {QStringLiteral("Action_oa2Execute"), QStringLiteral("语音短信")},
            {QStringLiteral("Action_oa3Execute"), QStringLiteral("网络传真")},
            {QStringLiteral("Action_oa4Execute"), QStringLiteral("网络电话")},
            {QStringLiteral("Action_oa5Execute"), QStringLiteral("在线会议")},
            {QStringLiteral("Action_oa6Execute"), QStringLiteral("企业彩信")},
            {QStringLiteral("Action_tools1Execute"), QStringLiteral("办公OA")},
            {QStringLiteral("Action_tools2Execute"), QStringLiteral("日程提醒")},
            {QStringLiteral("Action_tools3Execute"), QStringLiteral("邮件收发")},
            {QStringLiteral("Action_tools4Execute"), QStringLiteral("本机搜索")},
            {QStringLiteral("Action_tools5Execute"), QStringLiteral("工作日志")},
        };
        for (const TLookup& l : kLookups)
            t.push_back({QString::fromUtf8(l.Id), QString::fromUtf8(l.Caption)});
        // The last seven entries pass false for HideSkinList, so RunLauncher leaves the skin list
        // as it is for them.
        const std::vector<TLauncherEntry> rest = {
            {QStringLiteral("spSkinSpeedButton1Click"), QStringLiteral("历史记录")},
            {QStringLiteral("spSkinSpeedButton2Click"), QStringLiteral("余额")},
            {QStringLiteral("Mi_SystemSetClick"), QStringLiteral("系统设置")},
            {QStringLiteral("buttonnotreadClick"), QStringLiteral("未读消息")},
            {QStringLiteral("spSkinSpeedButton23Click"), QStringLiteral("意见反馈")},
            {QStringLiteral("spSkinSpeedButton27Click"), QStringLiteral("自助缴费")},
            {QStringLiteral("spSkinSpeedButton28Click"), QStringLiteral("菜单")},
            {QStringLiteral("spSkinSpeedButton21Click"), QStringLiteral("Pelgram")},
            {QStringLiteral("Mi_AddPelgramClick"), QStringLiteral("安装Pelgram插件"), false},
            {QStringLiteral("Mi_DeletePelgramClick"), QStringLiteral("卸载Pelgram插件"), false},
            {QStringLiteral("Mi_HelpClick"), QStringLiteral("帮助文档"), false},
            {QStringLiteral("N101Click"), QStringLiteral("关于"), false},
            {QStringLiteral("N_CloseClick"), QStringLiteral("退出"), false},
            {QStringLiteral("N18Click"), QStringLiteral("创建会议"), false},
            {QStringLiteral("N29Click"), QStringLiteral("在线会议"), false},
        };
        t.insert(t.end(), rest.begin(), rest.end());
        return t;
    }();
    return table;
}

// Linear scan in table order. With duplicate ids the first entry would win; an id missing from the
// table gives nullptr.
const TLauncherEntry* FindLauncher(const QString& id)
{
    for (const TLauncherEntry& entry : LauncherTable())
        if (entry.Id == id)
            return &entry;
    return nullptr;
}

TLaunch DecideLauncher(const QString& id, const TLauncherContext& c)
{
    // The table lookup comes first, so an id handled below but missing from the table still yields
    // Nothing.
    const TLauncherEntry* entry = FindLauncher(id);
    if (!entry)
        return {};

    // Both ids open the SMS workbench with argument "0". The voice entry opens the same window
    // with "1" when VoiceSmsEnabled is set.
    if (id == u"Action_oa1Execute" || id == u"spPngImageView4Click")
        return Window(launch::SmsWorkbench, QStringLiteral("0"));
    if (id == u"Action_oa2Execute")
        return c.VoiceSmsEnabled ? Window(launch::SmsWorkbench, QStringLiteral("1")) : Refuse(kNotOpened);
    // Example: with ProxyClass 2 the fax entry refuses with kNoProxy; with 0 it opens the window
    // keyed "发送传真".
    if (id == u"Action_oa3Execute")
        return c.ProxyClass != 0 ? Refuse(kNoProxy) : Window(QStringLiteral("发送传真"));
    if (id == u"Action_oa4Execute")
        return Refuse(kNotOpened); // no company has the phone feature opened
    if (id == u"Action_oa5Execute") {
        // A refusal from the shared checks is passed on as is; otherwise the meeting list window
        // opens.
        const TLaunch refusal = VideoMeetingChecks(c);
        return refusal.Kind == TLaunchKind::Refuse ? refusal : Window(QStringLiteral("视频会议列表"));
    }
    if (id == u"Action_oa6Execute")
        return Window(launch::Mms);
    if (id == u"Action_tools1Execute")
        return c.OaEnabled ? Window(launch::OfficeViewer, QStringLiteral("oa.asp?")) : Refuse(kNotOpened);
    if (id == u"Action_tools2Execute")
        return Window(launch::Schedule);
    // A bare mailto address goes through the same web-or-mail check as pages do, once RunLauncher
    // hands it to host.OpenUrl.
    if (id == u"Action_tools3Execute")
        return {TLaunchKind::OpenUrl, QStringLiteral("mailto:"), {}};
    if (id == u"Action_tools4Execute")
        return Action(launch::ActionFileSearch);
    if (id == u"Action_tools5Execute")
        return c.OaEnabled ? Window(launch::OfficeViewer, QStringLiteral("worklog.asp?"))
                           : Refuse(kNotOpened);
    // Matched only after the fixed ids. Under OEM branding every lookup opens the fixed
    // OemLookupSite. Otherwise it opens OaUrl with the tool's page appended directly, e.g.
    // Action_tools7Execute gives OaUrl + "gj_cx.asp".
    for (const TLookup& l : kLookups)
        if (id == QLatin1String(l.Id))
            return Window(launch::OfficeViewer,
                          c.OemBranding ? launch::OemLookupSite : c.OaUrl + QString::fromUtf8(l.Page));
    if (id == u"spSkinSpeedButton1Click")
        return Action(launch::ActionHistory);
    if (id == u"spSkinSpeedButton2Click")
        return Action(launch::ActionBalance);
    if (id == u"Mi_SystemSetClick")
        return Window(launch::Settings);
    if (id == u"buttonnotreadClick")
        return Window(launch::Inbox);
    // Feedback and payment addresses come straight from the context. When no session was read they
    // are empty, and the result is left to the host's OpenUrl.
    if (id == u"spSkinSpeedButton23Click")
        return {TLaunchKind::OpenUrl, c.FeedbackPage, {}};
    if (id == u"spSkinSpeedButton27Click")
        return {TLaunchKind::OpenUrl, c.PaymentPage, {}};
    if (id == u"spSkinSpeedButton28Click")
        return Action(launch::ActionMainMenu);
    // Pelgram starts only when its file exists under the program folder. Otherwise the result is
    // Nothing and the user sees no message.
    if (id == u"spSkinSpeedButton21Click") {
        const QString program = c.ProgramDir + launch::PelgramProgram;
        return QFileInfo::exists(program) ? TLaunch{TLaunchKind::StartProgram, program, {}} : TLaunch{};
    }
    if (id == u"Mi_AddPelgramClick")
        return {TLaunchKind::StartProgram, c.ProgramDir + QStringLiteral("addin"), {}};
    if (id == u"Mi_DeletePelgramClick")
        return Action(launch::ActionRemovePelgram);
    if (id == u"Mi_HelpClick") {
        const QString help = c.ProgramDir + QStringLiteral("帮助.chm");
        // The Word document is the fallback only under OEM branding, and only when the .chm file
        // is missing.
        if (!QFileInfo::exists(help) && c.OemBranding)
            return {TLaunchKind::OpenFile, c.ProgramDir + QStringLiteral("帮助Word文档.doc"), {}};
        // Without a help file the user is told it is missing (the desktop routine says so).
        return {TLaunchKind::OpenFile, help, {}};
    }
    if (id == u"N101Click")
        return Window(launch::About);
    if (id == u"N_CloseClick")
        return Action(launch::ActionClose);
    if (id == u"N18Click")
        return Action(launch::ActionNewMeeting);
    // Refusals come in this order: feature not enabled, then proxy, then "余额不足" when
    // VideoMeetingOk is false. The balance check runs only when the shared checks return Nothing.
    if (id == u"N29Click") {
        TLaunch refusal = VideoMeetingChecks(c);
        if (refusal.Kind == TLaunchKind::Nothing && !c.VideoMeetingOk)
            refusal = Refuse(QStringLiteral("余额不足"));
        return refusal.Kind == TLaunchKind::Refuse ? refusal : Window(QStringLiteral("创建修改视频会议"));
    }
    // Every entry of the table is decided above (the launcher test holds the table to them).
    return {};
}

bool IsOpenableUrl(const QUrl& url)
{
    // An empty refusal text from the desktop routine, for the web and mail kinds, means the
    // address may be opened.
    return desktop::Refusal(url, desktop::Web | desktop::Mail).isEmpty();
}

bool OpenUrlChecked(const QUrl& url, QWidget* parent, const QString& what)
{
    return desktop::Open(url, parent, what, desktop::Web | desktop::Mail);
}

void ILauncherHost::ShowRefusal(const QString& text)
{
    // Refusals appear as a skin message box owned by the host's Owner().
    TSkinMessage::Show(Owner(), text);
}

// The base ignores window launches, so a host must override this for OpenWindow results to show
// anything.
void ILauncherHost::OpenWindow(const QString&, const QString&) {}

bool ILauncherHost::OpenUrl(const QUrl& url)
{
    // RunningCaption, set by RunLauncher before the decision, names the entry in any failure the
    // desktop routine reports.
    return OpenUrlChecked(url, Owner(), RunningCaption);
}

bool ILauncherHost::OpenFile(const QString& path)
{
    // Only files of the program folder are opened; they are documents, never run.
    const QFileInfo info(path);
    // The path is made absolute and turned into a file URL before the desktop opens it. Unlike
    // OpenUrl, no kind mask is passed.
    return desktop::Open(QUrl::fromLocalFile(info.absoluteFilePath()), Owner(), RunningCaption);
}

bool ILauncherHost::StartProgram(const QString& path)
{
    return desktop::StartProgram(path, Owner(), RunningCaption);
}

bool ILauncherHost::Ask(const QString& question)
{
    // True only when the box returns mrYes; any other result gives false.
    return TSkinMessage::Show(Owner(), question, TMessageKind::Question) == mrYes;
}

TLaunch RunLauncher(const QString& id, ILauncherHost& host, const TLauncherContext& context)
{
    const TLauncherEntry* entry = FindLauncher(id);
    // An unknown id returns before touching the host, so neither the skin list nor RunningCaption
    // changes.
    if (!entry)
        return {};
    if (entry->HideSkinList)
        host.HideSkinList();
    // Set before deciding and acting, so that messages raised by the host methods can name the
    // entry.
    host.RunningCaption = entry->Caption;
    const TLaunch launch = DecideLauncher(id, context);
    // Each kind calls exactly one host method. The bool results of OpenUrl, OpenFile and
    // StartProgram are dropped, so the returned launch tells what was decided, not whether it
    // succeeded.
    switch (launch.Kind) {
    case TLaunchKind::Refuse:
        host.ShowRefusal(launch.Detail);
        break;
    case TLaunchKind::OpenWindow:
        host.OpenWindow(launch.Detail, launch.Argument);
        break;
    case TLaunchKind::OpenUrl:
        host.OpenUrl(QUrl(launch.Detail));
        break;
    case TLaunchKind::OpenFile:
        host.OpenFile(launch.Detail);
        break;
    case TLaunchKind::StartProgram:
        host.StartProgram(launch.Detail);
        break;
    case TLaunchKind::Action:
        host.RunAction(launch.Detail);
        break;
    case TLaunchKind::Nothing:
        break;
    }
    return launch;
}

TLaunch RunLauncher(const QString& id, ILauncherHost& host)
{
    // Takes a fresh context on every call, so flag or session changes apply to the next click.
    return RunLauncher(id, host, TLauncherContext::Current());
}

QPoint MainMenuPosition(const QRect& mainWindow, int menuButtonLeft, int screenHeight, bool oemBranding)
{
    // Example: a window at y 100 with height 500 has bottom 600; on a 1080-pixel screen without
    // OEM branding, y is 600 - 195 = 405. A bottom of 1100 lies below the screen, so y becomes
    // 1080 - 195 - 5 = 880.
    const int d = oemBranding ? -145 : -195;
    const int bottom = mainWindow.y() + mainWindow.height();
    return {mainWindow.x() + menuButtonLeft, bottom > screenHeight ? screenHeight + d - 5 : bottom + d};
}
