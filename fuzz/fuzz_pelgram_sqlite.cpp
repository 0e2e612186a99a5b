// The older program's address book kept as a SQLite file, on any bytes that begin as one: its
// two tables (or views) are read within small bounds, an error or rows as wide as the columns.
#include "services/imports/PelgramImport.h"

#include <QFile>
#include <QTemporaryDir>
#include <cstddef>
#include <cstdint>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const char kHead[] = "SQLite format 3";
    if (size < sizeof kHead || std::memcmp(data, kHead, sizeof kHead) != 0)
        return 0; // anything else goes to the Access reader, which its own target covers
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("user1.mdb"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return 0;
    file.write(reinterpret_cast<const char*>(data), static_cast<qint64>(size));
    file.close();
    tables::TLimits limits = TPelgramImport::ReadLimits();
    limits.maxCells = 200000;
    limits.maxRows = 20000;
    limits.readSeconds = 2;
    tables::TTable groups, contacts;
    QString error;
    if (!TPelgramImport::ReadTables(path, groups, contacts, limits, &error))
        return 0;
    for (const tables::TTable* t : {&groups, &contacts}) {
        if (qint64(t->rows.size()) * t->columns.size() > limits.maxCells)
            __builtin_trap();
        for (const QStringList& row : t->rows)
            if (row.size() != t->columns.size())
                __builtin_trap();
    }
    return 0;
}
