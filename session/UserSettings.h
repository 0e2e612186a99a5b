#pragma once
// The account's preferences in User.cfg (section CurrentConfig), the chat font, the main
// window's saved geometry and the global hotkey that LoadUserSettings registers after
// every entry into the main user interface.
//
// User.cfg lies in the account's folder (program folder + account name as typed) and is
// read and written one key at a time; a missing file or key, or an integer key that is not
// a number, gives the default below.
#include "core/Account.h"

#include <QColor>
#include <QFont>
#include <QString>

class TGlobalHotkey;
class TIniFile;

namespace usercfg {

inline const QString FileName = QStringLiteral("User.cfg");
inline const QString Section = QStringLiteral("CurrentConfig");
inline const QString AnswerSection = QStringLiteral("AnswerMsg");
inline const QString UsersSection = QStringLiteral("Users");

constexpr int DefaultClientHeight = 567;
constexpr int DefaultClientWidth = 240;
constexpr int DefaultLastTop = 10;

// The account's User.cfg path for a folder ending with '/'.
QString PathIn(const QString& accountFolder);

} // namespace usercfg

// Reads every preference of the file with its default. An empty DefaltFileSavePath is
// given as tempFolder.
TUserPreferences ReadUserPreferences(const TIniFile& ini, const QString& tempFolder);
// Writes every preference key (the settings dialog's save).
void WriteUserPreferences(TIniFile& ini, const TUserPreferences& prefs);

// A hotkey letter: the first character upper-cased; empty, or not a letter or digit, gives
// the fallback.
QString HotKeyLetter(const QString& stored, const QString& fallback);

TChatFont ChatFontFrom(const TUserPreferences& prefs);

// Modifiers of the global hotkey (TGlobalHotkey::Modifier bits). No modifier at all is
// registered as Ctrl+Alt.
int HotKeyModifiers(bool ctrl, bool alt, bool shift);

// The main window's client geometry.
struct TMainGeometry {
    int Left = 0;
    int Top = usercfg::DefaultLastTop;
    int ClientWidth = usercfg::DefaultClientWidth;
    int ClientHeight = usercfg::DefaultClientHeight;
    bool operator==(const TMainGeometry&) const = default;
};

// The geometry stored in the file, with a left edge beyond the screen's width put back
// 10 pixels from its right side.
TMainGeometry ReadMainGeometry(const TIniFile& ini, int screenWidth);
// What the main window writes when it closes (the width key is written as "Clientwidth").
void WriteMainGeometry(TIniFile& ini, const TMainGeometry& geometry);

// The account's Prefs and ChatFont (core/AccountSettings.h) are filled by LoadUserSettings;
// the font is also given to the data module's ChatFont when the data module exists.

// The send key of the chat windows changed: CurrentAccount().Prefs.CtrlEnterSend := on, written as
// "CtrlEnterSend" to the account's User.cfg (nothing is written while no account folder is set).
void StoreCtrlEnterSend(bool on);

// The transfer library takes CurrentAccount().Prefs.DefaltFileSavePath as its folder for received files
// (a folder that cannot be made is logged and the previous one kept).
void ApplyFileSavePath();

// What LoadUserSettings needs of the main window.
class IUserSettingsWindow {
public:
    virtual ~IUserSettingsWindow() = default;
    virtual int ScreenWidth() const = 0;
    virtual void SetMainGeometry(const TMainGeometry& geometry) = 0;
    // Loads a picture into the title picture; false when it is unusable.
    virtual bool LoadTitlePicture(const QString& path) = 0;
    virtual void ApplySkin(const QString& colour) = 0;
};

// Loads the preferences of userDir's User.cfg into the account's Prefs and ChatFont, registers the
// global hotkey (the id is returned in hotKeyId, 0 when it could not be registered),
// restores the window geometry, the title picture and the skin. The geometry, title
// picture and skin steps stop at the first error; a hotkey that cannot be registered
// (no display, key taken) is only logged.
void LoadUserSettings(const QString& userDir, IUserSettingsWindow& window, TGlobalHotkey* hotkey,
                      int* hotKeyId = nullptr);
