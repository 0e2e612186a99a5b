#pragma once
// Connections of TQvDatabase: one open SQLite connection per file and thread, with a small
// cache of prepared statements. Internal to the database object.
#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <memory>

struct sqlite3;
struct sqlite3_stmt;

namespace qvdb {

class TCheckStop;

// A file this program keeps for itself (the account's databases, data/data.mdb): found
// damaged, it is set aside by rename, with its -wal, -shm and -journal (`<name>.damaged`, a
// number added when that is taken), and a new one is started. A file a person hands in (a
// backup to restore, a file to import) is only refused. The person is told once, in one box,
// of the files set aside together.
void OwnFile(const QString& path);

// Finds what each file is before it is opened, so that a later open on any thread needs no
// check (see the verdicts in QvDb_conn.cpp). quickOnly: only what a header read settles;
// false when a file needs to be read whole. A stop ends it (false).
bool CheckFiles(const QStringList& paths, bool quickOnly, TCheckStop* stop = nullptr);

class TDbConnection {
public:
    ~TDbConnection();
    // This thread's connection to the file; create makes the file when missing.
    static std::shared_ptr<TDbConnection> ForThread(const QString& path, bool create, QString* error);
    static void CloseAll(const QString& path); // this thread now, other threads at next use
    static void CloseThread();
    static QString KeyOf(const QString& path);

    sqlite3* handle() const { return m_db; }
    const QString& path() const { return m_path; }
    QString lastError() const;

    // A prepared statement for the first SQL statement of the text; rest receives the text
    // after it. Texts holding one statement are cached. Give it back with release().
    // nullptr without error: the text held no statement.
    sqlite3_stmt* prepare(const QString& sql, QString* error, QString* rest = nullptr);
    void release(sqlite3_stmt* stmt);
    // Runs a statement without results (pragmas, savepoints); false with error set.
    bool run(const char* sql, QString* error = nullptr);

private:
    TDbConnection() = default;

    sqlite3* m_db = nullptr;
    QString m_path;
    int m_generation = 0;
    bool m_counted = false; // among the file's open connections
    bool m_opened = false;  // opened: its close is a normal one
    QHash<QString, sqlite3_stmt*> m_cache;
    QHash<sqlite3_stmt*, bool> m_busy; // statements handed out; value: owned by the cache
};

bool BindValue(sqlite3_stmt* stmt, int index, const QVariant& value);
// The same for a statement run row after row: text is made into UTF-8 in `buffer`, which the
// caller keeps unchanged until the statement has run, so that it is neither allocated nor
// copied per value.
bool BindValueInto(sqlite3_stmt* stmt, int index, const QVariant& value, QByteArray& buffer);
QVariant ColumnValue(sqlite3_stmt* stmt, int index);

} // namespace qvdb
