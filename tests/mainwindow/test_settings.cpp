// The settings dialog and its rules: every setting written through the dialog and read
// back from User.cfg and config/Im.ini, the profile-change fragment, hotkey capture, the
// network page's checks, the automatic-reply list and the database backup.
#include "core/DataModule.h"
#include "core/GlobalParameter.h"
#include "core/QvDb.h"
#include "core/U_Actions.h"
#include "core/U_BaseClass.h"
#include "mainwindow/SettingsModel.h"
#include "mainwindow/w_systemset.h"
#include "platform/Gbk.h"
#include "platform/IniFile.h"
#include "platform/MessageBox.h"
#include "session/UserSettings.h"
#include "tests/support/client/MessageRecorder.h"
#include "tests/support/client/ProgramFolder.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace settings;

namespace {

// SetUp points the config directory at a temporary folder and creates the user folder zhang/. It
// resets the preferences and server values to known defaults, GatePort 9900 among them, so a
// refusal can be seen leaving them unchanged. A client with id 10000001 and password "old" is then
// installed as the current account's.
class SettingsTest : public ::testing::Test, protected clienttest::TProgramFolder {
protected:
    // The folder lives as long as the fixture, so autostart entries written by a test stay inside
    // it.
    QTemporaryDir xdg;
    std::unique_ptr<TQvClient> client;
    clienttest::TMessageRecorder boxes;
    // messages is a reference to the recorder's list, so clearing it or taking from it changes
    // what the recorder holds.
    QStringList& messages = boxes.texts;
    // Actions the dialog posts are kept here instead of being sent, so a test can count them and
    // inspect their content.
    std::vector<std::unique_ptr<TQvAction>> posted;

    void SetUp() override
    {
        qputenv("XDG_CONFIG_HOME", xdg.path().toUtf8());
        ASSERT_TRUE(Enter());
        CurrentAccount().UserDir = AppPaths().ProgramDir + QStringLiteral("zhang/");
        ASSERT_TRUE(QDir().mkpath(CurrentAccount().UserDir));
        CurrentAccount().Prefs = TUserPreferences();
        CurrentAccount().Server.UseGate = false;
        CurrentAccount().Server.GateIp.clear();
        CurrentAccount().Server.GatePort = 9900;
        CurrentAccount().Server.ProxyClass = 0;
        CurrentAccount().Server.ProxyHost.clear();
        CurrentAccount().Server.ProxyPort = 0;
        CurrentAccount().Server.ProxyUser.clear();
        CurrentAccount().Server.ProxyPass.clear();
        client = std::make_unique<TQvClient>(false);
        client->UserName = QStringLiteral("zhang");
        client->UserId = QStringLiteral("10000001");
        client->Password = QStringLiteral("old");
        client->DisplayName = QStringLiteral("张三");
        // The account holds a raw pointer to the fixture's client. TearDown clears it, and gtest
        // runs TearDown before the members are destroyed.
        CurrentAccount().Client = client.get();
    }

    void TearDown() override
    {
        CurrentAccount().Client = nullptr;
        CurrentAccount().UserDir.clear();
    }

    // PostAction is set before FormShow, so any action posted while the dialog opens is also
    // captured.
    std::unique_ptr<TForm_systemset> Dialog()
    {
        auto dialog = std::make_unique<TForm_systemset>();
        dialog->PostAction = [this](std::unique_ptr<TQvAction> action) {
            posted.push_back(std::move(action));
        };
        dialog->FormShow();
        return dialog;
    }

    // Gives the profile text of the i-th posted action, or an empty string when that action is of
    // another type. at() throws when i is past the end.
    QString ProfileOf(size_t i) const
    {
        auto* action = dynamic_cast<TQvModifySelfAction*>(posted.at(i).get());
        return action ? action->ProfileElements : QString();
    }
};

// ---- whole dialog ------------------------------------------------------------------------------

TEST_F(SettingsTest, OkWritesEveryPreferenceAndNetworkKey)
{
    auto dialog = Dialog();
    dialog->AutoLoginCheck->setChecked(true);
    dialog->ClearSessionCheck->setChecked(false);
    dialog->ClearDaysEdit->setText(QStringLiteral("7"));
    dialog->SaveTalkLogCheck->setChecked(false);
    dialog->SaveMeetingLogCheck->setChecked(false);
    dialog->SoundCheck->setChecked(false);
    dialog->SoundFileEdit->setText(QStringLiteral("/x/ding.wav"));
    dialog->AutoLeaveCheck->setChecked(false);
    dialog->LeaveMinutesEdit->setText(QStringLiteral("12"));
    dialog->AutoAnswerCheck->setChecked(false);
    // Row 1 of the reply list is expected to save the AutoAnswerMsg shown below.
    dialog->ListBox1->setCurrentRow(1);
    dialog->ResumeCheck->setChecked(false);
    dialog->SavePathEdit->setText(QStringLiteral("/srv/files"));
    dialog->CustomKeyRadio->setChecked(true);
    dialog->KeyEdit->setText(QStringLiteral("ALT + SHIFT + Q"));
    dialog->AutoOpenCheck->setChecked(true);
    dialog->ShakeCheck->setChecked(false);
    dialog->EnterSendRadio->setChecked(true);
    dialog->CustomScreenRadio->setChecked(true);
    dialog->ScreenKeyEdit->setText(QStringLiteral("CTRL + Z"));
    dialog->ExitOnCloseRadio->setChecked(true);
    dialog->UseGateCheck->setChecked(true);
    dialog->GateIpEdit->setText(QStringLiteral("10.1.2.3"));
    dialog->GatePortEdit->setText(QStringLiteral("9100"));
    dialog->ProxyCombo->setCurrentIndex(1);
    // With ProxyClass 0 the proxy boxes start empty and disabled. The handler is run after the new
    // index, so the boxes take the texts that follow.
    dialog->spSkinComboBox2Change();
    dialog->ProxyHostEdit->setText(QStringLiteral("proxy.lan"));
    dialog->ProxyPortEdit->setText(QStringLiteral("1080"));
    dialog->ProxyUserEdit->setText(QStringLiteral("pu"));
    dialog->ProxyPassEdit->setText(QStringLiteral("p&w"));
    // Button1Click is the OK button, which checks every page and then saves.
    dialog->Button1Click();
    EXPECT_EQ(messages, QStringList{QStringLiteral("保存成功")});

    // Auto-login is stored under a section named after the user, while every other key uses
    // usercfg::Section.
    const TIniFile cfg(usercfg::PathIn(CurrentAccount().UserDir));
    const QString s = usercfg::Section;
    EXPECT_EQ(cfg.ReadString(QStringLiteral("zhang"), QStringLiteral("EnableAutoLogin")),
              QStringLiteral("1"));
    // The key names are looked up literally, so each must be spelled exactly as written here. "ALT
    // + SHIFT + Q" is split into the key Q and the flags Ctrl 0, Alt 1 and Shift 1.
    const std::pair<const char*, const char*> keys[] = {
        {"SaveTalkLog", "0"},
        {"SaveMeetingLog", "0"},
        {"EnableAutoChangeLeave", "0"},
        {"AutoChangeLeaveMinute", "12"},
        {"EnalbeAutoAnswer", "0"},
        {"AutoAnswerMsg", "工作中，请勿打扰"},
        {"AlertEnableSoundOnNewMsg", "0"},
        {"SoundFile", "/x/ding.wav"},
        {"EnableClearSession", "0"},
        {"ClearSessionDay", "7"},
        {"EnablePasueSendFile", "0"},
        {"DefaltFileSavePath", "/srv/files"},
        {"QuickKey", "Q"},
        {"QuickKeyCtrl", "0"},
        {"QuickKeyAlt", "1"},
        {"QuickKeyShift", "1"},
        {"AutoOpenTalkOther", "1"},
        {"EnableDouDong", "0"},
        {"CtrlEnterSend", "0"},
        {"ScreenQuickKey", "Z"},
        {"ScreenQuickKeyCtrl", "1"},
        {"ScreenQuickKeyAlt", "0"},
        {"ScreenQuickKeyShift", "0"},
        {"EnalbeExit", "2"},
    };
    for (const auto& [key, value] : keys)
        EXPECT_EQ(cfg.ReadString(s, QString::fromUtf8(key)), QString::fromUtf8(value)) << key;

    // The network keys go to the program's global Im.ini, under the same section name as in
    // User.cfg.
    const TIniFile im(AppPaths().GlobalConfigPath);
    const std::pair<const char*, const char*> netKeys[] = {
        {"UseGate", "1"},           {"GateIp", "10.1.2.3"}, {"GatePort", "9100"}, {"ProxyClass", "1"},
        {"ProxyHost", "proxy.lan"}, {"ProxyPort", "1080"},  {"ProxyUser", "pu"},  {"ProxyPass", "p&w"},
    };
    for (const auto& [key, value] : netKeys)
        EXPECT_EQ(im.ReadString(s, QString::fromUtf8(key)), QString::fromUtf8(value)) << key;

    // The in-memory values follow, and the dialog sent the profile once.
    EXPECT_EQ(CurrentAccount().Prefs.QuickKey, QStringLiteral("Q"));
    EXPECT_EQ(CurrentAccount().Server.GatePort, 9100);
    ASSERT_EQ(posted.size(), 1u);
    // The single posted action is the profile, ending with the id taken from client->UserId.
    EXPECT_TRUE(ProfileOf(0).endsWith(QStringLiteral("<id>10000001</id>")));
}

TEST_F(SettingsTest, OkRefusesAndSelectsThePageOfTheFault)
{
    struct Case {
        const char* name;
        std::function<void(TForm_systemset&)> prepare;
        const char* message;
        int page;
    };
    const Case cases[] = {
        {"empty name", [](TForm_systemset& d) { d.NameEdit->clear(); }, "姓名不能为空",
         TForm_systemset::PagePersonal},
        {"custom key not pressed",
         [](TForm_systemset& d) {
             d.CustomKeyRadio->setChecked(true);
             // "CTRL + " is what a press of Ctrl alone leaves in the box: a modifier without a
             // key.
             d.KeyEdit->setText(QStringLiteral("CTRL + "));
         },
         "定义快捷键，请按键", TForm_systemset::PageHotkeys},
        {"gateway without server",
         [](TForm_systemset& d) {
             d.UseGateCheck->setChecked(true);
             d.GateIpEdit->clear();
         },
         "请输入服务器ip地址", TForm_systemset::PageNetwork},
        {"gateway port letters",
         [](TForm_systemset& d) {
             d.UseGateCheck->setChecked(true);
             d.GateIpEdit->setText(QStringLiteral("h"));
             // The letter in "90a" makes the port invalid even though the server box is filled.
             d.GatePortEdit->setText(QStringLiteral("90a"));
         },
         "请输入服务器端口", TForm_systemset::PageNetwork},
    };
    for (const Case& c : cases) {
        messages.clear();
        posted.clear();
        auto dialog = Dialog();
        c.prepare(*dialog);
        dialog->Button1Click();
        EXPECT_EQ(messages, QStringList{QString::fromUtf8(c.message)}) << c.name;
        EXPECT_EQ(dialog->CurrentPage, c.page) << c.name;
        EXPECT_TRUE(posted.empty()) << c.name;
        EXPECT_EQ(CurrentAccount().Server.GatePort, 9900) << c.name; // nothing saved
        EXPECT_FALSE(QFile::exists(usercfg::PathIn(CurrentAccount().UserDir))) << c.name;
    }
}

// SetNetworkOnly is called before FormShow, so the navigation is laid out for that mode when the
// dialog opens.
TEST_F(SettingsTest, NetworkOnlyModeShowsAndSavesOnlyTheNetworkPage)
{
    auto dialog = std::make_unique<TForm_systemset>();
    dialog->PostAction = [this](std::unique_ptr<TQvAction> action) { posted.push_back(std::move(action)); };
    dialog->SetNetworkOnly(true);
    dialog->FormShow();
    for (int tag = 0; tag < dialog->NavButtons.size(); ++tag)
        EXPECT_EQ(!dialog->NavButtons[tag]->isHidden(), tag == TForm_systemset::PageNetwork) << tag;
    EXPECT_EQ(dialog->Pages->currentIndex(), TForm_systemset::PageNetwork);
    // An empty name would be refused in full mode. Here the save must still succeed.
    dialog->NameEdit->clear(); // not checked in this mode
    dialog->GateIpEdit->setText(QStringLiteral("gw"));
    dialog->GatePortEdit->setText(QStringLiteral("9001"));
    dialog->Button1Click();
    EXPECT_EQ(messages, QStringList{QStringLiteral("保存成功")});
    // Only the network keys of the global config are saved: no profile is posted and no User.cfg
    // is created.
    EXPECT_TRUE(posted.empty());
    EXPECT_FALSE(QFile::exists(usercfg::PathIn(CurrentAccount().UserDir)));
    EXPECT_EQ(TIniFile(AppPaths().GlobalConfigPath).ReadString(usercfg::Section, QStringLiteral("GatePort")),
              QStringLiteral("9001"));
}

TEST_F(SettingsTest, FullModeHidesTheNetworkAndTransferButtons)
{
    auto dialog = Dialog();
    // In full mode the network and transfer pages have no navigation button, and the personal page
    // opens first.
    EXPECT_TRUE(dialog->NavButtons[TForm_systemset::PageNetwork]->isHidden());
    EXPECT_TRUE(dialog->NavButtons[TForm_systemset::PageTransfer]->isHidden());
    EXPECT_EQ(dialog->CurrentPage, TForm_systemset::PagePersonal);
    EXPECT_EQ(dialog->NameEdit->text(), QStringLiteral("张三"));
    // With no custom hotkey the box shows 无 and is disabled.
    EXPECT_EQ(dialog->KeyEdit->text(), QStringLiteral("无"));
    EXPECT_FALSE(dialog->KeyEdit->isEnabled());
}

// ---- profile and password ----------------------------------------------------------------------

TEST(SettingsProfile, FragmentByteForByte)
{
    TProfileInput in;
    in.Name = QStringLiteral("张三");
    in.Male = false;
    in.Email = QStringLiteral("z@x.cn");
    in.Phone = QStringLiteral("01088");
    in.Mobile = QStringLiteral("13900000000");
    in.Fax = QString();
    in.EmergencyPhone = QStringLiteral("110");
    // Each field appears in a fixed order as an element whose text is encoded. An empty fax gives
    // an empty element, and the id always comes last.
    const QString expected =
        QStringLiteral("<姓名>1cXI/Q==</姓名><性别>false</性别><电子邮件>ekB4LmNu</电子邮件>"
                       "<电话>MDEwODg=</电话><手机>MTM5MDAwMDAwMDA=</手机><传真></传真>"
                       "<应急电话>MTEw</应急电话><id>42</id>");
    // The password boxes are left empty, so no password element is added even though a current
    // password "pw" is passed.
    EXPECT_EQ(ProfileFragment(in, QStringLiteral("pw"), QStringLiteral("42")), expected);

    // The password goes along only when all three boxes agree with the current one.
    in.OldPassword = QStringLiteral("pw");
    in.NewPassword = QStringLiteral("new");
    in.ConfirmPassword = QStringLiteral("new");
    // When the old password matches the current one and the new and confirm boxes agree, a
    // password element is added just before the id.
    const QString withPassword = ProfileFragment(in, QStringLiteral("pw"), QStringLiteral("42"));
    EXPECT_TRUE(withPassword.endsWith(QStringLiteral("<密码>bmV3</密码><id>42</id>")));
    in.ConfirmPassword = QStringLiteral("nex");
    // A confirmation that differs leaves the fragment exactly as it was without a password.
    EXPECT_EQ(ProfileFragment(in, QStringLiteral("pw"), QStringLiteral("42")), expected);
}

TEST(SettingsProfile, LongValuesAreBrokenEvery76Characters)
{
    TProfileInput in;
    in.Email = QString(80, u'a');
    // The 80-character value gives an element text longer than 76 characters, so a CR LF must
    // appear inside it.
    const QString fragment = ProfileFragment(in, {}, QStringLiteral("1"));
    EXPECT_TRUE(fragment.contains(QStringLiteral("\r\n")));
}

TEST_F(SettingsTest, PasswordChangeChecksThenPostsOnlyThePassword)
{
    auto dialog = Dialog();
    // Selects the password page, whose button sends only the password.
    dialog->spSkinSpeedButton1Click(TForm_systemset::PagePassword);
    struct Case {
        const char *old, *fresh, *confirm, *message;
    };
    // The refusals are tried in the order the dialog checks them: wrong old password, then empty
    // new, then empty confirm, then a mismatch. Each expects exactly one message.
    const Case refusals[] = {
        {"bad", "n", "n", "原密码错误"},
        {"old", "", "n", "请输入新密码"},
        {"old", "n", "", "请输入确认密码"},
        {"old", "n", "m", "密码确认失败, 请检查两次输入密码是否一致"},
    };
    for (const Case& c : refusals) {
        messages.clear();
        dialog->OldPassEdit->setText(QString::fromUtf8(c.old));
        dialog->NewPassEdit->setText(QString::fromUtf8(c.fresh));
        dialog->ConfirmPassEdit->setText(QString::fromUtf8(c.confirm));
        dialog->spSkinButton3Click();
        EXPECT_EQ(messages, QStringList{QString::fromUtf8(c.message)});
    }
    EXPECT_TRUE(posted.empty());
    dialog->OldPassEdit->setText(QStringLiteral("old"));
    dialog->NewPassEdit->setText(QStringLiteral("s3cret"));
    dialog->ConfirmPassEdit->setText(QStringLiteral("s3cret"));
    dialog->spSkinButton3Click();
    ASSERT_EQ(posted.size(), 1u);
    // A password change posts a fragment holding only the password and the id, without the other
    // profile fields.
    EXPECT_EQ(ProfileOf(0), QStringLiteral("<密码>czNjcmV0</密码><id>10000001</id>"));

    // Colleagues are told of profile changes; the password never goes to them.
    TQvAction& action = *posted.front();
    // Both streams are built so that the server request and the body for colleagues can be
    // compared.
    action.BuildRequest();
    action.BuildPeerBody();
    EXPECT_TRUE(action.RequestStream.contains(gbk::encode(QStringLiteral("<密码>"))));
    // The body sent to colleagues must contain neither the GBK bytes of 密码 nor the encoded
    // password text.
    EXPECT_FALSE(action.PeerStream.contains(gbk::encode(QStringLiteral("密码"))));
    EXPECT_FALSE(action.PeerStream.contains("czNjcmV0"));
}

TEST_F(SettingsTest, PictureOfMoreThan100kIsRefused)
{
    auto dialog = Dialog();
    // Sizes are tried in this order: exactly MaxPictureBytes, which is accepted and posts one
    // action without a message, then one byte more, which is refused with a message and posts
    // nothing.
    for (const qint64 size : {MaxPictureBytes, MaxPictureBytes + 1}) {
        const QString file = home.filePath(QStringLiteral("pic%1.jpg").arg(size));
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(size, 'x'));
        f.close();
        posted.clear();
        messages.clear();
        const bool sent = dialog->SendPicture(file);
        EXPECT_EQ(sent, size == MaxPictureBytes) << size;
        EXPECT_EQ(posted.size(), sent ? 1u : 0u);
        EXPECT_EQ(messages.isEmpty(), sent) << size;
    }
    // face/self keeps the size of the accepted picture. Had the refused file been copied, its size
    // would be MaxPictureBytes + 1.
    EXPECT_EQ(QFileInfo(CurrentAccount().UserDir + QStringLiteral("face/self")).size(), MaxPictureBytes);
}

// ---- hotkeys -----------------------------------------------------------------------------------

TEST(SettingsHotkeys, CaptureTable)
{
    struct Case {
        int code;
        bool ctrl, alt, shift;
        const char* text;
    };
    // With no modifier held, the text gets Ctrl and Alt. A code from '0' through 'z' is written in
    // upper case, so 'q' becomes Q and 112 becomes P. 17, 47 and 123 lie outside that range and
    // leave only the modifier prefix.
    const Case cases[] = {
        {'Q', false, false, false, "CTRL + ALT + Q"}, // no modifier held: Ctrl+Alt
        {'q', true, false, false, "CTRL + Q"},
        {'5', false, true, true, "ALT + SHIFT + 5"},
        {'K', true, true, true, "CTRL + ALT + SHIFT + K"},
        {'K', true, false, true, "CTRL + SHIFT + K"},
        {'K', false, false, true, "SHIFT + K"},
        {112, true, true, false, "CTRL + ALT + P"}, // F1
        {17, true, false, false, "CTRL + "},        // Ctrl alone
        {47, false, false, false, "CTRL + ALT + "}, // below '0'
        {123, false, true, false, "ALT + "},        // above 'z'
    };
    for (const Case& c : cases) {
        const QString text = CaptureText(c.code, c.ctrl, c.alt, c.shift);
        EXPECT_EQ(text, QString::fromUtf8(c.text)) << c.code;
    }
    THotKey key;
    // A modifier prefix without a key and an empty box both fail to parse, so there is no hotkey
    // to save.
    EXPECT_FALSE(ParseHotKeyBox(QStringLiteral("CTRL + "), &key));
    EXPECT_FALSE(ParseHotKeyBox(QString(), &key));
    ASSERT_TRUE(ParseHotKeyBox(QStringLiteral("CTRL + ALT + SHIFT + 7"), &key));
    // A full box parses into the key text and its three modifier flags.
    EXPECT_EQ(key, (THotKey{QStringLiteral("7"), true, true, true}));
    EXPECT_EQ(HotKeyBoxText(DefaultScreenHotKey()), QStringLiteral("CTRL + ALT + A"));
}

TEST_F(SettingsTest, CapturedKeyWithoutModifierIsSavedAsCtrlAlt)
{
    auto dialog = Dialog();
    dialog->CustomKeyRadio->setChecked(true);
    // Choosing the custom key empties the box, ready for the next key press.
    dialog->RadioButton2Click();
    EXPECT_TRUE(dialog->KeyEdit->text().isEmpty());
    // M is pressed with no modifier, so the saved hotkey gets Ctrl and Alt, as the capture table
    // requires.
    dialog->Edit1KeyDown(dialog->KeyEdit, 'M', false, false, false);
    ASSERT_TRUE(dialog->SaveHotkeys());
    EXPECT_EQ(CurrentAccount().Prefs.QuickKey, QStringLiteral("M"));
    EXPECT_TRUE(CurrentAccount().Prefs.QuickKeyCtrl && CurrentAccount().Prefs.QuickKeyAlt &&
                !CurrentAccount().Prefs.QuickKeyShift);
}

TEST(SettingsKeys, NumberBoxFilter)
{
    // Digits and the control codes 3, 22, 8, 13 and 7 pass the filter.
    for (const char16_t c : {u'0', u'9', char16_t(3), char16_t(22), char16_t(8), char16_t(13), char16_t(7)})
        EXPECT_TRUE(AcceptNumberKey(QChar(c))) << int(c);
    // Letters, signs, the space, control code 24 and a CJK character are all refused.
    for (const char16_t c : {u'a', u'-', u' ', u'+', char16_t(24), u'一'})
        EXPECT_FALSE(AcceptNumberKey(QChar(c))) << int(c);
}

TEST_F(SettingsTest, NumberBoxesFallBackToFiveWhenLeft)
{
    auto dialog = Dialog();
    dialog->ClearDaysEdit->clear();
    // Leaving the box while it is blank sets it back to 5.
    dialog->Edit2Exit();
    EXPECT_EQ(dialog->ClearDaysEdit->text(), QStringLiteral("5"));
    // Letters, a negative number and an empty text all fall back to 5 when the box is left.
    for (const char* text : {"ab", "-3", ""}) {
        dialog->LeaveMinutesEdit->setText(QString::fromUtf8(text));
        dialog->spSkinEdit8Exit();
        EXPECT_EQ(dialog->LeaveMinutesEdit->text(), QStringLiteral("5")) << text;
    }
}

TEST_F(SettingsTest, NumberBoxesTakeSelectAllAndStillDropLetters)
{
    auto dialog = Dialog();
    // The dialog is shown and page 1 selected, because key events reach only a box that is visible
    // and can take focus.
    dialog->show();
    dialog->spSkinSpeedButton1Click(1);
    for (QLineEdit* box : {dialog->ClearDaysEdit, dialog->LeaveMinutesEdit}) {
        box->setText(QStringLiteral("5"));
        box->setFocus();
        box->end(false);
        // Ctrl+A must select the whole text even though the filter refuses letters typed on their
        // own.
        QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
        EXPECT_EQ(box->selectedText(), QStringLiteral("5"));
        QTest::keyClick(box, Qt::Key_7);
        // The 7 replaces the selected "5" instead of being appended to it.
        EXPECT_EQ(box->text(), QStringLiteral("7")); // replaced, not "57"
        QTest::keyClick(box, Qt::Key_A);
        QTest::keyClick(box, Qt::Key_Minus);
        // The letter A and the minus key are both dropped, so the box still shows 7.
        EXPECT_EQ(box->text(), QStringLiteral("7"));
    }
}

// ---- network page ------------------------------------------------------------------------------

TEST_F(SettingsTest, NetworkPageChecksPorts)
{
    struct Case {
        bool gate;
        const char *ip, *port, *proxyPort;
        TNetworkError error;
        int savedPort, savedProxyPort;
    };
    // The gate port is checked even when the gateway is unused. Empty gives 9000 without the
    // gateway and is refused with it, 70000 is refused, spaces around "8000" are trimmed, and a
    // proxy port made of letters is saved as 0.
    const Case cases[] = {
        {false, "", "", "", TNetworkError::None, 9000, 0},
        {false, "h", "9100", "abc", TNetworkError::None, 9100, 0}, // proxy port letters save 0
        {false, "h", "90x", "1", TNetworkError::BadPort, 0, 0},    // refused, not turned into 9000
        {true, "", "9100", "1", TNetworkError::NoServer, 0, 0},
        {true, "h", "", "1", TNetworkError::BadPort, 0, 0},
        {true, "h", "70000", "1", TNetworkError::BadPort, 0, 0},
        {true, "h", " 8000 ", "1080", TNetworkError::None, 8000, 1080},
    };
    for (const Case& c : cases) {
        // Both ports are set to 1 before each case, so a refusal can be seen leaving them
        // unchanged.
        CurrentAccount().Server.GatePort = 1;
        CurrentAccount().Server.ProxyPort = 1;
        // The fields are the gateway flag, server, port, proxy class 1, proxy host "p" and proxy
        // port.
        TNetworkInput in{c.gate, QString::fromUtf8(c.ip), QString::fromUtf8(c.port),
                         1,      QStringLiteral("p"),     QString::fromUtf8(c.proxyPort)};
        EXPECT_EQ(SaveNetwork(in), c.error) << c.port;
        if (c.error == TNetworkError::None) {
            EXPECT_EQ(CurrentAccount().Server.GatePort, c.savedPort) << c.port;
            EXPECT_EQ(CurrentAccount().Server.ProxyPort, c.savedProxyPort) << c.proxyPort;
        } else {
            EXPECT_EQ(CurrentAccount().Server.GatePort, 1) << "nothing changes on a refusal";
        }
    }
}

TEST_F(SettingsTest, ProxyChoiceEmptiesOrRefillsTheBoxes)
{
    // A class of 7 has no entry in the combo, so the dialog opens on index 0 with the proxy boxes
    // empty and disabled.
    CurrentAccount().Server.ProxyClass = 7; // beyond the list
    CurrentAccount().Server.ProxyHost = QStringLiteral("ph");
    CurrentAccount().Server.ProxyPort = 1080;
    auto dialog = Dialog();
    EXPECT_EQ(dialog->ProxyCombo->currentIndex(), 0);
    EXPECT_TRUE(dialog->ProxyHostEdit->text().isEmpty());
    EXPECT_FALSE(dialog->ProxyHostEdit->isEnabled());
    dialog->ProxyCombo->setCurrentIndex(1);
    dialog->spSkinComboBox2Change();
    // Choosing a proxy fills the boxes again from the stored host and port.
    EXPECT_EQ(dialog->ProxyHostEdit->text(), QStringLiteral("ph"));
    EXPECT_EQ(dialog->ProxyPortEdit->text(), QStringLiteral("1080"));
    dialog->UseGateCheck->setChecked(false);
    // Unchecking the gateway and running its handler makes the server box read-only.
    dialog->spSkinCheckRadioBox9Click();
    EXPECT_TRUE(dialog->GateIpEdit->isReadOnly());
}

// ---- automatic replies -------------------------------------------------------------------------

TEST_F(SettingsTest, ReplyListFromTheFile)
{
    const QString path = usercfg::PathIn(CurrentAccount().UserDir);
    struct Case {
        const char* name;
        // Each case writes MsgCount and the Msg1..MsgN keys, or no section at all when count is
        // −1, and then reads the list with a given current reply.
        int count; // -1: no section
        QStringList stored;
        QString current;
        QStringList lines;
        int selected;
    };
    const QStringList builtIn = BuiltInReplies;
    // With no section, the built-in replies are used. With a count of 0, the list is just the
    // current reply. A current reply that is not in the list, even an empty one, is appended and
    // selected.
    const Case cases[] = {
        {"no section", -1, {}, builtIn[1].toUpper(), builtIn, 1},
        {"count 0", 0, {}, QStringLiteral("外出"), {QStringLiteral("外出")}, 0},
        {"saved empty", 1, {QStringLiteral("a")}, QString(), {QStringLiteral("a"), QString()}, 1},
        {"current not listed",
         2,
         {QStringLiteral("a"), QStringLiteral("b")},
         QStringLiteral("c"),
         {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")},
         2},
    };
    for (const Case& c : cases) {
        // The file is removed so that no case sees keys written by the one before it.
        QFile::remove(path);
        TIniFile ini(path);
        if (c.count >= 0) {
            ini.WriteInteger(usercfg::AnswerSection, QStringLiteral("MsgCount"), c.count);
            for (int i = 0; i < c.stored.size(); ++i)
                ini.WriteString(usercfg::AnswerSection, QStringLiteral("Msg%1").arg(i + 1), c.stored[i]);
        }
        const TAnswerList list = ReadAnswerList(TIniFile(path), c.current);
        EXPECT_EQ(list.Lines, c.lines) << c.name;
        EXPECT_EQ(list.Selected, c.selected) << c.name;
    }
}

TEST_F(SettingsTest, ReplyListEditsAreSaved)
{
    auto dialog = Dialog();
    QStringList answers = {QStringLiteral("  "), QStringLiteral("工作中，请勿打扰"), QString(150, u'长'),
                           QStringLiteral("新的")};
    // AskText is replaced so that each Button3Click takes the next answer without opening a
    // dialog.
    dialog->AskText = [&](const QString&, const QString&, const QString&, QString* text) {
        *text = answers.takeFirst();
        return true;
    };
    for (int i = 0; i < 4; ++i)
        dialog->Button3Click(); // blank and duplicate ignored; long text cut to 100 bytes
    const TIniFile ini(usercfg::PathIn(CurrentAccount().UserDir));
    // Only the long text and 新的 are added, and the count reaches 5, so the list held three replies
    // before. The long text is cut to 100 bytes, which is 50 of these two-byte characters.
    EXPECT_EQ(ini.ReadInteger(usercfg::AnswerSection, QStringLiteral("MsgCount")), 5);
    EXPECT_EQ(ini.ReadString(usercfg::AnswerSection, QStringLiteral("Msg4")), QString(50, u'长'));
    EXPECT_EQ(ini.ReadString(usercfg::AnswerSection, QStringLiteral("Msg5")), QStringLiteral("新的"));
    EXPECT_EQ(dialog->ComboBox1->count(), 5);

    dialog->ListBox1->setCurrentRow(0);
    // Selecting a row in the list box selects the same row in the combo.
    EXPECT_EQ(dialog->ComboBox1->currentRow(), 0);
    // Deleting the selected reply writes a count of 4.
    dialog->Button5Click();
    EXPECT_EQ(TIniFile(usercfg::PathIn(CurrentAccount().UserDir))
                  .ReadInteger(usercfg::AnswerSection, QStringLiteral("MsgCount")),
              4);
    // Keys beyond the new count stay.
    EXPECT_FALSE(TIniFile(usercfg::PathIn(CurrentAccount().UserDir))
                     .ReadString(usercfg::AnswerSection, QStringLiteral("Msg5"))
                     .isEmpty());
    EXPECT_EQ(dialog->ComboBox1->count(), 4);
}

// ---- start with the desktop --------------------------------------------------------------------

TEST_F(SettingsTest, StartupEntryFollowsTheCheckBox)
{
    auto dialog = Dialog();
    // The program path contains a space, so the Exec line must quote it.
    dialog->ProgramFile = QStringLiteral("/opt/tavimo uc/tavimouc");
    dialog->StartupCheck->setChecked(true);
    dialog->SaveGeneral();
    // The entry is looked up in the autostart folder under the temporary config directory set in
    // SetUp.
    const QString entry = xdg.filePath(QStringLiteral("autostart/Tavimo UC.desktop"));
    QFile file(entry);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(file.readAll());
    EXPECT_TRUE(text.contains(QStringLiteral("Exec=\"/opt/tavimo uc/tavimouc\"\n"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Path=") + AppPaths().ProgramDir));
    file.close();
    // A newly opened dialog shows the box checked because the entry now exists.
    EXPECT_TRUE(Dialog()->StartupCheck->isChecked());
    dialog->StartupCheck->setChecked(false);
    dialog->SaveGeneral();
    // Unchecking the box and saving deletes the entry.
    EXPECT_FALSE(QFile::exists(entry));
}

// ---- backup ------------------------------------------------------------------------------------

TEST_F(SettingsTest, BackupThenRestoreReturnsTheSameRows)
{
    const QString db = CurrentAccount().UserDir + QStringLiteral("Uzhang.mdb");
    TQvDatabase database;
    // A fresh database with rows 1 and 2 is the state that the backup must capture.
    ASSERT_TRUE(TQvDatabase::CreateMdbFile(db));
    ASSERT_TRUE(database.Exec(db, QStringLiteral("create table t (a integer, b text)")).ok);
    ASSERT_TRUE(database.Exec(db, QStringLiteral("insert into t values (1, '甲')")).ok);
    ASSERT_TRUE(database.Exec(db, QStringLiteral("insert into t values (2, '乙')")).ok);
    const QString folder = home.filePath(QStringLiteral("bk"));
    ASSERT_TRUE(QDir().mkpath(folder));

    auto dialog = Dialog();
    dialog->DatabasePath = db;
    dialog->BackupDirEdit->clear();
    // With no folder chosen, backup is refused with a message.
    dialog->spSkinButton7Click();
    EXPECT_EQ(messages.takeLast(), QStringLiteral("请选择需要备份到的目录"));
    dialog->AskFolder = [&](const QString&) { return folder; };
    // The choose-folder button takes the path from AskFolder and puts it in the folder box.
    dialog->spSkinButton5Click();
    dialog->spSkinButton7Click();
    EXPECT_EQ(messages.takeLast(), QStringLiteral("备份成功"));
    // After a backup the folder is remembered in User.cfg, and the folder holds only the copied
    // database file.
    EXPECT_EQ(TIniFile(usercfg::PathIn(CurrentAccount().UserDir))
                  .ReadString(usercfg::Section, QStringLiteral("BackUpDatabaseDir")),
              folder);
    EXPECT_EQ(QDir(folder).entryList(QDir::Files), QStringList{QStringLiteral("Uzhang.mdb")});

    // Rows are changed after the backup, so a restore shows up as rows 1 and 2 coming back and row
    // 3 being gone.
    ASSERT_TRUE(database.Exec(db, QStringLiteral("delete from t where a = 1")).ok);
    ASSERT_TRUE(database.Exec(db, QStringLiteral("insert into t values (3, '丙')")).ok);

    // "No" to the question leaves the data alone; "Yes" restores it.
    dialog->spSkinButton6Click();
    EXPECT_EQ(messages.takeLast(), QStringLiteral("恢复时请保证所有的窗口都已关闭"));
    // The new responder answers Yes to questions and OK to everything else, recording each text.
    TSkinMessage::SetResponder([this](TMessageKind kind, const QString& text) {
        messages << text;
        return kind == TMessageKind::Question ? mrYes : mrOk;
    });
    dialog->spSkinButton6Click();
    EXPECT_EQ(messages.takeLast(), QStringLiteral("恢复成功，请重新登录"));
    const TDbRows rows = database.Query(db, QStringLiteral("select a, b from t order by a"));
    ASSERT_TRUE(rows.ok) << rows.error.toStdString();
    ASSERT_EQ(rows.rows.size(), 2u);
    // Turns a row into its number followed by its text, for example "1甲".
    const auto row = [&](size_t i) {
        return QString::number(rows.rows[i][0].toLongLong()) + rows.rows[i][1].toString();
    };
    EXPECT_EQ(row(0), QStringLiteral("1甲"));
    EXPECT_EQ(row(1), QStringLiteral("2乙"));
}

TEST_F(SettingsTest, RestoreWithoutABackupFails)
{
    const QString db = CurrentAccount().UserDir + QStringLiteral("Uzhang.mdb");
    QString error;
    // Restoring from a folder that does not exist fails, and so does a backup to a relative
    // folder.
    EXPECT_FALSE(RestoreDatabaseFrom(db, home.filePath(QStringLiteral("none")), &error));
    EXPECT_FALSE(BackupDatabaseTo(db, QStringLiteral("relative/dir"), &error));
}

} // namespace
