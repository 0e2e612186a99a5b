#pragma once
// The one writer of exported tables: a new .xlsx workbook of one sheet (libxlsxwriter).
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <vector>

namespace tables {

// Writes "Sheet1" of a new workbook at fileName: the headers, then the rows. A cell whose value
// holds a number (int, qlonglong or double) is written as a number, any other as its text. A
// workbook that could not be written whole is removed. False with error set when it failed.
bool WriteWorkbook(const QString& fileName, const QStringList& headers, const std::vector<QVariantList>& rows,
                   QString* error);

} // namespace tables
