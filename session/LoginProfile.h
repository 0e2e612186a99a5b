#pragma once
// The two server answers that fill most of the session's settings: the profile inside a
// successful login reply (command 120, element 状态描述) and the server parameters of the
// reply to the profile request (command 109), and the balances of reply 105. They run on the
// main thread with the values the session decoded; the few window switches they control go
// through IMainWindowSwitches.
#include <QString>
#include <functional>

class TQvClient;
namespace command {
struct TBalance;
struct TServerParameters;
} // namespace command

// The window switches of the server parameters; the main window implements them.
class IMainWindowSwitches {
public:
    virtual ~IMainWindowSwitches() = default;
    // 开通OA is not "是": the office-assistant tool (spSkinSpeedButton5, Mi_Tools1, action
    // "办公OA") and the work-log tool (spSkinSpeedButton9, Mi_Tools5, "工作日志") are
    // disabled for the rest of the run.
    virtual void DisableOfficeTools() = 0;
    // 缴费地址 is "不允许": the payment button spSkinSpeedButton27 ("自助缴费") is hidden.
    virtual void HidePaymentButton() = 0;
    // 排序固定: SortEnabled of ColleagueBar (off when the server fixes the order).
    virtual void SetColleagueSortEnabled(bool enabled) = 0;
};

// The web-conferencing list used when the server enables video meetings without sending
// its parameters. Its values are settings of config/Im.ini, section WebMeeting (keys
// Server, SiteName, UserName, Password, Account, Ticket, Email), each defaulting to the
// built-in value. Password and ticket are secrets: never log them.
struct TWebMeetingDefaults {
    QString Server;
    QString SiteName;
    QString UserName;
    QString Password;
    QString Account;
    QString Ticket;
    QString Email;

    static TWebMeetingDefaults BuiltIn();
    // The settings of the INI file, built-in values where a key is missing.
    static TWebMeetingDefaults Load(const QString& iniPath);
    // "server=…,siteName=…,username=…,password=…,account=…,ticket=…,email=…".
    QString ListText() const;
};

// The built-in payment page, used when 缴费地址 is empty.
extern const QString DefaultPaymentPage;
constexpr int DefaultMmsSizeLimit = 51200;

// Saves a rebuilt server list ("0:host:port;1:host:port") for the next sign-in.
using TServerListSaver = std::function<void(const QString& listText)>;
// The saver of the program: a server-list object on config/server.bin parses the text and
// saves it scrambled. Nothing is written before the folders are set.
void SaveServerListFile(const QString& listText);

// ---- login profile ----

// The serverlist value ("host:port;host:port") with each entry named by its position:
// "0:host:port;1:host:port".
QString RebuildServerList(const QString& value);
// The text of a profile element (Base64, code page 936) as Unicode.
QString DecodeBase64Text(const QString& text);
// Cuts decimal digits from the end one by one.
QString StripTrailingDigits(QString text);

// Fills the profile fields of the client from the text of element 状态描述. The rebuilt
// server list goes to saveServerList (SaveServerListFile when none is given) when it is
// longer than 10 characters.
void ApplyLoginProfile(TQvClient& client, const QString& profile,
                       const TServerListSaver& saveServerList = {});

// ---- server parameters ----

// A comma list of extensions as an open-dialog filter: "*.mid;*.mp3"; empty items add
// nothing, an empty (trimmed) list gives an empty text.
QString SoundFormatFilter(const QString& value);
// The web-conferencing settings of client.VideoParams: MeetingServer … MeetingLimit.
void ParseVideoParams(TQvClient& client);

// Fills the server-parameter fields from a reply 109. The carrier prefix lists are set as
// well; switches may be null (no window).
void ApplyServerParameters(TQvClient& client, const command::TServerParameters& parameters,
                           IMainWindowSwitches* switches, const TWebMeetingDefaults& meetingDefaults);

// ---- balance ----

// The balances of a reply 105 with status 0: MoneyBalance := 0, then each balance the
// reply gives. Any other status changes nothing.
void ApplyBalance(TQvClient& client, const command::TBalance& balance);
