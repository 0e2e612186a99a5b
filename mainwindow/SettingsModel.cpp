/*
 * Keeps the settings dialog's rules as free functions over plain inputs, so the dialog only moves
 * values between its boxes and these calls. Hotkey boxes are built with HotKeyPrefix and read back
 * with ParseHotKeyBox. The profile fragments are elements built with qvbody::Element over Base64
 * text. The reply list moves between the ini file's numbered keys and a QStringList. The network
 * page is checked by CheckNetwork before SaveNetwork sets CurrentAccount().Server and saves it,
 * while the autostart entry and the database backup work on files directly.
 */
#include "mainwindow/SettingsModel.h"

#include "core/GlobalParameter.h"
#include "core/QvDb.h"
#include "core/U_Actions_text.h"
#include "core/u_Resource.h"
#include "platform/Gbk.h"
#include "platform/IniFile.h"
#include "platform/SafeWrite.h"
#include "session/UserSettings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

using qvbody::Element;

namespace settings {

// ---- hotkeys -------------------------------------------------------------------------------

QString HotKeyPrefix(bool ctrl, bool alt, bool shift)
{
    // Modifiers are appended in the fixed order Ctrl, Alt, Shift, each followed by " + ", so
    // ParseHotKeyBox can find them by name whatever order they were pressed in.
    QString text;
    if (ctrl)
        text += QStringLiteral("CTRL + ");
    if (alt)
        text += QStringLiteral("ALT + ");
    if (shift)
        text += QStringLiteral("SHIFT + ");
    return text;
}

QString CaptureText(int keyCode, bool ctrl, bool alt, bool shift)
{
    // With no modifier held the box still shows Ctrl and Alt, the default combination, so the
    // prefix is never empty here. Example: key code 65 with only Shift held gives "SHIFT + A", and
    // with none held gives "CTRL + ALT + A".
    QString text = (ctrl || alt || shift) ? HotKeyPrefix(ctrl, alt, shift) : HotKeyPrefix(true, true, false);
    // Codes 48 to 122 cover the digits and the letters and a few signs between them. The character
    // is upper-cased, so 97 shows as "A".
    if (keyCode >= 48 && keyCode <= 122)
        return text + QChar(keyCode).toUpper();
    // A modifier alone or a key without a character: the box ends with "+ ".
    if (!text.endsWith(QStringLiteral("+ ")))
        text += QStringLiteral("+ ");
    return text;
}

THotKey DefaultMessageHotKey()
{
    return {QStringLiteral("S"), true, true, false};
}
THotKey DefaultScreenHotKey()
{
    return {QStringLiteral("A"), true, true, false};
}

QString HotKeyBoxText(const THotKey& key)
{
    return HotKeyPrefix(key.Ctrl, key.Alt, key.Shift) + key.Key;
}

bool ParseHotKeyBox(const QString& box, THotKey* out)
{
    // Example: "CTRL + ALT + ", left after only modifiers were pressed, is refused and out is left
    // unchanged.
    if (box.isEmpty() || box.back() == u' ')
        return false;
    // The key is the last character alone: "CTRL + ALT + S" gives Key "S", Ctrl and Alt true,
    // Shift false.
    out->Key = box.right(1);
    out->Ctrl = box.contains(QStringLiteral("CTRL"));
    out->Alt = box.contains(QStringLiteral("ALT"));
    out->Shift = box.contains(QStringLiteral("SHIFT"));
    return true;
}

bool AcceptNumberKey(QChar c)
{
    const char16_t u = c.unicode();
    // Codes 3, 22 and 8 are Ctrl+C, Ctrl+V and backspace as control characters, and 13 is Enter;
    // letters and every other character are refused.
    return u == 3 || u == 22 || u == 7 || u == 8 || u == 13 || (u >= u'0' && u <= u'9');
}

// ---- profile -------------------------------------------------------------------------------

QString EncodeText(const QString& text)
{
    return qvbody::Base64Text(text);
}

TPasswordCheck CheckPasswordChange(const QString& oldPassword, const QString& newPassword,
                                   const QString& confirm, const QString& currentPassword)
{
    // The checks run in this order, so a wrong old password is reported before an empty new one.
    // Ok needs the old password to equal the current one, and the new and confirm boxes to be
    // equal and non-empty.
    if (oldPassword != currentPassword)
        return TPasswordCheck::WrongOld;
    if (newPassword.isEmpty())
        return TPasswordCheck::NoNew;
    if (confirm.isEmpty())
        return TPasswordCheck::NoConfirm;
    if (newPassword != confirm)
        return TPasswordCheck::Mismatch;
    return TPasswordCheck::Ok;
}

QString PasswordCheckText(TPasswordCheck check)
{
    switch (check) {
    case TPasswordCheck::WrongOld:
        return QStringLiteral("原密码错误");
    case TPasswordCheck::NoNew:
        return QStringLiteral("请输入新密码");
    case TPasswordCheck::NoConfirm:
        return QStringLiteral("请输入确认密码");
    case TPasswordCheck::Mismatch:
        return QStringLiteral("密码确认失败, 请检查两次输入密码是否一致");
    case TPasswordCheck::Ok:
        break;
    }
    return {};
}

QString PasswordFragment(const QString& newPassword, const QString& userId)
{
    return Element(QStringLiteral("密码"), EncodeText(newPassword)) + Element(QStringLiteral("id"), userId);
}

QString ProfileFragment(const TProfileInput& input, const QString& currentPassword, const QString& userId)
{
    QString fragment =
        Element(QStringLiteral("姓名"), EncodeText(input.Name)) +
        Element(QStringLiteral("性别"), input.Male ? QStringLiteral("true") : QStringLiteral("false")) +
        Element(QStringLiteral("电子邮件"), EncodeText(input.Email)) +
        Element(QStringLiteral("电话"), EncodeText(input.Phone)) +
        Element(QStringLiteral("手机"), EncodeText(input.Mobile)) +
        Element(QStringLiteral("传真"), EncodeText(input.Fax)) +
        Element(QStringLiteral("应急电话"), EncodeText(input.EmergencyPhone));
    // The password check decides silently: when it fails, the fragment is still built, just
    // without the password element, so the other profile fields are sent anyway.
    if (CheckPasswordChange(input.OldPassword, input.NewPassword, input.ConfirmPassword, currentPassword) ==
        TPasswordCheck::Ok)
        return fragment + PasswordFragment(input.NewPassword, userId);
    return fragment + Element(QStringLiteral("id"), userId);
}

QString ClearPictureFragment(const QString& userId)
{
    return Element(QStringLiteral("id"), userId) + Element(QStringLiteral("头像序号"), QStringLiteral("0"));
}

// ---- automatic replies ---------------------------------------------------------------------

TAnswerList ReadAnswerList(const TIniFile& ini, const QString& current)
{
    TAnswerList list;
    // The value -1 marks a missing MsgCount, and only that brings in the built-in replies; a
    // stored MsgCount of 0 gives an empty list before current is added.
    const int count = ini.ReadInteger(usercfg::AnswerSection, QStringLiteral("MsgCount"), -1);
    if (count == -1)
        list.Lines = BuiltInReplies;
    for (int i = 1; i <= count; ++i)
        list.Lines << ini.ReadString(usercfg::AnswerSection, QStringLiteral("Msg") + QString::number(i));
    // A case-insensitive match selects the existing line, so "Busy" and "busy" are not both
    // listed. Otherwise current is appended and selected: with the three built-in lines and an
    // unknown current text, Selected is 3.
    for (int i = 0; i < list.Lines.size(); ++i)
        if (list.Lines[i].compare(current, Qt::CaseInsensitive) == 0) {
            list.Selected = i;
            return list;
        }
    list.Lines << current;
    list.Selected = int(list.Lines.size()) - 1;
    return list;
}

void WriteAnswerList(TIniFile& ini, const QStringList& lines)
{
    // Keys are numbered from 1 to match ReadAnswerList. Writing a shorter list leaves higher Msg
    // keys in the file, but MsgCount keeps them from being read.
    ini.WriteInteger(usercfg::AnswerSection, QStringLiteral("MsgCount"), int(lines.size()));
    for (int i = 0; i < lines.size(); ++i)
        ini.WriteString(usercfg::AnswerSection, QStringLiteral("Msg") + QString::number(i + 1), lines[i]);
}

static bool Listed(const QStringList& lines, const QString& text)
{
    return lines.contains(text, Qt::CaseInsensitive);
}

bool AddAnswer(QStringList& lines, const QString& text)
{
    // The blank test uses the trimmed text, but the stored text keeps its blanks. The cut to 100
    // bytes happens before the duplicate test, so a long text that matches a listed line once cut
    // is refused.
    if (text.trimmed().isEmpty())
        return false;
    const QString cut = gbk::truncate(text, 100);
    if (Listed(lines, cut))
        return false;
    lines << cut;
    return true;
}

bool EditAnswer(QStringList& lines, int index, const QString& text)
{
    // A text equal to any listed line is refused, including the line being edited, so replacing a
    // line with itself or a case change of it returns false.
    if (index < 0 || index >= lines.size() || text.isEmpty() || Listed(lines, text))
        return false;
    lines[index] = text;
    return true;
}

// ---- network page --------------------------------------------------------------------------

TNetworkInput CurrentNetwork()
{
    return {CurrentAccount().Server.UseGate,
            CurrentAccount().Server.GateIp,
            QString::number(CurrentAccount().Server.GatePort),
            CurrentAccount().Server.ProxyClass,
            CurrentAccount().Server.ProxyHost,
            QString::number(CurrentAccount().Server.ProxyPort),
            CurrentAccount().Server.ProxyUser,
            CurrentAccount().Server.ProxyPass};
}

static bool ParsePort(const QString& text, int* port)
{
    bool ok = false;
    const int value = text.trimmed().toInt(&ok);
    // Surrounding blanks are allowed. Anything that is not a whole number from 1 to 65535 leaves
    // *port untouched.
    if (!ok || value < 1 || value > 65535)
        return false;
    *port = value;
    return true;
}

TNetworkError CheckNetwork(const TNetworkInput& input)
{
    int port = 0;
    // The address is required only with the gateway on, but the port is checked whenever the
    // gateway is on or the box is not empty. Example: gateway off with port "abc" gives BadPort;
    // gateway off with port "" gives None.
    if (input.UseGate && input.GateIp.trimmed().isEmpty())
        return TNetworkError::NoServer;
    if (input.UseGate || !input.GatePort.trimmed().isEmpty())
        if (!ParsePort(input.GatePort, &port))
            return TNetworkError::BadPort;
    return TNetworkError::None;
}

QString NetworkErrorText(TNetworkError error)
{
    switch (error) {
    case TNetworkError::NoServer:
        return QStringLiteral("请输入服务器ip地址");
    case TNetworkError::BadPort:
        return QStringLiteral("请输入服务器端口");
    case TNetworkError::None:
        break;
    }
    return {};
}

TNetworkError SaveNetwork(const TNetworkInput& input)
{
    if (const TNetworkError error = CheckNetwork(input); error != TNetworkError::None)
        return error;
    // The value 9000 stays when the port box is empty, because ParsePort leaves port untouched on
    // failure; CheckNetwork has already refused every other bad port.
    int port = 9000;
    ParsePort(input.GatePort, &port);
    CurrentAccount().Server.UseGate = input.UseGate;
    CurrentAccount().Server.GateIp = input.GateIp;
    CurrentAccount().Server.GatePort = port;
    CurrentAccount().Server.ProxyClass = input.ProxyClass;
    CurrentAccount().Server.ProxyHost = input.ProxyHost;
    bool ok = false;
    // The proxy port is not range-checked: any integer text is kept, and anything else becomes 0.
    const int proxyPort = input.ProxyPort.trimmed().toInt(&ok);
    CurrentAccount().Server.ProxyPort = ok ? proxyPort : 0;
    CurrentAccount().Server.ProxyUser = input.ProxyUser;
    CurrentAccount().Server.ProxyPass = input.ProxyPass;
    SaveGateSettings();
    return TNetworkError::None;
}

// ---- paths ---------------------------------------------------------------------------------

bool IsUsableSoundFile(const QString& path)
{
    const QFileInfo info(path);
    // The suffix test ignores case, so "ring.WAV" passes. A relative path is refused even when the
    // file exists.
    return info.isAbsolute() && info.isFile() &&
           info.suffix().compare(QStringLiteral("wav"), Qt::CaseInsensitive) == 0;
}

bool IsUsableFolder(const QString& path)
{
    const QFileInfo info(path);
    return !path.isEmpty() && info.isAbsolute() && info.isDir();
}

// ---- start with the desktop ----------------------------------------------------------------

QString ProductName()
{
    if (Branding().OemMode && !Branding().mText_AppName.isEmpty())
        return Branding().mText_AppName;
    return QStringLiteral("Tavimo UC");
}

QString AutostartEntryPath()
{
    // With the default name this is the user's config folder followed by "/autostart/Tavimo
    // UC.desktop".
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/autostart/") + ProductName() + QStringLiteral(".desktop");
}

bool AutostartEnabled()
{
    return QFileInfo::exists(AutostartEntryPath());
}

// Quotes a value for the Exec key of a desktop entry.
static QString DesktopQuoted(const QString& value)
{
    QString escaped = value;
    // The backslash is escaped first; done later, it would double the backslashes just added
    // before the quote, backtick and dollar. Example: a"b becomes "a\"b" once quoted.
    for (const char* c : {"\\", "\"", "`", "$"})
        escaped.replace(QLatin1String(c), QStringLiteral("\\") + QLatin1String(c));
    return u'"' + escaped + u'"';
}

bool SetAutostart(bool enabled, const QString& program, const QString& workingFolder)
{
    const QString path = AutostartEntryPath();
    // Turning autostart off succeeds when there is no entry or the entry was removed.
    if (!enabled)
        return !QFileInfo::exists(path) || QFile::remove(path);
    // A newline in either value would start a new key in the entry, so such values are refused, as
    // is a relative program path.
    if (!QFileInfo(program).isAbsolute() || program.contains(u'\n') || workingFolder.contains(u'\n'))
        return false;
    // The autostart folder may not exist yet. The result of mkpath is not checked, so a failure
    // only shows up in the write.
    QDir().mkpath(QFileInfo(path).absolutePath());
    const QString entry = QStringLiteral("[Desktop Entry]\nType=Application\nName=") + ProductName() +
                          QStringLiteral("\nExec=") + DesktopQuoted(program) + QStringLiteral("\nPath=") +
                          workingFolder + QStringLiteral("\nX-GNOME-Autostart-enabled=true\n");
    return safewrite::WriteFile(path, entry.toUtf8());
}

// ---- backup --------------------------------------------------------------------------------

bool BackupDatabaseTo(const QString& databasePath, const QString& folder, QString* error)
{
    if (!IsUsableFolder(folder) || !QFileInfo(databasePath).isFile()) {
        if (error)
            *error = QStringLiteral("no such database or folder");
        return false;
    }
    // The copy keeps the database's file name: a database named im.db backed up into /backup
    // becomes /backup/im.db.
    const QString target = QDir(folder).filePath(QFileInfo(databasePath).fileName());
    return TQvDatabase::BackupDatabase(databasePath, target, error);
}

bool RestoreDatabaseFrom(const QString& databasePath, const QString& folder, QString* error)
{
    // The source is built from the folder and the database's own file name, so only a file named
    // like the one BackupDatabaseTo writes is found.
    const QString source = QDir(folder).filePath(QFileInfo(databasePath).fileName());
    if (!IsUsableFolder(folder) || !QFileInfo(source).isFile()) {
        if (error)
            *error = QStringLiteral("no backup in the folder");
        return false;
    }
    // Connections to the database are closed before it is overwritten, and those to the backup
    // after it has been read. The copy's result is returned either way.
    TQvDatabase::CloseConnections(databasePath);
    const bool ok = TQvDatabase::BackupDatabase(source, databasePath, error);
    TQvDatabase::CloseConnections(source);
    return ok;
}

} // namespace settings
