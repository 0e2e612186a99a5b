#pragma once
// Fax pages as TIFF files through libtiff: writing the composed pages as one multi-page
// black-and-white file (CCITT group 4, fax resolution), and reading the pages of a TIFF
// file the user adds. Files come from outside, so reading bounds the pages and their size.
#include <QImage>
#include <QList>
#include <QString>
#include <functional>

namespace fax {

// The largest picture a page is read from (each side, and in all: an A4 page at 600 dots
// per inch fits), and the most pages.
constexpr int MaxTiffSide = 12000;
constexpr qint64 MaxTiffPixels = 40'000'000;
constexpr int MaxTiffPages = 200;
// The most pixels of all pages of one file together (a hundred fax pages at fine resolution,
// ten at the largest size): a file over it is refused before any page is decoded.
constexpr qint64 MaxTiffTotalPixels = 400'000'000;

// Writes the pages (any format; converted to one bit, dark = black) as one TIFF file. False
// with an error text when the file cannot be written or there are no pages.
bool WriteTiff(const QList<QImage>& pages, const QString& path, QString* error = nullptr);

// The pages of a TIFF file as pictures, at most maxPages; a file libtiff refuses, a page over
// the size limit or pages over the pixels of all pages give an error text and no pages. The
// sizes are read from the pages' headers before any page is decoded. going (when given) is asked
// before each page is decoded, with its index and the pages to read: false stops the read (no
// pages, no error).
QList<QImage> ReadTiff(const QString& path, QString* error = nullptr, int maxPages = MaxTiffPages,
                       const std::function<bool(int page, int pages)>& going = {});

// The number of pages (directories) of a TIFF file; -1 when it is not one.
int TiffPageCount(const QString& path);

} // namespace fax
