#include "core/QvDb_check.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <sqlite3.h>

namespace qvdb {

namespace {

TFileCheck failed(TFileCheck state, const QString& why, const QString& path, QString* error)
{
    if (error)
        *error = why + QStringLiteral(": ") + path;
    return state;
}

// SQLite's own words for a file that is not a whole database, so that callers read it so.
bool damagedCode(int rc)
{
    return (rc & 0xFF) == SQLITE_CORRUPT || (rc & 0xFF) == SQLITE_NOTADB;
}

struct TCheckConnection {
    sqlite3* db = nullptr;
    sqlite3_stmt* stmt = nullptr;
    ~TCheckConnection()
    {
        sqlite3_finalize(stmt);
        sqlite3_close_v2(db);
    }
};

} // namespace

TFileCheck CheckWithoutWriting(const QString& path, QString* error)
{
    const QTemporaryDir folder;
    if (!folder.isValid())
        return failed(TFileCheck::Unchecked,
                      QStringLiteral("cannot check the database: ") + folder.errorString(), path, error);
    const QString copy = folder.filePath(QStringLiteral("check.db"));
    for (const QString& suffix : {QString(), QStringLiteral("-wal"), QStringLiteral("-shm")}) {
        if (!suffix.isEmpty() && !QFileInfo::exists(path + suffix))
            continue;
        QFile source(path + suffix);
        if (!source.copy(copy + suffix))
            return failed(TFileCheck::Unchecked,
                          QStringLiteral("cannot check the database: ") + source.errorString(), path + suffix,
                          error);
        QFile::setPermissions(copy + suffix, QFile::ReadOwner | QFile::WriteOwner);
    }

    TCheckConnection c;
    int rc = sqlite3_open_v2(QFile::encodeName(copy).constData(), &c.db,
                             SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc == SQLITE_OK) {
        sqlite3_extended_result_codes(c.db, 1);
        rc = sqlite3_prepare_v2(c.db, "PRAGMA quick_check(1)", -1, &c.stmt, nullptr);
    }
    if (rc == SQLITE_OK)
        rc = sqlite3_step(c.stmt);
    if (rc == SQLITE_ROW) {
        const QString result =
            QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(c.stmt, 0)));
        if (result == QLatin1String("ok"))
            return TFileCheck::Sound;
        return failed(TFileCheck::Damaged,
                      QStringLiteral("database disk image is malformed (%1)").arg(result), path, error);
    }
    const QString why =
        c.db ? QString::fromUtf8(sqlite3_errmsg(c.db)) : QStringLiteral("cannot open the copy");
    if (damagedCode(rc))
        return failed(TFileCheck::Damaged, why, path, error);
    return failed(TFileCheck::Unchecked, QStringLiteral("cannot check the database: ") + why, path, error);
}

} // namespace qvdb
