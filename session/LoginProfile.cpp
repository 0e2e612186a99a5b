/*
 * Turns the server's text answers into fields of the session client: the profile of a login reply,
 * the server parameters of reply 109 and the balances of reply 105. Each Apply function reads
 * named values (XML-like tags, Base64 text in code page 936, or entries of the parameter list),
 * normalises them with the small helpers in the anonymous namespace and writes them into the
 * TQvClient it is given. ApplyServerParameters may also call the window switches and replace the
 * carrier prefix lists. ApplyLoginProfile may hand the rebuilt server list to a saver. The
 * web-conferencing defaults are read from an INI file and fill in only when video meetings are on
 * but no parameters came.
 */
#include "session/LoginProfile.h"

#include "core/GivenField.h"
#include "core/GlobalParameter.h"
#include "core/PhoneNumber.h"
#include "core/SeverInfo.h"
#include "core/U_BaseClass.h"
#include "core/u_Utils.h"
#include "platform/Gbk.h"
#include "platform/IniFile.h"
#include "session/commands/Balance.h"
#include "session/commands/ProfileChange.h"
#include "session/commands/ServerParameters.h"

#include <QStringList>

const QString DefaultPaymentPage = QStringLiteral("http://www.tavimo.example/product/how_payment.asp");

namespace {

const QString kYes = QStringLiteral("是");
const QString kNotAllowed = QStringLiteral("不允许");
const QString kMeetingSection = QStringLiteral("WebMeeting");

bool isYes(const QString& value)
{
    // Surrounding blanks are ignored, so " 是 " counts as yes; any other text, including an empty
    // one, is no.
    return value.trimmed() == kYes;
}

// A trimmed decimal; def when it is not a number.
int decimalOr(const QString& value, int def)
{
    bool ok = false;
    // toInt accepts a leading sign, so "-3" is a number here and is returned as is.
    const int n = value.trimmed().toInt(&ok);
    return ok ? n : def;
}

// A segment length: not a number or below 1 gives the default.
int segmentLength(const QString& value, int def)
{
    const int n = decimalOr(value, def);
    // "0", "-5" and "abc" all give def; "70" gives 70.
    return n < 1 ? def : n;
}

// The value of key in the video parameters: looked up in the lower-cased copy, copied
// out of the original. It ends before the first "," after the key, or runs to the end of
// the text when no comma follows (the last item of a list has none).
QString videoValue(const QString& params, const QString& lower, const QString& key)
{
    const QString pattern = key + u'=';
    // Only the first occurrence of "key=" counts; a later repeat of the same key is not read.
    const qsizetype at = lower.indexOf(pattern);
    if (at < 0)
        return {};
    const qsizetype from = at + pattern.size();
    // The search starts at the key itself; the key holds no comma, so the first comma found is the
    // one after the value.
    const qsizetype comma = lower.indexOf(u',', at);
    return comma < 0 ? params.mid(from) : params.mid(from, comma - from);
}

} // namespace

// ---- web-conferencing defaults ----

TWebMeetingDefaults TWebMeetingDefaults::BuiltIn()
{
    TWebMeetingDefaults d;
    d.Server = QStringLiteral("http://meeting.tavimo.example/integration/xml");
    d.SiteName = QStringLiteral("10086");
    d.UserName = QStringLiteral("admin");
    d.Password = QStringLiteral("wsx5678");
    d.Account = QStringLiteral("TVM");
    d.Ticket = QStringLiteral(" 3c9e27d04b6a51f8e0d72c4396ab1e57");
    d.Email = QStringLiteral(" meeting@tavimo.example");
    return d;
}

TWebMeetingDefaults TWebMeetingDefaults::Load(const QString& iniPath)
{
    const TWebMeetingDefaults b = BuiltIn();
    const TIniFile ini(iniPath);
    // A key that exists wins even when its value is empty, so an empty INI entry replaces the
    // built-in value with an empty one.
    auto read = [&](const char* key, const QString& def) {
        return ini.ValueExists(kMeetingSection, QString::fromLatin1(key))
                   ? ini.ReadString(kMeetingSection, QString::fromLatin1(key))
                   : def;
    };
    TWebMeetingDefaults d;
    d.Server = read("Server", b.Server);
    d.SiteName = read("SiteName", b.SiteName);
    d.UserName = read("UserName", b.UserName);
    d.Password = read("Password", b.Password);
    d.Account = read("Account", b.Account);
    d.Ticket = read("Ticket", b.Ticket);
    d.Email = read("Email", b.Email);
    return d;
}

QString TWebMeetingDefaults::ListText() const
{
    return QStringLiteral("server=") + Server + QStringLiteral(",siteName=") + SiteName +
           QStringLiteral(",username=") + UserName + QStringLiteral(",password=") + Password +
           QStringLiteral(",account=") + Account + QStringLiteral(",ticket=") + Ticket +
           QStringLiteral(",email=") + Email;
}

// ---- login profile ----

QString DecodeBase64Text(const QString& text)
{
    if (text.isEmpty())
        return {};
    // The Base64 text is taken as Latin-1 bytes, decoded to raw bytes, then read as code page 936.
    return gbk::decode(QByteArray::fromBase64(text.toLatin1()));
}

QString StripTrailingDigits(QString text)
{
    // "经理2" becomes "经理"; a text made only of digits ends up empty.
    while (!text.isEmpty() && text.back() >= u'0' && text.back() <= u'9')
        text.chop(1);
    return text;
}

void SaveServerListFile(const QString& listText)
{
    // Without a configuration folder no list is written at all.
    if (AppPaths().ConfigDir.isEmpty())
        return;
    TSeverInfo list(AppPaths().ConfigDir + QStringLiteral("server.bin"));
    list.Parse(listText); // the entries before a broken one are kept
    list.SaveToFile();
}

QString RebuildServerList(const QString& value)
{
    const QStringList entries = SplitString(value, QStringLiteral(";"));
    QString text;
    // "a:1;b:2" gives "0:a:1;1:b:2"; each entry gets its index and a trailing ";".
    for (qsizetype i = 0; i < entries.size(); ++i)
        text += QString::number(i) + u':' + entries[i] + u';';
    // Drops the last ";". With no entries the text is empty and chop does nothing.
    text.chop(1);
    return text;
}

void ApplyLoginProfile(TQvClient& c, const QString& p, const TServerListSaver& saveServerList)
{
    auto tag = [&](const char* name) { return GetXmlTagText(p, QString::fromUtf8(name)); };
    auto b64 = [&](const char* name) { return DecodeBase64Text(tag(name)); };

    // The elements a colleague's profile change carries too are read by the same decoder.
    const command::TProfileElements shared = command::DecodeProfileElements(p);
    c.DisplayName = shared.Name.value_or(QString());
    c.NickName = shared.Nickname.value_or(QString());
    c.PictureIndex = tag("头像序号");
    // A missing avatar index falls back to "0", so the field is never empty.
    if (c.PictureIndex.isEmpty())
        c.PictureIndex = QStringLiteral("0");
    c.Age = decimalOr(tag("年龄"), 0);
    // Only the text "false", in any case, gives 1; anything else, including a missing element,
    // gives 0.
    c.Sex = shared.Sex.value_or(QString()).toLower() == u"false" ? 1 : 0;
    c.Department = b64("部门");
    c.DepartmentId = tag("部门ID");
    c.Post = StripTrailingDigits(b64("职务"));
    c.EmergencyPhone = b64("应急电话");
    c.Email = b64("电子邮件");
    c.Phone = shared.Phone.value_or(QString());
    c.Mobile = shared.Mobile.value_or(QString());
    c.Fax = b64("传真");
    c.FileServerList = tag("文件服务器列表");
    c.OaUrl = tag("OA接口");
    c.FeedbackPage = tag("Sms800");
    const QString gateway = tag("网关ip");
    const qsizetype colon = gateway.indexOf(u':');
    c.GatewayIp = colon < 0 ? QString() : gateway.left(colon);
    c.ServerListText = RebuildServerList(tag("serverlist"));
    // Lists of 10 characters or fewer are not saved; a given saver replaces SaveServerListFile.
    if (c.ServerListText.size() > 10)
        (saveServerList ? saveServerList : SaveServerListFile)(c.ServerListText.trimmed());
    c.OaExtension = tag("OA扩展") + QChar(127);
    c.UpgradeUrl = tag("IM升级地址");
    c.HeaderKey = tag("Key");
}

// ---- server parameters ----

QString SoundFormatFilter(const QString& value)
{
    const QString list = value.trimmed();
    if (list.isEmpty())
        return {};
    QString filter;
    // " mid, ,mp3" gives "*.mid;*.mp3": blank items are skipped and the last ";" is chopped.
    for (const QString& item : list.split(u',')) {
        const QString ext = item.trimmed();
        if (!ext.isEmpty())
            filter += QStringLiteral("*.") + ext + u';';
    }
    filter.chop(1);
    return filter;
}

void ParseVideoParams(TQvClient& c)
{
    const QString& params = c.VideoParams;
    const QString lower = params.toLower();
    c.MeetingServer = videoValue(params, lower, QStringLiteral("server"));
    c.MeetingSiteName = videoValue(params, lower, QStringLiteral("sitename"));
    c.MeetingUserName = videoValue(params, lower, QStringLiteral("username"));
    c.MeetingPassword = videoValue(params, lower, QStringLiteral("password"));
    // Values are copied from the original text, so only the account is forced to upper case.
    c.MeetingAccount = videoValue(params, lower, QStringLiteral("account")).toUpper();
    c.MeetingTicket = videoValue(params, lower, QStringLiteral("ticket")).trimmed();
    c.MeetingEmail = videoValue(params, lower, QStringLiteral("email")).trimmed();
    const QString limitKey = QStringLiteral("videomeetinglimit=");
    const qsizetype at = lower.indexOf(limitKey);
    // The limit is not cut at a comma: it runs to the end of the text, so it must be the last
    // item. Without the key it is "10".
    c.MeetingLimit = at < 0 ? QStringLiteral("10") : params.mid(at + limitKey.size());
}

void ApplyServerParameters(TQvClient& c, const command::TServerParameters& parameters,
                           IMainWindowSwitches* switches, const TWebMeetingDefaults& meetingDefaults)
{
    // The SMS balance is reset here and is filled again only by a later balance reply.
    c.SmsBalance = 0;
    auto value = [&](const char* name) { return parameters.Value(name); };

    c.NetFaxEnabled = isYes(value("网络传真"));
    c.FaxHost = value("传真主机").trimmed();
    c.VoiceSmsEnabled = isYes(value("语音短信"));
    c.PhoneEnabled = isYes(value("网络电话"));
    c.LongSmsEnabled = isYes(value("超长短信"));
    c.OaEnabled = isYes(value("开通OA"));
    if (!c.OaEnabled && switches)
        switches->DisableOfficeTools();
    c.CompanyAccount = value("企业帐号").trimmed();
    c.CompanyPassword = value("企业密码").trimmed();
    c.VoipPermit = value("VOIP许可").trimmed();

    const QString voip = value("VOIP帐号密码").trimmed();
    const qsizetype first = voip.indexOf(u',');
    // "a,b,c,d" gives "a", "b" and "c,d"; a value with no comma fills only the first account and
    // empties the other two.
    c.VoipAccount1 = first < 0 ? voip : voip.left(first);
    const QString rest = first < 0 ? QString() : voip.mid(first + 1);
    const qsizetype second = rest.indexOf(u',');
    c.VoipAccount2 = second < 0 ? rest : rest.left(second);
    c.VoipAccount3 = second < 0 ? QString() : rest.mid(second + 1);

    c.VideoMeetingEnabled = isYes(value("视频会议"));
    // The server's text is lower-cased, so parsed values keep the case only when the built-in list
    // is used.
    c.VideoParams = value("视频参数").trimmed().toLower();
    // With video meetings off, the Meeting… fields keep whatever they held before.
    if (c.VideoMeetingEnabled) {
        if (c.VideoParams.isEmpty())
            c.VideoParams = meetingDefaults.ListText(); // stored with its case unchanged
        ParseVideoParams(c);
    }

    c.MobileSmsLength = segmentLength(value("移动长度"), 60);
    c.UnicomSmsLength = segmentLength(value("联通长度"), 70);
    c.PhsSmsLength = segmentLength(value("小灵通长度"), 45);
    c.NoticeBoard = value("UC公告栏").trimmed();

    c.PaymentPage = value("缴费地址").trimmed();
    // An empty address falls back to the built-in page. "不允许" is stored as the page as it stands
    // and only hides the button.
    if (c.PaymentPage.isEmpty())
        c.PaymentPage = DefaultPaymentPage;
    else if (c.PaymentPage == kNotAllowed && switches)
        switches->HidePaymentButton();

    SetCarrierPrefixLists(value("移动号段").trimmed(), value("联通G网号段").trimmed(),
                          value("电信C网号段").trimmed());

    c.MmsEnabled = isYes(value("开通彩信"));
    c.MmsSizeLimit = decimalOr(value("彩信大小"), DefaultMmsSizeLimit);
    c.MmsFrameLimit = decimalOr(value("彩信帧数"), 0);
    c.SoundFormats = SoundFormatFilter(value("铃音格式"));
    c.PictureFormats = value("图片格式").trimmed();
    if (switches)
        switches->SetColleagueSortEnabled(!isYes(value("排序固定")));
    // Each comma of the plugin parameter becomes a CRLF line break, so "a,b" gives two lines.
    c.SmsPluginParam = value("短信参数").trimmed().replace(u',', QStringLiteral("\r\n"));
}

void ApplyBalance(TQvClient& c, const command::TBalance& b)
{
    // A failed reply leaves every balance untouched, the money balance included.
    if (b.Status != 0)
        return;
    c.MoneyBalance = 0;
    TakeGiven(c.SmsBalance, b.Sms);
    TakeGiven(c.FaxBalance, b.Fax);
    TakeGiven(c.VoipBalance, b.Voip);
    TakeGiven(c.VoipOk, b.VoipOk);
    TakeGiven(c.VideoMeetingCount, b.VideoMeetings);
    TakeGiven(c.VideoMeetingOk, b.VideoMeetingOk);
    TakeGiven(c.MoneyBalance, b.Money);
    TakeGiven(c.VoiceSmsBalance, b.VoiceSms);
}
