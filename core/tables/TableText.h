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
// Text of bytes: a BOM decides, else valid UTF-8, else code page 936.
QString DecodeGuess(const QByteArray& bytes);
// Unique names: empty ones become F<n>, repeats get "_<n>".
QStringList UniqueColumns(const QStringList& names);
// Pads or cuts the rows to the column count and cuts long cells.
void Normalize(TTable& table, const TLimits& limits);
// The whole file, or nullopt (error set) when it cannot be read or passes the bound.
std::optional<QByteArray> ReadBounded(const QString& path, const TLimits& limits, QString* error);
// Files of the folder of path whose extension (lower case, without dot) is one of exts, by name.
QStringList FolderFiles(const QString& path, const QStringList& exts);
// The entry of list equal to name without regard to case; empty when none.
QString FindName(const QStringList& list, const QString& name);
void SetError(QString* error, const QString& text);

} // namespace tables::detail
