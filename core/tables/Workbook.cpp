#include "core/tables/Workbook.h"

#include <QFile>
#include <xlsxwriter.h>

namespace tables {

namespace {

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

} // namespace

bool WriteWorkbook(const QString& fileName, const QStringList& headers, const std::vector<QVariantList>& rows,
                   QString* error)
{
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
        worksheet_write_string(sheet, 0, lxw_col_t(c), headers[c].toUtf8().constData(), nullptr);
    lxw_row_t line = 0;
    for (const QVariantList& row : rows) {
        ++line;
        for (int c = 0; c < row.size(); ++c) {
            const QVariant& value = row[c];
            if (IsNumber(value))
                worksheet_write_number(sheet, line, lxw_col_t(c), value.toDouble(), nullptr);
            else
                worksheet_write_string(sheet, line, lxw_col_t(c), value.toString().toUtf8().constData(),
                                       nullptr);
        }
    }
    if (workbook_close(book) != LXW_NO_ERROR) {
        QFile::remove(fileName);
        return fail(QStringLiteral("无法写入文件") + fileName);
    }
    return true;
}

} // namespace tables
