#pragma once
// The rules of the settings dialog without the dialog: hotkey texts and capture, the
// digits-only key filter, the profile-change fragments, the automatic-reply list of
// User.cfg, the gateway and proxy page, the start-with-desktop entry and the backup of
// the account's database. TForm_systemset delegates to these; tests drive them directly.
#include <QString>
#include <QStringList>

class TIniFile;

namespace settings {

// ---- hotkeys -------------------------------------------------------------------------------

// "CTRL + ALT + SHIFT + ", "CTRL + ALT + ", ... "SHIFT + ", or "" with no modifier.
QString HotKeyPrefix(bool ctrl, bool alt, bool shift);

// The capture box after a key-down with the modifiers held: the prefix ("CTRL + ALT + "
// when none is held), then the key code's character upper-cased when it is 48..122, else
// the text ends with "+ ".
QString CaptureText(int keyCode, bool ctrl, bool alt, bool shift);

struct THotKey {
    QString Key;
    bool Ctrl = true;
    bool Alt = true;
    bool Shift = false;
    bool operator==(const THotKey&) const = default;
};

// The default combinations: S (messages) and A (screen capture) with Ctrl and Alt.
THotKey DefaultMessageHotKey();
THotKey DefaultScreenHotKey();
// The box text of a stored combination.
QString HotKeyBoxText(const THotKey& key);
// Reads a capture box: false when it is empty or ends in a blank (no key pressed yet).
bool ParseHotKeyBox(const QString& box, THotKey* out);

// The digits-only key filter of the number boxes: copy, paste, 7, backspace, Enter and
// the digits pass.
bool AcceptNumberKey(QChar c);

// ---- profile -------------------------------------------------------------------------------

struct TProfileInput {
    QString Name;
    bool Male = true;
    QString Email, Phone, Mobile, Fax, EmergencyPhone;
    QString OldPassword, NewPassword, ConfirmPassword;
};

// Base64 of the text's code page 936 bytes, CR LF after every 76 characters.
QString EncodeText(const QString& text);

// The profile-change fragment: name, sex, e-mail, phone, mobile, fax, emergency phone,
// then the new password only when the three password boxes agree with the current one,
// then the own id.
QString ProfileFragment(const TProfileInput& input, const QString& currentPassword, const QString& userId);
QString PasswordFragment(const QString& newPassword, const QString& userId);
QString ClearPictureFragment(const QString& userId);

enum class TPasswordCheck { Ok, WrongOld, NoNew, NoConfirm, Mismatch };
TPasswordCheck CheckPasswordChange(const QString& oldPassword, const QString& newPassword,
                                   const QString& confirm, const QString& currentPassword);
QString PasswordCheckText(TPasswordCheck check);

// A picture of at most this many bytes may be sent.
constexpr qint64 MaxPictureBytes = 102400;

// ---- automatic replies ---------------------------------------------------------------------

inline const QStringList BuiltInReplies = {
    QStringLiteral("您好，我现在有事不在，一会儿再和您联系"),
    QStringLiteral("工作中，请勿打扰"),
    QStringLiteral("我去吃饭了，一会儿再联系"),
};

struct TAnswerList {
    QStringList Lines;
    int Selected = -1;
};

// The list as the dialog shows it: section AnswerMsg (the built-in three when MsgCount is
// missing), with current looked up case-insensitively, appended when absent, and selected.
TAnswerList ReadAnswerList(const TIniFile& ini, const QString& current);
// MsgCount and Msg1..Msgn; keys beyond n stay.
void WriteAnswerList(TIniFile& ini, const QStringList& lines);
// "增加": empty after trimming or already listed is ignored; cut to 100 bytes. True when added.
bool AddAnswer(QStringList& lines, const QString& text);
// "编辑": empty or already listed is ignored. True when replaced.
bool EditAnswer(QStringList& lines, int index, const QString& text);

// ---- network page --------------------------------------------------------------------------

struct TNetworkInput {
    bool UseGate = false;
    QString GateIp{};
    QString GatePort{};
    int ProxyClass = 0;
    QString ProxyHost{}, ProxyPort{}, ProxyUser{}, ProxyPass{};
};

enum class TNetworkError { None, NoServer, BadPort };

// The boxes from the in-memory values.
TNetworkInput CurrentNetwork();
// Checks the page. A port that is present but not a number from 1 to 65535 is refused
// whether the gateway is on or not; an empty port with the gateway off is 9000.
TNetworkError CheckNetwork(const TNetworkInput& input);
QString NetworkErrorText(TNetworkError error);
// Checks, sets the in-memory values and writes config/Im.ini.
TNetworkError SaveNetwork(const TNetworkInput& input);

// ---- paths ---------------------------------------------------------------------------------

// A sound file the program may play: an existing regular .wav file.
bool IsUsableSoundFile(const QString& path);
// An existing folder given by an absolute path.
bool IsUsableFolder(const QString& path);

// ---- start with the desktop ----------------------------------------------------------------

// The product name the entry is named after: the OEM application name when branding is on
// and it is not empty, else "Tavimo UC".
QString ProductName();
// $XDG_CONFIG_HOME/autostart/<product>.desktop
QString AutostartEntryPath();
bool AutostartEnabled();
// Creates the entry (program, working folder) or removes it; false on failure.
bool SetAutostart(bool enabled, const QString& program, const QString& workingFolder);

// ---- backup --------------------------------------------------------------------------------

// Copies the database file into folder (same file name), replacing a file there.
bool BackupDatabaseTo(const QString& databasePath, const QString& folder, QString* error = nullptr);
// Copies folder + the database's file name over the database file.
bool RestoreDatabaseFrom(const QString& databasePath, const QString& folder, QString* error = nullptr);

} // namespace settings
