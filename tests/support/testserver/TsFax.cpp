/*
 * Checks a fax job as the test server sees it. decodeFax parses the fixed four-line block, looks
 * up the upload it names, and compares libtiff's page count with the declared ImageCount, adding
 * each mismatch to error. tiffPageCount writes the bytes to a temporary file, because TIFFOpen
 * takes a path, then walks the TIFF directories.
 */
#include "tests/support/testserver/TsFax.h"

#include <QStringList>
#include <QTemporaryFile>
#include <tiffio.h>

namespace testserver {

int tiffPageCount(const QByteArray& bytes)
{
    QTemporaryFile file;
    // Any failure to stage the bytes gives -1, the same result as a file libtiff rejects.
    if (!file.open() || file.write(bytes) != bytes.size() || !file.flush())
        return -1;
    // Null handlers silence libtiff's messages, so bad input shows only as -1.
    TIFFSetWarningHandler(nullptr);
    TIFFSetErrorHandler(nullptr);
    TIFF* tiff = TIFFOpen(QFile::encodeName(file.fileName()).constData(), "r");
    if (!tiff)
        return -1;
    int pages = 0;
    // One page per directory. A directory without a non-zero width and height makes the whole
    // result -1 rather than a partial count.
    do {
        uint32_t width = 0, height = 0;
        if (!TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &width) ||
            !TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &height) || width == 0 || height == 0) {
            pages = -1;
            break;
        }
        ++pages;
    } while (TIFFReadDirectory(tiff));
    TIFFClose(tiff);
    return pages;
}

FaxSend decodeFax(const QString& block, const QMap<QString, QByteArray>& files)
{
    FaxSend fax;
    const QStringList lines = block.split(QStringLiteral("\r\n"));
    // The block needs the header and three key lines; with fewer, present stays false.
    if (lines.size() < 4 || lines[0] != QStringLiteral("[网络传真]")) {
        fax.error = QStringLiteral("no [网络传真] block");
        return fax;
    }
    fax.present = true;
    // Each key must start its fixed line. A mismatch appends to error and gives an empty value, so
    // the later checks still run.
    const auto value = [&](int line, const QString& key) -> QString {
        if (!lines[line].startsWith(key + u'=')) {
            fax.error += QStringLiteral("line %1 is not %2; ").arg(line + 1).arg(key);
            return {};
        }
        return lines[line].mid(key.size() + 1);
    };
    fax.fileName = value(1, QStringLiteral("Filename"));
    bool ok = false;
    fax.imageCount = value(2, QStringLiteral("ImageCount")).toInt(&ok);
    // An unparsable count becomes -1, which still takes part in the page comparison below.
    if (!ok)
        fax.imageCount = -1;
    fax.description = value(3, QStringLiteral("Descrption"));
    fax.uploaded = files.contains(fax.fileName);
    if (!fax.uploaded) {
        fax.error += QStringLiteral("no upload named ") + fax.fileName + u';';
        // Without the upload, tiffPages stays -1 and no page check is made.
        return fax;
    }
    fax.tiffPages = tiffPageCount(files.value(fax.fileName));
    // For example, a two-page TIFF with ImageCount=3 adds "TIFF has 2 pages, the block says 3;".
    if (fax.tiffPages != fax.imageCount)
        fax.error +=
            QStringLiteral("TIFF has %1 pages, the block says %2;").arg(fax.tiffPages).arg(fax.imageCount);
    return fax;
}

} // namespace testserver
