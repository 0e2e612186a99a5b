#include "core/GlobalParameter.h"

#include "platform/IniFile.h"
#include "platform/ProgramFolder.h"

#include <QDir>
#include <QFileInfo>

namespace {
TAppPaths& paths()
{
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

bool UseGate = false;
QString GateIp;
int GatePort = 9900;
int ProxyClass = 0;
QString ProxyHost;
int ProxyPort = 0;
QString ProxyUser;
QString ProxyPass;

namespace {
const QString kSection = QStringLiteral("CurrentConfig");
}

bool ForceFolder(const QString& path)
{
    const QFileInfo info(path);
    if (info.isDir())
        return true;
    if (info.exists())
        return false; // a file stands where the folder should be
    return QDir().mkdir(path);
}

bool InitAppFolders(QString* error)
{
    TAppPaths p;
    p.ProgramDir = programfolder::Path();
    p.DataDir = p.ProgramDir + QStringLiteral("data/");
    p.SkinsDir = programfolder::Resolve(p.ProgramDir + QStringLiteral("skins")) + u'/';
    p.TempDir = p.ProgramDir + QStringLiteral("temp/");
    p.BackupDir = p.ProgramDir + QStringLiteral("backup/");
    p.AddinsDir = programfolder::Resolve(p.ProgramDir + QStringLiteral("Addins")) + u'/';
    p.ConfigDir = p.ProgramDir + QStringLiteral("config/");
    p.GlobalConfigPath = p.ConfigDir + QStringLiteral("Im.ini");
    p.PhraseDbPath = p.DataDir + QStringLiteral("data.mdb");
    SetAppPaths(p);

    if (!QDir::setCurrent(p.ProgramDir)) {
        if (error)
            *error = QStringLiteral("cannot enter the program folder ") + p.ProgramDir;
        return false;
    }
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
    UseGate = ini.ReadInteger(kSection, QStringLiteral("UseGate"), 0) == 1;
    GateIp = ini.ReadString(kSection, QStringLiteral("GateIp"));
    GatePort = ini.ReadInteger(kSection, QStringLiteral("GatePort"), 9900);
    ProxyClass = ini.ReadInteger(kSection, QStringLiteral("ProxyClass"), 0);
    ProxyHost = ini.ReadString(kSection, QStringLiteral("ProxyHost"));
    ProxyPort = ini.ReadInteger(kSection, QStringLiteral("ProxyPort"), 0);
    ProxyUser = ini.ReadString(kSection, QStringLiteral("ProxyUser"));
    ProxyPass = ini.ReadString(kSection, QStringLiteral("ProxyPass"));
}

void SaveGateSettings()
{
    TIniFile ini(AppPaths().GlobalConfigPath);
    ini.WriteInteger(kSection, QStringLiteral("UseGate"), UseGate ? 1 : 0);
    ini.WriteString(kSection, QStringLiteral("GateIp"), GateIp);
    ini.WriteInteger(kSection, QStringLiteral("GatePort"), GatePort);
    ini.WriteInteger(kSection, QStringLiteral("ProxyClass"), ProxyClass);
    ini.WriteString(kSection, QStringLiteral("ProxyHost"), ProxyHost);
    ini.WriteInteger(kSection, QStringLiteral("ProxyPort"), ProxyPort);
    ini.WriteString(kSection, QStringLiteral("ProxyUser"), ProxyUser);
    ini.WriteString(kSection, QStringLiteral("ProxyPass"), ProxyPass);
}

bool IsSafeAccountName(const QString& account)
{
    if (account.trimmed().isEmpty() || account == u"." || account == u"..")
        return false;
    for (QChar c : account)
        if (c == u'/' || c == u'\\' || c == u':' || c == QChar(0))
            return false;
    return true;
}

QString AccountFolder(const QString& account)
{
    return IsSafeAccountName(account) ? AppPaths().ProgramDir + account + u'/' : QString();
}
