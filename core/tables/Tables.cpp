/*
 * Picks a reader for a file, either by trying each reader's Accepts in a fixed order or by a kind
 * taken from a connection string. It also serves the public entry points for listing tables,
 * reading one table and turning a workbook into text. Each entry point checks the path and sets
 * the cancel flag before calling TableNames, and it reads only names that TableNames reported.
 * TJetTables maps Jet bracket references onto these readers and turns their cells into variants.
 * It is registered once through RegisterJetSources.
 */
#include "core/tables/Tables.h"

#include "core/JetSqlExternal.h"
#include "core/tables/TableReaders.h"
#include "core/tables/TableText.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

namespace tables {

using namespace detail;

QString TTableReader::PreferredTable(const QString&) const
{
    return {};
}

// Reads the tables one by one and stops at the first read failure, at the bound on total cells, or
// when visit returns false. In the last case the error is whatever visit set.
bool TTableReader::ReadEach(const QString& path, const std::function<bool(const QString&, TTable&)>& visit,
                            QString* error)
{
    QStringList names;
    if (!TableNames(path, names, error))
        return false;
    qint64 cells = 0;
    for (const QString& name : std::as_const(names)) {
        TTable table;
        if (!Read(path, name, table, error) || !WholeFits(cells, table, limits, error) || !visit(name, table))
            return false;
    }
    return true;
}

// Only the Text, Access, DBase, Html and Paradox kinds give a reader; every other kind gives null.
std::unique_ptr<TTableReader> ReaderForKind(TKind kind)
{
    switch (kind) {
    case TKind::Text:
        return std::make_unique<TTextReader>();
    case TKind::Access:
        return std::make_unique<TMdbReader>();
    case TKind::DBase:
        return std::make_unique<TDbfReader>();
    case TKind::Html:
        return std::make_unique<THtmlReader>();
    case TKind::Paradox:
        return std::make_unique<TParadoxReader>();
    default:
        return nullptr;
    }
}

// The first reader in this order whose Accepts takes the path wins.
std::unique_ptr<TTableReader> ReaderForFile(const QString& path)
{
    std::vector<std::unique_ptr<TTableReader>> all;
    all.push_back(std::make_unique<TXlsReader>());
    all.push_back(std::make_unique<TXlsxReader>());
    all.push_back(std::make_unique<TTextReader>());
    all.push_back(std::make_unique<THtmlReader>());
    all.push_back(std::make_unique<TDbfReader>());
    all.push_back(std::make_unique<TMdbReader>());
    all.push_back(std::make_unique<TParadoxReader>());
    for (auto& r : all)
        if (r->Accepts(path))
            return std::move(r);
    return nullptr;
}

// Only an existing path that is not a regular file, such as a folder, is refused. A missing path
// passes, and the reader's own open reports it.
bool CheckPlainFile(const QString& path, QString* error)
{
    const QFileInfo info(path);
    if (!info.exists() || info.isFile())
        return true;
    SetError(
        error,
        QStringLiteral("%1 不是普通文件, 不能读取").arg(info.fileName().isEmpty() ? path : info.fileName()));
    return false;
}

bool GetTableNames(const QString& path, QStringList& names, QString* error, const std::atomic<bool>* cancel)
{
    names.clear();
    if (!CheckPlainFile(path, error))
        return false;
    auto reader = ReaderForFile(path);
    if (!reader) {
        SetError(error, NoReaderText(path));
        return false;
    }
    reader->limits.cancel = cancel;
    return reader->TableNames(path, names, error);
}

bool ReadTable(const QString& path, const QString& table, TTable& out, QString* error,
               const std::atomic<bool>* cancel)
{
    out = {};
    if (!CheckPlainFile(path, error))
        return false;
    auto reader = ReaderForFile(path);
    if (!reader) {
        SetError(error, NoReaderText(path));
        return false;
    }
    reader->limits.cancel = cancel;
    QStringList names;
    if (!reader->TableNames(path, names, error))
        return false;
    // The lookup ignores case. For Excel, "Sheet1" also finds a sheet stored as "Sheet1$".
    QString name = FindName(names, table);
    if (name.isEmpty() && reader->Kind() == TKind::Excel)
        name = FindName(names, table + u'$'); // a sheet may be named without its "$"
    if (name.isEmpty()) {
        SetError(error, QStringLiteral("%1中没有表格%2").arg(QFileInfo(path).fileName(), table));
        return false;
    }
    return reader->Read(path, name, out, error);
}

namespace {

// The first item whose key matches without regard to case wins. In Extended
// Properties="Text;HDR=Yes" the quoted value keeps its ";" and comes back as Text;HDR=Yes.
QString ConnectionValue(const QString& connection, const QString& key)
{
    // key=value items separated by ";", a value may be in double quotes
    static const QRegularExpression item(QStringLiteral(R"((?:^|;)\s*([^=;]+?)\s*=\s*("[^"]*"|[^;]*))"));
    auto it = item.globalMatch(connection);
    while (it.hasNext()) {
        const auto m = it.next();
        if (m.captured(1).compare(key, Qt::CaseInsensitive) == 0) {
            QString v = m.captured(2).trimmed();
            if (v.size() >= 2 && v.startsWith(u'"') && v.endsWith(u'"'))
                v = v.mid(1, v.size() - 2);
            return v;
        }
    }
    return {};
}

} // namespace

// Appends names to list rather than replacing it. Returns the count added; this is 0 both on
// failure and when the source has no tables, and in both cases a reason is set.
int GetConnectionTableNames(const QString& connectionString, QStringList& list,
                            const std::atomic<bool>* cancel, QString* error)
{
    const QString source = ConnectionValue(connectionString, QStringLiteral("Data Source"));
    const QString props = ConnectionValue(connectionString, QStringLiteral("Extended Properties")).toLower();
    if (source.isEmpty()) {
        SetError(error, NoReaderText(source));
        return 0;
    }
    std::unique_ptr<TTableReader> reader;
    QString path = source;
    // A folder source skips the plain-file check that a file source must pass.
    const bool folder = QFileInfo(source).isDir();
    if (!folder && !CheckPlainFile(source, error))
        return 0;
    // The start of the lowered Extended Properties picks the kind. Without a known prefix, the
    // source file itself chooses its reader.
    if (props.startsWith(u"text"))
        reader = ReaderForKind(TKind::Text);
    else if (props.startsWith(u"dbase"))
        reader = ReaderForKind(TKind::DBase);
    else if (props.startsWith(u"paradox"))
        reader = ReaderForKind(TKind::Paradox);
    else if (props.startsWith(u"html"))
        reader = ReaderForKind(TKind::Html);
    else
        reader = ReaderForFile(source);
    if (!reader) {
        SetError(error, NoReaderText(source));
        return 0;
    }
    reader->limits.cancel = cancel;
    // Folder readers list the folder of the path's file, so any name inside the folder stands for
    // the folder itself.
    if (folder) // a folder source: its tables are listed through any file of the folder
        path = QDir(source).filePath(QStringLiteral("_"));
    QStringList names;
    if (!reader->TableNames(path, names, error))
        return 0;
    if (names.isEmpty())
        SetError(error, QStringLiteral("文件中没有可以导入的表格"));
    list << names;
    return int(names.size());
}

bool ConvertSpreadsheetToText(const QString& path, QString& text, QString* error, const TLimits& limits)
{
    text.clear();
    if (!CheckPlainFile(path, error))
        return false;
    auto reader = ReaderForFile(path);
    // Only an Excel-kind reader is accepted here.
    if (!reader || reader->Kind() != TKind::Excel) {
        SetError(error, NoReaderText(path));
        return false;
    }
    // This entry point copies the caller's limits whole, while the others set only the cancel
    // flag.
    reader->limits = limits;
    const bool ok = reader->ReadEach(
        path,
        [&](const QString&, TTable& sheet) {
            for (const QStringList& row : sheet.rows) {
                // Counts one separator per cell, one more than the join writes, so the check errs
                // on the high side. For example, ["a", "bc"] is counted as 7 characters and
                // written as 6.
                qint64 chars = 2; // the line end
                for (const QString& cell : row)
                    chars += cell.size() + 1;
                if (text.size() + chars > limits.maxTextChars) {
                    SetError(error, QStringLiteral("工作簿的文字超过%1个字符").arg(limits.maxTextChars));
                    return false;
                }
                text += row.join(u'\t') + QStringLiteral("\r\n");
            }
            return true;
        },
        error);
    // On failure, text from sheets already done is discarded.
    if (!ok)
        text.clear();
    return ok;
}

namespace {

// The outside sources of Jet's bracket form, served by the readers above.
class TJetTables : public jetsql::TExternalSource {
public:
    // A reference is served only when PathOf can form a path for it.
    bool Accepts(const jetsql::TExternalRef& ref) const override { return !PathOf(ref).isEmpty(); }

    bool Load(const jetsql::TExternalRef& ref, jetsql::TExternalTable& table, QString* error) override
    {
        TTable t;
        if (!ReadTable(PathOf(ref), TableOf(ref), t, error))
            return false;
        table.columns = t.columns;
        table.rows.clear();
        table.rows.reserve(t.rows.size());
        for (const QStringList& row : t.rows) {
            QVariantList values;
            values.reserve(row.size());
            for (const QString& cell : row)
                values << (cell.isEmpty() ? QVariant() : QVariant(cell));
            table.rows.push_back(std::move(values));
        }
        return true;
    }

private:
    static QString Provider(const jetsql::TExternalRef& ref) { return ref.provider.toLower(); }
    // For the text provider, a table named "a.csv" is looked up as "a#csv", while PathOf still
    // reads folder/a.csv.
    static QString TableOf(const jetsql::TExternalRef& ref)
    {
        if (Provider(ref) == u"text")
            return QString(ref.table).replace(u'.', u'#');
        return ref.table;
    }
    // A file of the source the reference names; empty when no reader serves it.
    static QString PathOf(const jetsql::TExternalRef& ref)
    {
        const QString p = Provider(ref);
        const QDir folder(ref.database);
        QString path;
        if (p == u"text")
            path = folder.filePath(QString(ref.table).replace(u'#', u'.'));
        else if (p.startsWith(u"dbase"))
            path = folder.filePath(ref.table + QStringLiteral(".dbf"));
        else if (p.startsWith(u"paradox"))
            path = folder.filePath(ref.table + QStringLiteral(".db"));
        else if (p.startsWith(u"excel") || p.startsWith(u"html"))
            path = ref.database;
        else if (p.isEmpty() && IsAccessFile(ref.database))
            path = ref.database;
        // Table names of folder sources cannot climb out of the folder.
        if ((p == u"text" || p.startsWith(u"dbase") || p.startsWith(u"paradox")) &&
            (ref.table.contains(u'/') || ref.table.contains(u'\\')))
            return {};
        return path;
    }
    // Looks for one of two signature texts at byte 4 of the file; an unreadable file or one under
    // 20 bytes fails.
    static bool IsAccessFile(const QString& path)
    {
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly))
            return false;
        const QByteArray head = f.read(32);
        return head.size() >= 20 &&
               (head.mid(4, 15) == "Standard Jet DB" || head.mid(4, 15) == "Standard ACE DB");
    }
};

} // namespace

void RegisterJetSources()
{
    // The static initializer runs once even when calls come from several threads, so the source is
    // never registered twice.
    static const bool once = [] {
        jetsql::RegisterExternalSource(std::make_shared<TJetTables>());
        return true;
    }();
    (void)once;
}

} // namespace tables
