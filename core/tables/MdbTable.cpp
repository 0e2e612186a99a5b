// Access databases (.mdb, .accdb) through mdbtools, read only. System tables are left out.
#include "core/tables/Isolated.h"
#include "core/tables/TableReaders.h"
#include "core/tables/TableText.h"

#include <QFile>
#include <QFileInfo>
#include <mdbtools.h>

namespace tables {

using namespace detail;

namespace {

// Owns the mdbtools handle and closes it when destroyed. Open must succeed before Tables is
// called.
class TAccessFile {
public:
    ~TAccessFile()
    {
        if (mdb)
            mdb_close(mdb);
    }
    bool Open(const QString& path, const TLimits& limits, QString* error)
    {
        // The size check runs before mdbtools touches the file.
        if (QFileInfo(path).size() > limits.maxFileBytes) {
            SetError(error, FileTooLargeText(path, limits));
            return false;
        }
        mdb = mdb_open(QFile::encodeName(path).constData(), MDB_NOFLAGS);
        if (!mdb || !mdb_read_catalog(mdb, MDB_TABLE)) {
            SetError(error, QStringLiteral("不是可以读取的Access数据库"));
            return false;
        }
        // Dates come as text in this fixed format, so ReadRows can drop a midnight time by its
        // suffix.
        mdb_set_date_fmt(mdb, "%Y-%m-%d %H:%M:%S");
        return true;
    }
    std::vector<MdbCatalogEntry*> Tables() const
    {
        std::vector<MdbCatalogEntry*> out;
        for (unsigned int i = 0; i < mdb->num_catalog; ++i) {
            auto* entry = static_cast<MdbCatalogEntry*>(g_ptr_array_index(mdb->catalog, i));
            if (entry->object_type == MDB_TABLE && !mdb_is_system_table(entry))
                out.push_back(entry);
        }
        return out;
    }
    MdbHandle* mdb = nullptr;
};

bool ListTables(const QString& path, const TLimits& limits, QStringList& names, QString* error)
{
    names.clear();
    TAccessFile file;
    if (!file.Open(path, limits, error))
        return false;
    for (MdbCatalogEntry* entry : file.Tables())
        names << QString::fromUtf8(entry->object_name);
    return true;
}

bool ReadRows(const QString& path, const QString& table, const TLimits& limits, TTable& out, QString* error)
{
    out = {};
    TAccessFile file;
    if (!file.Open(path, limits, error))
        return false;
    MdbCatalogEntry* found = nullptr;
    // The last case-insensitive match wins.
    for (MdbCatalogEntry* entry : file.Tables())
        if (QString::fromUtf8(entry->object_name).compare(table, Qt::CaseInsensitive) == 0)
            found = entry;
    // Every return after this point must free def with mdb_free_tabledef.
    MdbTableDef* def = found ? mdb_read_table(found) : nullptr;
    if (!def) {
        SetError(error, NoTableText(table));
        return false;
    }
    mdb_read_columns(def);
    mdb_rewind_table(def);
    const unsigned int columns = def->num_cols;
    if (columns > unsigned(limits.maxColumns)) {
        mdb_free_tabledef(def);
        SetError(error, TooManyColumnsText(limits));
        return false;
    }
    // There is one buffer of MDB_BIND_SIZE bytes per column. mdb_fetch_row fills each bound buffer
    // and its length for every row.
    std::vector<QByteArray> buffers(columns, QByteArray(MDB_BIND_SIZE, '\0'));
    std::vector<int> lengths(columns, 0);
    std::vector<int> types(columns, 0);
    QStringList names;
    for (unsigned int i = 0; i < columns; ++i) {
        auto* col = static_cast<MdbColumn*>(g_ptr_array_index(def->columns, i));
        names << QString::fromUtf8(col->name);
        types[i] = col->col_type;
        // mdbtools numbers columns from 1.
        mdb_bind_column(def, int(i) + 1, buffers[i].data(), &lengths[i]);
    }
    out.columns = UniqueColumns(names);
    qint64 cells = 0;
    bool ok = true;
    while (mdb_fetch_row(def)) {
        QStringList row;
        for (unsigned int i = 0; i < columns; ++i) {
            // OLE columns and empty values give an empty cell.
            if (types[i] == MDB_OLE || lengths[i] <= 0) {
                row << QString();
                continue;
            }
            // At most MDB_BIND_SIZE - 1 bytes are read, whatever length mdbtools reports.
            const int n = std::min(lengths[i], int(MDB_BIND_SIZE) - 1);
            QString text = QString::fromUtf8(buffers[i].constData(), n);
            if (types[i] == MDB_DATETIME && text.endsWith(QStringLiteral(" 00:00:00")))
                text.chop(9);
            if (types[i] == MDB_BOOL)
                text = text == u"1" ? QStringLiteral("True") : QStringLiteral("False");
            row << text;
        }
        cells += columns;
        // The checks count the row being added. With 10 columns and a maxCells of 100, the tenth
        // row makes 100 cells and is kept, and the eleventh makes 110 and fails. In the same way,
        // the row that would pass maxRows is refused.
        if (int(out.rows.size()) >= limits.maxRows || cells > limits.maxCells) {
            SetError(error, TableTooLargeText());
            ok = false;
            break;
        }
        out.rows.push_back(std::move(row));
    }
    mdb_free_tabledef(def);
    // A row-limit failure skips Normalize and keeps its own error.
    return ok && Normalize(out, limits, error);
}

} // namespace

TKind TMdbReader::Kind() const
{
    return TKind::Access;
}

bool TMdbReader::Accepts(const QString& path) const
{
    const QString ext = QFileInfo(path).suffix().toLower();
    return ext == u"mdb" || ext == u"accdb";
}

QString TMdbReader::PreferredTable(const QString&) const
{
    return {};
}

// mdbtools trusts the pages it follows: its reads run in a child process.
bool TMdbReader::TableNames(const QString& path, QStringList& names, QString* error)
{
    // The lambda runs in the child, where path and limits are references into the child's copy of
    // the caller's memory.
    return ListIsolated(
        limits, [&](QStringList& list, QString* e) { return ListTables(path, limits, list, e); }, names,
        error);
}

bool TMdbReader::Read(const QString& path, const QString& table, TTable& out, QString* error)
{
    return ReadIsolated(
        limits, [&](TTable& t, QString* e) { return ReadRows(path, table, limits, t, e); }, out, error);
}

} // namespace tables
