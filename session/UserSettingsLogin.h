#pragma once
// The saved login of an account (User.cfg, section named after the account) and the list
// of accounts that have signed in on this installation (config/Users.txt).
#include <QByteArray>
#include <QString>
#include <QStringList>

// What the login panel shows for an account.
struct TLoginPanelState {
    QString Account;           // the account box text
    QString Password;          // the password box
    QString CompanyId;         // the company code box
    bool SavePassword = false; // "保存密码"
    bool AutoLogin = false;    // "自动登录"
    QStringList Accounts;      // the account box's list
};

// The stored form of a saved password: Base64 of the scrambled code-page-936 bytes, on one
// line (no line breaks, whatever its length).
QString EncodeSavedPassword(const QString& password);
// Reads the stored form back; line breaks and blanks inside the Base64 text are skipped.
QString DecodeSavedPassword(const QString& stored);

// The LocalPassword value of an account's section. Besides the quoted one-line form it
// reads the form older files may hold, where a line break inside the quotes split the
// value over several lines; continuationKeys (when given) receives the key names such
// lines appear under when the file is read as INI.
QString ReadLocalPassword(const QString& cfgPath, const QString& account,
                          QStringList* continuationKeys = nullptr);

// Fills the company code, the saved password and the two check boxes from the account's
// User.cfg. Nothing changes for an empty (trimmed) account. The password box keeps its
// text when no password is saved.
void LoadLoginSettings(const QString& account, TLoginPanelState& panel);

// What the login panel says when a file it takes the saved sign-in from (config/Im.ini, the
// account's User.cfg) is there but cannot be read (TIniFile::Damaged): the panel comes up
// without what the file held, and the file stays as it is until a new sign-in is saved, which
// first keeps a copy of it. Empty for a readable or a missing file (a first start).
QString UnreadableSignInNotice(const QString& iniPath);
// The account's User.cfg; empty when the account name cannot be a folder name.
QString LoginSettingsPath(const QString& account);

// After the first successful login of a sign-in: creates the account's folder, writes
// RecentUser to config/Im.ini and the login section to User.cfg, and adds the account
// to the account list (saved to the list file). False when the account name cannot be
// a folder name or a file cannot be written.
bool SaveLoginSettings(TLoginPanelState& panel);

// The server refused the account or its password: the saved password and the automatic
// sign-in of the account are dropped, so that the next start does not send the refused
// password again on its own. Only an existing User.cfg is changed (an unknown account gets
// no folder). True when the file was changed.
bool ForgetRefusedLogin(const QString& account);

// ---- the account list ----

// The list file: ConfigDir + fileName, where fileName is only a plain file name
// ("Users.txt" when empty or when it names a folder).
QString AccountListPath(const QString& fileName);
// The list file named by section Users, key Filename of an INI file (Im.ini at window
// creation, the account's User.cfg when the list is saved).
QString AccountListPathFrom(const QString& iniPath);
// One account a line, code page 936; blank lines are skipped. Empty when missing.
QStringList LoadAccountList(const QString& path);
bool SaveAccountList(const QString& path, const QStringList& accounts);
// Appends the account unless the list holds it (case-insensitive). True when added.
bool AddAccount(QStringList& accounts, const QString& account);

// Window creation: the account list and RecentUser of config/Im.ini, when the list file
// exists. False (panel unchanged) when there is no list file.
bool LoadAccountBox(TLoginPanelState& panel);
