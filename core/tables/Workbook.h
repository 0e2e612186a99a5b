#pragma once
// The one writer of exported tables: a new .xlsx workbook of one sheet (libxlsxwriter).
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <vector>

namespace tables {

// What a cell can hold: its text is cut to this many characters.
constexpr int MaxCellChars = 32767;

// The cells whose text was changed to fit: cut to MaxCellChars, or NUL characters taken out.
struct TWorkbookCuts {
    int cut = 0;
    int nul = 0;
    bool Any() const { return cut > 0 || nul > 0; }
    // For the user: what was changed (empty when nothing was).
    QString Text() const;
};

// Writes "Sheet1" of a new workbook at fileName: the headers, then the rows. A cell whose value
// holds a number (int, qlonglong or double) is written as a number, any other as its text, with
// NUL characters taken out and cut to what a cell can hold (counted in cuts when given). A
// workbook that could not be written whole is removed. False with error set when it failed.
bool WriteWorkbook(const QString& fileName, const QStringList& headers, const std::vector<QVariantList>& rows,
                   QString* error, TWorkbookCuts* cuts = nullptr);

} // namespace tables
