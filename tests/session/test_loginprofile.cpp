/*
 * Tests for the two handlers of the sign-in replies. ApplyLoginProfile reads a login reply's
 * elements (text values GBK-encoded and base64) into a TQvClient, and hands the rebuilt server
 * list to a save callback. ApplyServerParameters reads the name=value lines of a decoded 109 reply
 * into the client, into the global CurrentAccount() phone prefixes and into an optional recording
 * window; video-meeting values come from TWebMeetingDefaults, either built in or loaded from an
 * INI file. The helpers build those encoded inputs, so each test states plain text. The last test
 * points TAVIMO_HOME at a temporary folder and must undo that at its end.
 */
#include "core/GlobalParameter.h"
#include "core/PhoneNumber.h"
#include "core/SeverInfo.h"
#include "core/U_BaseClass.h"
#include "platform/Gbk.h"
#include "platform/IniFile.h"
#include "session/LoginProfile.h"
#include "session/commands/ServerParameters.h"
#include "tests/support/client/DispatchSession.h"
#include "tests/support/client/QtPrinters.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

QString b64(const QString& text)
{
    // Text elements carry GBK bytes in base64; base64 output is plain ASCII, so Latin-1 turns it
    // back into a string without loss.
    return QString::fromLatin1(gbk::encode(text).toBase64());
}

QString element(const QString& name, const QString& value)
{
    // No escaping is done, so values passed here must not contain markup characters.
    return u'<' + name + u'>' + value + "</" + name + u'>';
}

command::TServerParameters reply109(const QStringList& lines)
{
    // The lines are joined with CRLF inside 回复内容 under a GB2312 declaration, the layout the
    // decoder is fed in every test below.
    return *command::DecodeServerParameters(
        QStringLiteral("<?xml version=\"1.0\" encoding=\"GB2312\"?><root><回复内容>") + lines.join("\r\n") +
        QStringLiteral("</回复内容></root>"));
}

// The parameters a test server sends to keep the client off outside services.
QStringList sampleParameters()
{
    // The blanks around values such as " fax.local " and " corp " test trimming. The empty prefix
    // lists test the fall-back to the defaults. The four-part VOIP list shows that the third
    // account takes the rest of the list.
    return {"网络传真=是",      "传真主机= fax.local ",
            "语音短信=是",      "网络电话=否",
            "超长短信=是",      "开通OA=是",
            "企业帐号= corp ",  "企业密码=pw",
            "VOIP许可= 1 ",     "VOIP帐号密码=u1,u2,u3,x",
            "视频会议=否",      "视频参数=",
            "移动长度=60",      "联通长度=70",
            "小灵通长度=45",    "UC公告栏=测试公告",
            "缴费地址=不允许",  "移动号段=",
            "联通G网号段=",     "电信C网号段=",
            "开通彩信=是",      "彩信大小=51200",
            "彩信帧数=10",      "铃音格式=mid,mp3,wav",
            "图片格式=jpg,gif", "排序固定=否",
            "短信参数=a,b,c"};
}

} // namespace

TEST(LoginProfile, EveryElementFillsItsField)
{
    TQvClient c(false);
    QStringList saved;
    const QString profile =
        element("姓名", b64("张三")) + element("昵称", b64("小张")) + element("头像序号", "512") +
        element("年龄", "30") + element("性别", "FALSE") + element("部门", b64("研发部")) +
        element("部门ID", "1") + element("职务", b64("工程师2012")) + element("应急电话", b64("110")) +
        element("电子邮件", b64("z@example.com")) + element("电话", b64("0755-1")) +
        element("手机", b64("13800138000")) + element("传真", b64("0755-2")) +
        element("文件服务器列表", "127.0.0.1:9902,h:1") + element("OA接口", "http://127.0.0.1:8080/") +
        element("Sms800", "http://fb/") + element("网关ip", "10.1.2.3:9900") +
        element("serverlist", "a.example:9903;b.example:9903") + element("OA扩展", "ext") +
        element("IM升级地址", "http://up/files.ini") + element("Key", "0123456789abcdef");
    ApplyLoginProfile(c, profile, [&](const QString& text) { saved << text; });
    EXPECT_EQ(c.DisplayName, "张三");
    EXPECT_EQ(c.NickName, "小张");
    EXPECT_EQ(c.PictureIndex, "512");
    EXPECT_EQ(c.Age, 30);
    // The text FALSE gives 1. The lower-case true in the next test gives 0.
    EXPECT_EQ(c.Sex, 1);
    EXPECT_EQ(c.Department, "研发部");
    EXPECT_EQ(c.DepartmentId, "1");
    // Trailing digits are cut from the post, so 工程师2012 becomes 工程师.
    EXPECT_EQ(c.Post, "工程师");
    EXPECT_EQ(c.EmergencyPhone, "110");
    EXPECT_EQ(c.Email, "z@example.com");
    EXPECT_EQ(c.Phone, "0755-1");
    EXPECT_EQ(c.Mobile, "13800138000");
    EXPECT_EQ(c.Fax, "0755-2");
    EXPECT_EQ(c.FileServerList, "127.0.0.1:9902,h:1");
    EXPECT_EQ(c.OaUrl, "http://127.0.0.1:8080/");
    EXPECT_EQ(c.FeedbackPage, "http://fb/");
    // Only the host before the colon is kept; the port 9900 is dropped.
    EXPECT_EQ(c.GatewayIp, "10.1.2.3");
    // Each item gets its index and a colon: a.example:9903;b.example:9903 becomes
    // 0:a.example:9903;1:b.example:9903.
    EXPECT_EQ(c.ServerListText, "0:a.example:9903;1:b.example:9903");
    // The rebuilt list, 33 characters long, reaches the save callback exactly once.
    EXPECT_EQ(saved, QStringList({"0:a.example:9903;1:b.example:9903"}));
    // Character 127 is appended to whatever the element holds.
    EXPECT_EQ(c.OaExtension, QStringLiteral("ext") + QChar(127));
    EXPECT_EQ(c.UpgradeUrl, "http://up/files.ini");
    EXPECT_EQ(c.HeaderKey, "0123456789abcdef");
}

TEST(LoginProfile, MissingAndOddValues)
{
    TQvClient c(false);
    // The old value shows that a missing element overwrites the field with an empty text instead
    // of keeping it.
    c.DisplayName = "old";
    int saves = 0;
    ApplyLoginProfile(c,
                      element("职务", b64("2024")) + element("年龄", "thirty") + element("性别", "true") +
                          element("网关ip", "10.1.2.3") + element("serverlist", "h:1"),
                      [&](const QString&) { ++saves; });
    EXPECT_EQ(c.DisplayName, ""); // missing elements give empty texts
    // Unlike the text fields, a missing picture index becomes "0".
    EXPECT_EQ(c.PictureIndex, "0");
    // A post made only of digits, 2024, loses all of them and becomes empty.
    EXPECT_EQ(c.Post, "");
    // A value that is not a number gives an age of 0.
    EXPECT_EQ(c.Age, 0);
    EXPECT_EQ(c.Sex, 0);
    EXPECT_EQ(c.GatewayIp, ""); // no ":" in the value
    EXPECT_EQ(c.ServerListText, "0:h:1");
    // "0:h:1" is 5 characters, below the length at which the list is saved.
    EXPECT_EQ(saves, 0); // 10 characters or fewer are not stored
    EXPECT_EQ(c.OaExtension, QString(QChar(127)));
}

TEST(LoginProfile, ServerListRebuildTable)
{
    struct {
        const char* in;
        const char* out;
    } rows[] = {
        {"", "0:"},
        {"a;b", "0:a;1:b"},
        {" x:1 ; y:2 ", "0:x:1;1: y:2 "}, // the last item keeps its blanks
        {"x:1;", "0:x:1;1:"},
        {"h.example:9903", "0:h.example:9903"},
    };
    for (const auto& r : rows)
        EXPECT_EQ(RebuildServerList(r.in), r.out) << r.in;
}

TEST(ServerParameters, SampleReplyFillsEveryField)
{
    TQvClient c(false);
    // Applying the parameters resets the SMS balance to 0, even from 500.
    c.SmsBalance = 500;
    clienttest::TRecordingWindow sw;
    ApplyServerParameters(c, reply109(sampleParameters()), &sw, TWebMeetingDefaults::BuiltIn());
    EXPECT_EQ(c.SmsBalance, 0);
    EXPECT_TRUE(c.NetFaxEnabled);
    EXPECT_EQ(c.FaxHost, "fax.local");
    EXPECT_TRUE(c.VoiceSmsEnabled);
    EXPECT_FALSE(c.PhoneEnabled);
    EXPECT_TRUE(c.LongSmsEnabled);
    EXPECT_TRUE(c.OaEnabled);
    EXPECT_EQ(c.CompanyAccount, "corp");
    EXPECT_EQ(c.CompanyPassword, "pw");
    EXPECT_EQ(c.VoipPermit, "1");
    EXPECT_EQ(c.VoipAccount1, "u1");
    EXPECT_EQ(c.VoipAccount2, "u2");
    EXPECT_EQ(c.VoipAccount3, "u3,x");
    EXPECT_FALSE(c.VideoMeetingEnabled);
    EXPECT_EQ(c.MobileSmsLength, 60);
    EXPECT_EQ(c.UnicomSmsLength, 70);
    EXPECT_EQ(c.PhsSmsLength, 45);
    EXPECT_EQ(c.NoticeBoard, "测试公告");
    EXPECT_EQ(c.PaymentPage, "不允许");
    // Empty prefix lines leave the built-in default lists in place.
    EXPECT_EQ(CurrentAccount().PhonePrefixes.Mobile, DefaultMobilePrefixes);
    EXPECT_EQ(CurrentAccount().PhonePrefixes.Unicom, DefaultUnicomPrefixes);
    EXPECT_EQ(CurrentAccount().PhonePrefixes.Telecom, DefaultTelecomPrefixes);
    EXPECT_TRUE(c.MmsEnabled);
    EXPECT_EQ(c.MmsSizeLimit, 51200);
    EXPECT_EQ(c.MmsFrameLimit, 10);
    // Ring-tone extensions become *.ext patterns joined by semicolons, while picture formats are
    // kept exactly as sent.
    EXPECT_EQ(c.SoundFormats, "*.mid;*.mp3;*.wav");
    EXPECT_EQ(c.PictureFormats, "jpg,gif");
    // Commas in the SMS plugin value become CRLF line breaks.
    EXPECT_EQ(c.SmsPluginParam, "a\r\nb\r\nc");
    EXPECT_EQ(sw.officeDisabled, 0);
    EXPECT_EQ(sw.paymentHidden, 1);
    // The sort flag is inverted: 排序固定=否 passes true, and 是 passes false in the next test.
    EXPECT_EQ(sw.sort, QList<bool>({true}));
}

TEST(ServerParameters, RulesAndDefaults)
{
    struct Row {
        QStringList lines;
        std::function<void(const TQvClient&, const clienttest::TRecordingWindow&)> check;
        const char* what;
    } rows[] = {
        {{"移动长度=0", "联通长度=abc", "小灵通长度=-3"},
         [](auto& c, auto&) {
             // A zero, a non-number or a negative length falls back to 60, 70 or 45.
             EXPECT_EQ(c.MobileSmsLength, 60);
             EXPECT_EQ(c.UnicomSmsLength, 70);
             EXPECT_EQ(c.PhsSmsLength, 45);
         },
         "segment lengths below 1 or not numbers"},
        {{"移动长度= 80 ", "联通长度=65", "小灵通长度=40"},
         [](auto& c, auto&) {
             EXPECT_EQ(c.MobileSmsLength, 80);
             EXPECT_EQ(c.UnicomSmsLength, 65);
             EXPECT_EQ(c.PhsSmsLength, 40);
         },
         "segment lengths from the server"},
        {{"彩信大小=", "彩信帧数=many"},
         [](auto& c, auto&) {
             EXPECT_EQ(c.MmsSizeLimit, 51200);
             // A frame count that is not a number gives 0, while an empty size falls back to
             // 51200.
             EXPECT_EQ(c.MmsFrameLimit, 0);
         },
         "MMS limits"},
        {{"铃音格式=mid,mp3,,wav"},
         [](auto& c, auto&) { EXPECT_EQ(c.SoundFormats, "*.mid;*.mp3;*.wav"); },
         "ring tones with an empty item"},
        {{"铃音格式=  "}, [](auto& c, auto&) { EXPECT_EQ(c.SoundFormats, ""); }, "no ring tones"},
        {{"缴费地址="},
         [](auto& c, auto& sw) {
             // An empty payment address selects the built-in page, and the payment entry is not
             // hidden.
             EXPECT_EQ(c.PaymentPage, DefaultPaymentPage);
             EXPECT_EQ(sw.paymentHidden, 0);
         },
         "built-in payment page"},
        {{"开通OA=否", "排序固定= 是 "},
         [](auto& c, auto& sw) {
             EXPECT_FALSE(c.OaEnabled);
             // Any value other than 是 turns OA off and reports the office tools as disabled once;
             // the next row shows that yes counts as off.
             EXPECT_EQ(sw.officeDisabled, 1);
             EXPECT_EQ(sw.sort, QList<bool>({false}));
         },
         "office tools off, fixed order"},
        {{"开通OA=yes"}, [](auto&, auto& sw) { EXPECT_EQ(sw.officeDisabled, 1); }, "only 是 is yes"},
        {{"移动号段=139，138", "联通G网号段= 130 ", "电信C网号段=189，"},
         [](auto&, auto&) {
             // Full-width commas become ASCII commas and outer blanks are trimmed, but a trailing
             // comma is kept.
             EXPECT_EQ(CurrentAccount().PhonePrefixes.Mobile, "139,138");
             EXPECT_EQ(CurrentAccount().PhonePrefixes.Unicom, "130");
             EXPECT_EQ(CurrentAccount().PhonePrefixes.Telecom, "189,");
         },
         "prefix lists with full-width commas"},
        {{"VOIP帐号密码=only"},
         [](auto& c, auto&) {
             EXPECT_EQ(c.VoipAccount1, "only");
             EXPECT_EQ(c.VoipAccount2, "");
             EXPECT_EQ(c.VoipAccount3, "");
         },
         "VOIP account without commas"},
        {{"fAxHost=x", "网络传真=否", "网络传真=是", "企业帐号=a=b"},
         [](auto& c, auto&) {
             // The first 网络传真 line decides the value. A name that matches nothing, such as
             // fAxHost, is ignored. The value is split only at the first "=", so a=b survives
             // whole.
             EXPECT_FALSE(c.NetFaxEnabled); // the first line of a name wins
             EXPECT_EQ(c.CompanyAccount, "a=b");
         },
         "first match, value after the first ="},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        // A fresh client and window per row keep one row's results out of the next. The phone
        // prefixes are global, though, and only the row that sets them checks them.
        TQvClient c(false);
        clienttest::TRecordingWindow sw;
        ApplyServerParameters(c, reply109(r.lines), &sw, TWebMeetingDefaults::BuiltIn());
        r.check(c, sw);
    }
}

TEST(ServerParameters, NamesMatchWithoutRegardToCase)
{
    TQvClient c(false);
    // Latin letters in names match in any case, an unknown name such as sms800 is skipped, and a
    // null window is accepted.
    ApplyServerParameters(c, reply109({"voip许可=7", "uc公告栏=x", "sms800=no"}), nullptr,
                          TWebMeetingDefaults::BuiltIn());
    EXPECT_EQ(c.VoipPermit, "7");
    EXPECT_EQ(c.NoticeBoard, "x");
}

TEST(VideoParameters, ServerValuesAreStoredLowerCased)
{
    TQvClient c(false);
    ApplyServerParameters(
        c,
        reply109({"视频会议=是", "视频参数= Server=HTTP://Meet.Example/integration/xml,SiteName=Site9,"
                                 "UserName=Boss,Password=PassWord,Account=acc1,Ticket= T1 ,"
                                 "Email= E@X.Example ,VideoMeetingLimit=25 "}),
        nullptr, TWebMeetingDefaults::BuiltIn());
    EXPECT_TRUE(c.VideoMeetingEnabled);
    // Every meeting value is trimmed and lower-cased, the scheme and host included, except the
    // account, which is upper-cased.
    EXPECT_EQ(c.MeetingServer, "http://meet.example/integration/xml");
    EXPECT_EQ(c.MeetingSiteName, "site9");
    EXPECT_EQ(c.MeetingUserName, "boss");
    EXPECT_EQ(c.MeetingPassword, "password");
    EXPECT_EQ(c.MeetingAccount, "ACC1");
    EXPECT_EQ(c.MeetingTicket, "t1");
    EXPECT_EQ(c.MeetingEmail, "e@x.example");
    EXPECT_EQ(c.MeetingLimit, "25");
}

TEST(VideoParameters, BuiltInListParsesEveryItemIncludingTheLast)
{
    TQvClient c(false);
    ApplyServerParameters(c, reply109({"视频会议=是", "视频参数="}), nullptr, TWebMeetingDefaults::BuiltIn());
    const TWebMeetingDefaults d = TWebMeetingDefaults::BuiltIn();
    // With video on and an empty parameter line, the built-in list is used and stored in its
    // original case, then parsed like a server value.
    EXPECT_EQ(c.VideoParams, d.ListText()); // case unchanged
    EXPECT_TRUE(c.VideoParams.contains("siteName="));
    EXPECT_EQ(c.MeetingServer, d.Server);
    EXPECT_EQ(c.MeetingSiteName, d.SiteName);
    EXPECT_EQ(c.MeetingUserName, "admin");
    EXPECT_EQ(c.MeetingPassword, "wsx5678");
    EXPECT_EQ(c.MeetingAccount, d.Account.toUpper());
    EXPECT_EQ(c.MeetingTicket, "3c9e27d04b6a51f8e0d72c4396ab1e57");
    EXPECT_EQ(c.MeetingEmail, d.Email.trimmed());
    EXPECT_FALSE(c.MeetingEmail.isEmpty());
    EXPECT_EQ(c.MeetingLimit, "10");
}

TEST(VideoParameters, DefaultsComeFromSettingsAndAreKeptWhenVideoIsOff)
{
    QTemporaryDir dir;
    const QString ini = dir.filePath("Im.ini");
    {
        // The writer lives in its own block, so it is closed before Load reads the same file.
        TIniFile f(ini);
        f.WriteString("WebMeeting", "Password", "other");
        f.WriteString("WebMeeting", "Ticket", " abc");
    }
    const TWebMeetingDefaults d = TWebMeetingDefaults::Load(ini);
    EXPECT_EQ(d.Password, "other");
    EXPECT_EQ(d.Ticket, "abc");     // INI values lose their outer blanks
    EXPECT_EQ(d.UserName, "admin"); // missing keys keep the built-in values
    // A missing INI file gives the built-in defaults.
    EXPECT_EQ(TWebMeetingDefaults::Load(dir.filePath("none.ini")).Password, "wsx5678");

    TQvClient c(false);
    ApplyServerParameters(c, reply109({"视频会议=是"}), nullptr, d);
    EXPECT_EQ(c.MeetingPassword, "other");
    EXPECT_EQ(c.MeetingTicket, "abc");
    // With video off, the raw parameter text is still stored but not parsed, so the meeting fields
    // keep their earlier values.
    ApplyServerParameters(c, reply109({"视频会议=否", "视频参数=server=x,password=y"}), nullptr, d);
    EXPECT_FALSE(c.VideoMeetingEnabled);
    EXPECT_EQ(c.VideoParams, "server=x,password=y");
    EXPECT_EQ(c.MeetingPassword, "other"); // not parsed while video meetings are off
}

TEST(LoginProfile, TheServerListIsStoredForTheNextSignIn)
{
    QTemporaryDir dir;
    // TAVIMO_HOME points the program folders at the temporary folder, so server.bin is written
    // under it.
    qputenv("TAVIMO_HOME", dir.path().toUtf8());
    ASSERT_TRUE(InitAppFolders());
    TQvClient c(false);
    ApplyLoginProfile(c, element("serverlist", "127.0.0.1:9900;localhost:9901"));
    TSeverInfo list(AppPaths().ConfigDir + "server.bin");
    ASSERT_TRUE(list.LoadFromFile());
    EXPECT_EQ(list.Names, QStringList({"0", "1"}));
    EXPECT_EQ(list.Hosts, QStringList({"127.0.0.1", "localhost"}));
    EXPECT_EQ(list.Ports, QStringList({"9900", "9901"}));

    QFile::remove(AppPaths().ConfigDir + "server.bin");
    // Eleven characters is enough for the list to be saved; "0:h:1;1:k:" in the next call is only
    // 10, so no file is written.
    ApplyLoginProfile(c, element("serverlist", "h:1;k:2")); // "0:h:1;1:k:2" is 11 characters
    EXPECT_TRUE(QFileInfo::exists(AppPaths().ConfigDir + "server.bin"));
    QFile::remove(AppPaths().ConfigDir + "server.bin");
    ApplyLoginProfile(c, element("serverlist", "h:1;k:"));
    EXPECT_FALSE(QFileInfo::exists(AppPaths().ConfigDir + "server.bin"));
    // Restores the environment and moves the working directory to the system temp folder before
    // the temporary folder is removed.
    qunsetenv("TAVIMO_HOME");
    QDir::setCurrent(QDir::tempPath());
}
