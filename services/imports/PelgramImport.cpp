/*
 * Copies the older program's address book into the database. ReadTables reads the group table and
 * the contact table from an Access or SQLite file without touching the database, so it may run on
 * another thread. Copy then rebuilds the group tree depth first under a new root group, writing
 * each group's contacts as one batch as soon as that group is made. Every write of Copy sits in
 * one transaction, committed only when no step set an error.
 */
#include "services/imports/PelgramImport.h"

#include "core/GlobalParameter.h"
#include "core/QvDb.h"
#include "services/imports/StandardImport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <algorithm>

namespace {

// The contact columns copied, in this order. One absent from the contact table, or for which the
// writer gives no column, is left out.
const QStringList kCopied{"手机",  "姓名", "称呼",     "性别",     "生日", "农历生日", "传真", "电话",
                          "Email", "QQ",   "加入时间", "到期时间", "单位", "邮编",     "地址", "备注"};

bool IsSqlite(const QString& path)
{
    QFile f(path);
    // The plain-file check comes first; then the first 16 bytes must be the SQLite header, NUL
    // included. Any other file is read as Access.
    return tables::CheckPlainFile(path) && f.open(QIODevice::ReadOnly) &&
           f.read(16) == QByteArray("SQLite format 3\0", 16);
}

} // namespace

TPelgramImport::TPelgramImport(TQvDatabase& db, QString connection) : m_db(db), m_conn(std::move(connection))
{
}

QString TPelgramImport::DefaultInstallDir()
{
    // Example: a program folder /opt/qv/bin gives /opt/qv/Pelgram2008.
    QDir dir(AppPaths().ProgramDir);
    dir.cdUp();
    return dir.filePath(QStringLiteral("Pelgram2008"));
}

QStringList TPelgramImport::FindDatabaseFiles(const QString& installDir)
{
    QStringList out;
    const QDir users(QDir(installDir).filePath(QStringLiteral("data/users")));
    // The length limit counts the whole file name, so "user1.mdb" (9 characters) is listed. The
    // log test ignores case, so "mainLog.mdb" is left out too.
    for (const QFileInfo& f : users.entryInfoList({QStringLiteral("*.mdb")}, QDir::Files, QDir::Name))
        if (f.fileName().size() < 15 && !f.fileName().toLower().endsWith(QStringLiteral("log.mdb")))
            out << f.fileName();
    return out;
}

tables::TLimits TPelgramImport::ReadLimits()
{
    tables::TLimits limits;
    limits.maxCells = 5'000'000; // some 250 000 contacts of 20 fields
    limits.readSeconds = 60;
    return limits;
}

bool TPelgramImport::ReadTables(const QString& path, tables::TTable& groups, tables::TTable& contacts,
                                const tables::TLimits& limits, QString* error)
{
    // The table names are fixed here; nothing from the file names a table.
    const QString groupTable = QStringLiteral("目录表"), contactTable = QStringLiteral("用户表");
    if (!tables::CheckPlainFile(path, error))
        return false;
    // A SQLite file gets the whole limits; any other file goes to the general reader, which gets
    // only limits.cancel. The contact table is read only after the group table has been read.
    if (IsSqlite(path))
        return tables::ReadSqliteTable(path, groupTable, limits, groups, error) &&
               tables::ReadSqliteTable(path, contactTable, limits, contacts, error);
    return tables::ReadTable(path, groupTable, groups, error, limits.cancel) &&
           tables::ReadTable(path, contactTable, contacts, error, limits.cancel);
}

TImportResult TPelgramImport::Import(const QString& path)
{
    tables::TTable groups, contacts;
    // The reader's own error is dropped; any read failure becomes OpenError.
    if (!ReadTables(path, groups, contacts)) {
        TImportResult r;
        r.error = OpenError;
        return r;
    }
    return Copy(groups, contacts);
}

TImportResult TPelgramImport::Copy(const tables::TTable& groups, const tables::TTable& contacts)
{
    TImportResult result;
    const qsizetype gId = groups.columns.indexOf(QStringLiteral("目录编号"));
    const qsizetype gParent = groups.columns.indexOf(QStringLiteral("上级目录"));
    const qsizetype gName = groups.columns.indexOf(QStringLiteral("目录名称"));
    const qsizetype cGroup = contacts.columns.indexOf(QStringLiteral("组别"));
    // A missing key column means the tables are not in the expected layout, and nothing is
    // written.
    if (gId < 0 || gParent < 0 || gName < 0 || cGroup < 0) {
        result.error = OpenError;
        return result;
    }
    // The old tree: children by parent, in number order.
    QHash<int, QList<int>> children;
    QHash<int, QString> names;
    for (const QStringList& g : groups.rows) {
        const int id = g[gId].toInt();
        names.insert(id, g[gName]);
        // Ids go through toInt, so text that is no number counts as 0, the top level. A repeated
        // id keeps the later row's name and is listed twice under its parent; visited lets only
        // the first one be made.
        children[g[gParent].toInt()] << id;
    }
    for (auto& list : children)
        std::sort(list.begin(), list.end());
    // These pointers into contacts.rows hold only for this call. A contact whose group the walk
    // never reaches is never written.
    QHash<int, std::vector<const QStringList*>> members;
    for (const QStringList& c : contacts.rows)
        members[c[cGroup].toInt()].push_back(&c);
    result.total = int(contacts.rows.size());

    TImportWriter writer(m_db, m_conn);
    QStringList columns;
    std::vector<qsizetype> sources;
    for (const QString& c : kCopied)
        if (const qsizetype i = contacts.columns.indexOf(c); i >= 0 && !writer.Column(c).isEmpty()) {
            columns << c;
            sources.push_back(i);
        }

    TDbTransaction transaction(m_db, m_conn);
    QString error;
    // The root goes under parent 0; an id of 0 from AddGroup means it failed.
    const int root = writer.AddGroup(0, RootName, &error);
    if (!transaction.ok() || root == 0) {
        result.error = error.isEmpty() ? OpenError : error;
        return result;
    }
    result.groups << root;
    QSet<int> visited; // a parent chain that loops is walked once
    int copied = 0;
    std::vector<std::pair<int, int>> pending; // (old id, new parent id)
    for (int top : children.value(0))
        pending.emplace_back(top, root);
    // The list is reversed so that the lowest number is popped first. Example: with top groups 1
    // and 3, and 2 under 1, the order is 1, 2, 3, because 1's child is pushed on top before 3 is
    // reached.
    std::reverse(pending.begin(), pending.end());
    while (!pending.empty() && result.error.isEmpty()) {
        const auto [old, parent] = pending.back();
        pending.pop_back();
        if (old == 0 || visited.contains(old))
            continue;
        visited.insert(old);
        int id = writer.AddGroup(parent, names.value(old), &error);
        if (id == 0) {
            result.error = error;
            break;
        }
        TCustomerBatch batch;
        batch.columns = columns;
        for (const QStringList* c : members.value(old)) {
            QVariantList values;
            for (size_t k = 0; k < sources.size(); ++k) {
                const QString& col = columns[qsizetype(k)];
                const QString v = (*c)[sources[k]].trimmed();
                // 性别 becomes a number (text that is no number gives 0). A date is cut to 19
                // characters, the length of "yyyy-mm-dd hh:mm:ss", before it is normalized. When
                // it is no date, 生日 gets a null and the other two get an empty value.
                if (col == u"性别")
                    values << v.toInt();
                else if (col == u"生日" || col == u"加入时间" || col == u"到期时间") {
                    const QString d = importrules::NormalizeDate(v.left(19));
                    values << (d.isEmpty() ? (col == u"生日" ? QVariant::fromValue(nullptr) : QVariant())
                                           : QVariant(d));
                } else
                    values << v;
            }
            batch.rows.push_back(values);
            // The first copied column (手机 when present) names the row in the report.
            batch.labels.push_back(
                {(*c)[sources.empty() ? 0 : sources[0]], QString(), names.value(old), 1, QString()});
        }
        // A batch written only in part stops the walk; the check after the loop decides whether
        // anything stays.
        if (!batch.rows.empty() && writer.Commit(id, QString(), batch, result) != int(batch.rows.size()))
            break;
        copied += int(batch.rows.size());
        const QList<int> kids = children.value(old);
        // Children are pushed last first, so they are made in number order, before the group's
        // later siblings.
        for (auto it = kids.rbegin(); it != kids.rend(); ++it)
            pending.emplace_back(*it, id);
    }
    if (!result.error.isEmpty() || !transaction.commit()) {
        // Nothing stays: not the root, not the groups, not the contacts.
        TImportResult failed;
        failed.total = result.total;
        failed.error = result.error.isEmpty() ? QStringLiteral("commit failed") : result.error;
        return failed;
    }
    result.imported = copied;
    result.skipped = result.total - copied; // contacts of no group of the old tree
    result.finished = true;
    return result;
}
