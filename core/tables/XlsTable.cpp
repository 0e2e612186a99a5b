// Excel 97-2003 workbooks through FreeXL (read only). A sheet is listed as "<name>$".
#include "core/tables/Isolated.h"
#include "core/tables/TableReaders.h"
#include "core/tables/TableText.h"

#include <QFile>
#include <QFileInfo>
#include <freexl.h>

namespace tables {

using namespace detail;

namespace {

// Owns one FreeXL handle, closed by the destructor; Open must succeed before Sheets or any other
// freexl call uses the handle.
class TWorkbook {
public:
    ~TWorkbook()
    {
        if (handle)
            freexl_close(handle);
    }
    bool Open(const QString& path, const TLimits& limits, QString* error)
    {
        // The size is checked before FreeXL opens the file, so an oversized file is never parsed.
        if (QFileInfo(path).size() > limits.maxFileBytes) {
            SetError(error, FileTooLargeText(path, limits));
            return false;
        }
        const int rc = freexl_open(QFile::encodeName(path).constData(), &handle);
        // Any handle the failed open still set is closed and cleared here, so the destructor does
        // not close it a second time.
        if (rc != FREEXL_OK) {
            if (handle)
                freexl_close(handle);
            handle = nullptr;
            SetError(error, QStringLiteral("不是可以读取的Excel 97-2003工作簿(%1)").arg(rc));
            return false;
        }
        return true;
    }
    QStringList Sheets() const
    {
        QStringList names;
        unsigned int count = 0;
        // When the sheet count cannot be read the list is empty, and ListSheets still reports
        // success.
        if (freexl_get_info(handle, FREEXL_BIFF_SHEET_COUNT, &count) != FREEXL_OK)
            return names;
        // At most 4096 sheets are listed, and a sheet whose name cannot be read still gets an
        // entry by position (the third becomes "Sheet3$"), so a list index is always FreeXL's
        // sheet index.
        for (unsigned short i = 0; i < count && i < 4096; ++i) {
            const char* name = nullptr;
            if (freexl_get_worksheet_name(handle, i, &name) == FREEXL_OK && name)
                names << QString::fromUtf8(name) + u'$';
            else
                names << QStringLiteral("Sheet%1$").arg(i + 1);
        }
        return names;
    }
    const void* handle = nullptr;
};

// Integers are printed in full and doubles through NumberText; text, dates and times use the
// library's own text, and any other type gives an empty cell.
QString CellText(const FreeXL_CellValue& cell)
{
    switch (cell.type) {
    case FREEXL_CELL_INT:
        return QString::number(cell.value.int_value);
    case FREEXL_CELL_DOUBLE:
        return NumberText(cell.value.double_value);
    case FREEXL_CELL_TEXT:
    case FREEXL_CELL_SST_TEXT:
    case FREEXL_CELL_DATE:
    case FREEXL_CELL_DATETIME:
    case FREEXL_CELL_TIME:
        return cell.value.text_value ? QString::fromUtf8(cell.value.text_value) : QString();
    default:
        return {};
    }
}

bool ListSheets(const QString& path, const TLimits& limits, QStringList& names, QString* error)
{
    TWorkbook book;
    names.clear();
    if (!book.Open(path, limits, error))
        return false;
    names = book.Sheets();
    return true;
}

bool ReadSheet(const QString& path, const QString& table, const TLimits& limits, TTable& out, QString* error)
{
    out = {};
    TWorkbook book;
    if (!book.Open(path, limits, error))
        return false;
    const QStringList sheets = book.Sheets();
    qsizetype index = -1;
    // A name matches with or without its trailing "$", without regard to case: "sheet1" and
    // "Sheet1$" both pick "Sheet1$". When several match, the last one wins.
    for (qsizetype i = 0; i < sheets.size(); ++i)
        if (sheets[i].compare(table, Qt::CaseInsensitive) == 0 ||
            sheets[i].chopped(1).compare(table, Qt::CaseInsensitive) == 0)
            index = i;
    if (index < 0) {
        SetError(error, NoTableText(table));
        return false;
    }
    unsigned int rows = 0;
    unsigned short columns = 0;
    if (freexl_select_active_worksheet(book.handle, static_cast<unsigned short>(index)) != FREEXL_OK ||
        freexl_worksheet_dimensions(book.handle, &rows, &columns) != FREEXL_OK) {
        SetError(error, QStringLiteral("无法读取工作表"));
        return false;
    }
    // The sheet's own dimensions are checked before any cell is read. Example: 60,000 rows × 1,000
    // columns passes maxRows and maxColumns, but its 60,000,000 cells exceed maxCells of
    // 50,000,000.
    if (columns > limits.maxColumns || rows > unsigned(limits.maxRows) ||
        qint64(rows) * columns > limits.maxCells) {
        SetError(error, QStringLiteral("工作表太大(%1 × %2)").arg(rows).arg(columns));
        return false;
    }
    // Column names follow the sheet's stated width, F1 to Fn, whatever the rows hold.
    for (int c = 0; c < columns; ++c)
        out.columns << QStringLiteral("F%1").arg(c + 1);
    for (unsigned int r = 0; r < rows; ++r) {
        QStringList row;
        bool any = false;
        for (unsigned short c = 0; c < columns; ++c) {
            FreeXL_CellValue cell{};
            QString text;
            // A cell FreeXL cannot give is read as empty rather than failing the whole sheet.
            if (freexl_get_cell_value(book.handle, r, c, &cell) == FREEXL_OK)
                text = CellText(cell);
            any = any || !text.isEmpty();
            row << text;
        }
        if (any) // an empty row is no record, as a worksheet driver gives none
            out.rows.push_back(std::move(row));
    }
    return Normalize(out, limits, error);
}

} // namespace

TKind TXlsReader::Kind() const
{
    return TKind::Excel;
}

bool TXlsReader::Accepts(const QString& path) const
{
    return QFileInfo(path).suffix().toLower() == u"xls";
}

// Empty: the first sheet stands for the file.
QString TXlsReader::PreferredTable(const QString&) const
{
    return {};
}

// FreeXL reads past its buffers on some damaged workbooks: it runs in a child process.
bool TXlsReader::TableNames(const QString& path, QStringList& names, QString* error)
{
    return ListIsolated(
        limits, [&](QStringList& list, QString* e) { return ListSheets(path, limits, list, e); }, names,
        error);
}

// Reading a sheet runs FreeXL in the child process too, within the same limits that are passed on
// to ReadSheet.
bool TXlsReader::Read(const QString& path, const QString& table, TTable& out, QString* error)
{
    return ReadIsolated(
        limits, [&](TTable& t, QString* e) { return ReadSheet(path, table, limits, t, e); }, out, error);
}

} // namespace tables
