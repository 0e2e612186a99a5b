#pragma once
// What the table-reader fuzz programs share: the input becomes a file of the reader's extension
// in a folder of its own, a workbook is read whole, every table it lists is read within small bounds, every
// row must come out as wide as the column list and the table, padded so, within the cell bound. A C library's
// read runs in the reader's child process, so a fault inside the library shows here as an error, while our
// checks and decoding are exercised.
#include "core/tables/Tables.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cstddef>
#include <cstdint>

namespace fuzztables {

inline void ReadAll(const char* extension, const uint8_t* data, size_t size)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("in.") + QLatin1String(extension));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return;
    file.write(reinterpret_cast<const char*>(data), static_cast<qint64>(size));
    file.close();
    auto reader = tables::ReaderForFile(path);
    if (!reader)
        __builtin_trap();
    reader->limits.maxUnpackedBytes = 8 << 20;
    reader->limits.maxCells = 200000;
    reader->limits.maxRows = 20000;
    reader->limits.maxColumns = 256;
    reader->limits.maxSharedStrings = 50000;
    reader->limits.maxSharedChars = 1 << 20;
    reader->limits.maxNodes = 200000;
    // A library read that loops is stopped by the reader's own bound, well before the fuzzer's.
    reader->limits.readSeconds = 4;
    reader->limits.readMemoryBytes = 512 << 20;
    QStringList names;
    QString error;
    if (!reader->TableNames(path, names, &error))
        return;
    // A workbook is also read whole, the way the SMS workbench takes it: every sheet together
    // within one bound.
    if (reader->Kind() == tables::TKind::Excel) {
        QString text;
        tables::TLimits whole = reader->limits;
        whole.maxTextChars = 1 << 20;
        if (tables::ConvertSpreadsheetToText(path, text, &error, whole) && text.size() > whole.maxTextChars)
            __builtin_trap();
    }
    for (qsizetype i = 0; i < names.size() && i < 8; ++i) {
        tables::TTable table;
        if (!reader->Read(path, names[i], table, &error))
            continue;
        if (qint64(table.rows.size()) * table.columns.size() > reader->limits.maxCells)
            __builtin_trap();
        for (const QStringList& row : table.rows)
            if (row.size() != table.columns.size())
                __builtin_trap();
    }
}

} // namespace fuzztables
