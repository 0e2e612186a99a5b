/*
 * Builds the pages of a fax as 1-bit images of a fixed page size. Pictures read from files are
 * scaled down to fit and placed at the top of a page. Typed text is laid out in one column and
 * then cut across pages. ToFaxBits dithers each result to black and white. TFaxPages keeps the
 * pages in order: pictures are appended, text can be inserted at a position, pages are deleted by
 * index, and Write hands the whole list to WriteTiff.
 */
#include "services/fax/FaxPages.h"

#include "core/tables/Tables.h"
#include "services/fax/TiffFile.h"

#include <QFileInfo>
#include <QFontDatabase>
#include <QImageReader>
#include <QPainter>
#include <QTextLayout>
#include <QTextOption>

#include <algorithm>
#include <memory>

namespace fax {

namespace {

constexpr int Margin = 120;       // dots on every side of a text page
constexpr int TextPointSize = 12; // points at 196 lines per inch
// Any text beyond this many characters is dropped before layout.
constexpr qsizetype MaxTextChars = 200000;

QImage BlankPage()
{
    QImage page(PageWidth, PageHeight, QImage::Format_Grayscale8);
    page.fill(Qt::white);
    // Dots per meter are dots per inch divided by 0.0254 m, so each page carries the fax
    // resolution.
    page.setDotsPerMeterX(qRound(FaxDpiX / 0.0254));
    page.setDotsPerMeterY(qRound(FaxDpiY / 0.0254));
    return page;
}

// A font with Chinese characters: the first family the system has for Simplified Chinese.
QFont CjkFont()
{
    QFont font;
    const QStringList families = QFontDatabase::families(QFontDatabase::SimplifiedChinese);
    for (const QString& preferred : {QStringLiteral("Noto Sans CJK SC"), QStringLiteral("WenQuanYi Zen Hei"),
                                     QStringLiteral("Noto Serif CJK SC")})
        if (families.contains(preferred)) {
            font.setFamily(preferred);
            break;
        }
    if (font.family().isEmpty() && !families.isEmpty())
        font.setFamily(families.front());
    // Points become pixels as points times lines per inch over 72. For example, 12 × 196 / 72
    // gives 32 in integer arithmetic.
    font.setPixelSize(TextPointSize * FaxDpiY / 72);
    // Without antialiasing, glyph edges stay pure black or white, so the conversion to 1 bit does
    // not dither them.
    font.setStyleStrategy(QFont::NoAntialias);
    return font;
}

} // namespace

QImage ToFaxBits(const QImage& picture)
{
    // A picture that is already 1-bit with two colours is returned as it is. Any other picture is
    // drawn over white and then diffused to black and white.
    if (picture.format() == QImage::Format_Mono && picture.colorCount() == 2)
        return picture;
    // Transparent parts are paper.
    QImage flat(picture.size(), QImage::Format_Grayscale8);
    flat.fill(Qt::white);
    {
        QPainter painter(&flat);
        painter.drawImage(0, 0, picture);
    }
    return flat.convertToFormat(QImage::Format_Mono, Qt::MonoOnly | Qt::DiffuseDither);
}

QImage TFaxPages::FitToPage(const QImage& picture)
{
    QImage page = BlankPage();
    QImage fitted = picture;
    // Only a picture larger than the page in either direction is scaled, keeping its aspect ratio;
    // smaller ones keep their size. The result is centred horizontally and placed at the top.
    if (fitted.width() > PageWidth || fitted.height() > PageHeight)
        fitted = fitted.scaled(PageWidth, PageHeight, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    QPainter painter(&page);
    painter.drawImage((PageWidth - fitted.width()) / 2, 0, fitted);
    painter.end();
    return ToFaxBits(page);
}

bool TFaxPages::AddPictureFile(const QString& path, QString* error,
                               const std::function<bool(int page, int pages)>& going)
{
    const QString suffix = QFileInfo(path).suffix().toLower();
    QList<QImage> pictures;
    if (!tables::CheckPlainFile(path, error))
        return false;
    if (suffix == QLatin1String("tif") || suffix == QLatin1String("tiff")) {
        pictures = ReadTiff(path, error, MaxTiffPages, going);
    } else {
        QImageReader reader(path);
        // Applies the orientation stored in the file before the size is read.
        reader.setAutoTransform(true);
        for (int frame = 0; frame < MaxTiffPages; ++frame) {
            const QSize size = reader.size();
            // The size limits are tested before each frame is decoded. An oversize frame ends the
            // reading, and the frames already read are kept.
            if (size.isValid() && (size.width() > MaxTiffSide || size.height() > MaxTiffSide ||
                                   qint64(size.width()) * size.height() > MaxTiffPixels))
                break;
            QImage picture = reader.read();
            if (picture.isNull())
                break;
            pictures << picture;
            // Only a file of several images (an animation) gives its further frames.
            if (reader.imageCount() <= 1 || !reader.jumpToNextImage())
                break;
        }
        // The error is set only when nothing was read. A file that gave some frames has them added
        // without an error.
        if (pictures.isEmpty() && error)
            *error = QStringLiteral("无法读取图片：") + path;
    }
    if (pictures.isEmpty())
        return false;
    AddPictures(pictures);
    return true;
}

void TFaxPages::AddPictures(const QList<QImage>& pictures)
{
    for (const QImage& picture : pictures)
        m_pages << FitToPage(picture);
}

QList<QImage> TFaxPages::TextPages(const QString& typed)
{
    QString text = typed.left(MaxTextChars);
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    // Both line endings become Unicode line separators, which act as forced breaks inside a single
    // paragraph of the layout.
    text.replace(u'\n', QChar::LineSeparator);
    QList<QImage> pages;
    if (text.trimmed().isEmpty())
        return pages;
    const QFont font = CjkFont();
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    // Every line is laid out once at the text width in one tall column, and the loop below cuts
    // that column into pages.
    const qreal width = PageWidth - 2 * Margin;
    const qreal bottom = PageHeight - Margin;
    layout.beginLayout();
    QList<QTextLine> lines;
    qreal top = 0;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        line.setPosition(QPointF(0, top));
        top += line.height();
        lines << line;
    }
    layout.endLayout();

    QImage page;
    std::unique_ptr<QPainter> painter;
    qreal y = bottom; // forces a first page
    qreal shift = 0;  // what lines of earlier pages took
    for (QTextLine& line : lines) {
        if (y + line.height() > bottom) {
            if (painter) {
                painter->end();
                pages << ToFaxBits(page);
            }
            page = BlankPage();
            painter = std::make_unique<QPainter>(&page);
            painter->setFont(font);
            painter->setPen(Qt::black);
            y = Margin;
            shift = line.y();
        }
        line.draw(painter.get(), QPointF(Margin, Margin - shift));
        y = Margin + line.y() - shift + line.height();
    }
    if (painter) {
        painter->end();
        pages << ToFaxBits(page);
    }
    return pages;
}

int TFaxPages::InsertText(const QString& text, int index)
{
    const QList<QImage> pages = TextPages(text);
    // An index outside 0 to Count() is clamped, so a negative index inserts at the front and a
    // large one appends. Blank text inserts nothing and returns 0.
    index = std::clamp(index, 0, Count());
    for (int i = 0; i < pages.size(); ++i)
        m_pages.insert(index + i, pages[i]);
    return int(pages.size());
}

void TFaxPages::Delete(int index)
{
    // An index out of range is ignored.
    if (index >= 0 && index < Count())
        m_pages.removeAt(index);
}

bool TFaxPages::Write(const QString& path, QString* error) const
{
    return WriteTiff(m_pages, path, error);
}

} // namespace fax
