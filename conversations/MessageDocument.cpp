/*
 * Converts a message content (paragraphs of styled text runs and pictures) into the text of a
 * QTextDocument and back. InsertContent turns each paragraph into a block and each run into text
 * with a cached char format. Hidden runs after a link go into a property on the link, long
 * stretches without a break get marked zero-width spaces, and pictures become uniquely named image
 * resources drawn from one pixel budget per content. ContentFromSelection walks the blocks and
 * fragments the other way: it skips layout breaks, puts a link's hidden text back after its last
 * piece, and takes picture bytes from the format or else from the resource. MessageAnimator is
 * meant to scan a document after insertion and run one QMovie per animated GIF resource, replacing
 * that resource on each frame.
 */
#include "conversations/MessageDocument.h"

#include "conversations/RtfReader.h"
#include "platform/Gbk.h"

#include <QAbstractTextDocumentLayout>
#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <QMovie>
#include <QPainter>
#include <QPixmap>
#include <QTextBlock>
#include <QTextBoundaryFinder>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QTextFragment>
#include <QTextImageFormat>
#include <QUrl>
#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <utility>

using namespace messagedoc;

namespace {

// Holds a link's own underline flag: MakeCharFormat underlines every link, so StyleOf reads this
// to learn whether the style itself was underlined.
constexpr int OriginalUnderlineProperty = QTextFormat::UserProperty + 4;

QString NewResourceName()
{
    // Atomic, so documents built on different threads still get distinct names; the first name
    // ends in 1.
    static std::atomic<quint64> counter{0};
    return QStringLiteral("tavimo-picture:%1").arg(++counter);
}

QTextCharFormat MakeCharFormat(const TextStyle& style)
{
    QTextCharFormat format;
    format.setFontFamilies({style.font});
    // Half points to points, with anything below 1 taken as 1: 21 gives 10.5 pt, and 0 gives 0.5
    // pt.
    format.setFontPointSize(qMax(1, style.halfPoints) / 2.0);
    format.setForeground(QColor::fromRgb(style.colour));
    format.setFontWeight(style.bold ? QFont::Bold : QFont::Normal);
    format.setFontItalic(style.italic);
    format.setFontUnderline(style.underline || style.link);
    format.setFontStrikeOut(style.strike);
    if (style.link) {
        format.setAnchor(true);
        format.setProperty(OriginalUnderlineProperty, style.underline);
    }
    return format;
}

// The last few values made from keys (per thread). A message uses few styles and indents,
// and a format made once is found at once among a document's formats (the same shared data),
// where a new one is hashed and compared property by property.
template <class Key, class Value, size_t Kept> class TRecentlyMade {
public:
    // A linear search over at most Kept entries. A miss fills the slots in turn and then
    // overwrites them round robin, so with Kept = 8 the ninth new key replaces slot 0. Key needs
    // == and both types need default construction.
    template <class Make> Value Get(const Key& key, Make make)
    {
        for (size_t i = 0; i < m_used; ++i)
            if (m_made[i].first == key)
                return m_made[i].second;
        const size_t slot = m_next;
        m_made[slot] = {key, make()};
        m_used = std::max(m_used, slot + 1);
        m_next = (slot + 1) % Kept;
        return m_made[slot].second;
    }

private:
    std::array<std::pair<Key, Value>, Kept> m_made;
    size_t m_used = 0;
    size_t m_next = 0;
};

QTextCharFormat CharFormatOf(const TextStyle& style)
{
    thread_local TRecentlyMade<TextStyle, QTextCharFormat, 8> formats;
    return formats.Get(style, [&] { return MakeCharFormat(style); });
}

// A paragraph's block format: the block's own with the indent, aligned left.
QTextBlockFormat ParagraphFormat(const QTextBlockFormat& block, int indentTwips)
{
    // The key holds the cursor's block format too, so blocks with different base formats never
    // share a result.
    thread_local TRecentlyMade<std::pair<QTextBlockFormat, int>, QTextBlockFormat, 4> formats;
    return formats.Get({block, indentTwips}, [&] {
        QTextBlockFormat format = block;
        // Twips to pixels: an indent of 300 twips gives a 20 pixel margin.
        format.setLeftMargin(indentTwips / TwipsPerPixel);
        format.setAlignment(Qt::AlignLeft);
        return format;
    });
}

// Undoes MakeCharFormat. A format without a font family, point size or brush keeps the TextStyle
// defaults for those fields; 10.5 pt comes back as 21 half points.
TextStyle StyleOf(const QTextCharFormat& format)
{
    TextStyle style;
    const QStringList families = format.fontFamilies().toStringList();
    if (!families.isEmpty() && !families.first().isEmpty())
        style.font = families.first();
    if (format.fontPointSize() > 0)
        style.halfPoints = int(std::lround(format.fontPointSize() * 2));
    if (format.foreground().style() != Qt::NoBrush)
        style.colour = format.foreground().color().rgb();
    style.bold = format.fontWeight() >= QFont::Bold;
    style.italic = format.fontItalic();
    style.underline = format.fontUnderline();
    style.strike = format.fontStrikeOut();
    style.link = format.isAnchor();
    // A link from elsewhere has no stored flag and keeps its visible underline.
    if (style.link && format.hasProperty(OriginalUnderlineProperty))
        style.underline = format.boolProperty(OriginalUnderlineProperty);
    return style;
}

// An image that came into the document without its bytes (pasted rich text): the
// loaded resource as PNG, empty when there is none.
QByteArray ResourceBytes(const QTextDocument* document, const QString& name)
{
    // The resource may be held as a QImage or as a QPixmap, so both are tried.
    const QVariant resource = document->resource(QTextDocument::ImageResource, QUrl(name));
    QImage image = resource.value<QImage>();
    if (image.isNull())
        image = resource.value<QPixmap>().toImage();
    if (image.isNull())
        return {};
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// What shows in place of a picture too large to decode: a framed box with its size.
QImage PicturePlaceholder(const QSize& size)
{
    // A fixed 180 by 48 box whatever the picture's stated size; the size only appears in the text.
    QImage image(180, 48, QImage::Format_ARGB32_Premultiplied);
    image.fill(QColor(0xf2, 0xf2, 0xf2));
    QPainter painter(&image);
    painter.setPen(QColor(0x99, 0x99, 0x99));
    painter.drawRect(image.rect().adjusted(0, 0, -1, -1));
    painter.setPen(Qt::black);
    painter.drawText(image.rect(), Qt::AlignCenter,
                     QString::fromUtf16(PictureText) +
                         QStringLiteral(" %1×%2\n图片过大，未显示").arg(size.width()).arg(size.height()));
    return image;
}

void AppendRun(MessageParagraph& paragraph, const TextStyle& style, const QString& text)
{
    if (text.isEmpty())
        return;
    // Adjacent text of one style merges into one run, so fragments split by the document come back
    // as a single run.
    if (!paragraph.runs.empty() && !paragraph.runs.back().isPicture && paragraph.runs.back().style == style)
        paragraph.runs.back().text += text;
    else
        paragraph.runs.push_back(MessageRun{style, text, false, {}});
}

// Where the text needs layout breaks: each position (before it) that ends MaxUnbrokenRun
// characters without a break opportunity. unbroken counts the characters without one before
// the text (the runs before it in the paragraph) and after it on return.
std::vector<qsizetype> LayoutBreaksOf(const QString& text, qsizetype& unbroken)
{
    std::vector<qsizetype> breaks;
    if (text.isEmpty())
        return breaks;
    // A worked case, with MaxUnbrokenRun 1000 and nothing before: 2500 characters with no
    // opportunity give breaks at 1000 and 2000. The call returns with unbroken = 500, carried on
    // into the next run.
    QTextBoundaryFinder finder(QTextBoundaryFinder::Line, text);
    qsizetype from = 0;
    for (;;) {
        const qsizetype next = finder.toNextBoundary();
        const qsizetype end = next < 0 ? text.size() : next;
        while (unbroken + (end - from) > MaxUnbrokenRun) {
            // When the count before the text is already at or past the bound (a picture adds one),
            // the break falls before the text's first character.
            qsizetype at = from + std::max<qsizetype>(MaxUnbrokenRun - unbroken, 0);
            // Stepping past the low surrogate lets a piece reach MaxUnbrokenRun + 1 characters.
            if (at > from && text.at(at - 1).isHighSurrogate())
                ++at; // a pair stays whole
            breaks.push_back(at);
            from = at;
            unbroken = 0;
        }
        unbroken += end - from;
        from = end;
        if (end >= text.size())
            return breaks; // the end of a run is no break opportunity of its own
        // A break opportunity inside the text starts the count again.
        unbroken = 0;
    }
}

// Inserts a run's text; past MaxUnbrokenRun characters without a break opportunity a zero-width
// space marked LayoutBreakProperty follows. The link text's hidden part stays on its last piece.
void InsertRunText(QTextCursor& cursor, const QString& text, const QTextCharFormat& format,
                   qsizetype& unbroken)
{
    const std::vector<qsizetype> breaks = LayoutBreaksOf(text, unbroken);
    if (breaks.empty()) {
        cursor.insertText(text, format);
        return;
    }
    // Every piece but the last loses the hidden text. ContentFromSelection adds it back only at a
    // link fragment's end, so it comes back once, after the last piece.
    QTextCharFormat piece = format;
    piece.clearProperty(LinkHiddenProperty);
    // The zero-width space keeps the piece's look and link, so clicking or hovering over it acts
    // as the text around it does.
    QTextCharFormat layoutBreak = piece;
    layoutBreak.setProperty(LayoutBreakProperty, true);
    qsizetype from = 0;
    for (const qsizetype at : breaks) {
        cursor.insertText(text.mid(from, at - from), piece);
        cursor.insertText(QString(QChar(0x200B)), layoutBreak);
        from = at;
    }
    cursor.insertText(text.mid(from), format);
}

} // namespace

bool InsertPicture(QTextCursor& cursor, const MessagePicture& picture, qint64* linePixels)
{
    QTextDocument* document = cursor.document();
    if (!document)
        return false;
    // The header tells the size before anything is decoded: a picture past the bounds is
    // not decoded at all and shows as a placeholder that keeps its bytes (to save or send on).
    QBuffer buffer;
    buffer.setData(picture.data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    // Reads only the header; nothing is decoded yet.
    const QSize size = reader.size();
    // Unreadable bytes leave the document and the selection as they were.
    if (!size.isValid())
        return false;
    // Done in 64 bits so that large stated dimensions cannot overflow int.
    const qint64 pixels = qint64(size.width()) * size.height();
    // With MaxPicturePixels = 16,777,216, a 5000×4000 picture (20,000,000 pixels) is a
    // placeholder. Sharing a budget of three times that, three full 4096×4096 pictures fit and a
    // fourth shows as a placeholder.
    const bool fits = pixels <= MaxPicturePixels && (!linePixels || pixels <= *linePixels);
    QImage image;
    if (fits) {
        // The stated size may lie: the decoder is held to the bound as well.
        reader.setAllocationLimit(int((MaxPicturePixels * 4) >> 20) + 1);
        image = reader.read();
        if (image.isNull())
            return false;
        if (linePixels)
            *linePixels -= qint64(image.width()) * image.height();
    } else {
        image = PicturePlaceholder(size);
    }
    const QString name = NewResourceName();
    document->addResource(QTextDocument::ImageResource, QUrl(name), image);
    QTextImageFormat format;
    format.setName(name);
    // A display size is set only when the stated size differs from the decoded one; a placeholder
    // keeps its own 180×48.
    if (fits && picture.width > 0 && picture.height > 0 &&
        (picture.width != image.width() || picture.height != image.height())) {
        format.setWidth(picture.width);
        format.setHeight(picture.height);
    }
    if (!fits)
        format.setProperty(PlaceholderProperty, size);
    // The user value and bytes ride on the format so that ContentFromSelection and
    // MessageAnimator::Scan can read them back, placeholders included.
    format.setProperty(UserValueProperty, picture.userValue);
    format.setProperty(PictureDataProperty, picture.data);
    // The selection is replaced only once the picture is known to be readable.
    cursor.removeSelectedText();
    cursor.insertImage(format);
    return true;
}

bool IsPicturePlaceholder(const QTextFormat& format)
{
    return format.hasProperty(PlaceholderProperty);
}

bool IsLayoutBreak(const QTextFormat& format)
{
    return format.hasProperty(LayoutBreakProperty);
}

bool SelectionHasLayoutBreaks(const QTextCursor& cursor)
{
    const QTextDocument* document = cursor.document();
    const int start = cursor.selectionStart();
    const int end = cursor.selectionEnd();
    // Walks from the block holding the start while blocks begin before the end, testing each
    // fragment for overlap with the selection.
    for (QTextBlock block = document ? document->findBlock(start) : QTextBlock();
         block.isValid() && block.position() < end; block = block.next())
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (IsLayoutBreak(fragment.charFormat()) && fragment.position() < end &&
                fragment.position() + fragment.length() > start)
                return true;
        }
    return false;
}

QTextDocumentFragment SelectionWithoutLayoutBreaks(const QTextCursor& cursor)
{
    if (!SelectionHasLayoutBreaks(cursor))
        return cursor.selection();
    // Works on a scratch copy, so the displayed document is left untouched.
    QTextDocument copy;
    QTextCursor into(&copy);
    into.insertFragment(cursor.selection());
    // From the end, so that the positions before stay.
    for (QTextBlock block = copy.lastBlock(); block.isValid(); block = block.previous()) {
        // Positions are gathered first and removed last-first, because removing a fragment would
        // shift the positions of those after it.
        std::vector<std::pair<int, int>> found;
        for (auto it = block.begin(); !it.atEnd(); ++it)
            if (IsLayoutBreak(it.fragment().charFormat()))
                found.emplace_back(it.fragment().position(), it.fragment().length());
        for (auto f = found.rbegin(); f != found.rend(); ++f) {
            into.setPosition(f->first);
            into.setPosition(f->first + f->second, QTextCursor::KeepAnchor);
            into.removeSelectedText();
        }
    }
    return QTextDocumentFragment(&copy);
}

bool IsOwnLink(const QTextCharFormat& format)
{
    return format.isAnchor() && format.boolProperty(OwnLinkProperty);
}

void MarkOwnLink(QTextCharFormat& format)
{
    format.setAnchor(true);
    format.setProperty(OwnLinkProperty, true);
}

void InsertContent(QTextCursor& cursor, const MessageContent& content, bool ownLinks)
{
    // One budget for the whole content: every picture in one message draws from it.
    qint64 linePixels = MaxContentPixels;
    for (size_t p = 0; p < content.paragraphs.size(); ++p) {
        const MessageParagraph& paragraph = content.paragraphs[p];
        const QTextBlockFormat block = ParagraphFormat(cursor.blockFormat(), paragraph.indentTwips);
        // The first paragraph takes over the cursor's current block, so text already before the
        // cursor gets its indent too. Later paragraphs open new blocks that carry on the current
        // char format.
        if (p > 0)
            cursor.insertBlock(block, cursor.charFormat());
        else
            cursor.setBlockFormat(block);
        const std::vector<MessageRun>& runs = paragraph.runs;
        // Counted per paragraph; runs in one paragraph add up, since styles change without
        // offering a break.
        qsizetype unbroken = 0;
        for (size_t r = 0; r < runs.size(); ++r) {
            const MessageRun& run = runs[r];
            if (run.isPicture) {
                // A picture counts as one character of an unbroken stretch.
                ++unbroken;
                MessagePicture picture = run.picture;
                if (!InsertPicture(cursor, picture, &linePixels))
                    cursor.insertText(QString::fromUtf16(PictureText), CharFormatOf(run.style));
                continue;
            }
            if (run.style.hidden)
                continue; // kept on the link before it, or not shown at all
            QTextCharFormat format = CharFormatOf(run.style);
            if (run.style.link) {
                QString hidden;
                // Gathers the hidden text runs that follow the link; a picture or a visible run
                // ends the gathering.
                for (size_t next = r + 1;
                     next < runs.size() && runs[next].style.hidden && !runs[next].isPicture; ++next)
                    hidden += runs[next].text;
                // The link's target is its own visible text.
                format.setAnchorHref(run.text);
                if (ownLinks)
                    format.setProperty(OwnLinkProperty, true);
                if (!hidden.isEmpty())
                    format.setProperty(LinkHiddenProperty, hidden);
            }
            QString text = run.text;
            // Newlines inside a run become line separators, so they stay within the block instead
            // of starting new paragraphs.
            text.replace(u'\n', QChar::LineSeparator);
            InsertRunText(cursor, text, format, unbroken);
        }
    }
}

bool InsertLineContent(QTextCursor& cursor, const QByteArray& content)
{
    MessageContent line;
    // Not RTF: the bytes are decoded as code page 936 into one paragraph per line in the default
    // style.
    if (LooksLikeRtf(content))
        line = ReadRtf(content).content;
    else
        line.appendText(gbk::decode(content));
    const bool cut = line.cutForShowing(MaxLineParagraphs, MaxLineChars);
    // One edit: a shown display lays the line out once, not once for each piece inserted.
    cursor.beginEditBlock();
    // ownLinks keeps its default, so a message line's links are never the window's own.
    InsertContent(cursor, line);
    cursor.endEditBlock();
    return cut;
}

MessageContent ContentFromSelection(const QTextCursor& cursor)
{
    MessageContent content;
    const QTextDocument* document = cursor.document();
    if (!document)
        return content;
    int start = cursor.selectionStart();
    int end = cursor.selectionEnd();
    if (start == end) {
        start = 0;
        // The last character is the document's final paragraph separator, which is left out.
        end = document->characterCount() - 1;
    }
    // A block starting exactly at the end still gives a paragraph, an empty one, so a selection
    // ending in a paragraph break keeps that break.
    for (QTextBlock block = document->findBlock(start); block.isValid() && block.position() <= end;
         block = block.next()) {
        MessageParagraph paragraph;
        // Pixels back to twips: 20 pixels give 300.
        paragraph.indentTwips = int(std::lround(block.blockFormat().leftMargin() * TwipsPerPixel));
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            // Clips the fragment to the selection; a fragment outside it gives from >= to and is
            // skipped.
            const int from = qMax(start, fragment.position());
            const int to = qMin(end, fragment.position() + fragment.length());
            if (from >= to)
                continue;
            const QString text = fragment.text().mid(from - fragment.position(), to - from);
            const QTextCharFormat format = fragment.charFormat();
            if (IsLayoutBreak(format))
                continue;
            if (format.isImageFormat()) {
                const QTextImageFormat image = format.toImageFormat();
                // Equal image formats side by side can share one fragment, so each replacement
                // character there becomes its own picture run.
                for (int i = 0; i < text.size(); ++i) {
                    MessageRun run;
                    run.style = StyleOf(format);
                    run.style.link = false;
                    run.isPicture = true;
                    run.picture.userValue = image.property(UserValueProperty).toInt();
                    run.picture.data = image.property(PictureDataProperty).toByteArray();
                    if (run.picture.data.isEmpty())
                        run.picture.data = ResourceBytes(document, image.name());
                    run.picture.kind = DetectPictureKind(run.picture.data);
                    // An unset width or height reads as 0. A placeholder's stated header size
                    // replaces its 180×48 box, so saving or sending it gives the picture's real
                    // size.
                    run.picture.width = int(image.width());
                    run.picture.height = int(image.height());
                    if (IsPicturePlaceholder(image)) {
                        const QSize size = image.property(PlaceholderProperty).toSize();
                        run.picture.width = size.width();
                        run.picture.height = size.height();
                    }
                    paragraph.runs.push_back(std::move(run));
                }
                continue;
            }
            const TextStyle style = StyleOf(format);
            AppendRun(paragraph, style, text);
            const QString hidden = format.stringProperty(LinkHiddenProperty);
            // Hidden text comes back only when the selection reaches the fragment's end, which is
            // the only piece that still holds the property. It takes the link's style without the
            // link, and its underline comes from the stored flag.
            if (style.link && !hidden.isEmpty() && to == fragment.position() + fragment.length()) {
                TextStyle hiddenStyle = style;
                hiddenStyle.link = false;
                hiddenStyle.hidden = true;
                hiddenStyle.underline = format.boolProperty(OriginalUnderlineProperty);
                AppendRun(paragraph, hiddenStyle, hidden);
            }
        }
        content.paragraphs.push_back(std::move(paragraph));
        // Stops after the block holding the end.
        if (block.position() + block.length() > end)
            break;
    }
    return content;
}

MessageContent ContentFromDocument(const QTextDocument* document)
{
    if (!document)
        return {};
    // QTextCursor takes a non-const document; the cursor only selects and reads.
    QTextCursor cursor(const_cast<QTextDocument*>(document));
    cursor.select(QTextCursor::Document);
    if (cursor.selectionStart() == cursor.selectionEnd())
        return {};
    return ContentFromSelection(cursor);
}

// Parented to the document, so it and the movies and buffers it owns go when the document does.
MessageAnimator::MessageAnimator(QTextDocument* document) : QObject(document), m_document(document) {}

void MessageAnimator::Scan(int from)
{
    // A position past the end finds no block, and the scan starts again from the first block;
    // names already recorded are skipped, so this causes no duplicates.
    const QTextBlock first = from > 0 ? m_document->findBlock(from) : m_document->begin();
    for (QTextBlock block = first.isValid() ? first : m_document->begin(); block.isValid();
         block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextCharFormat format = it.fragment().charFormat();
            if (!format.isImageFormat())
                continue;
            const QTextImageFormat image = format.toImageFormat();
            const QString name = image.name();
            const QByteArray data = image.property(PictureDataProperty).toByteArray();
            // GIF is told by its bytes, not by its name; a placeholder is never animated.
            if (IsPicturePlaceholder(image) || DetectPictureKind(data) != PictureKind::Gif)
                continue;
            // A name is recorded once, even when it did not animate, so later scans skip it.
            if (std::any_of(m_movies.cbegin(), m_movies.cend(),
                            [&](const auto& m) { return m.first == name; }))
                continue;
            auto* buffer = new QBuffer(this);
            buffer->setData(data);
            auto* movie = new QMovie(buffer, QByteArray(), this);
            if (!movie->isValid() || movie->frameCount() == 1) {
                delete movie;
                delete buffer;
                // A single-frame or unreadable GIF is freed, but its name is kept with no movie so
                // it is not tried again.
                m_movies.emplace_back(name, nullptr);
                continue;
            }
            QTextDocument* document = m_document;
            // Each frame replaces the resource under the same name, and then a very large
            // rectangle asks the layout to repaint the whole document.
            connect(movie, &QMovie::frameChanged, this, [document, movie, name] {
                document->addResource(QTextDocument::ImageResource, QUrl(name), movie->currentImage());
                emit document->documentLayout()->update(QRectF(0, 0, 1e9, 1e9));
            });
            movie->start();
            m_movies.emplace_back(name, movie);
        }
    }
}

int MessageAnimator::MovieCount() const
{
    // Counts only running movies, not the names recorded without one.
    return int(
        std::count_if(m_movies.cbegin(), m_movies.cend(), [](const auto& m) { return m.second != nullptr; }));
}
