// Opening an account's databases and building their structure.
#include "core/QvDb.h"

#include "core/GlobalParameter.h"
#include "core/QvDBVersion.h"
#include "core/QvDb_conn.h"
#include "core/QvFieldsAdmin.h"
#include "core/WriteLog.h"
#include "core/u_Utils.h"
#include "platform/MessageBox.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <sqlite3.h>

using qvdb::TDbConnection;

namespace {

// The test ignores case, so a stored userfieldsex still counts as UserFieldsEx, and a column that
// differs only in case is not added a second time.
bool containsName(const QStringList& list, const QString& name)
{
    for (const QString& s : list)
        if (s.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

// The user type is one letter or digit; the account name must stay inside the program folder.
bool isSafeUserType(const QString& type)
{
    // Exactly one character, below 0x80, that is a letter or digit: "A" and "3" pass, while "AB",
    // an empty string and "é" fail.
    return type.size() == 1 && type[0].unicode() < 0x80 && type[0].isLetterOrNumber();
}

} // namespace

// Before an account is opened, only the shared database is set up, from DataDir; OpenUser later
// points it at ProgramDir + data/data.mdb.
TQvDatabase::TQvDatabase()
    : m_version(std::make_unique<TQvDBVersion>(this)), m_fields(std::make_unique<TQvFieldsAdmin>(this))
{
    SharedDbPath = AppPaths().DataDir + QStringLiteral("data.mdb");
    SharedConnection = ConnectionStringFor(SharedDbPath);
    if (!AppPaths().DataDir.isEmpty())
        qvdb::OwnFile(SharedDbPath);
}

TQvDatabase::~TQvDatabase() = default;

// Validates both names, creates the account folder, then sets the three paths and connection
// strings. Only after that does it run the version check, the field load and OnUserOpened, in that
// order. Each failure is logged and copied to error when a pointer is given.
bool TQvDatabase::OpenUser(QString* error)
{
    const auto fail = [&](const QString& text) {
        AppLog().Add(text);
        if (error)
            *error = text;
        return false;
    };
    if (!IsSafeAccountName(Account))
        return fail(QStringLiteral("account name not usable as a folder name"));
    if (!isSafeUserType(UserType))
        return fail(QStringLiteral("user type not usable in a file name"));
    const QStringList files = UserFiles();
    // Both checks above passed, so UserFiles returns two paths here. mkpath creates the folder of
    // the first path, including any missing parents.
    const QString folder = QFileInfo(files.value(0)).path();
    if (!QDir().mkpath(folder))
        return fail(QStringLiteral("cannot create the account folder ") + folder + u'/');
    UserDbPath = files[0];
    LogDbPath = files[1];
    SharedDbPath = AppPaths().ProgramDir + QStringLiteral("data/data.mdb");
    for (const QString& path : {UserDbPath, LogDbPath, SharedDbPath})
        qvdb::OwnFile(path);
    UserConnection = ConnectionStringFor(UserDbPath);
    LogConnection = ConnectionStringFor(LogDbPath);
    SharedConnection = ConnectionStringFor(SharedDbPath);
    // This runs after the connection strings are assigned, so these steps and the callback start
    // with this account's databases in place.
    m_version->CheckAndUpgrade();
    m_fields->Load();
    if (OnUserOpened)
        OnUserOpened();
    return true;
}

QStringList TQvDatabase::UserFiles() const
{
    // Returns an empty list for unusable names, so callers must check before indexing the result.
    if (!IsSafeAccountName(Account) || !isSafeUserType(UserType))
        return {};
    QString folder = CurrentAccount().UserDir.isEmpty() ? AccountFolder(Account) : CurrentAccount().UserDir;
    if (!folder.endsWith(u'/'))
        folder += u'/';
    // Example: UserType "A", Account "bob" and folder /x/acc/ give /x/acc/Abob.mdb and
    // /x/acc/Abob_log.mdb.
    const QString p = UserType + Account;
    return {folder + p + QStringLiteral(".mdb"), folder + p + QStringLiteral("_log.mdb")};
}

bool TQvDatabase::CheckFiles(const QStringList& paths, bool quickOnly, qvdb::TCheckStop* stop)
{
    for (const QString& path : paths)
        qvdb::OwnFile(path);
    return qvdb::CheckFiles(paths, quickOnly, stop);
}

// The order is: files, then a thread connection to each, then missing tables, then column
// upgrades. Because upgrading comes after creation, a table created just now already has every
// column, and only older files receive ALTERs.
bool TQvDatabase::BuildDatabases()
{
    if (!CreateDatabaseFile(UserDbPath) || !CreateDatabaseFile(LogDbPath))
        return false;
    QString error;
    if (!TDbConnection::ForThread(UserDbPath, false, &error) ||
        !TDbConnection::ForThread(LogDbPath, false, &error)) {
        AppLog().Add(QStringLiteral("数据库打开失败: ") + error);
        return false;
    }
    CreateMissingTables();
    UpgradeUserColumns();
    UpgradeLogColumns();
    return true;
}

bool TQvDatabase::CreateDatabaseFile(const QString& path)
{
    // Once AdoUnavailable is set, every later call fails at once, so the message box below is not
    // shown again.
    if (AdoUnavailable || path.isEmpty())
        return false;
    if (QFileInfo(path).isFile())
        return true;
    QString error;
    // The file must exist after the connection call; an open that leaves no file still counts as
    // failure.
    if (TDbConnection::ForThread(path, true, &error) && QFileInfo(path).isFile())
        return true;
    AppLog().Add(QStringLiteral("创建数据库失败: ") + path + QStringLiteral(" ") + error);
    AdoUnavailable = true;
    const QString caption = QCoreApplication::applicationName();
    TSkinMessage::Show(nullptr, QStringLiteral("您的系统不具备程序运行必要支持(MicroSoft ADO 组件)请先安装."),
                       TMessageKind::Information, caption.isEmpty() ? QStringLiteral("提示") : caption);
    return false;
}

void TQvDatabase::LoadTableDefaults(const TQvTableDef& table)
{
    // Chooses the connection by the table's database kind; Shared tables fall through to the last
    // branch.
    const QString& connection = table.db == TQvDbKind::User  ? UserConnection
                                : table.db == TQvDbKind::Log ? LogConnection
                                                             : SharedConnection;
    CreateTable(connection, table.name, table.columns);
    CreateIndexes(connection, table.name, table.indexes);
    if (!table.firstRows.isEmpty())
        ExecSQLBatch(connection, table.firstRows, true);
}

void TQvDatabase::CreateMissingTables()
{
    QStringList names;
    GetTableNames(LogConnection, names, true);
    for (const TQvTableDef& t : QvTableCatalog())
        if (t.db == TQvDbKind::Log && !containsName(names, t.name))
            LoadTableDefaults(t);

    // names now holds the per-account tables. Dropped scratch tables stay in the list, which does
    // not affect the loop below because no catalog name fits the scratch pattern.
    GetTableNames(UserConnection, names, true);
    // Staging tables an interrupted import left behind. Only the import's own names are
    // matched: a table that merely contains "tem" in its name is kept.
    for (const QString& name : std::as_const(names))
        if (IsImportScratchTable(name))
            DropTable(UserConnection, name);
    for (const TQvTableDef& t : QvTableCatalog())
        if (t.db == TQvDbKind::User && !containsName(names, t.name))
            LoadTableDefaults(t);
}

void TQvDatabase::CreateTable(const QString& connection, const QString& table, const TQvColumnTable& columns)
{
    QStringList defs;
    for (const TQvColumn& c : columns) {
        // For example, a key column gives 编号 autoincrement(1,1) primary key with no default
        // clause, and 通话时长, whose rule is empty, gives 通话时长 integer, two spaces, default 0.
        QString def = c.name + u' ' + c.type + u' ' + c.nullRule;
        if (!c.defaultExpr.isEmpty())
            def += QStringLiteral(" default ") + c.defaultExpr;
        defs << def;
    }
    ExecSQLBatch(connection,
                 QStringLiteral("create table ") + table + u'(' + defs.join(QStringLiteral(", ")) + u')',
                 true);
}

void TQvDatabase::CreateIndexes(const QString& connection, const QString& table, const TQvIndexTable& indexes)
{
    // The if not exists clause lets UpgradeUserColumns call this again on every build without
    // failing on indexes that already exist.
    for (const TQvIndex& index : indexes)
        ExecSQLBatch(connection,
                     QStringLiteral("create index if not exists ") + index.name + QStringLiteral(" on ") +
                         table + u'(' + index.fields + u')',
                     false);
}

void TQvDatabase::DropTable(const QString& connection, const QString& table)
{
    // The name is wrapped in brackets, and a ']' inside it would close the identifier early, so
    // such names are skipped and not dropped.
    if (table.contains(u']'))
        return;
    ExecSQLBatch(connection, QStringLiteral("drop table [") + table + u']', false);
}

void TQvDatabase::AddMissingColumns(const QString& connection, const QString& table,
                                    const TQvColumnTable& columns)
{
    QStringList existing;
    GetColumnNames(connection, table, existing);
    // An empty column list means the table could not be read. Nothing is added then, and the 用户表
    // ALTERs below are skipped as well.
    if (existing.isEmpty())
        return; // no such table (or no database)
    QStringList batch;
    for (const TQvColumn& c : columns) {
        if (containsName(existing, c.name))
            continue;
        QString add = QStringLiteral("ALTER TABLE ") + table + QStringLiteral(" add ") + c.name + u' ' +
                      c.type + u' ' + c.nullRule;
        if (!c.defaultExpr.isEmpty())
            add += QStringLiteral(" default ") + c.defaultExpr;
        batch << add;
        // A new column with a default is followed by an update that writes the default into every
        // row, so rows that existed before the column also get the value. For example, adding 记录类型
        // to 聊天记录 gives the ALTER with default 0 and then update 聊天记录 set 记录类型 = 0; 投递标识 has no
        // default and gets only the ALTER.
        if (!c.defaultExpr.isEmpty())
            batch << QStringLiteral("update ") + table + QStringLiteral(" set ") + c.name +
                         QStringLiteral(" = ") + c.defaultExpr;
    }
    if (!batch.isEmpty())
        ExecSQLBatch(connection, batch.join(QStringLiteral("\r\n")), true);
    if (table == QStringLiteral("用户表")) {
        // Jet widens the number columns here; SQLite keeps no declared widths, so these pass.
        ExecSQLBatch(connection,
                     QStringLiteral("ALTER TABLE 用户表 ALTER 手机 text(25)\r\nALTER TABLE 用户表 ALTER 电话 "
                                    "text(25)\r\nALTER TABLE 用户表 ALTER 传真 text(25)"),
                     true);
    }
}

void TQvDatabase::UpgradeUserColumns()
{
    // Tables are picked by name; a name missing from the catalog is passed over by the null check.
    for (const char* name : {"用户表", "目录表", "日程表"}) {
        if (const TQvTableDef* t = FindQvTable(QString::fromUtf8(name))) {
            AddMissingColumns(UserConnection, t->name, t->columns);
            CreateIndexes(UserConnection, t->name, t->indexes); // those a later build added
        }
    }
}

void TQvDatabase::UpgradeLogColumns()
{
    // Log tables only gain missing columns here; their indexes are created only when the table
    // itself is created.
    for (const char* name : {"SendLog_Overview", "SendLog_Detail", "发送明细表", "聊天记录"})
        if (const TQvTableDef* t = FindQvTable(QString::fromUtf8(name)))
            AddMissingColumns(LogConnection, t->name, t->columns);
}

bool TQvDatabase::BackupDatabase(const QString& connection, const QString& targetPath, QString* error)
{
    auto source = TDbConnection::ForThread(PathOfConnection(connection), false, error);
    if (!source)
        return false;
    // Removes any old target and its -wal and -shm companions first, so a leftover journal is not
    // paired with the fresh file.
    for (const QString& suffix : {QString(), QStringLiteral("-wal"), QStringLiteral("-shm")})
        QFile::remove(targetPath + suffix);
    sqlite3* target = nullptr;
    if (sqlite3_open_v2(targetPath.toUtf8().constData(), &target, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE,
                        nullptr) != SQLITE_OK) {
        if (error)
            *error =
                target ? QString::fromUtf8(sqlite3_errmsg(target)) : QStringLiteral("cannot create backup");
        // sqlite3_open_v2 can hand back a handle even when it fails, so the handle is closed in
        // both cases; closing a null handle does nothing.
        sqlite3_close_v2(target);
        return false;
    }
    bool ok = false;
    if (sqlite3_backup* b = sqlite3_backup_init(target, "main", source->handle(), "main")) {
        // A page count of -1 copies the whole database in one step. Only SQLITE_DONE means the
        // copy finished, and finish releases the backup object either way.
        const int rc = sqlite3_backup_step(b, -1);
        sqlite3_backup_finish(b);
        ok = rc == SQLITE_DONE;
    }
    if (!ok && error)
        *error = QString::fromUtf8(sqlite3_errmsg(target));
    sqlite3_close_v2(target);
    return ok;
}

bool TQvDatabase::CreateMdbFile(const QString& path, QStringList* log, QString* error)
{
    // An existing file counts as success and writes no log line.
    if (QFileInfo::exists(path))
        return true;
    AddLogLine(QStringLiteral("正在创建数据库: ") + path, log);
    if (!TDbConnection::ForThread(path, true, error) || !QFileInfo::exists(path))
        return false;
    AddLogLine(QStringLiteral("创建数据库(") + path + QStringLiteral(")成功"), log);
    return true;
}

bool TQvDatabase::CreatePhraseTables(QString* error)
{
    const QString path = PathOfConnection(SharedConnection);
    if (!CreateMdbFile(path, nullptr, error))
        return false;
    // The two statements run one after the other; the first error is reported.
    QString firstError;
    // Every statement runs even after one fails; only the first error text is kept.
    for (const QString& statement : PhraseTableStatements()) {
        QString e;
        if (ExecSQL(SharedConnection, statement, {}, &e) < 0 && firstError.isEmpty())
            firstError = e;
    }
    // On success firstError is empty, so error is cleared.
    if (error)
        *error = firstError;
    return firstError.isEmpty();
}
