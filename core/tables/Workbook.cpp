/*
 * Writes an exported table as a new one-sheet .xlsx through libxlsxwriter. WriteWorkbook puts the
 * headers on row 0 and each row of values below them, choosing number or text for each value with
 * IsNumber. Every text, headers included, passes through CellText, which takes out NUL characters
 * and cuts to MaxCellChars, counting both in a local TWorkbookCuts. The counts reach the caller
 * only after the workbook closed without error, and TWorkbookCuts::Text turns them into the
 * message for the user.
 */
#include "core/tables/Workbook.h"

#include <QFile>
#include <xlsxwriter.h>

namespace tables {

namespace {

// Only these three types become numbers: a bool, or a string such as "12", is written as its text.
bool IsNumber(const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::Double:
        return true;
    default:
        return false;
    }
}

// The cell's text as a cell can hold it, counting what had to change.
QByteArray CellText(QString text, TWorkbookCuts& cuts)
{
    if (text.contains(QChar(0))) {
        text.remove(QChar(0));
        ++cuts.nul;
    }
    // Example: a 40,000-character text keeps 32,767 characters, or 32,766 when the 32,767th is a
    // high surrogate, so a surrogate pair is never split.
    if (text.size() > MaxCellChars) {
        qsizetype keep = MaxCellChars;
        if (text[keep - 1].isHighSurrogate()) // never half a character
            --keep;
        text.truncate(keep);
        ++cuts.cut;
    }
    return text.toUtf8();
}

} // namespace

QString TWorkbookCuts::Text() const
{
    QStringList parts;
    // Each part appears only when its count is above zero; with both present they are joined by ";
    // ", and with none the text is empty.
    if (cut > 0)
        parts << QStringLiteral("%1个单元格超过%2个字符, 只导出了前%2个字符").arg(cut).arg(MaxCellChars);
    if (nul > 0)
        parts << QStringLiteral("%1个单元格含有空字符(NUL), 已去掉").arg(nul);
    return parts.join(QStringLiteral("; "));
}

bool WriteWorkbook(const QString& fileName, const QStringList& headers, const std::vector<QVariantList>& rows,
                   QString* error, TWorkbookCuts* cuts)
{
    TWorkbookCuts counted;
    auto fail = [error](const QString& text) {
        if (error)
            *error = text;
        return false;
    };
    const QByteArray path = QFile::encodeName(fileName);
    lxw_workbook* book = workbook_new(path.constData());
    if (!book)
        return fail(QStringLiteral("无法创建文件") + fileName);
    lxw_worksheet* sheet = workbook_add_worksheet(book, "Sheet1");
    for (int c = 0; c < headers.size(); ++c)
        worksheet_write_string(sheet, 0, lxw_col_t(c), CellText(headers[c], counted).constData(), nullptr);
    // Row 0 holds the headers, so line is raised before each data row and the first data row lands
    // on row 1.
    lxw_row_t line = 0;
    for (const QVariantList& row : rows) {
        ++line;
        for (int c = 0; c < row.size(); ++c) {
            const QVariant& value = row[c];
            if (IsNumber(value))
                worksheet_write_number(sheet, line, lxw_col_t(c), value.toDouble(), nullptr);
            else
                worksheet_write_string(sheet, line, lxw_col_t(c),
                                       CellText(value.toString(), counted).constData(), nullptr);
        }
    }
    // Success is decided by the close; on failure the partial file is removed and cuts is left as
    // the caller gave it.
    if (workbook_close(book) != LXW_NO_ERROR) {
        QFile::remove(fileName);
        return fail(QStringLiteral("无法写入文件") + fileName);
    }
    if (cuts)
        *cuts = counted;
    return true;
}

} // namespace tables
