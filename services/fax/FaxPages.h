#pragma once
// The fax pages being composed: pictures, the pages of a TIFF file or of a converted
// document, and typed text drawn as pages in a CJK font. Every page is a one-bit picture at
// fax resolution (A4, 204 by 196 dots per inch); the list is written out as one multi-page
// TIFF file. A plain class: the send window shows it, the tests drive it.
#include <QImage>
#include <QList>
#include <QString>
#include <functional>

namespace fax {

constexpr int FaxDpiX = 204;
constexpr int FaxDpiY = 196;
constexpr int PageWidth = 1728;  // dots across an A4 fax line
constexpr int PageHeight = 2292; // lines of an A4 page at 196 lines per inch

// A picture as a one-bit page picture (dark pixels black), size unchanged.
QImage ToFaxBits(const QImage& picture);

class TFaxPages {
public:
    int Count() const { return int(m_pages.size()); }
    bool IsEmpty() const { return m_pages.isEmpty(); }
    const QImage& Page(int index) const { return m_pages.at(index); }
    const QList<QImage>& Pages() const { return m_pages; }

    // Adds the pages of a picture file (every frame of a TIFF file) at the end. False with an
    // error text when nothing could be read. going (when given) is asked before each page of a
    // TIFF file is decoded (see ReadTiff): false stops the read, nothing is added.
    bool AddPictureFile(const QString& path, QString* error = nullptr,
                        const std::function<bool(int page, int pages)>& going = {});
    // Adds pictures already read (a converted document's pages), each fitted to a page.
    void AddPictures(const QList<QImage>& pictures);
    // Inserts the text as pages before index (index = Count(): at the end); a text longer
    // than a page flows on to further pages. Returns the number of pages made (0 for a text
    // that is blank).
    int InsertText(const QString& text, int index);
    void Delete(int index);
    void Clear() { m_pages.clear(); }

    // Writes every page as one TIFF file.
    bool Write(const QString& path, QString* error = nullptr) const;

    // A picture fitted into a page (shrunk to fit, never enlarged, placed at the top centre).
    static QImage FitToPage(const QImage& picture);
    // The pages a text is drawn on.
    static QList<QImage> TextPages(const QString& text);

private:
    QList<QImage> m_pages;
};

} // namespace fax
