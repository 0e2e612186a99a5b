#include "core/QvDBVersion.h"

#include "core/GlobalParameter.h"
#include "core/QvDb.h"
#include "core/QvDbCatalog.h"
#include "core/WriteLog.h"
#include "core/u_Resource.h"
#include "platform/IniFile.h"

#include <QDir>
#include <QFileInfo>
#include <atomic>

namespace {

std::atomic<int> g_programBuild{-1}; // -1: the version record's build

const QString kSection = QStringLiteral("Globe");
const QString kKey = QStringLiteral("DataBaseVersion");

// Build numbers are compared as numbers: build 57 is newer than build 9. A text that is no
// number counts as 0 (an unreadable file is upgraded and rewritten).
qint64 buildNumber(const QString& text)
{
    bool ok = false;
    const qint64 n = text.trimmed().toLongLong(&ok);
    return ok && n > 0 ? n : 0;
}

QString accountFolder(const TQvDatabase* db)
{
    if (!CurrentAccount().UserDir.isEmpty())
        return CurrentAccount().UserDir.endsWith(u'/') ? CurrentAccount().UserDir
                                                       : CurrentAccount().UserDir + u'/';
    return AccountFolder(db->Account);
}

// Whether one of the files lacks a table the structure build makes: a first set-up cut
// short leaves the files without their tables (and without the version file).
bool tablesMissing(TQvDatabase& db)
{
    const QString connections[] = {TQvDatabase::ConnectionStringFor(db.UserDbPath),
                                   TQvDatabase::ConnectionStringFor(db.LogDbPath)};
    QStringList names[2];
    for (int i = 0; i < 2; ++i)
        db.GetTableNames(connections[i], names[i], true);
    for (const TQvTableDef& t : QvTableCatalog()) {
        if (t.db != TQvDbKind::User && t.db != TQvDbKind::Log)
            continue;
        if (!names[t.db == TQvDbKind::User ? 0 : 1].contains(t.name, Qt::CaseInsensitive))
            return true;
    }
    return false;
}

// A file that is missing or holds no table at all (emptied to 0 bytes, or a database without
// tables) has nothing to lose: it is set up as new whatever the version file says. A file that
// cannot be read is left alone.
bool fileWithoutTables(TQvDatabase& db)
{
    for (const QString& path : {db.UserDbPath, db.LogDbPath}) {
        if (path.isEmpty())
            continue;
        if (!QFileInfo::exists(path))
            return true;
        const TDbRows r =
            db.Query(TQvDatabase::ConnectionStringFor(path),
                     QStringLiteral("select count(*) as n from sqlite_master where type='table'"));
        if (r.ok && !r.isEmpty() && r.value(0, QStringLiteral("n")).toInt() == 0)
            return true;
    }
    return false;
}

} // namespace

TQvDBVersion::TQvDBVersion(TQvDatabase* database) : m_db(database) {}

void TQvDBVersion::SetProgramBuild(int build)
{
    g_programBuild = build;
}

int TQvDBVersion::ProgramBuild()
{
    const int set = g_programBuild;
    return set >= 0 ? set : int(VersionInfo().Build);
}

QString TQvDBVersion::VersionFilePath() const
{
    const QString folder = accountFolder(m_db);
    if (folder.isEmpty() || !IsSafeAccountName(m_db->Account))
        return {};
    return folder + QStringLiteral("DBINFO_") + m_db->Account + QStringLiteral(".ini");
}

QString TQvDBVersion::UserBackupPath() const
{
    return AppPaths().BackupDir + QStringLiteral("DB/") + m_db->Account + QStringLiteral("bak");
}

QString TQvDBVersion::LogBackupPath() const
{
    return AppPaths().BackupDir + QStringLiteral("DB/") + m_db->Account + QStringLiteral("logbak");
}

int TQvDBVersion::Check()
{
    ProgramVersion = QString::number(ProgramBuild());
    const QString file = VersionFilePath();
    if (!file.isEmpty() && QFileInfo::exists(file)) {
        StoredVersion = TIniFile(file).ReadString(kSection, kKey, QStringLiteral("0"));
        return buildNumber(ProgramVersion) > buildNumber(StoredVersion) ? 2 : 0;
    }
    // No version file: look for the account's files where they really lie, and into them:
    // files without every table are built as for a new account.
    if (m_db->UserDbPath.isEmpty() || m_db->LogDbPath.isEmpty() || !QFileInfo::exists(m_db->UserDbPath) ||
        !QFileInfo::exists(m_db->LogDbPath) || tablesMissing(*m_db)) {
        StoredVersion = QStringLiteral("0");
        return 1;
    }
    return 0;
}

void TQvDBVersion::CheckAndUpgrade()
{
    if (Check() > 0) {
        Upgrade();
    } else if (fileWithoutTables(*m_db)) {
        AppLog().Add(QStringLiteral("数据库文件中没有任何表，按新帐号建立结构"));
        m_db->BuildDatabases();
    }
}

bool TQvDBVersion::Upgrade()
{
    if (m_runCount > 3)
        return false;
    ++m_runCount;
    // Called before any check (a failed query of the field catalogue): the program's build
    // is still the one to record.
    if (ProgramVersion.isEmpty())
        ProgramVersion = QString::number(ProgramBuild());
    if (buildNumber(StoredVersion) > 0 && !m_db->Account.isEmpty() && IsSafeAccountName(m_db->Account)) {
        // The backup folder is made when missing, so that an upgrade never runs without one.
        QDir().mkpath(AppPaths().BackupDir + QStringLiteral("DB"));
        QString error;
        if (QFileInfo::exists(m_db->UserDbPath) &&
            !TQvDatabase::BackupDatabase(m_db->UserConnection, UserBackupPath(), &error))
            AppLog().Add(QStringLiteral("数据库备份失败: ") + error);
        if (QFileInfo::exists(m_db->LogDbPath) &&
            !TQvDatabase::BackupDatabase(m_db->LogConnection, LogBackupPath(), &error))
            AppLog().Add(QStringLiteral("数据库备份失败: ") + error);
    }
    ReportProgress(QStringLiteral("正在检查数据结构..."));
    if (!m_db->BuildDatabases())
        return false;
    ReportProgress(QStringLiteral("正在更新数据..."));
    const QString file = VersionFilePath();
    if (file.isEmpty())
        return false;
    // Files a newer build keeps (an upgrade asked for by a failed query) stay recorded as
    // that build's, so the check goes on leaving them alone.
    const QString recorded =
        buildNumber(StoredVersion) > buildNumber(ProgramVersion) ? StoredVersion : ProgramVersion;
    TIniFile ini(file);
    if (!ini.WriteString(kSection, kKey, recorded))
        return false;
    ++m_runCount;
    ReportProgress(QStringLiteral("数据检查完成."));
    return true;
}

void TQvDBVersion::ReportProgress(const QString& text)
{
    if (OnProgress)
        OnProgress(QStringList{text});
}
