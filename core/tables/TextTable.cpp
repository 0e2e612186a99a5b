// Delimited text: tab, ";" or "," between cells, double quotes around a cell that holds one of
// them or a line break. The table names are the text files of the folder, written name#ext.
#include "core/tables/TableReaders.h"
#include "core/tables/TableText.h"

#include <QDir>
#include <QFileInfo>

namespace tables {

using namespace detail;

namespace {

const QStringList kTextExts{QStringLiteral("txt"), QStringLiteral("csv"), QStringLiteral("tab")};

QString TableOfFile(const QString& fileName)
{
    return QString(fileName).replace(u'.', u'#');
}

QChar ChooseSeparator(const QString& text, bool csv)
{
    const QString first = text.section(u'\n', 0, 0);
    if (csv)
        return first.contains(u',') || !first.contains(u';') ? u',' : u';';
    if (first.contains(u'\t'))
        return u'\t';
    if (first.contains(u';'))
        return u';';
    if (first.contains(u','))
        return u',';
    return u'\t';
}

bool ParseRows(const QString& text, QChar separator, const TLimits& limits, TTable& out, QString* error)
{
    out = {};
    QStringList row;
    QString cell;
    bool quoted = false, inQuotes = false, rowHasText = false;
    TCellCount count(limits);
    auto endCell = [&]() -> bool {
        if (row.size() >= limits.maxColumns) {
            SetError(error, TooManyColumnsText(limits));
            return false;
        }
        row << (quoted ? cell : cell.trimmed());
        if (!cell.isEmpty())
            rowHasText = true;
        cell.clear();
        quoted = false;
        return true;
    };
    auto endRow = [&]() -> bool {
        if (!endCell())
            return false;
        if (rowHasText) {
            if (!count.AddRow(row.size(), error))
                return false;
            out.rows.push_back(row);
        }
        row.clear();
        rowHasText = false;
        return true;
    };
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text[i];
        if (inQuotes) {
            if (c == u'"') {
                if (i + 1 < n && text[i + 1] == u'"') {
                    cell += u'"';
                    ++i;
                } else {
                    inQuotes = false;
                }
            } else if (cell.size() < limits.maxCellChars) {
                cell += c;
            }
            continue;
        }
        if (c == u'"' && cell.trimmed().isEmpty() && !quoted) {
            cell.clear();
            inQuotes = quoted = true;
        } else if (c == separator) {
            if (!endCell())
                return false;
        } else if (c == u'\n') {
            if (!endRow())
                return false;
        } else if (c == u'\r') {
            // a CR LF pair ends the row at its LF; a lone CR is dropped
        } else if (cell.size() < limits.maxCellChars) {
            cell += c;
        }
    }
    if (!endRow())
        return false;
    for (int i = 0; i < count.Width(); ++i)
        out.columns << QStringLiteral("F%1").arg(i + 1);
    return Normalize(out, limits, error);
}

} // namespace

bool ParseDelimited(const QString& text, QChar separator, const TLimits& limits, TTable& out, QString* error)
{
    if (ParseRows(text, separator, limits, out, error))
        return true;
    out = {}; // no part of a refused table
    return false;
}

TKind TTextReader::Kind() const
{
    return TKind::Text;
}

bool TTextReader::Accepts(const QString& path) const
{
    return kTextExts.contains(QFileInfo(path).suffix().toLower());
}

bool TTextReader::TableNames(const QString& path, QStringList& names, QString* error)
{
    names.clear();
    for (const QString& file : FolderFiles(path, kTextExts))
        names << TableOfFile(file);
    if (names.isEmpty())
        SetError(error, QStringLiteral("%1所在的文件夹中没有文本文件").arg(QFileInfo(path).fileName()));
    return !names.isEmpty();
}

QString TTextReader::PreferredTable(const QString& path) const
{
    return TableOfFile(QFileInfo(path).fileName());
}

bool TTextReader::Read(const QString& path, const QString& table, TTable& out, QString* error)
{
    // The file is found among the folder's own entries, so a table name cannot point elsewhere.
    QString file;
    for (const QString& entry : FolderFiles(path, kTextExts))
        if (TableOfFile(entry).compare(table, Qt::CaseInsensitive) == 0)
            file = QFileInfo(path).absoluteDir().filePath(entry);
    if (file.isEmpty()) {
        SetError(error, NoTableText(table));
        return false;
    }
    const auto bytes = ReadBounded(file, limits, error);
    if (!bytes)
        return false;
    const QString text = DecodeGuess(*bytes);
    if (!ParseDelimited(text, ChooseSeparator(text, QFileInfo(file).suffix().toLower() == u"csv"), limits,
                        out, error))
        return false;
    // A first line that names the columns is the table's heading, as Jet's text driver reads
    // one: its names are the columns' and it is no row of data.
    if (!out.rows.empty() && IsHeadingRow(out.rows.front())) {
        out.columns = UniqueColumns(out.rows.front());
        out.rows.erase(out.rows.begin());
    }
    return true;
}

} // namespace tables
