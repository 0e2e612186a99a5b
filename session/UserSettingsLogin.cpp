/*
 * Stores and restores an account's saved sign-in and the installation's account list. The saved
 * password is read from the account's User.cfg by a plain line scan (ReadLocalPassword) that also
 * accepts a value split over several lines, while every other key goes through TIniFile.
 * SaveLoginSettings and ForgetRefusedLogin both first collect the keys such split lines leave
 * behind and delete them, then write the new values. The account list is a text file whose name
 * comes from section Users of an INI file and whose path is built from ConfigDir plus a plain file
 * name.
 */
#include "session/UserSettingsLogin.h"

#include "core/GlobalParameter.h"
#include "core/u_Utils.h"
#include "platform/Gbk.h"
#include "platform/IniFile.h"
#include "platform/ProgramFolder.h"
#include "platform/SafeWrite.h"
#include "session/UserSettings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

// Keys of the section named after the account, except RecentUser, which goes to section
// CurrentConfig.
const QString kLocalPassword = QStringLiteral("LocalPassword");
const QString kEnableSavePassword = QStringLiteral("EnableSaveLocalPassword");
const QString kEnableAutoLogin = QStringLiteral("EnableAutoLogin");
const QString kCompanyId = QStringLiteral("CompanyId");
const QString kRecentUser = QStringLiteral("RecentUser");
const QString kDefaultListName = QStringLiteral("Users.txt");

// A file that is missing or cannot be opened gives no lines, so callers treat it as empty.
QStringList fileLines(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return TIniFile::TextLines(file.readAll());
}

bool isSectionLine(const QString& trimmed)
{
    return trimmed.startsWith(u'[') && trimmed.endsWith(u']');
}

// The key name the INI reader gives a line: the text before the first '=', trimmed.
QString iniKeyOf(const QString& line)
{
    const qsizetype eq = line.indexOf(u'=');
    return (eq < 0 ? line : line.left(eq)).trimmed();
}

} // namespace

// Code-page-936 bytes, passed through ScrambleText, then Base64, which gives one line of Latin-1
// text.
QString EncodeSavedPassword(const QString& password)
{
    return QString::fromLatin1(ScrambleText(gbk::encode(password)).toBase64());
}

QString DecodeSavedPassword(const QString& stored)
{
    QByteArray b64 = stored.toLatin1();
    // Quotes are dropped wherever they stand, so a value read with its quotes still decodes.
    b64.replace('"', QByteArray());
    // the decoder skips line breaks and blanks between the characters
    return gbk::decode(ScrambleText(QByteArray::fromBase64(b64)));
}

// The file is scanned line by line rather than through TIniFile, so that a quoted value broken
// over lines can be put back together.
QString ReadLocalPassword(const QString& cfgPath, const QString& account, QStringList* continuationKeys)
{
    if (continuationKeys)
        continuationKeys->clear();
    const QStringList lines = fileLines(cfgPath);
    bool inSection = false;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QString trimmed = lines[i].trimmed();
        if (isSectionLine(trimmed)) {
            // The section name is trimmed and compared without case. A later header with the same
            // name starts matching again.
            inSection =
                trimmed.mid(1, trimmed.size() - 2).trimmed().compare(account, Qt::CaseInsensitive) == 0;
            continue;
        }
        // The first LocalPassword key found in a matching section is the one returned.
        if (!inSection || iniKeyOf(lines[i]).compare(kLocalPassword, Qt::CaseInsensitive) != 0)
            continue;
        QString value = lines[i].mid(lines[i].indexOf(u'=') + 1).trimmed();
        // A value without an opening quote is returned as it stands.
        if (!value.startsWith(u'"'))
            return value;
        value.remove(0, 1);
        if (value.endsWith(u'"'))
            return value.chopped(1);
        // A line break inside the quotes: the value goes on up to the closing quote.
        for (qsizetype j = i + 1; j < lines.size(); ++j) {
            const QString next = lines[j].trimmed();
            if (isSectionLine(next))
                break;
            if (continuationKeys && !iniKeyOf(lines[j]).isEmpty())
                continuationKeys->append(iniKeyOf(lines[j]));
            const qsizetype quote = next.indexOf(u'"');
            if (quote >= 0)
                return value + next.left(quote);
            value += next;
        }
        return value;
    }
    return {};
}

QString UnreadableSignInNotice(const QString& iniPath)
{
    // Empty when no path is given or when the file reads as undamaged.
    if (iniPath.isEmpty() || !TIniFile(iniPath).Damaged())
        return {};
    return QStringLiteral("保存的登录信息无法读取，文件已损坏：%1\n请重新填写登录信息。这个文件保持原样，"
                          "下次保存登录信息时会先把它另存为 %2。")
        .arg(QDir::toNativeSeparators(iniPath),
             QDir::toNativeSeparators(QFileInfo(TIniFile::DamagedCopyName(iniPath)).fileName()));
}

QString LoginSettingsPath(const QString& account)
{
    const QString folder = AccountFolder(account.trimmed());
    return folder.isEmpty() ? QString() : usercfg::PathIn(folder);
}

void LoadLoginSettings(const QString& account, TLoginPanelState& panel)
{
    const QString name = account.trimmed();
    if (name.isEmpty())
        return;
    const QString cfgPath = LoginSettingsPath(name);
    const TIniFile ini(cfgPath);
    // Without a path there is nothing to scan, so the stored password stays empty.
    const QString stored = cfgPath.isEmpty() ? QString() : ReadLocalPassword(cfgPath, name);
    panel.CompanyId = ini.ReadString(name, kCompanyId);
    // Save-password is only checked when a stored password exists and its flag is 1. Otherwise the
    // password box keeps its text.
    if (!stored.isEmpty()) {
        panel.SavePassword = ini.ReadInteger(name, kEnableSavePassword, 0) == 1;
        if (panel.SavePassword)
            panel.Password = DecodeSavedPassword(stored);
    } else {
        panel.SavePassword = false;
    }
    // Automatic sign-in is read whether or not a password is saved.
    panel.AutoLogin = ini.ReadInteger(name, kEnableAutoLogin, 0) == 1;
}

bool SaveLoginSettings(TLoginPanelState& panel)
{
    const QString account = panel.Account;
    QString folder = AccountFolder(account);
    if (!folder.isEmpty())
        folder = programfolder::Resolve(folder); // an existing folder in another case is the same account
    if (folder.isEmpty() || !ForceFolder(folder))
        return false;

    TIniFile global(AppPaths().GlobalConfigPath);
    // Each write is placed before `&& ok`, so it still runs after an earlier one has failed. The
    // result is false if any write failed.
    bool ok = global.WriteString(usercfg::Section, kRecentUser, account);

    const QString cfgPath = usercfg::PathIn(folder);
    QStringList brokenLines;
    // The split-value keys are removed before the new one-line value is written, so they cannot be
    // read back as separate keys.
    ReadLocalPassword(cfgPath, account, &brokenLines);
    TIniFile cfg(cfgPath);
    for (const QString& key : brokenLines) // remains of a value an older writer split over lines
        cfg.DeleteKey(account, key);
    ok = cfg.WriteString(usercfg::Section, kRecentUser, account) && ok;
    if (panel.SavePassword) {
        ok =
            cfg.WriteString(account, kLocalPassword, u'"' + EncodeSavedPassword(panel.Password) + u'"') && ok;
        ok = cfg.WriteInteger(account, kEnableSavePassword, 1) && ok;
    } else {
        // When the password is not saved, an empty value and flag 0 replace any earlier saved
        // password.
        ok = cfg.WriteString(account, kLocalPassword, QString()) && ok;
        ok = cfg.WriteInteger(account, kEnableSavePassword, 0) && ok;
    }
    ok = cfg.WriteInteger(account, kEnableAutoLogin, panel.AutoLogin ? 1 : 0) && ok;
    ok = cfg.WriteString(account, kCompanyId, panel.CompanyId) && ok;

    // The list file is the one named in this User.cfg's Users section, or Users.txt when none is
    // named.
    AddAccount(panel.Accounts, account);
    return SaveAccountList(AccountListPathFrom(cfgPath), panel.Accounts) && ok;
}

bool ForgetRefusedLogin(const QString& account)
{
    QString folder = AccountFolder(account.trimmed());
    if (folder.isEmpty())
        return false;
    folder = programfolder::Resolve(folder);
    const QString cfgPath = usercfg::PathIn(folder);
    // An account without a User.cfg gets no file, and the function returns false.
    if (!QFileInfo::exists(cfgPath))
        return false;
    const QString name = account.trimmed();
    QStringList brokenLines;
    ReadLocalPassword(cfgPath, name, &brokenLines);
    TIniFile cfg(cfgPath);
    for (const QString& key : brokenLines)
        cfg.DeleteKey(name, key);
    // Password, save flag and automatic sign-in are all cleared together. True only when all three
    // writes succeed.
    bool ok = cfg.WriteString(name, kLocalPassword, QString());
    ok = cfg.WriteInteger(name, kEnableSavePassword, 0) && ok;
    ok = cfg.WriteInteger(name, kEnableAutoLogin, 0) && ok;
    return ok;
}

// ---- the account list ----

QString AccountListPath(const QString& fileName)
{
    // Any separator, drive colon, "." or ".." falls back to Users.txt. For example, "../x" gives
    // Users.txt.
    QString name = fileName.trimmed();
    if (name.isEmpty() || name.contains(u'/') || name.contains(u'\\') || name.contains(u':') ||
        name == u"." || name == u"..")
        name = kDefaultListName;
    return programfolder::Resolve(AppPaths().ConfigDir + name);
}

QString AccountListPathFrom(const QString& iniPath)
{
    const TIniFile ini(iniPath);
    return AccountListPath(
        ini.ReadString(usercfg::UsersSection, QStringLiteral("Filename"), kDefaultListName));
}

QStringList LoadAccountList(const QString& path)
{
    QStringList accounts;
    // Lines are kept untrimmed; only blank ones are dropped.
    for (const QString& line : fileLines(path))
        if (!line.trimmed().isEmpty())
            accounts << line;
    return accounts;
}

bool SaveAccountList(const QString& path, const QStringList& accounts)
{
    QString text;
    // Every entry, the last one included, ends with CR LF. The text is encoded as code page 936.
    for (const QString& a : accounts)
        text += a + QStringLiteral("\r\n");
    return safewrite::WriteFile(path, gbk::encode(text));
}

bool AddAccount(QStringList& accounts, const QString& account)
{
    // "Bob" is not added to a list that holds "bob".
    if (accounts.contains(account, Qt::CaseInsensitive))
        return false;
    accounts << account;
    return true;
}

bool LoadAccountBox(TLoginPanelState& panel)
{
    // Both the list file's name and the preselected account come from Im.ini.
    const QString path = AccountListPathFrom(AppPaths().GlobalConfigPath);
    if (!QFileInfo::exists(path))
        return false;
    panel.Accounts = LoadAccountList(path);
    panel.Account = TIniFile(AppPaths().GlobalConfigPath).ReadString(usercfg::Section, kRecentUser);
    return true;
}
