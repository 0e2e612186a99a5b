/*
 * Writes fax pages to a multi-page TIFF file and reads the pages of TIFF files back, through
 * libtiff. Every open goes through Open, which first silences libtiff's process-wide handlers, and
 * TTiff closes the handle on every return path. WriteTiff gives each page its own directory with
 * one strip, converting it to one bit through ToFaxBits. ReadTiff makes two passes: it first sums
 * the pages' pixel counts from their headers, then rewinds and decodes each page to grayscale.
 */
#include "services/fax/TiffFile.h"

#include "services/fax/FaxPages.h"

#include <QFile>
#include <QImage>
#include <tiffio.h>

#include <memory>
#include <mutex>
#include <vector>

namespace fax {

namespace {

// libtiff reports through process-wide handlers; its warnings about odd files are not ours
// to print, the outcome is.
void QuietLibtiff()
{
    // The handlers are process-wide, so they are set only once, even when files are opened from
    // several threads.
    static std::once_flag once;
    std::call_once(once, [] {
        TIFFSetWarningHandler(nullptr);
        TIFFSetErrorHandler(nullptr);
    });
}

struct TTiffCloser {
    void operator()(TIFF* tiff) const { TIFFClose(tiff); }
};
using TTiff = std::unique_ptr<TIFF, TTiffCloser>;

TTiff Open(const QString& path, const char* mode)
{
    QuietLibtiff();
    return TTiff(TIFFOpen(QFile::encodeName(path).constData(), mode));
}

// Returning false lets callers write "return Fail(...)" in a bool function.
bool Fail(QString* error, const QString& text)
{
    if (error)
        *error = text;
    return false;
}

} // namespace

bool WriteTiff(const QList<QImage>& pages, const QString& path, QString* error)
{
    if (pages.isEmpty())
        return Fail(error, QStringLiteral("没有传真页"));
    TTiff tiff = Open(path, "w");
    if (!tiff)
        return Fail(error, QStringLiteral("无法写入文件：") + path);
    const int count = int(pages.size());
    for (int index = 0; index < count; ++index) {
        // ToFaxBits yields a one-bit page whose color table may order black and white either way,
        // which is checked below.
        const QImage page = ToFaxBits(pages[index]);
        const int width = page.width(), height = page.height();
        // These tags are set again for each page because each TIFFWriteDirectory starts a fresh
        // directory.
        TIFFSetField(tiff.get(), TIFFTAG_SUBFILETYPE, FILETYPE_PAGE);
        TIFFSetField(tiff.get(), TIFFTAG_IMAGEWIDTH, uint32_t(width));
        TIFFSetField(tiff.get(), TIFFTAG_IMAGELENGTH, uint32_t(height));
        TIFFSetField(tiff.get(), TIFFTAG_BITSPERSAMPLE, uint16_t(1));
        TIFFSetField(tiff.get(), TIFFTAG_SAMPLESPERPIXEL, uint16_t(1));
        TIFFSetField(tiff.get(), TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX4);
        TIFFSetField(tiff.get(), TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
        TIFFSetField(tiff.get(), TIFFTAG_FILLORDER, FILLORDER_MSB2LSB);
        TIFFSetField(tiff.get(), TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
        TIFFSetField(tiff.get(), TIFFTAG_XRESOLUTION, float(FaxDpiX));
        TIFFSetField(tiff.get(), TIFFTAG_YRESOLUTION, float(FaxDpiY));
        TIFFSetField(tiff.get(), TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
        // One strip holds the whole page, so rows go out with TIFFWriteScanline in order from 0.
        TIFFSetField(tiff.get(), TIFFTAG_ROWSPERSTRIP, uint32_t(height));
        // The page number is zero-based with the total, so the second of three pages is 1 and 3.
        TIFFSetField(tiff.get(), TIFFTAG_PAGENUMBER, uint16_t(index), uint16_t(count));
        // In the one-bit page index 1 is black; MINISWHITE wants black as 1 as well.
        const bool oneIsBlack = qGray(page.color(1)) < qGray(page.color(0));
        // Rows are packed eight pixels to a byte, most significant bit first.
        const int bytes = (width + 7) / 8;
        std::vector<uint8_t> line(size_t(bytes), 0);
        for (int y = 0; y < height; ++y) {
            const uchar* row = page.constScanLine(y);
            for (int x = 0; x < bytes; ++x)
                line[size_t(x)] = oneIsBlack ? row[x] : uint8_t(~row[x]);
            // Padding bits past the width are cleared. For a width of 1730: bytes is 217, 1730 % 8
            // is 2, and the mask 0xFF << 6 keeps only the top two bits, 0xC0. The fax width of
            // 1728 needs no mask.
            if (width % 8)
                line[size_t(bytes - 1)] &= uint8_t(0xFF << (8 - width % 8));
            if (TIFFWriteScanline(tiff.get(), line.data(), uint32_t(y), 0) < 0)
                return Fail(error, QStringLiteral("无法写入文件：") + path);
        }
        // Writing the directory finishes this page; the next loop's fields then describe the
        // following page.
        if (!TIFFWriteDirectory(tiff.get()))
            return Fail(error, QStringLiteral("无法写入文件：") + path);
    }
    return true;
}

QList<QImage> ReadTiff(const QString& path, QString* error, int maxPages,
                       const std::function<bool(int page, int pages)>& going)
{
    QList<QImage> pages;
    TTiff tiff = Open(path, "r");
    if (!tiff) {
        Fail(error, QStringLiteral("无法读取图片：") + path);
        return {};
    }
    // The pages' sizes first, from their headers: the whole file is judged before the work.
    qint64 pixels = 0;
    int counted = 0;
    do {
        uint32_t width = 0, height = 0;
        TIFFGetField(tiff.get(), TIFFTAG_IMAGEWIDTH, &width);
        TIFFGetField(tiff.get(), TIFFTAG_IMAGELENGTH, &height);
        pixels += qint64(width) * qint64(height);
        if (pixels > MaxTiffTotalPixels) {
            Fail(error, QStringLiteral("图片的页数太多或页面太大：") + path);
            return {};
        }
    } while (++counted < maxPages && TIFFReadDirectory(tiff.get()));
    // The header pass left libtiff at the last directory it read, so decoding starts again from
    // the first.
    if (!TIFFSetDirectory(tiff.get(), 0)) {
        Fail(error, QStringLiteral("无法读取图片：") + path);
        return {};
    }
    do {
        // The break keeps to maxPages even if the file has more directories than the first pass
        // counted.
        if (pages.size() >= maxPages)
            break;
        // A refusal returns no pages and leaves error untouched, so the caller cannot mistake it
        // for a failure.
        if (going && !going(int(pages.size()), counted))
            return {};
        uint32_t width = 0, height = 0;
        TIFFGetField(tiff.get(), TIFFTAG_IMAGEWIDTH, &width);
        TIFFGetField(tiff.get(), TIFFTAG_IMAGELENGTH, &height);
        // Checking each side before the product keeps the product within range, for example 12000
        // by 3334 is 40,008,000, just over MaxTiffPixels.
        if (width == 0 || height == 0 || width > uint32_t(MaxTiffSide) || height > uint32_t(MaxTiffSide) ||
            qint64(width) * qint64(height) > MaxTiffPixels) {
            Fail(error, QStringLiteral("图片太大或无法读取：") + path);
            return {};
        }
        QImage page(int(width), int(height), QImage::Format_RGBA8888);
        // The RGBA raster is written directly into the image's buffer; top-left orientation makes
        // the buffer's first row the top of the page.
        if (page.isNull() ||
            !TIFFReadRGBAImageOriented(tiff.get(), width, height, reinterpret_cast<uint32_t*>(page.bits()),
                                       ORIENTATION_TOPLEFT, 0)) {
            Fail(error, QStringLiteral("无法读取图片：") + path);
            return {};
        }
        pages << page.convertToFormat(QImage::Format_Grayscale8);
    } while (TIFFReadDirectory(tiff.get()));
    return pages;
}

// The handle closes at return through TTiff; a file libtiff cannot open gives -1.
int TiffPageCount(const QString& path)
{
    TTiff tiff = Open(path, "r");
    return tiff ? int(TIFFNumberOfDirectories(tiff.get())) : -1;
}

} // namespace fax
