#pragma once
// Process-wide folders and installation settings. Folder values use '/' and end with '/'.
#include <QString>

extern QString ProgramDir;       // folder of the program (also the current folder)
extern QString DataDir;          // ProgramDir + "data/"
extern QString SkinsDir;         // ProgramDir + "skins/"
extern QString TempDir;          // ProgramDir + "temp/"
extern QString BackupDir;        // ProgramDir + "backup/"
extern QString AddinsDir;        // ProgramDir + "Addins/"
extern QString ConfigDir;        // ProgramDir + "config/"
extern QString GlobalConfigPath; // ConfigDir + "Im.ini"
extern QString PhraseDbPath;     // DataDir + "data.mdb"
extern QString UserDir;          // the account's folder, set by a successful sign-in

// Gateway and proxy settings of config/Im.ini, section CurrentConfig.
extern bool UseGate;
extern QString GateIp;
extern int GatePort;
extern int ProxyClass; // 0 none, 1 SOCKS 5
extern QString ProxyHost;
extern int ProxyPort;
extern QString ProxyUser;
extern QString ProxyPass;

// Fixes the folder globals from the program folder, makes it the current folder and
// creates skins/, temp/, backup/, Addins/ and config/ when missing. Returns false with
// an error text when the folder cannot be entered or a folder cannot be created.
bool InitAppFolders(QString* error = nullptr);
// Creates one folder (one level); false when it cannot be created or a file is in the way.
bool ForceFolder(const QString& path);

// Reads / writes the eight gateway and proxy keys of config/Im.ini.
void LoadGateSettings();
void SaveGateSettings();

// The account's folder for an account name as typed; empty when the name could leave
// the program folder (empty, ".", "..", or holding '/', '\', ':' or NUL).
QString AccountFolder(const QString& account);
bool IsSafeAccountName(const QString& account);
