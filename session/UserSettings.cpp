/*
 * Loads and stores one account's preferences in an INI file and derives the chat font, the hotkey
 * modifiers and the main window's geometry from them. Reading and writing both walk one field
 * list, so each field uses the same key in both directions. LoadUserSettings applies these values
 * in order: preferences, chat font, file save folder, global hotkey, then geometry, title picture
 * and skin.
 */
#include "session/UserSettings.h"

#include "core/DataModule.h"
#include "core/GlobalParameter.h"
#include "core/WriteLog.h"
#include "filetransfer/UModDispatch.h"
#include "platform/GlobalHotkey.h"
#include "platform/IniFile.h"
#include "platform/ProgramFolder.h"

#include <QFileInfo>
#include <exception>

namespace {

using usercfg::Section;

// Keys are plain ASCII names, so a Latin-1 conversion keeps them exactly.
QString key(const char* name)
{
    return QString::fromLatin1(name);
}

// The overloads are chosen by the type of the default or member, so EachField's generic lambda
// reaches the matching INI call for each field.
bool read(const TIniFile& ini, const char* name, bool def)
{
    return ini.ReadBool(Section, key(name), def);
}
int read(const TIniFile& ini, const char* name, int def)
{
    return ini.ReadInteger(Section, key(name), def);
}
QString read(const TIniFile& ini, const char* name, const QString& def)
{
    return ini.ReadString(Section, key(name), def);
}

// A bool is stored as the integer 1 or 0, and ReadBool reads it back.
void write(TIniFile& ini, const char* name, bool value)
{
    ini.WriteInteger(Section, key(name), value ? 1 : 0);
}
void write(TIniFile& ini, const char* name, int value)
{
    ini.WriteInteger(Section, key(name), value);
}
void write(TIniFile& ini, const char* name, const QString& value)
{
    ini.WriteString(Section, key(name), value);
}

// Every stored preference with its key, in the file's order: the reader and the writer walk
// the same list, so a field is never read under one key and written under another.
template <typename Visit> void EachField(Visit&& visit)
{
    using P = TUserPreferences;
    // Each string is the stored key as it stands, and renaming one would read a key that existing
    // files do not have.
    visit("EnableAutoChangeLeave", &P::EnableAutoChangeLeave);
    visit("AutoChangeLeaveMinute", &P::AutoChangeLeaveMinute);
    visit("SaveTalkLog", &P::SaveTalkLog);
    visit("SaveMeetingLog", &P::SaveMeetingLog);
    visit("EnalbeAutoAnswer", &P::EnalbeAutoAnswer);
    visit("AutoAnswerMsg", &P::AutoAnswerMsg);
    visit("EnableClearSession", &P::EnableClearSession);
    visit("ClearSessionDay", &P::ClearSessionDay);
    visit("QuickKey", &P::QuickKey);
    visit("QuickKeyCtrl", &P::QuickKeyCtrl);
    visit("QuickKeyAlt", &P::QuickKeyAlt);
    visit("QuickKeyShift", &P::QuickKeyShift);
    visit("AutoOpenTalkOther", &P::AutoOpenTalkOther);
    visit("EnableDouDong", &P::EnableDouDong);
    visit("CtrlEnterSend", &P::CtrlEnterSend);
    visit("ScreenQuickKey", &P::ScreenQuickKey);
    visit("ScreenQuickKeyCtrl", &P::ScreenQuickKeyCtrl);
    visit("ScreenQuickKeyAlt", &P::ScreenQuickKeyAlt);
    visit("ScreenQuickKeyShift", &P::ScreenQuickKeyShift);
    visit("EnalbeExit", &P::EnalbeExit);
    visit("EnablePasueSendFile", &P::EnablePasueSendFile);
    visit("DefaltFileSavePath", &P::DefaltFileSavePath);
    visit("BackUpDatabaseDir", &P::BackUpDatabaseDir);
    visit("AlertEnableSoundOnNewMsg", &P::AlertEnableSoundOnNewMsg);
    visit("SoundFile", &P::SoundFile);
    visit("FontColor", &P::FontColor);
    visit("FontName", &P::FontName);
    visit("FontSize", &P::FontSize);
    visit("FontStyle", &P::FontStyle);
    visit("CurrentSkinColor", &P::CurrentSkinColor);
}

} // namespace

// An empty folder gives an empty path, not a file relative to the current folder. "a/b" becomes
// "a/b/" followed by FileName before it is resolved.
QString usercfg::PathIn(const QString& accountFolder)
{
    QString folder = accountFolder;
    if (folder.isEmpty())
        return {};
    if (!folder.endsWith(u'/'))
        folder += u'/';
    return programfolder::Resolve(folder + FileName);
}

// Only the first character counts, in upper case: "f9" gives "F", while "!" or an empty value
// gives the fallback.
QString HotKeyLetter(const QString& stored, const QString& fallback)
{
    if (stored.isEmpty())
        return fallback;
    const QChar c = stored.front().toUpper();
    const bool usable = (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9');
    return usable ? QString(c) : fallback;
}

TUserPreferences ReadUserPreferences(const TIniFile& ini, const QString& tempFolder)
{
    TUserPreferences p;
    const TUserPreferences defaults;
    // A key missing from the file takes the value of a default-constructed TUserPreferences.
    EachField([&](const char* name, auto member) { p.*member = read(ini, name, defaults.*member); });
    p.QuickKey = HotKeyLetter(p.QuickKey, defaults.QuickKey);
    p.ScreenQuickKey = HotKeyLetter(p.ScreenQuickKey, defaults.ScreenQuickKey);
    // An empty save path falls back to the temporary folder, so a save folder is set even when the
    // user never chose one.
    if (p.DefaltFileSavePath.isEmpty())
        p.DefaltFileSavePath = tempFolder;
    return p;
}

void WriteUserPreferences(TIniFile& ini, const TUserPreferences& p)
{
    EachField([&](const char* name, auto member) { write(ini, name, p.*member); });
}

// ---- chat font ----

TChatFont ChatFontFrom(const TUserPreferences& prefs)
{
    TChatFont f;
    f.Color = prefs.FontColor;
    f.Name = prefs.FontName;
    f.Size = prefs.FontSize;
    // Flags are found as substrings of the stored style text, so "[fsBold,fsItalic]" sets both
    // Bold and Italic.
    f.Bold = prefs.FontStyle.contains(u"fsBold");
    f.Italic = prefs.FontStyle.contains(u"fsItalic");
    f.Underline = prefs.FontStyle.contains(u"fsUnderline");
    f.StrikeOut = prefs.FontStyle.contains(u"fsStrikeOut");
    return f;
}

// ---- hotkey and geometry ----

int HotKeyModifiers(bool ctrl, bool alt, bool shift)
{
    int m = (ctrl ? TGlobalHotkey::ModCtrl : 0) | (alt ? TGlobalHotkey::ModAlt : 0) |
            (shift ? TGlobalHotkey::ModShift : 0);
    // When no modifier is ticked, Ctrl+Alt is used, so a bare letter is never registered as a
    // global hotkey.
    return m == 0 ? (TGlobalHotkey::ModCtrl | TGlobalHotkey::ModAlt) : m;
}

TMainGeometry ReadMainGeometry(const TIniFile& ini, int screenWidth)
{
    TMainGeometry g;
    g.ClientHeight = read(ini, "ClientHeight", usercfg::DefaultClientHeight);
    g.ClientWidth = read(ini, "ClientWidth", usercfg::DefaultClientWidth);
    // The default position puts the window 10 pixels from the right edge: on a 1920-pixel screen
    // with width 250 it gives 1660. A stored value past the screen's width is replaced by this
    // default.
    const int rightEdge = screenWidth - g.ClientWidth - 10;
    g.Left = read(ini, "LastLeft", rightEdge);
    if (g.Left > screenWidth)
        g.Left = rightEdge;
    g.Top = read(ini, "LastTop", usercfg::DefaultLastTop);
    return g;
}

void WriteMainGeometry(TIniFile& ini, const TMainGeometry& g)
{
    write(ini, "ClientHeight", g.ClientHeight);
    write(ini, "Clientwidth", g.ClientWidth);
    write(ini, "LastTop", g.Top);
    write(ini, "LastLeft", g.Left);
}

// ---- LoadUserSettings ----

void ApplyFileSavePath()
{
    // A failure is only logged, and loading goes on.
    const TTransResult set = SetTransSaveDir(CurrentAccount().Prefs.DefaltFileSavePath);
    if (!set.ok)
        AppLog().Add(set.error + QStringLiteral(": ") + CurrentAccount().Prefs.DefaltFileSavePath);
}

void LoadUserSettings(const QString& userDir, IUserSettingsWindow& window, TGlobalHotkey* hotkey,
                      int* hotKeyId)
{
    // One file is read for both the preferences and the geometry further down.
    const TIniFile ini(usercfg::PathIn(userDir));
    CurrentAccount().Prefs = ReadUserPreferences(ini, AppPaths().TempDir);
    CurrentAccount().ChatFont = ChatFontFrom(CurrentAccount().Prefs);
    if (CurrentAccount().Data)
        CurrentAccount().Data->ChatFont = CurrentAccount().ChatFont.ToFont();
    ApplyFileSavePath();

    // The id is set to 0 first, so the caller sees 0 when no hotkey is given or registration
    // fails.
    if (hotKeyId)
        *hotKeyId = 0;
    if (hotkey) {
        const int id = TGlobalHotkey::AddAtom(QStringLiteral("QVHotKey"));
        const int mods =
            HotKeyModifiers(CurrentAccount().Prefs.QuickKeyCtrl, CurrentAccount().Prefs.QuickKeyAlt,
                            CurrentAccount().Prefs.QuickKeyShift);
        // The id is handed back only when registration succeeds. A failure is logged with the
        // hotkey's own error text.
        if (hotkey->Register(id, CurrentAccount().Prefs.QuickKey.front(), mods)) {
            if (hotKeyId)
                *hotKeyId = id;
        } else {
            AppLog().Add(QStringLiteral("热键不可用: ") + hotkey->ErrorText());
        }
    }

    // An exception from the geometry, title or skin step skips the steps after it. The preferences
    // and hotkey applied above stay in effect.
    try {
        window.SetMainGeometry(ReadMainGeometry(ini, window.ScreenWidth()));
        const QString title =
            AppPaths().SkinsDir + usercfg::DefaultSkinColor + QStringLiteral("/ImageTitle.jpg");
        // The title picture is loaded only if the file exists, and a failed load returns before
        // the skin is applied.
        if (QFileInfo::exists(title) && !window.LoadTitlePicture(title))
            return;
        window.ApplySkin(CurrentAccount().Prefs.CurrentSkinColor);
    } catch (const std::exception&) {
        // the remaining steps are skipped, as an unusable picture or skin skips them
    }
}

void StoreCtrlEnterSend(bool on)
{
    CurrentAccount().Prefs.CtrlEnterSend = on;
    // The value in memory changes in every case, but the file is written only when the account
    // folder is known.
    if (CurrentAccount().UserDir.isEmpty())
        return;
    TIniFile ini(CurrentAccount().UserDir + QStringLiteral("User.cfg"));
    write(ini, "CtrlEnterSend", on);
}
