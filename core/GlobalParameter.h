#pragma once
// The program's folders and installation settings. Folder values use '/' and end with '/'.
#include "core/Account.h"

#include <QString>

// The program's folders: fixed once at start-up by InitAppFolders and read-only after.
struct TAppPaths {
    QString ProgramDir;       // folder of the program (also the current folder)
    QString DataDir;          // ProgramDir + "data/"
    QString SkinsDir;         // ProgramDir + "skins/"
    QString TempDir;          // ProgramDir + "temp/"
    QString BackupDir;        // ProgramDir + "backup/"
    QString AddinsDir;        // ProgramDir + "Addins/"
    QString ConfigDir;        // ProgramDir + "config/"
    QString GlobalConfigPath; // ConfigDir + "Im.ini"
    QString PhraseDbPath;     // DataDir + "data.mdb"
};

// The folders of the running program (empty before InitAppFolders).
const TAppPaths& AppPaths();
// Sets the folders: InitAppFolders at start-up, and tests that give the program folders of their own.
void SetAppPaths(const TAppPaths& paths);

// Fixes the program's folders (AppPaths) from the program folder, makes it the current folder and
// creates skins/, temp/, backup/, Addins/ and config/ when missing. Returns false with
// an error text when the folder cannot be entered or a folder cannot be created.
bool InitAppFolders(QString* error = nullptr);
// Creates one folder (one level); false when it cannot be created or a file is in the way.
bool ForceFolder(const QString& path);

// Reads / writes the eight gateway and proxy keys of config/Im.ini (the account's Server).
void LoadGateSettings();
void SaveGateSettings();

// The account's folder for an account name as typed; empty when the name could leave
// the program folder (empty, ".", "..", or holding '/', '\', ':' or NUL).
QString AccountFolder(const QString& account);
bool IsSafeAccountName(const QString& account);
