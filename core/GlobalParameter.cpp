/*
 * Holds the program's folder paths in one static value and creates the folders at start-up. It
 * reads and writes the gate and proxy settings of Im.ini's CurrentConfig section through the
 * current account, and builds an account's folder path from its name. Until InitAppFolders or
 * SetAppPaths runs, AppPaths returns a default-constructed value with empty paths.
 */
#include "core/GlobalParameter.h"

#include "platform/IniFile.h"
#include "platform/ProgramFolder.h"

#include <QDir>
#include <QFileInfo>

namespace {
TAppPaths& paths()
{
    // Created on first use; every reader and SetAppPaths share this one value.
    static TAppPaths p;
    return p;
}
} // namespace

const TAppPaths& AppPaths()
{
    return paths();
}

void SetAppPaths(const TAppPaths& p)
{
    paths() = p;
}

namespace {
const QString kSection = QStringLiteral("CurrentConfig");
}

// Creates only the last level of the path, since QDir::mkdir does not create missing parent
// folders.
bool ForceFolder(const QString& path)
{
    const QFileInfo info(path);
    if (info.isDir())
        return true;
    // A file at the folder's path is not replaced; the caller gets false instead.
    if (info.exists())
        return false; // a file stands where the folder should be
    return QDir().mkdir(path);
}

bool InitAppFolders(QString* error)
{
    TAppPaths p;
    p.ProgramDir = programfolder::Path();
    p.DataDir = p.ProgramDir + QStringLiteral("data/");
    // Skins and Addins are resolved through programfolder::Resolve and get their trailing slash
    // afterwards; the other folders are plain joins.
    p.SkinsDir = programfolder::Resolve(p.ProgramDir + QStringLiteral("skins")) + u'/';
    p.TempDir = p.ProgramDir + QStringLiteral("temp/");
    p.BackupDir = p.ProgramDir + QStringLiteral("backup/");
    p.AddinsDir = programfolder::Resolve(p.ProgramDir + QStringLiteral("Addins")) + u'/';
    p.ConfigDir = p.ProgramDir + QStringLiteral("config/");
    p.GlobalConfigPath = p.ConfigDir + QStringLiteral("Im.ini");
    p.PhraseDbPath = p.DataDir + QStringLiteral("data.mdb");
    // The paths are published before any check, so they stay set even when entering or creating a
    // folder fails.
    SetAppPaths(p);

    // The working folder becomes the program folder, so later relative paths resolve against it.
    if (!QDir::setCurrent(p.ProgramDir)) {
        if (error)
            *error = QStringLiteral("cannot enter the program folder ") + p.ProgramDir;
        return false;
    }
    // The folders are created in this order and the first failure stops the loop; DataDir is not
    // in the list.
    for (const QString& folder : {p.SkinsDir, p.TempDir, p.BackupDir, p.AddinsDir, p.ConfigDir}) {
        if (!ForceFolder(folder)) {
            if (error)
                *error = QStringLiteral("cannot create folder ") + folder;
            return false;
        }
    }
    return true;
}

void LoadGateSettings()
{
    const TIniFile ini(AppPaths().GlobalConfigPath);
    // Only the value 1 turns the gate on; any other number reads as off.
    CurrentAccount().Server.UseGate = ini.ReadInteger(kSection, QStringLiteral("UseGate"), 0) == 1;
    CurrentAccount().Server.GateIp = ini.ReadString(kSection, QStringLiteral("GateIp"));
    CurrentAccount().Server.GatePort = ini.ReadInteger(kSection, QStringLiteral("GatePort"), 9900);
    CurrentAccount().Server.ProxyClass = ini.ReadInteger(kSection, QStringLiteral("ProxyClass"), 0);
    CurrentAccount().Server.ProxyHost = ini.ReadString(kSection, QStringLiteral("ProxyHost"));
    CurrentAccount().Server.ProxyPort = ini.ReadInteger(kSection, QStringLiteral("ProxyPort"), 0);
    CurrentAccount().Server.ProxyUser = ini.ReadString(kSection, QStringLiteral("ProxyUser"));
    CurrentAccount().Server.ProxyPass = ini.ReadString(kSection, QStringLiteral("ProxyPass"));
}

void SaveGateSettings()
{
    // Each value is written back under the same key and section it was read from, so a save
    // followed by a load gives the same values.
    TIniFile ini(AppPaths().GlobalConfigPath);
    ini.WriteInteger(kSection, QStringLiteral("UseGate"), CurrentAccount().Server.UseGate ? 1 : 0);
    ini.WriteString(kSection, QStringLiteral("GateIp"), CurrentAccount().Server.GateIp);
    ini.WriteInteger(kSection, QStringLiteral("GatePort"), CurrentAccount().Server.GatePort);
    ini.WriteInteger(kSection, QStringLiteral("ProxyClass"), CurrentAccount().Server.ProxyClass);
    ini.WriteString(kSection, QStringLiteral("ProxyHost"), CurrentAccount().Server.ProxyHost);
    ini.WriteInteger(kSection, QStringLiteral("ProxyPort"), CurrentAccount().Server.ProxyPort);
    ini.WriteString(kSection, QStringLiteral("ProxyUser"), CurrentAccount().Server.ProxyUser);
    ini.WriteString(kSection, QStringLiteral("ProxyPass"), CurrentAccount().Server.ProxyPass);
}

bool IsSafeAccountName(const QString& account)
{
    // Empty or whitespace-only names, and "." and "..", are refused because they would not name a
    // folder of their own.
    if (account.trimmed().isEmpty() || account == u"." || account == u"..")
        return false;
    for (QChar c : account)
        if (c == u'/' || c == u'\\' || c == u':' || c == QChar(0))
            return false;
    return true;
}

QString AccountFolder(const QString& account)
{
    // An unsafe name yields an empty string, not a path; callers must test for it.
    return IsSafeAccountName(account) ? AppPaths().ProgramDir + account + u'/' : QString();
}
