// A table of an outside SQLite file (the older SMS program's address book kept as SQLite). The
// file is opened read only with its schema distrusted, and the read is bounded like the other
// readers: rows and cells as they are made, cell text, and a wall clock checked while SQLite
// works, so a view that never ends (a recursive one) stops with an error; cancel stops it too.
#include "core/tables/TableText.h"
#include "core/tables/Tables.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <sqlite3.h>

namespace tables {

using namespace detail;

namespace {

constexpr int kProgressSteps = 10000;    // virtual-machine steps between two looks at the clock
constexpr int kMaxValueBytes = 16 << 20; // a longer text or blob is an error, not a cell

struct TWatch {
    const TLimits& limits;
    QDeadlineTimer deadline;
    bool timedOut = false;
};

int Watch(void* context)
{
    auto* watch = static_cast<TWatch*>(context);
    if (watch->limits.cancel && watch->limits.cancel->load(std::memory_order_relaxed))
        return 1;
    if (watch->deadline.hasExpired()) {
        watch->timedOut = true;
        return 1;
    }
    return 0;
}

class TConnection {
public:
    ~TConnection() { sqlite3_close_v2(db); }
    sqlite3* db = nullptr;
};

class TStatement {
public:
    ~TStatement() { sqlite3_finalize(stmt); }
    sqlite3_stmt* stmt = nullptr;
};

QString QuotedName(const QString& name)
{
    return u'"' + QString(name).replace(u'"', QStringLiteral("\"\"")) + u'"';
}

} // namespace

bool ReadSqliteTable(const QString& path, const QString& table, const TLimits& limits, TTable& out,
                     QString* error)
{
    out = {};
    if (!CheckPlainFile(path, error))
        return false;
    if (QFileInfo(path).size() > limits.maxFileBytes) {
        SetError(error, FileTooLargeText(path, limits));
        return false;
    }
    TConnection c;
    if (sqlite3_open_v2(QFile::encodeName(path).constData(), &c.db,
                        SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK) {
        SetError(error, CannotOpenText(path));
        return false;
    }
    // A schema from outside runs no function that could reach beyond the read.
    sqlite3_db_config(c.db, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
    sqlite3_db_config(c.db, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
    sqlite3_db_config(c.db, SQLITE_DBCONFIG_ENABLE_TRIGGER, 0, nullptr);
    sqlite3_limit(c.db, SQLITE_LIMIT_LENGTH, kMaxValueBytes);
    sqlite3_limit(c.db, SQLITE_LIMIT_ATTACHED, 0);
    TWatch watch{limits, QDeadlineTimer(qint64(std::max(1, limits.readSeconds)) * 1000), false};
    sqlite3_progress_handler(c.db, kProgressSteps, &Watch, &watch);

    TStatement s;
    const QByteArray sql = (QStringLiteral("SELECT * FROM ") + QuotedName(table)).toUtf8();
    if (sqlite3_prepare_v2(c.db, sql.constData(), int(sql.size()), &s.stmt, nullptr) != SQLITE_OK) {
        SetError(error, QStringLiteral("%1中的表格%2无法读取: %3")
                            .arg(QFileInfo(path).fileName(), table, QString::fromUtf8(sqlite3_errmsg(c.db))));
        return false;
    }
    const int width = sqlite3_column_count(s.stmt);
    if (!CellsFit(0, width, limits, error))
        return false;
    QStringList names;
    for (int i = 0; i < width; ++i)
        names << QString::fromUtf8(sqlite3_column_name(s.stmt, i));
    TCellCount count(limits);
    int rc = SQLITE_OK;
    while ((rc = sqlite3_step(s.stmt)) == SQLITE_ROW) {
        if (!count.AddRow(width, error)) {
            out = {};
            return false;
        }
        QStringList row;
        row.reserve(width);
        for (int i = 0; i < width; ++i) {
            if (sqlite3_column_type(s.stmt, i) == SQLITE_NULL) {
                row << QString();
                continue;
            }
            const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(s.stmt, i));
            const int bytes = sqlite3_column_bytes(s.stmt, i);
            row << QString::fromUtf8(text, std::min(bytes, limits.maxCellChars * 4))
                       .left(limits.maxCellChars);
        }
        out.rows.push_back(std::move(row));
    }
    if (rc != SQLITE_DONE) {
        out = {};
        if (Cancelled(limits, error))
            return false;
        SetError(error,
                 watch.timedOut
                     ? QStringLiteral("读取%1超过%2秒").arg(table).arg(limits.readSeconds)
                     : QStringLiteral("无法读取%1: %2").arg(table, QString::fromUtf8(sqlite3_errmsg(c.db))));
        return false;
    }
    out.columns = UniqueColumns(names);
    return true;
}

} // namespace tables
