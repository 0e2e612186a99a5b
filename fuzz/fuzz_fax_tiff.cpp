// TIFF files a user adds to a fax: whatever the bytes, reading gives no pages or pages of
// a bounded size and number, and never takes the program down.
#include "fuzz/FuzzSupport.h"
#include "services/fax/TiffFile.h"

#include <QFile>
#include <QTemporaryDir>
#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzzsupport::InitApp();
    QTemporaryDir dir(fuzzsupport::Home() + QStringLiteral("/tiff-XXXXXX"));
    const QString path = dir.filePath(QStringLiteral("in.tif"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return 0;
    file.write(reinterpret_cast<const char*>(data), static_cast<qint64>(size));
    file.close();
    QString error;
    const QList<QImage> pages = fax::ReadTiff(path, &error, 4);
    if (pages.size() > 4)
        __builtin_trap();
    qint64 pixels = 0;
    for (const QImage& page : pages) {
        if (page.isNull() || page.width() > fax::MaxTiffSide || page.height() > fax::MaxTiffSide)
            __builtin_trap();
        pixels += qint64(page.width()) * page.height();
    }
    if (pixels > fax::MaxTiffTotalPixels)
        __builtin_trap();
    if (pages.isEmpty() && error.isEmpty())
        __builtin_trap();
    fax::TiffPageCount(path);
    return 0;
}
