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
    // The bounds of reading an older database: an address book's rows, and a minute.
    static tables::TLimits ReadLimits();
    // The two tables of the older database (an Access file or a SQLite file), read without the
    // database layer within limits: any thread may run it (limits.cancel stops it). False (error
    // set) when they cannot be read.
    static bool ReadTables(const QString& databasePath, tables::TTable& groups, tables::TTable& contacts,
                           const tables::TLimits& limits = ReadLimits(), QString* error = nullptr);
    // Copies tables already read.
    TImportResult Copy(const tables::TTable& groups, const tables::TTable& contacts);

private:
    TQvDatabase& m_db;
    QString m_conn;
};
