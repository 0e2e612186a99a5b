#pragma once
// The import of the older SMS program's address book: its per-user databases in
// <installation>/data/users/, whose group tree (目录表) and contacts (用户表) are copied under a
// new top-level group "Pelgram数据". The whole copy is one transaction: a failure leaves nothing.
#include "core/tables/Tables.h"
#include "services/imports/ImportWriter.h"

#include <QString>
#include <QStringList>
#include <atomic>

class TQvDatabase;

class TPelgramImport {
public:
    static inline const QString RootName = QStringLiteral("Pelgram数据");
    static inline const QString OpenError = QStringLiteral("数据库打开错误");

    TPelgramImport(TQvDatabase& db, QString connection);

    // The folder beside the program's folder where the older program is usually installed.
    static QString DefaultInstallDir();
    // The databases listed for choosing: "*.mdb" in <dir>/data/users/ with names shorter than 15
    // characters, the log databases ("...log.mdb") left out.
    static QStringList FindDatabaseFiles(const QString& installDir);
    // Reads the older database (an Access file, or a SQLite file with the same tables) and
    // copies it. result.finished is false (with error) when nothing was copied.
    TImportResult Import(const QString& databasePath);
    // The older database is a SQLite file (read through the database layer, on the window's
    // thread) rather than an Access file.
    static bool IsSqliteFile(const QString& databasePath);
    // The two tables of an Access file, read without the database layer: any thread may run it
    // (cancel stops it). False when they cannot be read.
    static bool ReadAccess(const QString& databasePath, tables::TTable& groups, tables::TTable& contacts,
                           const std::atomic<bool>* cancel = nullptr);
    // Copies tables already read.
    TImportResult Copy(const tables::TTable& groups, const tables::TTable& contacts);

private:
    TQvDatabase& m_db;
    QString m_conn;
};
