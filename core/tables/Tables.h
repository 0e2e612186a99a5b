#pragma once
// Readers of outside tables: worksheets (.xls, .xlsx), delimited text (.txt, .csv, .tab), HTML
// tables, dBase (.dbf), Access (.mdb, read only) and Paradox (.db). Each gives the table names
// of a file and the rows of one table as text cells, the way the import and the SMS workbench
// read them. Nothing here pastes a name from a file into SQL: a table is named only by an entry
// of the reader's own list, and the rows travel as values.
//
// Worksheets and text files have no column names of their own: their columns are F1, F2, ...
// and the first row is data. The other kinds take their columns' names from the file (made
// unique; an empty name becomes F<n>).
#include <QString>
#include <QStringList>
#include <atomic>
#include <functional>
#include <memory>
#include <vector>

namespace tables {

// Bounds against hostile files (zip bombs, claimed sizes, huge sheets). A reader that meets one
// stops with an error rather than reading on.
struct TLimits {
    qint64 maxFileBytes = 512LL << 20;     // the file itself
    qint64 maxUnpackedBytes = 384LL << 20; // all parts of a zip package together, unpacked: what
                                           // the XML reader gets through in under 30 s at its
                                           // slowest (the densest markup, 15-25 MB a second)
    qint64 maxHeldBytes = 512LL << 20;     // what a workbook's table and shared strings will hold
                                           // in memory together, counted while they are read
    qint64 maxCells = 50'000'000;          // rows × widest row of one table, as it will be held; and
                                           // of all tables together where a whole file is read
    qint64 maxTextChars = 64LL << 20;      // the text of a whole workbook, every sheet together
    qint64 maxSharedStrings = 5'000'000;   // entries of a workbook's shared-string list
    qint64 maxSharedChars = 128LL << 20;   // their characters together
    int maxUnpackRatio = 200;              // unpacked bytes per packed byte above the first 16 MB
    int maxRows = 2'000'000;
    int maxColumns = 1024;
    int maxCellChars = 65536;    // a longer cell is cut
    qint64 maxNodes = 1'000'000; // elements and comments of a parsed page (HTML), a few hundred MB
    // A read by a C library (.xls, .mdb, Paradox) runs in a child process within these.
    int readSeconds = 120;                 // wall clock, and CPU time of the child
    qint64 readMemoryBytes = 4096LL << 20; // what the child may add to its address space
    // Set (from another thread) to stop a read: the reader ends with the error CancelledText().
    const std::atomic<bool>* cancel = nullptr;
};

struct TTable {
    QStringList columns;
    std::vector<QStringList> rows; // each row has exactly columns.size() cells
};

// The kinds of source, in the order the import wizard offers them.
enum class TKind { None, Excel, Text, Access, DBase, Html, Paradox };

class TTableReader {
public:
    virtual ~TTableReader() = default;
    virtual TKind Kind() const = 0;
    // True when the file's extension is one of this reader's.
    virtual bool Accepts(const QString& path) const = 0;
    // The tables of the source the file belongs to (for dBase, Paradox and text: the tables of
    // its folder). False with an error when the file cannot be read.
    virtual bool TableNames(const QString& path, QStringList& names, QString* error) = 0;
    // The table named by one entry of TableNames (compared without regard to case).
    virtual bool Read(const QString& path, const QString& table, TTable& out, QString* error) = 0;
    // The table a file stands for when it is chosen (empty: the first table).
    virtual QString PreferredTable(const QString& path) const;
    // Every table of the file in its order, each handed to visit and dropped after it (visit
    // returns false, with error set, to stop). The cell bound holds for all tables together, and
    // a part of a file that several tables name is read once.
    virtual bool ReadEach(const QString& path, const std::function<bool(const QString&, TTable&)>& visit,
                          QString* error);

    TLimits limits;
};

// The reasons a reader gives when it cannot read a table are said to the user as they are.
// The one of a read that was asked to stop:
QString CancelledText();

// False (error set) when path names something other than a regular file: a FIFO, a device, a
// socket or a folder. Every read of an outside file asks this before it opens one, since
// opening or reading such a thing may wait for ever. A path that does not exist passes (its
// open fails with its own error).
bool CheckPlainFile(const QString& path, QString* error = nullptr);

// The reader of a file by its extension; null when no reader takes it.
std::unique_ptr<TTableReader> ReaderForFile(const QString& path);
std::unique_ptr<TTableReader> ReaderForKind(TKind kind);

// One call for the common cases: the table names of a file / one table of it. A table name
// that is not in the file's list is refused. cancel (when given) stops the read once set.
bool GetTableNames(const QString& path, QStringList& names, QString* error = nullptr,
                   const std::atomic<bool>* cancel = nullptr);
bool ReadTable(const QString& path, const QString& table, TTable& out, QString* error = nullptr,
               const std::atomic<bool>* cancel = nullptr);

// One table (or view) of an outside SQLite file, read only, within limits: its rows, cells and
// cell text, and limits.readSeconds of wall clock however long SQLite would work at it; cancel
// stops it. The table name travels quoted, as a name only.
bool ReadSqliteTable(const QString& path, const QString& table, const TLimits& limits, TTable& out,
                     QString* error = nullptr);

// The source named by a connection string ("...;Data Source=<file or folder>;Extended
// Properties=...") and the table names of it, in the source's order. 0 when the source holds
// no table or cannot be read, with the reason in error (when given).
int GetConnectionTableNames(const QString& connectionString, QStringList& list,
                            const std::atomic<bool>* cancel = nullptr, QString* error = nullptr);

// Every sheet of a workbook as tab-separated text, sheet after sheet, one line a row, within
// limits for the whole workbook (its cells and its text). Empty (and false) when the workbook
// cannot be read or passes them.
bool ConvertSpreadsheetToText(const QString& path, QString& text, QString* error = nullptr,
                              const TLimits& limits = TLimits());

// True when a table's first row names its columns rather than holding data: one of its cells,
// trimmed, is "手机", the column every customer import needs.
bool IsHeadingRow(const QStringList& row);

// Makes the readers known to the database layer as outside sources of Jet's bracket form
// ("[Excel 8.0;Database=...].[Sheet1$]", "[Text;Database=<folder>].[a#txt]", ...). Once per
// process; later calls do nothing.
void RegisterJetSources();

} // namespace tables
