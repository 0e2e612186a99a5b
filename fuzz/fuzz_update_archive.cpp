// Downloaded archives unpacked by the update program: nothing may land outside the
// target folder, whatever the entries' names, and every unpacked file has one of the two
// fixed modes.
#include "filetransfer/UpdateZip.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>
#include <cstddef>
#include <cstdint>
#include <sys/stat.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    QTemporaryDir dir;
    const QString archive = dir.filePath(QStringLiteral("in.zip"));
    QFile file(archive);
    if (!file.open(QIODevice::WriteOnly))
        return 0;
    file.write(reinterpret_cast<const char*>(data), static_cast<qint64>(size));
    file.close();
    QString error;
    UnpackArchive(archive, dir.filePath(QStringLiteral("out")), {}, &error, 1 << 20);
    QDirIterator unpacked(dir.filePath(QStringLiteral("out")), QDir::Files | QDir::Hidden);
    while (unpacked.hasNext()) {
        const QString path = unpacked.next();
        struct stat st;
        if (::stat(QFile::encodeName(path).constData(), &st) != 0 ||
            ((st.st_mode & 07777) != 0644 && (st.st_mode & 07777) != 0755))
            __builtin_trap();
    }
    // Only in.zip and out/ may exist in the folder.
    const QStringList names =
        QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    for (const QString& name : names)
        if (name != QLatin1String("in.zip") && name != QLatin1String("out"))
            __builtin_trap();
    return 0;
}
