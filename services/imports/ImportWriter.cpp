/*
 * Reads 用户表's column names once, then maps requested names onto them and writes customer rows. The
 * batch overload of Commit wraps the batch as a TCustomerSource whose lambdas borrow the batch for
 * that call only. Commit checks every column first, then in one transaction makes the group when
 * needed and inserts row by row. It prepares one insert per set of given columns. On any error the
 * caller's group id is restored and every row is reported as left out; on success the counts and
 * the group go into the result.
 */
#include "services/imports/ImportWriter.h"

#include "core/QvDb.h"

#include <algorithm>

TImportWriter::TImportWriter(TQvDatabase& db, QString connection) : m_db(db), m_conn(std::move(connection))
{
    // The list is read only here, so a change to the table's columns afterwards is not seen by
    // Column or Commit.
    m_db.GetColumnNames(m_conn, QStringLiteral("用户表"), m_columns);
}

QString TImportWriter::Column(const QString& name) const
{
    for (const QString& c : m_columns)
        if (c.compare(name, Qt::CaseInsensitive) == 0)
            return c;
    return {};
}

QSet<QString> TImportWriter::ExistingMobiles() const
{
    QSet<QString> out;
    TDbCursor cursor = m_db.OpenCursor(m_conn, QStringLiteral("select 手机 from 用户表"));
    while (cursor.next())
        out.insert(cursor.value(0).toString());
    return out;
}

int TImportWriter::FindGroup(const QString& name) const
{
    const TDbRows rows = m_db.Query(
        m_conn, QStringLiteral("select 目录编号 from 目录表 where 目录名称 = ? order by 目录编号"), {name});
    // Ordering by 目录编号 makes the first row the lowest number; no row gives 0.
    return rows.rows.empty() ? 0 : rows.rows.front().value(0).toInt();
}

int TImportWriter::AddGroup(int parent, const QString& name, QString* error)
{
    const TDbExecResult r = m_db.Exec(
        m_conn,
        QStringLiteral("insert into 目录表(上级目录, 目录名称, 目录全名, 用户数量) values(?, ?, ?, 0)"),
        {parent, name, name});
    // An insert that reports success but no positive new id also counts as failure and returns 0.
    if (!r.ok || r.lastInsertId <= 0) {
        if (error)
            *error = r.error;
        return 0;
    }
    const int id = int(r.lastInsertId);
    m_db.Exec(m_conn, QStringLiteral("update 目录表 set 显示次序 = ? where 目录编号 = ?"), {id, id});
    return id;
}

int TImportWriter::Commit(int& groupId, const QString& newGroupName, const TCustomerBatch& batch,
                          TImportResult& result)
{
    TCustomerSource rows;
    rows.columns = batch.columns;
    rows.count = batch.rows.size();
    rows.fill = [&batch](size_t i, QVariantList& values) { values.append(batch.rows[i]); };
    // A row beyond the labels gets a default TImportSkip, count 1 with empty fields.
    rows.label = [&batch](size_t i) { return i < batch.labels.size() ? batch.labels[i] : TImportSkip(); };
    return Commit(groupId, newGroupName, rows, result);
}

int TImportWriter::Commit(int& groupId, const QString& newGroupName, const TCustomerSource& rows,
                          TImportResult& result)
{
    QString error;
    QStringList quoted;
    for (const QString& c : rows.columns) {
        const QString column = Column(c);
        // One column unknown to 用户表 stops everything before a transaction opens, and every row is
        // then reported as failed.
        if (column.isEmpty()) {
            error = QStringLiteral("用户表 has no column %1").arg(c);
            break;
        }
        // Bracketed names come only from the table's own list, so no caller text reaches the SQL
        // except through bound values.
        quoted << QLatin1Char('[') + column + QLatin1Char(']');
    }
    // Saved so a failure hands back the caller's id. This includes the case where AddGroup made a
    // group inside the transaction that is not committed.
    const int startGroup = groupId;
    int written = 0;
    if (error.isEmpty()) {
        TDbTransaction transaction(m_db, m_conn);
        if (!transaction.ok())
            error = QStringLiteral("no transaction");
        if (error.isEmpty() && groupId == 0)
            groupId = AddGroup(0, newGroupName, &error);
        QHash<QByteArray, TDbStatement> statements; // by the columns a row gives
        QByteArray mask, lastMask;                  // rows mostly give the same columns as the last
        const TDbStatement* statement = nullptr;
        QVariantList params; // the group, then the row's values that are given
        params.reserve(quoted.size() + 1);
        for (size_t i = 0; error.isEmpty() && i < rows.count; ++i) {
            params.clear();
            params << groupId;
            rows.fill(i, params);
            // fill may append fewer or more values than there are columns. Extra values are
            // dropped, and missing ones count as not given. For example, three columns with two
            // values appended give given = 2.
            const qsizetype given = std::min(params.size() - 1, quoted.size());
            params.resize(given + 1);
            mask.fill('0', given);
            QVariant* values = params.data() + 1;
            qsizetype kept = 0;
            // Valid values are packed to the front and marked in the mask. For example, [a,
            // invalid, c] gives mask "101" and params [group, a, c].
            for (qsizetype c = 0; c < given; ++c)
                if (values[c].isValid()) {
                    mask[c] = '1';
                    if (kept != c)
                        values[kept] = std::move(values[c]);
                    ++kept;
                }
            params.resize(kept + 1);
            // Consecutive rows with the same mask reuse the statement. Otherwise it is looked up
            // in the cache, or prepared once per mask and cached.
            if (!statement || mask != lastMask) {
                auto found = statements.find(mask);
                if (found == statements.end()) {
                    QStringList names{QStringLiteral("[组别]")};
                    for (qsizetype c = 0; c < mask.size(); ++c)
                        if (mask[c] == '1')
                            names << quoted[c];
                    // For example, mask "101" over [手机],[姓名],[备注] gives "insert into 用户表([组别],
                    // [手机], [备注]) values(?, ?, ?)". There is one ", ?" per name after the group's.
                    const QString sql = QStringLiteral("insert into 用户表(%1) values(?%2)")
                                            .arg(names.join(QStringLiteral(", ")),
                                                 QStringLiteral(", ?").repeated(names.size() - 1));
                    found = statements.insert(mask, m_db.Prepare(m_conn, sql));
                }
                statement = &found.value();
                lastMask = mask;
            }
            // The first failing row ends the loop, and the commit below is then skipped.
            const TDbExecResult r = statement->Exec(params);
            if (!r.ok)
                error = r.error;
            else
                ++written;
        }
        if (error.isEmpty() && !transaction.commit())
            error = QStringLiteral("commit failed");
    }
    if (!error.isEmpty()) {
        groupId = startGroup;
        // Every row is reported as failed, including those written before the error. result.error
        // keeps only the first error across calls.
        for (size_t i = 0; i < rows.count; ++i) {
            TImportSkip s = rows.label(i);
            s.reason = importtext::SaveFailed;
            result.Skip(std::move(s));
        }
        if (result.error.isEmpty())
            result.error = error;
        return 0;
    }
    result.imported += written;
    // A group is listed once, however many batches fill it. Its name is added only when this call
    // was given one.
    if (!result.groups.contains(groupId)) {
        result.groups << groupId;
        if (!newGroupName.isEmpty())
            result.groupNames << newGroupName;
    }
    return written;
}
