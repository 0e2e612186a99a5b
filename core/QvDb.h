#pragma once
// The local databases: per signed-in account one database (address book, reminders, customer
// field catalogue) and one log database (conversations, inbox, send logs, call and meeting
// logs, recent contacts), and data/data.mdb shared by all accounts (the SMS phrases).
//
// The files keep their ".mdb" names but hold SQLite databases (WAL mode). Statements are
// written in the Jet dialect and pass through the adapter of core/JetSql.h. Text that comes
// from outside (typed, received, read from files) is bound to '?' placeholders, never pasted
// into the statement. Every thread keeps one open connection per file; nothing opens and
// closes a connection per call.
//
// Connection strings keep their usual form ("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=" +
// path + ";"); a bare path is accepted as well. They are never lower-cased.
#include "core/QvDbCatalog.h"

#include <QByteArrayView>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <atomic>
#include <functional>
#include <memory>
#include <vector>

class TQvDBVersion;
class TQvFieldsAdmin;
namespace qvdb {
class TCheckStop;
class TDbConnection;
struct TCursorState;
struct TStatementState;
} // namespace qvdb

// The outcome of one statement.
struct TDbExecResult {
    bool ok = false;
    qint64 rows = 0;         // rows inserted, changed or deleted (SELECT ... INTO: rows copied)
    qint64 lastInsertId = 0; // the key given to the last inserted row
    QString error;
};

// Rows read by a query. Values: null QVariant for NULL, qlonglong, double, QString, QByteArray.
struct TDbRows {
    bool ok = false;
    QString error;
    QStringList columns;
    std::vector<QVariantList> rows;

    int columnIndex(const QString& name) const; // without regard to case; -1 when absent
    QVariant value(int row, const QString& column) const;
    bool isEmpty() const { return rows.empty(); }
};

// A forward-only reader over a query, for large results or readers that stop early.
class TDbCursor {
public:
    TDbCursor();
    TDbCursor(TDbCursor&&) noexcept;
    TDbCursor& operator=(TDbCursor&&) noexcept;
    ~TDbCursor();

    bool ok() const;
    QString error() const;
    // Moves to the next row; false at the end or on an error (see ok()).
    bool next();
    int columnCount() const;
    QString columnName(int i) const;
    int columnIndex(const QString& name) const;
    QVariant value(int i) const;
    QVariant value(const QString& name) const;
    // The value as SQLite gives it as text (UTF-8), without a copy: valid until next();
    // null for NULL. For readers of many rows that decode later.
    QByteArrayView text(int i) const;
    qint64 integer(int i) const; // 0 for NULL or a missing column
    QVariantList row() const;
    void close();

private:
    friend class TQvDatabase;
    std::unique_ptr<qvdb::TCursorState> d;
};

// One statement run again and again with other values (the rows of an import): the connection
// and the statement's translation are looked up once, and a text that becomes one SQLite
// statement stays prepared between runs. Made by TQvDatabase::Prepare; used on the thread that
// made it, while the database stays open.
class TDbStatement {
public:
    // Runs the statement with its '?' values, as TQvDatabase::Exec would. A wrong number of
    // values is refused before anything runs.
    TDbExecResult Exec(const QVariantList& params) const;

private:
    friend class TQvDatabase;
    std::shared_ptr<qvdb::TStatementState> d;
};

class TQvDatabase {
public:
    // Sets the shared database's path and connection string; opens nothing.
    TQvDatabase();
    ~TQvDatabase();
    TQvDatabase(const TQvDatabase&) = delete;
    TQvDatabase& operator=(const TQvDatabase&) = delete;

    QString UserConnection, LogConnection, SharedConnection;
    QString UserDbPath, LogDbPath, SharedDbPath;
    // Set once a database file could not be created; the creation, execution and schema
    // routines then do nothing for the rest of the run.
    std::atomic<bool> AdoUnavailable{false};
    QString UserType = QStringLiteral("C");
    QString Account;

    TQvDBVersion* DBVersion() const { return m_version.get(); }
    // The customer field catalogue of the account, loaded by OpenUser.
    TQvFieldsAdmin& FieldsAdmin() const { return *m_fields; }
    // Run by OpenUser after the structure check (the customer field catalogue loads here).
    std::function<void()> OnUserOpened;

    // Opens the account's databases: creates the account folder, sets the paths, runs the
    // structure check and upgrade. Needs Account, UserType and (optionally) UserDir set.
    // False when the account name or user type could leave the program folder, or the folder
    // cannot be created.
    bool OpenUser(QString* error = nullptr);
    // The two files OpenUser opens (per-account database, log database) for Account,
    // UserType and UserDir; empty when they could leave the program folder.
    QStringList UserFiles() const;
    // Checks database files of the program's own (the account's) before they are first opened,
    // on any thread, so that opening them later costs no check. A file this program closed normally and finds
    // as it left it is settled by its header; quickOnly stops (false) before a file that must be read whole.
    // A stop ends the check (false); what it had not found is checked when the file opens.
    static bool CheckFiles(const QStringList& paths, bool quickOnly, qvdb::TCheckStop* stop = nullptr);
    // Creates the two per-account files, their missing tables, and adds missing columns.
    bool BuildDatabases();
    bool CreateDatabaseFile(const QString& path);
    void CreateMissingTables();
    void CreateTable(const QString& connection, const QString& table, const TQvColumnTable& columns);
    void CreateIndexes(const QString& connection, const QString& table, const TQvIndexTable& indexes);
    void DropTable(const QString& connection, const QString& table);
    void AddMissingColumns(const QString& connection, const QString& table, const TQvColumnTable& columns);
    void UpgradeUserColumns();
    void UpgradeLogColumns();
    // Creates one catalogue table with its indexes and first rows on its database.
    void LoadTableDefaults(const TQvTableDef& table);

    // Runs a batch; with oneStatementALine every non-empty line is a statement. A failing
    // statement is skipped. Returns the total rows affected, or -1 (error set) when the
    // database cannot be opened.
    int ExecSQLBatch(const QString& connection, const QString& sql, bool oneStatementALine,
                     QString* error = nullptr);
    // One statement with its '?' values. Returns the rows affected, or -1 with error set.
    int ExecSQL(const QString& connection, const QString& sql, const QVariantList& params = {},
                QString* error = nullptr);
    TDbExecResult Exec(const QString& connection, const QString& sql, const QVariantList& params = {});
    // The statement for running many times (see TDbStatement).
    TDbStatement Prepare(const QString& connection, const QString& sql);
    int ExecUserSQL(const QString& sql, bool oneStatementALine = false);
    // The third flag of the log form has no effect; it is kept for callers that pass it.
    int ExecLogSQL(const QString& sql, bool oneStatementALine = false, bool unused = false);
    // The connection strings under the names other units use for them.
    const QString& UserConnectionString() const { return UserConnection; }
    const QString& LogConnectionString() const { return LogConnection; }
    // "select " + field + " from [" + table + "]" [+ " where " + condition]: the first value as
    // an integer, or def when there is no row or the value is empty or null. ok is false on
    // an error (a missing table), which also gives def.
    int LookupValue(const QString& connection, const QString& table, int def, const QString& condition,
                    const QString& field, const QVariantList& params = {}, bool* ok = nullptr);
    TDbRows Query(const QString& connection, const QString& sql, const QVariantList& params = {});
    TDbCursor OpenCursor(const QString& connection, const QString& sql, const QVariantList& params = {});

    // Transactions on this thread's connection (nest as savepoints).
    bool BeginTransaction(const QString& connection, QString* error = nullptr);
    bool Commit(const QString& connection, QString* error = nullptr);
    bool Rollback(const QString& connection);

    // Schema: table names (system tables only with the flag), column catalogue values
    // ("COLUMN_NAME", "DATA_TYPE", "IS_NULLABLE", "COLUMN_DEFAULT", "COLUMN_HASDEFAULT",
    // "ORDINAL_POSITION", "CHARACTER_MAXIMUM_LENGTH", "TABLE_NAME").
    int GetTableNames(const QString& connection, QStringList& list, bool includeSystem);
    int GetSchemaValues(const QString& connection, const QString& table, QStringList& list,
                        const QString& schemaColumn);
    int GetColumnNames(const QString& connection, const QString& table, QStringList& list);

    // Copies a database consistently (the log of a WAL database included), replacing target.
    static bool BackupDatabase(const QString& connection, const QString& targetPath,
                               QString* error = nullptr);
    // Closes the connections to the given file (this thread at once, other threads at their
    // next use). Needed before a file is replaced or deleted.
    static void CloseConnections(const QString& connection);
    // Closes every connection of the calling thread.
    static void CloseThreadConnections();

    // data/data.mdb: creates the file when missing ("正在创建数据库: " / "创建数据库(...)成功"
    // go to the log list when given), and the phrase tables.
    static bool CreateMdbFile(const QString& path, QStringList* log = nullptr, QString* error = nullptr);
    bool CreatePhraseTables(QString* error = nullptr);

    static QString ConnectionStringFor(const QString& path);
    // The file of a connection string ("Data Source=..."), or the text itself when it is a path.
    static QString PathOfConnection(const QString& connection);
    // The ACE provider for statements or sources over .xlsx files; the text is not lower-cased.
    static QString AdjustConnectionString(const QString& connection, const QString& sql);

private:
    std::unique_ptr<TQvDBVersion> m_version;
    std::unique_ptr<TQvFieldsAdmin> m_fields;
};

// Scoped transaction: rolls back unless committed.
class TDbTransaction {
public:
    TDbTransaction(TQvDatabase& db, QString connection);
    ~TDbTransaction();
    bool ok() const { return m_open; }
    bool commit();

private:
    TQvDatabase& m_db;
    QString m_connection;
    bool m_open = false;
};

// The text as a literal part of a LIKE pattern written with "escape '\'": the wildcards and the
// escape character stand for themselves.
QString LikeLiteral(const QString& text);
