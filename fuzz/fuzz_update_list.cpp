// The update file list as the update program reads it: counts, items and paths.
#include "updater/UpdateList.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Static, so one temporary folder serves every input; opening with Truncate drops the previous
    // input's longer bytes.
    static QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("files.ini"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return 0;
    file.write(reinterpret_cast<const char*>(data), static_cast<qint64>(size));
    file.close();
    TUpdateList list(path);
    // Items are numbered from 1, and at most 64 are read. A zero or negative Count gives no pass.
    const int count = std::min(list.Count(), 64);
    for (int i = 1; i <= count; ++i) {
        const TUpdateItem item = list.Item(i);
        const QString src = SafeJoin(QStringLiteral("/work/"), item.Src);
        // An empty join is accepted; a non-empty one must stay under /work/ with no "/../"
        // segment. Dst is joined only to run that code.
        if (!src.isEmpty() &&
            (src.contains(QStringLiteral("/../")) || !src.startsWith(QStringLiteral("/work/"))))
            __builtin_trap();
        SafeJoin(QStringLiteral("/install/"), item.Dst);
    }
    return 0;
}
