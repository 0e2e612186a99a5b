#pragma once
// The structure version of an account's databases: DBINFO_<account>.ini in the account's
// folder remembers the program build that last brought the files up to date. When the
// program is newer, or the account is new, the files are backed up and the structure build
// runs (missing files, tables and columns are created).
#include <QString>
#include <QStringList>
#include <functional>

class TQvDatabase;

class TQvDBVersion {
public:
    explicit TQvDBVersion(TQvDatabase* database);

    // The build number of the running program: the version record's Build (VersionInfo),
    // unless one was set here (a negative number returns to the version record).
    static void SetProgramBuild(int build);
    static int ProgramBuild();

    // 0: files current; 1: new account; 2: program newer than the files.
    int Check();
    // Check, then Upgrade when the result is above 0.
    void CheckAndUpgrade();
    // Backs up the files, runs the structure build and records the program build. False on
    // an error, and at once once the run limit is reached.
    bool Upgrade();
    void ReportProgress(const QString& text);

    // The INI file and the backup files of the database object's account.
    QString VersionFilePath() const;
    QString UserBackupPath() const;
    QString LogBackupPath() const;

    QString ProgramVersion;
    QString StoredVersion;
    std::function<void(const QStringList&)> OnProgress;
    int RunCount() const { return m_runCount; }

private:
    TQvDatabase* m_db;
    int m_runCount = 0;
};
