// Schema queries of TQvDatabase: table names and the column catalogue.
#include "core/QvDb.h"

#include "core/QvDb_conn.h"

#include <QRegularExpression>
#include <sqlite3.h>

using qvdb::TDbConnection;

namespace {

// The ADO type number a Jet program expects for a column's declared type.
QString adoDataType(const QString& declared)
{
    // Tests run on the upper-cased declared type in this order, and the first match wins. So
    // "datetime(6)" gives "7", "BIGINT" gives "3", and "POINT" also gives "3" because it contains
    // INT.
    const QString t = declared.toUpper();
    if (t.startsWith(QStringLiteral("DATETIME")) || t == u"DATE" || t == u"TIME")
        return QStringLiteral("7");
    if (t.contains(QStringLiteral("INT")))
        return QStringLiteral("3");
    if (t.contains(QStringLiteral("BLOB")))
        return QStringLiteral("205");
    // "NUM" matches only as the whole type, so "NUMERIC" or "DECIMAL" fall through to "202".
    if (t.contains(QStringLiteral("REAL")) || t.contains(QStringLiteral("FLOA")) ||
        t.contains(QStringLiteral("DOUB")) || t == u"NUM")
        return QStringLiteral("5");
    return QStringLiteral("202"); // text (and columns of no declared type)
}

// The digits inside the first parentheses of the declared type, e.g. "VARCHAR(50)" or "CHAR( 8 )"
// give "50" and "8". "DECIMAL(10,2)" has no match because of the comma. Plain TEXT in any letter
// case gets the fixed value, and every other type, such as INTEGER, gets an empty string.
QString maxLength(const QString& declared)
{
    static const QRegularExpression kLength(QStringLiteral("\\(\\s*([0-9]+)\\s*\\)"));
    const auto m = kLength.match(declared);
    if (m.hasMatch())
        return m.captured(1);
    return declared.toUpper() == u"TEXT" ? QStringLiteral("536870910") : QString();
}

} // namespace

// Returns the count of names put into list. When AdoUnavailable is set, list is not cleared and
// keeps what it held. Every later failure returns 0 with list already emptied.
int TQvDatabase::GetTableNames(const QString& connection, QStringList& list, bool includeSystem)
{
    if (AdoUnavailable)
        return 0;
    list.clear();
    // Unlike GetSchemaValues, the connection string goes through AdjustConnectionString before its
    // path is taken.
    auto c =
        TDbConnection::ForThread(PathOfConnection(AdjustConnectionString(connection, {})), false, nullptr);
    if (!c)
        return 0;
    QString error;
    sqlite3_stmt* s = c->prepare(
        QStringLiteral("SELECT name FROM sqlite_master WHERE type='table' ORDER BY rowid"), &error);
    // A failed prepare returns 0 and the error text is dropped.
    if (!s)
        return 0;
    while (sqlite3_step(s) == SQLITE_ROW) {
        const QString name = qvdb::ColumnValue(s, 0).toString();
        // Names starting with "sqlite_" in any letter case are SQLite's internal tables and are
        // kept only with includeSystem.
        if (includeSystem || !name.startsWith(QStringLiteral("sqlite_"), Qt::CaseInsensitive))
            list << name;
    }
    c->release(s);
    return int(list.size());
}

int TQvDatabase::GetSchemaValues(const QString& connection, const QString& table, QStringList& list,
                                 const QString& schemaColumn)
{
    if (AdoUnavailable)
        return 0;
    list.clear();
    auto c = TDbConnection::ForThread(PathOfConnection(connection), false, nullptr);
    if (!c)
        return 0;
    QString error;
    sqlite3_stmt* s = c->prepare(
        QStringLiteral("SELECT name, type, \"notnull\", dflt_value, pk FROM pragma_table_info(?)"), &error);
    if (!s)
        return 0;
    qvdb::BindValue(s, 1, table);
    // Upper-casing lets "column_name" and "COLUMN_NAME" select the same value.
    const QString want = schemaColumn.toUpper();
    int ordinal = 0;
    while (sqlite3_step(s) == SQLITE_ROW) {
        // Counts from 1, so the first column's ORDINAL_POSITION is "1".
        ++ordinal;
        const QString name = qvdb::ColumnValue(s, 0).toString();
        const QString type = qvdb::ColumnValue(s, 1).toString();
        // A primary-key column reports IS_NULLABLE "False" even without NOT NULL in its
        // declaration.
        const bool notNull = sqlite3_column_int(s, 2) != 0 || sqlite3_column_int(s, 4) != 0;
        // dflt_value is NULL for a column with no default, which gives COLUMN_HASDEFAULT "False"
        // and an empty COLUMN_DEFAULT.
        const QVariant def = qvdb::ColumnValue(s, 3);
        QString value;
        if (want == u"COLUMN_NAME")
            value = name;
        else if (want == u"TABLE_NAME")
            value = table;
        else if (want == u"DATA_TYPE")
            value = adoDataType(type);
        else if (want == u"IS_NULLABLE")
            value = notNull ? QStringLiteral("False") : QStringLiteral("True");
        else if (want == u"COLUMN_HASDEFAULT")
            value = def.isNull() ? QStringLiteral("False") : QStringLiteral("True");
        else if (want == u"COLUMN_DEFAULT")
            value = def.toString();
        else if (want == u"ORDINAL_POSITION")
            value = QString::number(ordinal);
        else if (want == u"CHARACTER_MAXIMUM_LENGTH")
            value = maxLength(type);
        list << value;
    }
    c->release(s);
    return int(list.size());
}

int TQvDatabase::GetColumnNames(const QString& connection, const QString& table, QStringList& list)
{
    return GetSchemaValues(connection, table, list, QStringLiteral("COLUMN_NAME"));
}
