#pragma once
// The main window's feature launchers: every button and menu command that opens another
// feature, as one table of data and one routine that runs an entry. Each entry names its
// check (a feature flag, the proxy) and its effect (a window, an address, a program, or an
// action of the main window). Menus and buttons call
// RunLauncher with the entry's id (the handler name, e.g. "Action_oa1Execute").
#include <QPoint>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <vector>

class QWidget;

// What the checks of the table read.
struct TLauncherContext {
    bool VoiceSmsEnabled = false;
    bool VideoMeetingEnabled = false;
    bool VideoMeetingOk = false;
    bool OaEnabled = false;
    QString SmsPluginParam;
    int ProxyClass = 0;
    QString OaUrl;
    QString FeedbackPage;
    QString PaymentPage;
    bool OemBranding = false;
    QString ProgramDir; // ends with '/'

    // From the session (QvClient), the proxy setting, the branding and the program folder.
    static TLauncherContext Current();
};

enum class TLaunchKind {
    Refuse,       // an information box with Detail, nothing else
    OpenWindow,   // a window of this program; Detail is its key, Argument its page or mode
    OpenUrl,      // an address through the desktop, after the scheme check
    OpenFile,     // a file of the program folder through the desktop
    StartProgram, // a program of the program folder, without arguments
    Action,       // handled by the main window itself; Detail names it
    Nothing,
};

struct TLaunch {
    TLaunchKind Kind = TLaunchKind::Nothing;
    QString Detail{};
    QString Argument{};
    bool operator==(const TLaunch&) const = default;
};

struct TLauncherEntry {
    QString Id;      // handler name
    QString Caption; // what the user clicks
    bool HideSkinList = true;
};

// Every entry, in the order of the main window's controls.
const std::vector<TLauncherEntry>& LauncherTable();
const TLauncherEntry* FindLauncher(const QString& id);

// What an entry does under the context (no side effects). Unknown ids give Nothing.
TLaunch DecideLauncher(const QString& id, const TLauncherContext& context);

// Window keys and actions of the launches.
namespace launch {
inline const QString Settings = QStringLiteral("系统设置");
inline const QString About = QStringLiteral("关于");
inline const QString OfficeViewer = QStringLiteral("办公助理");
inline const QString Schedule = QStringLiteral("日程提醒");
inline const QString SmsWorkbench = QStringLiteral("企业短信");
inline const QString Inbox = QStringLiteral("收件箱");
inline const QString Mms = QStringLiteral("企业彩信");
inline const QString ActionBalance = QStringLiteral("balance");
inline const QString ActionHistory = QStringLiteral("history");
inline const QString ActionMainMenu = QStringLiteral("menu");
inline const QString ActionClose = QStringLiteral("close");
inline const QString ActionRemovePelgram = QStringLiteral("remove-pelgram");
inline const QString ActionNewMeeting = QStringLiteral("new-meeting");
inline const QString ActionFileSearch = QStringLiteral("file-search");
// The stand-alone SMS program in the program folder's "addins/".
inline const QString PelgramProgram = QStringLiteral("addins/pelgram");
// The lookup site used instead of the office pages under OEM branding.
inline const QString OemLookupSite = QStringLiteral("https://www.example.com/");
} // namespace launch

// Opens an address through the desktop when its scheme is http, https or mailto; false
// (and nothing opened) otherwise.
bool IsOpenableUrl(const QUrl& url);
// Hands a web or mail address to the desktop routine, which tells the user when it cannot.
bool OpenUrlChecked(const QUrl& url, QWidget* parent = nullptr, const QString& what = {});

// What running an entry needs of the main window. The default implementations open the
// program's own windows, the desktop and the message boxes.
class ILauncherHost {
public:
    virtual ~ILauncherHost() = default;
    virtual QWidget* Owner() = 0;
    virtual void HideSkinList() {}
    virtual void ShowRefusal(const QString& text);
    virtual void OpenWindow(const QString& key, const QString& argument);
    virtual bool OpenUrl(const QUrl& url);
    virtual bool OpenFile(const QString& path);
    virtual bool StartProgram(const QString& path);
    virtual bool Ask(const QString& question);
    // The main window's own actions (balance query, main menu, closing, removal).
    virtual void RunAction(const QString& action) = 0;
    // The caption of the entry being run (what a failure names for the user).
    QString RunningCaption;
};

// Opens a window of the program for an OpenWindow launch (the main window's host uses it;
// owner is the main window).
void OpenLauncherWindow(QWidget* owner, const QString& key, const QString& argument);

// Runs one entry: hides the skin list unless the entry says not to, decides, and acts.
// Returns what was done.
TLaunch RunLauncher(const QString& id, ILauncherHost& host, const TLauncherContext& context);
TLaunch RunLauncher(const QString& id, ILauncherHost& host);

// Where the main menu pops up: x = main window's left + the "菜单" button's left; y = the
// main window's bottom + d (d = -195, or -145 with OEM branding), or screen height + d - 5
// when that bottom lies below the screen.
QPoint MainMenuPosition(const QRect& mainWindow, int menuButtonLeft, int screenHeight, bool oemBranding);
