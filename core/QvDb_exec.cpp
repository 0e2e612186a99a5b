// Statement execution of TQvDatabase: translation, binding, outside sources, cursors.
#include "core/QvDb.h"

#include "core/JetSql.h"
#include "core/JetSqlExternal.h"
#include "core/QvDb_conn.h"
#include "core/TurnBatch.h"

#include <QRegularExpression>
#include <algorithm>
#include <cmath>
#include <sqlite3.h>

using qvdb::TDbConnection;

namespace qvdb {

// Holds an open cursor's rows: the statement runTranslation left stepping, the column names, and
// the temporary tables that must outlive the run because the open statement may still read them.
struct TCursorState {
    std::shared_ptr<TDbConnection> conn;
    sqlite3_stmt* stmt = nullptr;
    QStringList columns;
    QStringList tempTables;
    QString error;
    bool failed = false;
    bool pendingRow = false; // the first row was stepped to while opening
    // Set when the query had no rows at open, or when next() stepped past the last row; from then
    // on value() and next() give nothing.
    bool atEnd = false;

    ~TCursorState() { finish(); }
    // Can be called more than once: OpenCursor calls it on failure and the destructor calls it
    // again, but the second call does nothing because conn was reset by the first.
    void finish()
    {
        if (conn) {
            conn->release(stmt);
            stmt = nullptr;
            // These are the tables of outside sources and targets. Dropping them here ends their
            // life with the cursor and not with runTranslation, since the open statement may still
            // read them.
            for (const QString& t : std::as_const(tempTables))
                conn->run(QStringLiteral("DROP TABLE IF EXISTS temp.\"%1\"").arg(t).toUtf8().constData());
            tempTables.clear();
        }
        conn.reset();
    }
};

// A prepared TDbStatement: its connection and translation, and the SQLite statement kept
// between runs when the translation is one plain statement.
struct TStatementState {
    // The connection Prepare took for the calling thread; every Exec of this statement runs on it.
    std::shared_ptr<TDbConnection> conn;
    jetsql::TTranslation translation;
    QString error; // the connection could not be opened
    sqlite3_stmt* stmt = nullptr;
    bool prepared = false;         // stmt was looked for (it stays null when the text needs the full run)
    std::vector<QByteArray> texts; // the text bound to each value of stmt, until its next run

    // Gives the kept statement back to the connection that prepared it.
    ~TStatementState()
    {
        if (conn)
            conn->release(stmt);
    }
};

} // namespace qvdb

namespace {

using qvdb::TCursorState;

// Doubles any inner quote and wraps the name, so a"b becomes "a""b" and can be spliced into SQL as
// one identifier.
QString quoteIdent(const QString& name)
{
    QString v = name;
    v.replace(u'"', QStringLiteral("\"\""));
    return u'"' + v + u'"';
}

// Loads the outside tables a statement reads into temporary tables named by their alias.
bool loadSources(TDbConnection& c, const jetsql::TTranslation& tr, QStringList& temps, QString* error)
{
    // Each source becomes a temporary table named by its alias. The translated SQL reads it under
    // that name, so the tables must exist before any step runs.
    for (const jetsql::TExternalRef& ref : tr.sources) {
        const auto source = jetsql::FindExternalSource(ref);
        if (!source) {
            *error = QStringLiteral("no reader for the outside source [%1].[%2]").arg(ref.raw, ref.table);
            return false;
        }
        jetsql::TExternalTable table;
        if (!source->Load(ref, table, error))
            return false;
        QStringList cols;
        for (int i = 0; i < table.columns.size(); ++i) {
            // A column with a blank name, or with a name already taken (case ignored), is named by
            // its position. For example, Name, an empty name and name become Name, F2 and F3.
            QString name = table.columns[i].trimmed();
            bool clash = name.isEmpty();
            for (const QString& have : std::as_const(cols))
                if (have.compare(name, Qt::CaseInsensitive) == 0)
                    clash = true;
            cols << (clash ? QStringLiteral("F%1").arg(i + 1) : name);
        }
        if (cols.isEmpty()) {
            *error = QStringLiteral("the outside table [%1] has no columns").arg(ref.table);
            return false;
        }
        QStringList defs, marks;
        for (const QString& col : std::as_const(cols)) {
            defs << quoteIdent(col) + QStringLiteral(" TEXT");
            marks << QStringLiteral("?");
        }
        const QString name = quoteIdent(ref.alias);
        // The table is dropped first so that a table left under the same alias is replaced and not
        // appended to.
        if (!c.run(QStringLiteral("DROP TABLE IF EXISTS temp.%1").arg(name).toUtf8().constData(), error) ||
            !c.run(QStringLiteral("CREATE TEMP TABLE %1(%2)").arg(name, defs.join(u',')).toUtf8().constData(),
                   error))
            return false;
        // The alias is recorded before rows are inserted, so the caller drops the table even when
        // loading stops partway.
        temps << ref.alias;
        sqlite3_stmt* ins =
            c.prepare(QStringLiteral("INSERT INTO temp.%1 VALUES(%2)").arg(name, marks.join(u',')), error);
        if (!ins)
            return false;
        for (const QVariantList& row : table.rows) {
            // A short row is padded with nulls. Values past the last column are ignored. All
            // values are stored in TEXT columns.
            for (int i = 0; i < cols.size(); ++i)
                qvdb::BindValue(ins, i + 1, i < row.size() ? row[i] : QVariant());
            if (sqlite3_step(ins) != SQLITE_DONE) {
                *error = c.lastError();
                c.release(ins);
                return false;
            }
            // The reset lets the same insert take the next row; the next row's binds overwrite
            // these values.
            sqlite3_reset(ins);
        }
        c.release(ins);
    }
    return true;
}

// Reads back each target's temporary table, which the steps filled under the target's alias, and
// hands its columns and rows to the target's writer.
bool storeTargets(TDbConnection& c, const jetsql::TTranslation& tr, QString* error)
{
    for (const jetsql::TExternalRef& ref : tr.targets) {
        const auto source = jetsql::FindExternalSource(ref);
        if (!source) {
            *error = QStringLiteral("no writer for the outside source [%1].[%2]").arg(ref.raw, ref.table);
            return false;
        }
        jetsql::TExternalTable table;
        sqlite3_stmt* sel =
            c.prepare(QStringLiteral("SELECT * FROM temp.%1").arg(quoteIdent(ref.alias)), error);
        if (!sel)
            return false;
        for (int i = 0; i < sqlite3_column_count(sel); ++i)
            table.columns << QString::fromUtf8(sqlite3_column_name(sel, i));
        while (sqlite3_step(sel) == SQLITE_ROW) {
            QVariantList row;
            for (int i = 0; i < table.columns.size(); ++i)
                row << qvdb::ColumnValue(sel, i);
            table.rows.push_back(row);
        }
        c.release(sel);
        if (!source->Store(ref, table, error))
            return false;
    }
    return true;
}

// Puts the real default of an added column into the stored table definition. Changing a
// default does not touch the stored rows, so SQLite allows it through writable_schema.
bool patchDefault(TDbConnection& c, const jetsql::TStep& step, QString* error)
{
    sqlite3* db = c.handle();
    // The current schema version is read first, so it can be raised by one once the stored
    // definition is edited.
    int version = 0;
    {
        sqlite3_stmt* s = c.prepare(QStringLiteral("PRAGMA schema_version"), error);
        if (!s)
            return false;
        if (sqlite3_step(s) == SQLITE_ROW)
            version = sqlite3_column_int(s, 0);
        c.release(s);
    }
    // Gets the stored CREATE text of the table, matching the table name without regard to case.
    sqlite3_stmt* s = c.prepare(
        QStringLiteral("SELECT sql FROM sqlite_master WHERE type='table' AND name=? COLLATE NOCASE"), error);
    if (!s)
        return false;
    qvdb::BindValue(s, 1, step.table);
    QString sql;
    if (sqlite3_step(s) == SQLITE_ROW)
        sql = qvdb::ColumnValue(s, 0).toString();
    c.release(s);
    // The last match is replaced; SQLite appends an added column at the end of the stored
    // definition.
    const qsizetype at = sql.lastIndexOf(step.oldDef);
    if (at < 0) {
        *error = QStringLiteral("column definition not found in %1").arg(step.table);
        return false;
    }
    sql.replace(at, step.oldDef.size(), step.newDef);
    // Writing sqlite_master is only allowed while writable_schema is on; it is turned back off
    // below whatever the outcome.
    if (!c.run("PRAGMA writable_schema=ON", error))
        return false;
    bool ok = false;
    s = c.prepare(
        QStringLiteral("UPDATE sqlite_master SET sql=? WHERE type='table' AND name=? COLLATE NOCASE"), error);
    if (s) {
        qvdb::BindValue(s, 1, sql);
        qvdb::BindValue(s, 2, step.table);
        ok = sqlite3_step(s) == SQLITE_DONE;
        if (!ok)
            *error = c.lastError();
        c.release(s);
    }
    // Raising schema_version makes SQLite read the edited definition again instead of using the
    // schema it has cached.
    if (ok)
        ok = c.run(QStringLiteral("PRAGMA schema_version=%1").arg(version + 1).toUtf8().constData(), error);
    c.run("PRAGMA writable_schema=OFF");
    Q_UNUSED(db);
    return ok;
}

QString TooFewParameters()
{
    return QStringLiteral("the statement needs more parameters than were given");
}

QString TooManyParameters()
{
    return QStringLiteral("more parameters were given than the statement has");
}

// Whether what follows a statement's text holds no further statement.
bool NothingFollows(const QString& rest)
{
    // For example, " ;\n" gives true and "; SELECT 1" gives false.
    return std::all_of(rest.cbegin(), rest.cend(), [](QChar ch) { return ch.isSpace() || ch == u';'; });
}

// Shared by every step of one translation. paramIndex carries on from step to step, so
// placeholders take parameters in order across all statements: with 2 and then 1 placeholders and
// parameters a, b, c, the first gets a and b and the second gets c.
struct TRunContext {
    const QVariantList* params = nullptr;
    int paramIndex = 0;
    TCursorState* cursor = nullptr; // receives the last statement when it gives rows
};

// Prepares and runs each statement of the text in turn, cutting off what prepare has read each
// time. lastStep tells whether the text is the translation's final step, whose final statement may
// feed the cursor.
bool runSql(TDbConnection& c, const QString& text, bool lastStep, TRunContext& ctx, QString* error)
{
    QString rest = text;
    while (true) {
        QString after;
        sqlite3_stmt* s = c.prepare(rest, error, &after);
        if (!s) {
            // prepare gives null with no error when only blanks or comments remain.
            if (!error->isEmpty())
                return false;
            return true; // nothing left but blanks or comments
        }
        const int wanted = sqlite3_bind_parameter_count(s);
        for (int i = 1; i <= wanted; ++i) {
            if (ctx.paramIndex >= ctx.params->size()) {
                *error = TooFewParameters();
                c.release(s);
                return false;
            }
            qvdb::BindValue(s, i, ctx.params->at(ctx.paramIndex++));
        }
        const bool isLast = NothingFollows(after);
        int rc = sqlite3_step(s);
        // The statement is handed to the cursor unreleased and with its first row already stepped;
        // the cursor's finish() gives it back later.
        if (rc == SQLITE_ROW && isLast && lastStep && ctx.cursor) {
            ctx.cursor->stmt = s;
            ctx.cursor->pendingRow = true;
            for (int i = 0; i < sqlite3_column_count(s); ++i)
                ctx.cursor->columns << QString::fromUtf8(sqlite3_column_name(s, i));
            return true;
        }
        // Rows of statements that do not feed a cursor are stepped through and discarded.
        while (rc == SQLITE_ROW)
            rc = sqlite3_step(s);
        if (rc != SQLITE_DONE) {
            *error = c.lastError();
            c.release(s);
            return false;
        }
        if (isLast && lastStep && ctx.cursor) {
            // A query without rows: keep its column names for the reader.
            for (int i = 0; i < sqlite3_column_count(s); ++i)
                ctx.cursor->columns << QString::fromUtf8(sqlite3_column_name(s, i));
            ctx.cursor->atEnd = true;
        }
        c.release(s);
        if (isLast)
            return true;
        // Goes on with the text after the statement just run.
        rest = after;
    }
}

// Runs a translated statement. With a cursor, the last statement's rows stay open in it.
TDbExecResult runTranslation(TDbConnection& c, const jetsql::TTranslation& tr, const QVariantList& params,
                             TCursorState* cursor)
{
    TDbExecResult res;
    // A translation error stops the run before any connection work is done.
    if (!tr.error.isEmpty()) {
        res.error = tr.error;
        return res;
    }
    QString error;
    QStringList temps;
    // Work spanning several steps or outside tables runs inside a savepoint, so a failure can undo
    // all of it. A cursor run is never guarded, because its statement stays open after this
    // function returns.
    const bool guarded = !cursor && (tr.steps.size() > 1 || !tr.sources.empty() || !tr.targets.empty());
    if (guarded && !c.run("SAVEPOINT jet_statement", &error)) {
        res.error = error;
        return res;
    }
    // If loading fails, ok is false and the steps loop does not run, but the cleanup below still
    // drops any tables already made.
    bool ok = loadSources(c, tr, temps, &error);
    TRunContext ctx;
    ctx.params = &params;
    ctx.cursor = cursor;
    for (size_t i = 0; ok && i < tr.steps.size(); ++i) {
        const jetsql::TStep& step = tr.steps[i];
        // The rows a step itself changed; what triggers changed in other tables does not count.
        const sqlite3_int64 before = sqlite3_total_changes64(c.handle());
        if (step.kind == jetsql::TStep::PatchDefault)
            ok = patchDefault(c, step, &error);
        else
            ok = runSql(c, step.sql, i + 1 == tr.steps.size(), ctx, &error);
        // sqlite3_changes64 keeps the count of the last INSERT, UPDATE or DELETE. Comparing total
        // changes first stops a step such as CREATE TABLE from adding an earlier statement's count
        // again.
        if (sqlite3_total_changes64(c.handle()) != before)
            res.rows += sqlite3_changes64(c.handle());
    }
    // Parameters left unused make the run fail even though every step succeeded.
    if (ok && ctx.paramIndex < params.size()) {
        ok = false;
        error = TooManyParameters();
    }
    // When the translation names a count table, its row count replaces the changed-row total.
    if (ok && !tr.countTable.isEmpty()) {
        sqlite3_stmt* s = c.prepare(QStringLiteral("SELECT count(*) FROM ") + tr.countTable, &error);
        if (s && sqlite3_step(s) == SQLITE_ROW)
            res.rows = sqlite3_column_int64(s, 0);
        c.release(s);
    }
    if (ok)
        ok = storeTargets(c, tr, &error);
    // Targets' tables are added so they are dropped, or kept with the cursor, only after
    // storeTargets has written them out.
    for (const jetsql::TExternalRef& ref : tr.targets)
        temps << ref.alias;
    if (cursor && ok) {
        cursor->tempTables = temps;
    } else {
        for (const QString& t : std::as_const(temps))
            c.run(QStringLiteral("DROP TABLE IF EXISTS temp.%1").arg(quoteIdent(t)).toUtf8().constData());
    }
    // ROLLBACK TO leaves the savepoint open, so it is always released afterwards, committing
    // whatever remains.
    if (guarded) {
        if (!ok)
            c.run("ROLLBACK TO jet_statement");
        c.run("RELEASE jet_statement");
    }
    res.ok = ok;
    res.error = ok ? QString() : error;
    // Read from the connection even when the run failed; it then reflects the last successful
    // insert.
    res.lastInsertId = sqlite3_last_insert_rowid(c.handle());
    return res;
}

// Converts a looked-up value to int. Null, missing or blank values give def with ok still true;
// text that is not a number gives def with ok false.
int toIntDef(const QVariant& v, int def, bool* ok)
{
    *ok = true;
    if (!v.isValid() || v.isNull())
        return def;
    if (v.typeId() == QMetaType::LongLong)
        return int(v.toLongLong());
    // Exact halves go to the even neighbour: 2.5 gives 2, 3.5 gives 4, -2.5 gives -2. Other values
    // round to nearest, so 2.6 gives 3.
    if (v.typeId() == QMetaType::Double) {
        const double d = v.toDouble();
        double r = std::round(d);
        if (std::fabs(d - std::trunc(d)) == 0.5)
            r = 2.0 * std::round(d / 2.0);
        return int(r);
    }
    const QString text = v.toString().trimmed();
    if (text.isEmpty())
        return def;
    bool good = false;
    // Number text is rounded half away from zero instead, so "2.5" gives 3.
    const double d = text.toDouble(&good);
    if (!good) {
        *ok = false;
        return def;
    }
    return int(std::llround(d));
}

} // namespace

// ---------------------------------------------------------------- rows and cursors

int TDbRows::columnIndex(const QString& name) const
{
    // Case is ignored, and the first matching column wins.
    for (int i = 0; i < columns.size(); ++i)
        if (columns[i].compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

QVariant TDbRows::value(int row, const QString& column) const
{
    const int c = columnIndex(column);
    // An unknown row or column gives an invalid QVariant.
    if (row < 0 || row >= int(rows.size()) || c < 0)
        return {};
    return rows[size_t(row)].value(c);
}

TDbCursor::TDbCursor() = default;
TDbCursor::TDbCursor(TDbCursor&&) noexcept = default;
TDbCursor& TDbCursor::operator=(TDbCursor&&) noexcept = default;
TDbCursor::~TDbCursor() = default;

bool TDbCursor::ok() const
{
    // A cursor that was never opened, or that was moved from, has no state and is not ok.
    return d && !d->failed;
}

QString TDbCursor::error() const
{
    return d ? d->error : QStringLiteral("no query");
}

bool TDbCursor::next()
{
    if (!d || d->failed || d->atEnd || !d->stmt)
        return false;
    // OpenCursor already stepped to the first row, so the first call only consumes it.
    if (d->pendingRow) {
        d->pendingRow = false;
        return true;
    }
    const int rc = sqlite3_step(d->stmt);
    if (rc == SQLITE_ROW)
        return true;
    // Reaching the end and failing both leave the cursor at its end; only a failure marks it
    // failed and keeps the connection's error.
    d->atEnd = true;
    if (rc != SQLITE_DONE) {
        d->failed = true;
        d->error = d->conn->lastError();
    }
    return false;
}

int TDbCursor::columnCount() const
{
    return d ? int(d->columns.size()) : 0;
}

QString TDbCursor::columnName(int i) const
{
    return d ? d->columns.value(i) : QString();
}

int TDbCursor::columnIndex(const QString& name) const
{
    if (!d)
        return -1;
    for (int i = 0; i < d->columns.size(); ++i)
        if (d->columns[i].compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

// Values are only valid while next() has last returned true; at the end or without a statement, an
// invalid QVariant is returned.
QVariant TDbCursor::value(int i) const
{
    if (!d || !d->stmt || d->atEnd || i < 0 || i >= d->columns.size())
        return {};
    return qvdb::ColumnValue(d->stmt, i);
}

QVariant TDbCursor::value(const QString& name) const
{
    return value(columnIndex(name));
}

// The view points into SQLite's memory for the current row and holds only until the next step or
// the cursor's close.
QByteArrayView TDbCursor::text(int i) const
{
    if (!d || !d->stmt || d->atEnd || i < 0 || i >= d->columns.size())
        return {};
    const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(d->stmt, i));
    return p ? QByteArrayView(p, sqlite3_column_bytes(d->stmt, i)) : QByteArrayView();
}

qint64 TDbCursor::integer(int i) const
{
    if (!d || !d->stmt || d->atEnd || i < 0 || i >= d->columns.size())
        return 0;
    return sqlite3_column_int64(d->stmt, i);
}

// Copies the current row, column by column, through value().
QVariantList TDbCursor::row() const
{
    QVariantList out;
    for (int i = 0; i < columnCount(); ++i)
        out << value(i);
    return out;
}

// Dropping the state releases the statement and drops the cursor's temporary tables through
// TCursorState's destructor.
void TDbCursor::close()
{
    d.reset();
}

// ---------------------------------------------------------------- TQvDatabase execution

QString TQvDatabase::ConnectionStringFor(const QString& path)
{
    // Builds a string whose Data Source part PathOfConnection reads back.
    return QStringLiteral("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=") + path + u';';
}

// Example: Provider=X;Data Source="C:\a b.mdb"; gives C:\a b.mdb. The regular expression is
// compiled once and shared across calls.
QString TQvDatabase::PathOfConnection(const QString& connection)
{
    static const QRegularExpression kSource(
        QStringLiteral("(?:^|;)\\s*Data Source\\s*=\\s*(\"[^\"]*\"|[^;]*)"),
        QRegularExpression::CaseInsensitiveOption);
    const auto m = kSource.match(connection);
    if (!m.hasMatch())
        return connection.contains(u'=') ? QString() : connection.trimmed();
    QString path = m.captured(1).trimmed();
    if (path.size() >= 2 && path.startsWith(u'"') && path.endsWith(u'"'))
        path = path.mid(1, path.size() - 2);
    return path;
}

// Only the provider token changes, and only when the connection or the SQL mentions .xlsx (case
// ignored), so the Data Source path is untouched.
QString TQvDatabase::AdjustConnectionString(const QString& connection, const QString& sql)
{
    if (!connection.contains(QStringLiteral(".xlsx"), Qt::CaseInsensitive) &&
        !sql.contains(QStringLiteral(".xlsx"), Qt::CaseInsensitive))
        return connection;
    QString out = connection;
    out.replace(QStringLiteral("Jet.OLEDB.4.0"), QStringLiteral("ACE.OLEDB.12.0"), Qt::CaseInsensitive);
    return out;
}

TDbStatement TQvDatabase::Prepare(const QString& connection, const QString& sql)
{
    TDbStatement statement;
    statement.d = std::make_shared<qvdb::TStatementState>();
    // An open failure is kept in the state and reported by every Exec, not by Prepare.
    statement.d->conn = TDbConnection::ForThread(PathOfConnection(connection), false, &statement.d->error);
    statement.d->translation = jetsql::TranslateCached(sql);
    return statement;
}

namespace {

// The SQLite statement of a translation that is one plain statement (no outside tables, no
// stored-definition change); nullptr when it is more, or does not prepare (the full run then
// reports why).
sqlite3_stmt* prepareSingle(TDbConnection& c, const jetsql::TTranslation& tr)
{
    // Only a translation with one plain SQL step and no outside tables, no definition change and
    // no count table can be kept between runs; anything else goes through runTranslation each
    // time.
    if (!tr.error.isEmpty() || tr.steps.size() != 1 || tr.steps.front().kind != jetsql::TStep::Sql ||
        !tr.sources.empty() || !tr.targets.empty() || !tr.countTable.isEmpty())
        return nullptr;
    QString error, rest;
    sqlite3_stmt* s = c.prepare(tr.steps.front().sql, &error, &rest);
    // Text holding more than one statement cannot be kept as one SQLite statement.
    if (s && !NothingFollows(rest)) {
        c.release(s);
        s = nullptr;
    }
    return s;
}

// One run of a kept statement, with the results runTranslation gives.
TDbExecResult runSingle(TDbConnection& c, sqlite3_stmt* s, const QVariantList& params,
                        std::vector<QByteArray>& texts)
{
    TDbExecResult res;
    const int wanted = sqlite3_bind_parameter_count(s);
    // A kept statement needs exactly as many parameters as it has placeholders; unlike runSql,
    // there is no carrying over.
    if (params.size() != wanted) {
        res.error = params.size() < wanted ? TooFewParameters() : TooManyParameters();
        return res;
    }
    // One buffer per placeholder is kept in the statement state and reused by BindValueInto on
    // every run.
    texts.resize(size_t(wanted));
    for (int i = 0; i < wanted; ++i)
        qvdb::BindValueInto(s, i + 1, params[i], texts[size_t(i)]);
    const sqlite3_int64 before = sqlite3_total_changes64(c.handle());
    int rc = sqlite3_step(s);
    while (rc == SQLITE_ROW)
        rc = sqlite3_step(s);
    res.ok = rc == SQLITE_DONE;
    if (!res.ok)
        res.error = c.lastError();
    // The reset readies the statement for the next Exec. The bound texts stay in texts until then.
    sqlite3_reset(s);
    if (sqlite3_total_changes64(c.handle()) != before)
        res.rows = sqlite3_changes64(c.handle());
    res.lastInsertId = sqlite3_last_insert_rowid(c.handle());
    return res;
}

} // namespace

TDbExecResult TDbStatement::Exec(const QVariantList& params) const
{
    if (!d || !d->conn) {
        TDbExecResult res;
        res.error = d ? d->error : QStringLiteral("no statement");
        return res;
    }
    if (!d->prepared) {
        // Looked for only once: when prepareSingle gives null, every later Exec goes through the
        // full runTranslation.
        d->prepared = true;
        d->stmt = prepareSingle(*d->conn, d->translation);
    }
    if (!d->stmt)
        return runTranslation(*d->conn, d->translation, params, nullptr);
    return runSingle(*d->conn, d->stmt, params, d->texts);
}

TDbExecResult TQvDatabase::Exec(const QString& connection, const QString& sql, const QVariantList& params)
{
    TDbExecResult res;
    auto c = TDbConnection::ForThread(PathOfConnection(connection), false, &res.error);
    if (!c)
        return res;
    return runTranslation(*c, jetsql::TranslateCached(sql), params, nullptr);
}

int TQvDatabase::ExecSQL(const QString& connection, const QString& sql, const QVariantList& params,
                         QString* error)
{
    // Without a database this reports 0 rows and no error, not the -1 of a failure.
    if (AdoUnavailable)
        return 0;
    const TDbExecResult r = Exec(connection, sql, params);
    if (error)
        *error = r.error;
    // The row count is cut to int; -1 means failure, with the reason in error.
    return r.ok ? int(r.rows) : -1;
}

int TQvDatabase::ExecSQLBatch(const QString& connection, const QString& sql, bool oneStatementALine,
                              QString* error)
{
    if (AdoUnavailable)
        return 0;
    QStringList statements;
    if (oneStatementALine) {
        // Lines are split on \n with a trailing \r removed, so CRLF text works. Blank lines are
        // skipped.
        for (QString line : sql.split(u'\n')) {
            if (line.endsWith(u'\r'))
                line.chop(1);
            if (!line.trimmed().isEmpty())
                statements << line;
        }
    } else if (!sql.trimmed().isEmpty()) {
        statements << sql;
    }
    const QString adjusted = AdjustConnectionString(connection, sql);
    QString openError;
    auto c = TDbConnection::ForThread(PathOfConnection(adjusted), false, &openError);
    if (!c) {
        if (error)
            *error = openError;
        return -1;
    }
    // The batch is wrapped in a savepoint only when it has several statements and no transaction
    // is already open on the connection.
    const bool guarded = statements.size() > 1 && sqlite3_get_autocommit(c->handle());
    if (guarded)
        c->run("SAVEPOINT jet_batch");
    qint64 total = 0;
    QString firstError;
    for (const QString& statement : std::as_const(statements)) {
        // Each statement runs on its own; a failure does not stop the rest. Only the first error
        // is kept, and only successful statements add to the total.
        const TDbExecResult r = runTranslation(*c, jetsql::TranslateCached(statement), {}, nullptr);
        if (r.ok)
            total += r.rows;
        else if (firstError.isEmpty())
            firstError = r.error;
    }
    if (guarded)
        c->run("RELEASE jet_batch");
    if (error)
        *error = firstError;
    // The total is returned even when some statements failed; the caller must check error to
    // notice.
    return int(total);
}

int TQvDatabase::ExecUserSQL(const QString& sql, bool oneStatementALine)
{
    return ExecSQLBatch(UserConnection, sql, oneStatementALine);
}

// The third argument is not used.
int TQvDatabase::ExecLogSQL(const QString& sql, bool oneStatementALine, bool)
{
    return ExecSQLBatch(LogConnection, sql, oneStatementALine);
}

TDbCursor TQvDatabase::OpenCursor(const QString& connection, const QString& sql, const QVariantList& params)
{
    TDbCursor cursor;
    cursor.d = std::make_unique<TCursorState>();
    QString error;
    auto c = TDbConnection::ForThread(PathOfConnection(connection), false, &error);
    if (!c) {
        cursor.d->failed = true;
        cursor.d->error = error;
        return cursor;
    }
    // The connection is set before running, so finish() can give back the statement and drop the
    // tables if the run fails.
    cursor.d->conn = c;
    const TDbExecResult r = runTranslation(*c, jetsql::TranslateCached(sql), params, cursor.d.get());
    if (!r.ok) {
        // On failure, any statement already handed to the cursor and any temporary tables are
        // released before the cursor is marked failed.
        cursor.d->finish();
        cursor.d->failed = true;
        cursor.d->error = r.error;
    }
    return cursor;
}

TDbRows TQvDatabase::Query(const QString& connection, const QString& sql, const QVariantList& params)
{
    TDbRows out;
    TDbCursor cursor = OpenCursor(connection, sql, params);
    if (!cursor.ok()) {
        out.error = cursor.error();
        return out;
    }
    for (int i = 0; i < cursor.columnCount(); ++i)
        out.columns << cursor.columnName(i);
    while (cursor.next())
        out.rows.push_back(cursor.row());
    // A step error while reading sets the result to failed, but the rows read before it are kept.
    out.ok = cursor.ok();
    out.error = cursor.ok() ? QString() : cursor.error();
    return out;
}

int TQvDatabase::LookupValue(const QString& connection, const QString& table, int def,
                             const QString& condition, const QString& field, const QVariantList& params,
                             bool* ok)
{
    if (ok)
        *ok = false;
    // A ']' would end the bracketed table name early, so such a name is refused with def.
    if (table.contains(u']'))
        return def;
    QString sql = QStringLiteral("select ") + field + QStringLiteral(" from [") + table + u']';
    if (!condition.isEmpty())
        sql += QStringLiteral(" where ") + condition;
    const TDbRows rows = Query(AdjustConnectionString(connection, sql), sql, params);
    if (!rows.ok)
        return def;
    bool good = true;
    // Only the first column of the first row counts; no rows gives def with ok true.
    const int value =
        rows.rows.empty() || rows.columns.isEmpty() ? def : toIntDef(rows.rows[0].value(0), def, &good);
    if (ok)
        *ok = good;
    return value;
}

bool TQvDatabase::BeginTransaction(const QString& connection, QString* error)
{
    auto c = TDbConnection::ForThread(PathOfConnection(connection), false, error);
    // Savepoints can nest under one name: each Commit releases the innermost one.
    return c && c->run("SAVEPOINT qv_transaction", error);
}

bool TQvDatabase::Commit(const QString& connection, QString* error)
{
    auto c = TDbConnection::ForThread(PathOfConnection(connection), false, error);
    return c && c->run("RELEASE qv_transaction", error);
}

bool TQvDatabase::Rollback(const QString& connection)
{
    auto c = TDbConnection::ForThread(PathOfConnection(connection), false, nullptr);
    // ROLLBACK TO undoes the work but leaves the savepoint open, so RELEASE follows to close it.
    return c && c->run("ROLLBACK TO qv_transaction") && c->run("RELEASE qv_transaction");
}

void TQvDatabase::CloseConnections(const QString& connection)
{
    turnbatch::Commit(); // the turn's rows are stored before their file closes
    const QString path = PathOfConnection(connection);
    if (!path.isEmpty())
        TDbConnection::CloseAll(path);
}

void TQvDatabase::CloseThreadConnections()
{
    turnbatch::Commit();
    TDbConnection::CloseThread();
}

TDbTransaction::TDbTransaction(TQvDatabase& db, QString connection)
    : m_db(db), m_connection(std::move(connection))
{
    // m_open records whether the savepoint was opened; the destructor rolls back only then.
    m_open = m_db.BeginTransaction(m_connection);
}

TDbTransaction::~TDbTransaction()
{
    if (m_open)
        m_db.Rollback(m_connection);
}

bool TDbTransaction::commit()
{
    if (!m_open)
        return false;
    // Cleared before committing, so a failed Commit does not also lead the destructor to roll
    // back.
    m_open = false;
    return m_db.Commit(m_connection);
}

// Puts a backslash before \, %, _ and [, so the text matches only itself in a LIKE that uses
// backslash as its escape. For example, 50%_a becomes 50\%\_a.
QString LikeLiteral(const QString& text)
{
    QString out;
    out.reserve(text.size() + 4);
    for (const QChar c : text) {
        if (c == u'\\' || c == u'%' || c == u'_' || c == u'[')
            out += u'\\';
        out += c;
    }
    return out;
}
