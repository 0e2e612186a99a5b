#pragma once
// Helpers the readers share: cell text from numbers and dates, bytes to text by a guess of the
// encoding, unique column names, and reading a whole file within the bounds.
#include "core/tables/Tables.h"

#include <QByteArray>
#include <QDate>
#include <optional>

namespace tables::detail {

// A number as a spreadsheet user wrote it: whole numbers without a fraction or exponent (a
// mobile number stored as a number keeps its 11 digits), others with up to 15 digits.
QString NumberText(double value);
// A date (and time when it has one) as "yyyy-mm-dd" or "yyyy-mm-dd hh:mm:ss".
QString DateText(double serialDays, bool from1904 = false);
// Text of bytes: a BOM decides (UTF-8, UTF-16, UTF-32), else UTF-16 or UTF-32 told by the
// pattern of NUL bytes, else valid UTF-8, else code page 936.
QString DecodeGuess(const QByteArray& bytes);
// True when the bytes (the start of a file) are UTF-16 or UTF-32 by their BOM or their NULs:
// text that only DecodeGuess reads, never byte by byte.
bool IsWideText(QByteArrayView start);
// Unique names: empty ones become F<n>, repeats get "_<n>".
QStringList UniqueColumns(const QStringList& names);
// Counts a table's rows as a reader makes them, so that a table whose padded size (rows ×
// widest row) passes the bounds is refused before its cells are made.
class TCellCount {
public:
    explicit TCellCount(const TLimits& limits) : m_limits(limits) {}
    // False with the reason when one more row of width cells would pass a bound, or the read
    // was cancelled.
    bool AddRow(qsizetype width, QString* error);
    int Width() const { return m_width; }
    qint64 Rows() const { return m_rows; }

private:
    const TLimits& m_limits;
    qint64 m_rows = 0;
    int m_width = 0;
};
// False with the reason when rows × width passes the bounds.
bool CellsFit(qint64 rows, qint64 width, const TLimits& limits, QString* error);
// Adds the table's cells to those of the file's tables before it (cells); false with the reason
// when together they pass the cell bound.
bool WholeFits(qint64& cells, const TTable& table, const TLimits& limits, QString* error);
// The reasons several readers give, one text each (the readers' other reasons are their own).
QString NoTableText(const QString& table);
QString TooManyColumnsText(const TLimits& limits);
QString NoReaderText(const QString& path);
QString CannotOpenText(const QString& path);
QString FileTooLargeText(const QString& path, const TLimits& limits);
QString TableTooLargeText();
// True (error CancelledText()) when the read was asked to stop.
bool Cancelled(const TLimits& limits, QString* error);
// Pads or cuts the rows to the column count and cuts long cells; false (nothing padded) when
// the padded table would pass the bounds.
bool Normalize(TTable& table, const TLimits& limits, QString* error);
// The whole file, or nullopt (error set) when it cannot be read or passes the bound.
std::optional<QByteArray> ReadBounded(const QString& path, const TLimits& limits, QString* error);
// Files of the folder of path whose extension (lower case, without dot) is one of exts, by name.
QStringList FolderFiles(const QString& path, const QStringList& exts);
// The entry of list equal to name without regard to case; empty when none.
QString FindName(const QStringList& list, const QString& name);
void SetError(QString* error, const QString& text);

} // namespace tables::detail
