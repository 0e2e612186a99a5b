/*
 * Tests per-account user settings against files in a temporary program folder: preferences read
 * and written through TIniFile with defaults for missing or bad values, hotkey letter and modifier
 * rules, main window geometry, the chat font's style and stored colour, the saved login with its
 * scrambled Base64 password, the account list, and LoadUserSettings driving a recording window.
 * Files are built with writeFile or the save functions and checked with readFile, TIniFile reads
 * or the load functions. The tests share global state through AppPaths() and CurrentAccount(), so
 * each one that touches files starts with a TempHome.
 */
#include "core/GlobalParameter.h"
#include "core/u_Utils.h"
#include "platform/Gbk.h"
#include "platform/GlobalHotkey.h"
#include "platform/IniFile.h"
#include "session/UserSettings.h"
#include "session/UserSettingsLogin.h"
#include "tests/support/client/ProgramFolder.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// A fresh program folder per test.
struct TempHome : clienttest::TProgramFolder {
    // Enters the folder on construction, so every path below resolves inside it.
    TempHome() { Enter(); }
    // rel is relative to the folder's root, as in "zhang/User.cfg".
    QString path(const QString& rel) const { return home.filePath(rel); }
};

QByteArray readFile(const QString& path)
{
    QFile f(path);
    // Yields an empty array when the file cannot be opened, so a missing file compares like an
    // empty one.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    // Parent folders are made first; the ASSERT in this void helper only returns from the helper.
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

} // namespace

TEST(UserCfg, EveryPreferenceHasItsDefaultWhenTheFileIsMissing)
{
    TempHome home;
    // The path has no file, so every field takes its default; the temp dir passed in becomes the
    // default save path.
    const TUserPreferences p =
        ReadUserPreferences(TIniFile(home.path("nobody/User.cfg")), AppPaths().TempDir);
    struct Row {
        const char* key;
        QVariant actual;
        QVariant expected;
    } rows[] = {
        {"EnableAutoChangeLeave", p.EnableAutoChangeLeave, true},
        {"AutoChangeLeaveMinute", p.AutoChangeLeaveMinute, 5},
        {"SaveTalkLog", p.SaveTalkLog, true},
        {"SaveMeetingLog", p.SaveMeetingLog, true},
        {"EnalbeAutoAnswer", p.EnalbeAutoAnswer, true},
        {"AutoAnswerMsg", p.AutoAnswerMsg, QStringLiteral("您好，我现在有事不在，一会儿再和您联系")},
        {"EnableClearSession", p.EnableClearSession, true},
        {"ClearSessionDay", p.ClearSessionDay, 5},
        {"QuickKey", p.QuickKey, QStringLiteral("S")},
        {"QuickKeyCtrl", p.QuickKeyCtrl, true},
        {"QuickKeyAlt", p.QuickKeyAlt, true},
        {"QuickKeyShift", p.QuickKeyShift, false},
        {"AutoOpenTalkOther", p.AutoOpenTalkOther, false},
        {"EnableDouDong", p.EnableDouDong, true},
        {"CtrlEnterSend", p.CtrlEnterSend, true},
        {"ScreenQuickKey", p.ScreenQuickKey, QStringLiteral("A")},
        {"ScreenQuickKeyCtrl", p.ScreenQuickKeyCtrl, true},
        {"ScreenQuickKeyAlt", p.ScreenQuickKeyAlt, true},
        {"ScreenQuickKeyShift", p.ScreenQuickKeyShift, false},
        {"EnalbeExit", p.EnalbeExit, 0},
        {"EnablePasueSendFile", p.EnablePasueSendFile, true},
        {"DefaltFileSavePath", p.DefaltFileSavePath, AppPaths().TempDir},
        {"BackUpDatabaseDir", p.BackUpDatabaseDir, QString()},
        {"AlertEnableSoundOnNewMsg", p.AlertEnableSoundOnNewMsg, true},
        {"SoundFile", p.SoundFile, QString()},
        {"FontColor", p.FontColor, 16711680},
        {"FontName", p.FontName, QStringLiteral("宋体")},
        {"FontSize", p.FontSize, 9},
        {"FontStyle", p.FontStyle, QString()},
        {"CurrentSkinColor", p.CurrentSkinColor, QStringLiteral("蓝色")},
    };
    // r.key names the failing row in the output.
    for (const Row& r : rows)
        EXPECT_EQ(r.actual, r.expected) << r.key;
}

TEST(UserCfg, PreferencesRoundTripAndBadNumbersGiveDefaults)
{
    TempHome home;
    TUserPreferences p;
    p.EnableAutoChangeLeave = false;
    p.AutoChangeLeaveMinute = 12;
    p.AutoAnswerMsg = QStringLiteral("开会中");
    p.QuickKey = QStringLiteral("Q");
    p.QuickKeyShift = true;
    p.EnalbeExit = 2;
    p.DefaltFileSavePath = QStringLiteral("/srv/收到的文件");
    p.FontStyle = QStringLiteral("[fsItalic]");
    p.CurrentSkinColor = QStringLiteral("绿色");
    {
        TIniFile ini(home.path("u/User.cfg"));
        QDir().mkpath(home.path("u"));
        WriteUserPreferences(ini, p);
    }
    const TUserPreferences back = ReadUserPreferences(TIniFile(home.path("u/User.cfg")), AppPaths().TempDir);
    EXPECT_EQ(back.EnableAutoChangeLeave, false);
    EXPECT_EQ(back.AutoChangeLeaveMinute, 12);
    EXPECT_EQ(back.AutoAnswerMsg, p.AutoAnswerMsg);
    EXPECT_EQ(back.QuickKey, "Q");
    EXPECT_TRUE(back.QuickKeyShift);
    EXPECT_EQ(back.EnalbeExit, 2);
    EXPECT_EQ(back.DefaltFileSavePath, p.DefaltFileSavePath);
    EXPECT_EQ(back.CurrentSkinColor, p.CurrentSkinColor);

    TIniFile ini(home.path("u/User.cfg"));
    // These overwrite four saved keys: a non-number falls back to 5, "2" reads as off, an empty
    // key letter falls back to "S" and a lowercase letter is upper-cased.
    ini.WriteString(usercfg::Section, "ClearSessionDay", "seven");
    ini.WriteString(usercfg::Section, "SaveTalkLog", "2"); // any number but 1 is off
    ini.WriteString(usercfg::Section, "QuickKey", "");
    ini.WriteString(usercfg::Section, "ScreenQuickKey", "p");
    const TUserPreferences bad = ReadUserPreferences(TIniFile(home.path("u/User.cfg")), AppPaths().TempDir);
    EXPECT_EQ(bad.ClearSessionDay, 5);
    EXPECT_FALSE(bad.SaveTalkLog);
    EXPECT_EQ(bad.QuickKey, "S");
    EXPECT_EQ(bad.ScreenQuickKey, "P");
}

TEST(UserCfg, HotKeyLetterAndModifierTable)
{
    // The first character decides: empty, punctuation or non-ASCII falls back to the default, a
    // letter is upper-cased and a digit stays.
    EXPECT_EQ(HotKeyLetter("", "S"), "S");
    EXPECT_EQ(HotKeyLetter("x", "S"), "X");
    EXPECT_EQ(HotKeyLetter("7up", "S"), "7");
    EXPECT_EQ(HotKeyLetter("!", "S"), "S");
    EXPECT_EQ(HotKeyLetter("中", "A"), "A");

    const int C = TGlobalHotkey::ModCtrl, A = TGlobalHotkey::ModAlt, S = TGlobalHotkey::ModShift;
    struct {
        bool ctrl, alt, shift;
        int expected;
    } rows[] = {
        {true, true, true, C | A | S}, {true, true, false, C | A},   {true, false, true, C | S},
        {false, true, true, A | S},    {true, false, false, C},      {false, true, false, A},
        {false, false, true, S},       {false, false, false, C | A},
    };
    for (const auto& r : rows)
        EXPECT_EQ(HotKeyModifiers(r.ctrl, r.alt, r.shift), r.expected) << r.ctrl << r.alt << r.shift;
}

TEST(UserCfg, GeometryDefaultsOffScreenLeftAndTheCloseKeySpelling)
{
    TempHome home;
    QDir().mkpath(home.path("u"));
    TIniFile ini(home.path("u/User.cfg"));
    // An empty file gives width 240, height 567 and top 10, with the left edge 10 pixels inside
    // the right screen edge: 1280 − 240 − 10 = 1030.
    EXPECT_EQ(ReadMainGeometry(ini, 1280), (TMainGeometry{1030, 10, 240, 567}));

    // what the close writes ("Clientwidth") is read back as ClientWidth
    WriteMainGeometry(ini, {5000, 40, 300, 600});
    // Latin1 is enough because the key and value are ASCII.
    EXPECT_TRUE(QString::fromLatin1(readFile(home.path("u/User.cfg"))).contains("Clientwidth=300"));
    // A left edge beyond the screen width is replaced using the saved width: 1280 − 300 − 10 =
    // 970.
    EXPECT_EQ(ReadMainGeometry(TIniFile(home.path("u/User.cfg")), 1280),
              (TMainGeometry{1280 - 300 - 10, 40, 300, 600}));
    // a left edge on the screen stays, even a negative one
    WriteMainGeometry(ini, {1280, 40, 300, 600});
    // A left edge exactly at the screen width is still kept.
    EXPECT_EQ(ReadMainGeometry(TIniFile(home.path("u/User.cfg")), 1280).Left, 1280);
    WriteMainGeometry(ini, {-20, 40, 300, 600});
    EXPECT_EQ(ReadMainGeometry(TIniFile(home.path("u/User.cfg")), 1280).Left, -20);
}

TEST(UserCfg, FontStyleAndColour)
{
    TUserPreferences p;
    // The stored number keeps red in the low byte and blue in the high one: 16711680 is 0xFF0000,
    // so blue is 255.
    EXPECT_EQ(ChatFontFrom(p).ToColor(), QColor(0, 0, 255)); // 16711680 is blue
    p.FontStyle = QStringLiteral("[fsBold,fsUnderline]");
    p.FontName = QStringLiteral("黑体");
    p.FontSize = 12;
    const TChatFont f = ChatFontFrom(p);
    EXPECT_TRUE(f.Bold);
    EXPECT_TRUE(f.Underline);
    EXPECT_FALSE(f.Italic);
    EXPECT_FALSE(f.StrikeOut);
    // StyleText writes the flags back in the same bracketed form they were read from.
    EXPECT_EQ(f.StyleText(), "[fsBold,fsUnderline]");
    const QFont font = f.ToFont();
    EXPECT_TRUE(font.bold());
    EXPECT_TRUE(font.underline());
    EXPECT_EQ(font.pointSize(), 12);
    EXPECT_EQ(font.family(), "黑体");
    // Blue 0x56 goes to the high byte and red 0x12 to the low byte.
    EXPECT_EQ(TChatFont::StoredFromColor(QColor(0x12, 0x34, 0x56)), 0x563412);
    p.FontStyle = QStringLiteral("[fsItalic,fsStrikeOut]");
    EXPECT_TRUE(ChatFontFrom(p).Italic);
    EXPECT_TRUE(ChatFontFrom(p).StrikeOut);
}

// ---- saved login ----

TEST(SavedLogin, PasswordIsWrittenQuotedOnOneLineAndReadBack)
{
    TempHome home;
    // The cases cover blanks, non-ASCII, 57 ASCII characters whose Base64 is exactly 76
    // characters, and a long mixed password well past 76.
    for (const QString& password : {QStringLiteral("secret"), QStringLiteral("密码 with blanks "),
                                    QString(57, u'x'), QStringLiteral("长密码") + QString(70, u'p')}) {
        TLoginPanelState panel;
        panel.Account = QStringLiteral("zhang");
        panel.Password = password;
        panel.CompanyId = QStringLiteral("8001");
        panel.SavePassword = true;
        ASSERT_TRUE(SaveLoginSettings(panel));

        // The file is GBK, so it is decoded before it is searched.
        const QString cfg = gbk::decode(readFile(home.path("zhang/User.cfg")));
        const qsizetype at = cfg.indexOf("LocalPassword=\"");
        ASSERT_GE(at, 0) << cfg.toStdString();
        // Takes the text from the key up to the next CR LF, the value line as written.
        const QString line = cfg.mid(at, cfg.indexOf("\r\n", at) - at);
        EXPECT_TRUE(line.endsWith(u'"')) << line.toStdString(); // no line break inside the quotes
        EXPECT_FALSE(cfg.contains(password));                   // never in clear

        TLoginPanelState loaded;
        loaded.Password = QStringLiteral("typed");
        // Blanks around the account are trimmed before its folder is looked up; the saved password
        // replaces the typed one, and AutoLogin stays off because it was never set.
        LoadLoginSettings(QStringLiteral("  zhang "), loaded);
        EXPECT_EQ(loaded.Password, password);
        EXPECT_TRUE(loaded.SavePassword);
        EXPECT_EQ(loaded.CompanyId, "8001");
        EXPECT_FALSE(loaded.AutoLogin);
    }
}

TEST(SavedLogin, OlderFilesWithALineBreakInsideTheQuotesAreReadAndRepaired)
{
    TempHome home;
    // 60 ASCII bytes and two Chinese characters of two bytes each make 64 bytes, 88 Base64
    // characters, so the break falls inside the value.
    const QString password = QString(60, u'k') + QStringLiteral("钥匙");
    // Base64 with CR LF after every 76 characters, as older files hold it
    QByteArray b64 = ScrambleText(gbk::encode(password)).toBase64();
    ASSERT_GT(b64.size(), 76);
    // A break follows the first 76 characters, and another follows the rest, before the closing
    // quote.
    const QByteArray split = b64.left(76) + "\r\n" + b64.mid(76) + "\r\n";
    writeFile(home.path("li/User.cfg"), "[li]\r\nLocalPassword=\"" + split +
                                            "\"\r\nEnableSaveLocalPassword=1\r\n"
                                            "EnableAutoLogin=1\r\nCompanyId=9\r\n");
    TLoginPanelState loaded;
    LoadLoginSettings(QStringLiteral("li"), loaded);
    EXPECT_EQ(loaded.Password, password);
    EXPECT_TRUE(loaded.SavePassword);
    EXPECT_TRUE(loaded.AutoLogin);
    EXPECT_EQ(loaded.CompanyId, "9");

    // the exact-multiple form: 57 bytes give 76 characters and a final break
    const QString p57(57, u'q');
    const QByteArray b57 = ScrambleText(gbk::encode(p57)).toBase64();
    // The assertion holds this case at exactly 76 characters, so its only break sits just before
    // the closing quote.
    ASSERT_EQ(b57.size(), 76);
    writeFile(home.path("wu/User.cfg"),
              "[wu]\r\nLocalPassword=\"" + b57 + "\r\n\"\r\nEnableSaveLocalPassword=1\r\n");
    TLoginPanelState wu;
    LoadLoginSettings(QStringLiteral("wu"), wu);
    EXPECT_EQ(wu.Password, p57);

    // saving rewrites the value on one line and drops the broken remains
    loaded.Account = QStringLiteral("li");
    // loaded still holds the checkbox states and company code read above.
    ASSERT_TRUE(SaveLoginSettings(loaded));
    const TIniFile ini(home.path("li/User.cfg"));
    // Only the four keys remain, so the continuation line from the old file is gone.
    EXPECT_EQ(ini.ReadSection("li"),
              QStringList({"LocalPassword", "EnableSaveLocalPassword", "EnableAutoLogin", "CompanyId"}));
    TLoginPanelState again;
    LoadLoginSettings(QStringLiteral("li"), again);
    EXPECT_EQ(again.Password, password);
}

TEST(SavedLogin, UncheckedPasswordAndUnknownAccounts)
{
    TempHome home;
    TLoginPanelState panel;
    panel.Account = QStringLiteral("zhao");
    panel.Password = QStringLiteral("pw");
    panel.CompanyId = QStringLiteral("77");
    panel.SavePassword = false;
    panel.AutoLogin = true;
    ASSERT_TRUE(SaveLoginSettings(panel));
    const TIniFile ini(home.path("zhao/User.cfg"));
    // With the box unchecked the password key is written empty and the flag 0; the defaults "x"
    // and 9 would show if either were missing.
    EXPECT_EQ(ini.ReadString("zhao", "LocalPassword", "x"), "");
    EXPECT_EQ(ini.ReadInteger("zhao", "EnableSaveLocalPassword", 9), 0);

    TLoginPanelState shown;
    shown.Password = QStringLiteral("still typed");
    shown.SavePassword = true;
    LoadLoginSettings(QStringLiteral("zhao"), shown);
    // A saved login without a password leaves the typed one alone but copies the boxes and the
    // company code.
    EXPECT_EQ(shown.Password, "still typed");
    EXPECT_FALSE(shown.SavePassword);
    EXPECT_TRUE(shown.AutoLogin);
    EXPECT_EQ(shown.CompanyId, "77");

    // a name without User.cfg empties the company code and unchecks both boxes
    LoadLoginSettings(QStringLiteral("newcomer"), shown);
    EXPECT_EQ(shown.CompanyId, "");
    EXPECT_FALSE(shown.SavePassword);
    EXPECT_FALSE(shown.AutoLogin);
    EXPECT_EQ(shown.Password, "still typed");

    // an empty account changes nothing; a name that cannot be a folder saves nothing
    shown.CompanyId = QStringLiteral("kept");
    // A blank name is trimmed to nothing, so the panel is left untouched.
    LoadLoginSettings(QStringLiteral("   "), shown);
    EXPECT_EQ(shown.CompanyId, "kept");
    shown.Account = QStringLiteral("../evil");
    // No file or folder appears outside the program folder.
    EXPECT_FALSE(SaveLoginSettings(shown));
    EXPECT_FALSE(QFileInfo::exists(home.path("../evil")));
}

TEST(AccountList, FirstSignInsFillTheListAndTheRecentAccount)
{
    TempHome home;
    TLoginPanelState panel;
    // Without a list file LoadAccountBox reports false.
    EXPECT_FALSE(LoadAccountBox(panel)); // no list yet

    panel.Account = QStringLiteral("张三");
    panel.CompanyId = QStringLiteral("8001");
    // A first save makes the account folder, records the account as RecentUser in its own User.cfg
    // and appends it to Users.txt as a GBK line ending in CR LF.
    ASSERT_TRUE(SaveLoginSettings(panel));
    EXPECT_TRUE(QFileInfo(home.path("张三")).isDir());
    EXPECT_EQ(TIniFile(home.path("张三/User.cfg")).ReadString("CurrentConfig", "RecentUser"), "张三");
    EXPECT_EQ(readFile(home.path("config/Users.txt")), gbk::encode("张三\r\n"));

    panel.Account = QStringLiteral("lisi");
    ASSERT_TRUE(SaveLoginSettings(panel));
    // The list comparison ignores case, yet the global RecentUser takes the latest spelling.
    panel.Account = QStringLiteral("LISI"); // the same account in other case: no new line
    ASSERT_TRUE(SaveLoginSettings(panel));
    EXPECT_EQ(readFile(home.path("config/Users.txt")), gbk::encode("张三\r\nlisi\r\n"));
    EXPECT_EQ(TIniFile(AppPaths().GlobalConfigPath).ReadString("CurrentConfig", "RecentUser"), "LISI");

    TLoginPanelState start;
    // The box lists accounts in the order they were first saved and selects the recent one.
    ASSERT_TRUE(LoadAccountBox(start));
    EXPECT_EQ(start.Accounts, QStringList({"张三", "lisi"}));
    EXPECT_EQ(start.Account, "LISI");
    // each account keeps its own User.cfg
    LoadLoginSettings(QStringLiteral("张三"), start);
    EXPECT_EQ(start.CompanyId, "8001");
}

TEST(AccountList, FileNameSettingIsAPlainNameInTheConfigFolder)
{
    TempHome home;
    // A plain file name from the Users/Filename setting is placed in the config folder; a value
    // with path parts is ignored and the default name is used.
    EXPECT_EQ(AccountListPathFrom(AppPaths().GlobalConfigPath), AppPaths().ConfigDir + "Users.txt");
    TIniFile(AppPaths().GlobalConfigPath).WriteString("Users", "Filename", "Accounts.lst");
    EXPECT_EQ(AccountListPathFrom(AppPaths().GlobalConfigPath), AppPaths().ConfigDir + "Accounts.lst");
    TIniFile(AppPaths().GlobalConfigPath).WriteString("Users", "Filename", "../../etc/passwd");
    EXPECT_EQ(AccountListPathFrom(AppPaths().GlobalConfigPath), AppPaths().ConfigDir + "Users.txt");

    writeFile(AppPaths().ConfigDir + "Users.txt", "a\r\n\r\nb\n  \r\nc");
    // Blank and whitespace-only lines are skipped, a bare LF works as a break, and the last line
    // needs none.
    EXPECT_EQ(LoadAccountList(AppPaths().ConfigDir + "Users.txt"), QStringList({"a", "b", "c"}));
}

// ---- LoadUserSettings ----

namespace {
struct RecordingWindow : IUserSettingsWindow {
    // Screen width the loader is given, used for the left-edge rule.
    int screen = 1280;
    bool pictureUsable = true;
    QList<TMainGeometry> geometries;
    QStringList pictures;
    QStringList skins;
    int ScreenWidth() const override { return screen; }
    void SetMainGeometry(const TMainGeometry& g) override { geometries << g; }
    // Records each path asked for and succeeds only when allowed and the file decodes as an image.
    bool LoadTitlePicture(const QString& path) override
    {
        pictures << path;
        return pictureUsable && !QImage(path).isNull();
    }
    void ApplySkin(const QString& colour) override { skins << colour; }
};
} // namespace

TEST(LoadUserSettings, FillsPreferencesGeometryAndSkinWithoutADisplay)
{
    TempHome home;
    // DISPLAY is removed so the hotkey cannot be registered, and put back at the end if it was
    // set.
    const QByteArray display = qgetenv("DISPLAY");
    qunsetenv("DISPLAY");
    // LoadUserSettings reads the CurrentConfig section of this account's User.cfg and fills
    // CurrentAccount().
    CurrentAccount().UserDir = AppPaths().ProgramDir + "zhang/";
    QDir().mkpath(CurrentAccount().UserDir);
    {
        TIniFile ini(CurrentAccount().UserDir + "User.cfg");
        ini.WriteInteger("CurrentConfig", "LastLeft", 5000);
        ini.WriteString("CurrentConfig", "CurrentSkinColor", "红色");
        ini.WriteString("CurrentConfig", "FontStyle", "[fsBold]");
        ini.WriteInteger("CurrentConfig", "AutoChangeLeaveMinute", 9);
    }
    RecordingWindow window;
    TGlobalHotkey hotkey;
    int id = -1;
    LoadUserSettings(CurrentAccount().UserDir, window, &hotkey, &id);
    EXPECT_EQ(id, 0); // no display: the hotkey is unavailable, the rest still runs
    EXPECT_FALSE(hotkey.IsRegistered());
    EXPECT_EQ(CurrentAccount().Prefs.AutoChangeLeaveMinute, 9);
    EXPECT_TRUE(CurrentAccount().ChatFont.Bold);
    ASSERT_EQ(window.geometries.size(), 1);
    // LastLeft 5000 lies off the 1280 screen and no width is saved, so the left edge becomes 1280
    // − 240 − 10 = 1030.
    EXPECT_EQ(window.geometries[0], (TMainGeometry{1030, 10, 240, 567}));
    EXPECT_TRUE(window.pictures.isEmpty()); // no title picture in the skins folder
    // With no title picture present, the saved skin is applied as it is.
    EXPECT_EQ(window.skins, QStringList({"红色"}));

    // an unusable title picture skips the skin
    writeFile(AppPaths().SkinsDir + "蓝色/ImageTitle.jpg", "not a picture");
    // The title picture is looked up under the 蓝色 skins folder; because it does not decode, no
    // skin is applied.
    RecordingWindow second;
    // The hotkey pointer may be null, and the id argument can be left out.
    LoadUserSettings(CurrentAccount().UserDir, second, nullptr);
    EXPECT_EQ(second.pictures, QStringList({AppPaths().SkinsDir + "蓝色/ImageTitle.jpg"}));
    EXPECT_TRUE(second.skins.isEmpty());
    if (!display.isEmpty())
        qputenv("DISPLAY", display);
}
