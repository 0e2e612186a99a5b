#pragma once
// Connections of TQvDatabase: one open SQLite connection per file and thread, with a small
// cache of prepared statements. Internal to the database object.
#include <QByteArray>
#include <QHash>
#include <QString>
#include <QVariant>
#include <memory>

struct sqlite3;
struct sqlite3_stmt;

namespace qvdb {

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
