#include "session/UserSettings.h"

#include "core/DataModule.h"
#include "core/GlobalParameter.h"
#include "core/WriteLog.h"
#include "platform/GlobalHotkey.h"
#include "platform/IniFile.h"
#include "platform/ProgramFolder.h"

#include <QFileInfo>
#include <exception>

TUserPreferences UserPrefs;
TChatFont UserChatFont;

namespace {

using usercfg::Section;

QString key(const char* name)
{
    return QString::fromLatin1(name);
}

bool readBool(const TIniFile& ini, const char* name, bool def)
{
    return ini.ReadBool(Section, key(name), def);
}
int readInt(const TIniFile& ini, const char* name, int def)
{
    return ini.ReadInteger(Section, key(name), def);
}
QString readStr(const TIniFile& ini, const char* name, const QString& def = {})
{
    return ini.ReadString(Section, key(name), def);
}

void writeBool(TIniFile& ini, const char* name, bool value)
{
    ini.WriteInteger(Section, key(name), value ? 1 : 0);
}
void writeInt(TIniFile& ini, const char* name, int value)
{
    ini.WriteInteger(Section, key(name), value);
}
void writeStr(TIniFile& ini, const char* name, const QString& value)
{
    ini.WriteString(Section, key(name), value);
}

} // namespace

QString usercfg::PathIn(const QString& accountFolder)
{
    QString folder = accountFolder;
    if (folder.isEmpty())
        return {};
    if (!folder.endsWith(u'/'))
        folder += u'/';
    return programfolder::Resolve(folder + FileName);
}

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
    const TUserPreferences d; // defaults
    p.EnableAutoChangeLeave = readBool(ini, "EnableAutoChangeLeave", d.EnableAutoChangeLeave);
    p.AutoChangeLeaveMinute = readInt(ini, "AutoChangeLeaveMinute", d.AutoChangeLeaveMinute);
    p.SaveTalkLog = readBool(ini, "SaveTalkLog", d.SaveTalkLog);
    p.SaveMeetingLog = readBool(ini, "SaveMeetingLog", d.SaveMeetingLog);
    p.EnalbeAutoAnswer = readBool(ini, "EnalbeAutoAnswer", d.EnalbeAutoAnswer);
    p.AutoAnswerMsg = readStr(ini, "AutoAnswerMsg", d.AutoAnswerMsg);
    p.EnableClearSession = readBool(ini, "EnableClearSession", d.EnableClearSession);
    p.ClearSessionDay = readInt(ini, "ClearSessionDay", d.ClearSessionDay);
    p.QuickKey = HotKeyLetter(readStr(ini, "QuickKey", d.QuickKey), d.QuickKey);
    p.QuickKeyCtrl = readBool(ini, "QuickKeyCtrl", d.QuickKeyCtrl);
    p.QuickKeyAlt = readBool(ini, "QuickKeyAlt", d.QuickKeyAlt);
    p.QuickKeyShift = readBool(ini, "QuickKeyShift", d.QuickKeyShift);
    p.AutoOpenTalkOther = readBool(ini, "AutoOpenTalkOther", d.AutoOpenTalkOther);
    p.EnableDouDong = readBool(ini, "EnableDouDong", d.EnableDouDong);
    p.CtrlEnterSend = readBool(ini, "CtrlEnterSend", d.CtrlEnterSend);
    p.ScreenQuickKey = HotKeyLetter(readStr(ini, "ScreenQuickKey", d.ScreenQuickKey), d.ScreenQuickKey);
    p.ScreenQuickKeyCtrl = readBool(ini, "ScreenQuickKeyCtrl", d.ScreenQuickKeyCtrl);
    p.ScreenQuickKeyAlt = readBool(ini, "ScreenQuickKeyAlt", d.ScreenQuickKeyAlt);
    p.ScreenQuickKeyShift = readBool(ini, "ScreenQuickKeyShift", d.ScreenQuickKeyShift);
    p.EnalbeExit = readInt(ini, "EnalbeExit", d.EnalbeExit);
    p.EnablePasueSendFile = readBool(ini, "EnablePasueSendFile", d.EnablePasueSendFile);
    p.DefaltFileSavePath = readStr(ini, "DefaltFileSavePath");
    if (p.DefaltFileSavePath.isEmpty())
        p.DefaltFileSavePath = tempFolder;
    p.BackUpDatabaseDir = readStr(ini, "BackUpDatabaseDir");
    p.AlertEnableSoundOnNewMsg = readBool(ini, "AlertEnableSoundOnNewMsg", d.AlertEnableSoundOnNewMsg);
    p.SoundFile = readStr(ini, "SoundFile");
    p.FontColor = readInt(ini, "FontColor", d.FontColor);
    p.FontName = readStr(ini, "FontName", d.FontName);
    p.FontSize = readInt(ini, "FontSize", d.FontSize);
    p.FontStyle = readStr(ini, "FontStyle");
    p.CurrentSkinColor = readStr(ini, "CurrentSkinColor", d.CurrentSkinColor);
    return p;
}

void WriteUserPreferences(TIniFile& ini, const TUserPreferences& p)
{
    writeBool(ini, "EnableAutoChangeLeave", p.EnableAutoChangeLeave);
    writeInt(ini, "AutoChangeLeaveMinute", p.AutoChangeLeaveMinute);
    writeBool(ini, "SaveTalkLog", p.SaveTalkLog);
    writeBool(ini, "SaveMeetingLog", p.SaveMeetingLog);
    writeBool(ini, "EnalbeAutoAnswer", p.EnalbeAutoAnswer);
    writeStr(ini, "AutoAnswerMsg", p.AutoAnswerMsg);
    writeBool(ini, "EnableClearSession", p.EnableClearSession);
    writeInt(ini, "ClearSessionDay", p.ClearSessionDay);
    writeStr(ini, "QuickKey", p.QuickKey);
    writeBool(ini, "QuickKeyCtrl", p.QuickKeyCtrl);
    writeBool(ini, "QuickKeyAlt", p.QuickKeyAlt);
    writeBool(ini, "QuickKeyShift", p.QuickKeyShift);
    writeBool(ini, "AutoOpenTalkOther", p.AutoOpenTalkOther);
    writeBool(ini, "EnableDouDong", p.EnableDouDong);
    writeBool(ini, "CtrlEnterSend", p.CtrlEnterSend);
    writeStr(ini, "ScreenQuickKey", p.ScreenQuickKey);
    writeBool(ini, "ScreenQuickKeyCtrl", p.ScreenQuickKeyCtrl);
    writeBool(ini, "ScreenQuickKeyAlt", p.ScreenQuickKeyAlt);
    writeBool(ini, "ScreenQuickKeyShift", p.ScreenQuickKeyShift);
    writeInt(ini, "EnalbeExit", p.EnalbeExit);
    writeBool(ini, "EnablePasueSendFile", p.EnablePasueSendFile);
    writeStr(ini, "DefaltFileSavePath", p.DefaltFileSavePath);
    writeStr(ini, "BackUpDatabaseDir", p.BackUpDatabaseDir);
    writeBool(ini, "AlertEnableSoundOnNewMsg", p.AlertEnableSoundOnNewMsg);
    writeStr(ini, "SoundFile", p.SoundFile);
    writeInt(ini, "FontColor", p.FontColor);
    writeStr(ini, "FontName", p.FontName);
    writeInt(ini, "FontSize", p.FontSize);
    writeStr(ini, "FontStyle", p.FontStyle);
    writeStr(ini, "CurrentSkinColor", p.CurrentSkinColor);
}

// ---- chat font ----

QColor TChatFont::ColorFromStored(int bgr)
{
    const quint32 v = static_cast<quint32>(bgr);
    return QColor(int(v & 0xFF), int((v >> 8) & 0xFF), int((v >> 16) & 0xFF));
}

int TChatFont::StoredFromColor(const QColor& color)
{
    return color.red() | (color.green() << 8) | (color.blue() << 16);
}

QString TChatFont::StyleText() const
{
    QStringList names;
    if (Bold)
        names << QStringLiteral("fsBold");
    if (Italic)
        names << QStringLiteral("fsItalic");
    if (Underline)
        names << QStringLiteral("fsUnderline");
    if (StrikeOut)
        names << QStringLiteral("fsStrikeOut");
    return u'[' + names.join(u',') + u']';
}

QFont TChatFont::ToFont() const
{
    QFont font(Name);
    if (Size > 0)
        font.setPointSize(Size);
    font.setBold(Bold);
    font.setItalic(Italic);
    font.setUnderline(Underline);
    font.setStrikeOut(StrikeOut);
    return font;
}

QColor TChatFont::ToColor() const
{
    return ColorFromStored(Color);
}

TChatFont ChatFontFrom(const TUserPreferences& prefs)
{
    TChatFont f;
    f.Color = prefs.FontColor;
    f.Name = prefs.FontName;
    f.Size = prefs.FontSize;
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
    return m == 0 ? (TGlobalHotkey::ModCtrl | TGlobalHotkey::ModAlt) : m;
}

TMainGeometry ReadMainGeometry(const TIniFile& ini, int screenWidth)
{
    TMainGeometry g;
    g.ClientHeight = readInt(ini, "ClientHeight", usercfg::DefaultClientHeight);
    g.ClientWidth = readInt(ini, "ClientWidth", usercfg::DefaultClientWidth);
    const int rightEdge = screenWidth - g.ClientWidth - 10;
    g.Left = readInt(ini, "LastLeft", rightEdge);
    if (g.Left > screenWidth)
        g.Left = rightEdge;
    g.Top = readInt(ini, "LastTop", usercfg::DefaultLastTop);
    return g;
}

void WriteMainGeometry(TIniFile& ini, const TMainGeometry& g)
{
    writeInt(ini, "ClientHeight", g.ClientHeight);
    writeInt(ini, "Clientwidth", g.ClientWidth);
    writeInt(ini, "LastTop", g.Top);
    writeInt(ini, "LastLeft", g.Left);
}

// ---- LoadUserSettings ----

void LoadUserSettings(const QString& userDir, IUserSettingsWindow& window, TGlobalHotkey* hotkey,
                      int* hotKeyId)
{
    const TIniFile ini(usercfg::PathIn(userDir));
    UserPrefs = ReadUserPreferences(ini, TempDir);
    UserChatFont = ChatFontFrom(UserPrefs);
    if (DataModule1)
        DataModule1->ChatFont = UserChatFont.ToFont();

    if (hotKeyId)
        *hotKeyId = 0;
    if (hotkey) {
        const int id = TGlobalHotkey::AddAtom(QStringLiteral("QVHotKey"));
        const int mods =
            HotKeyModifiers(UserPrefs.QuickKeyCtrl, UserPrefs.QuickKeyAlt, UserPrefs.QuickKeyShift);
        if (hotkey->Register(id, UserPrefs.QuickKey.front(), mods)) {
            if (hotKeyId)
                *hotKeyId = id;
        } else {
            AppLog().Add(QStringLiteral("热键不可用: ") + hotkey->ErrorText());
        }
    }

    try {
        window.SetMainGeometry(ReadMainGeometry(ini, window.ScreenWidth()));
        const QString title = SkinsDir + usercfg::DefaultSkinColor + QStringLiteral("/ImageTitle.jpg");
        if (QFileInfo::exists(title) && !window.LoadTitlePicture(title))
            return;
        window.ApplySkin(UserPrefs.CurrentSkinColor);
    } catch (const std::exception&) {
        // the remaining steps are skipped, as an unusable picture or skin skips them
    }
}

void StoreCtrlEnterSend(bool on)
{
    UserPrefs.CtrlEnterSend = on;
    if (UserDir.isEmpty())
        return;
    TIniFile ini(UserDir + QStringLiteral("User.cfg"));
    writeBool(ini, "CtrlEnterSend", on);
}
