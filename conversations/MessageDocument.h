#pragma once
// Conversion between a message content and a QTextDocument (editor and display).
// Pictures become QTextImageFormat resources carrying their user value and bytes;
// animated GIFs run through MessageAnimator. Hidden text that follows a link is
// kept on the link's format (LinkHiddenProperty) instead of being shown.
#include "conversations/MessageModel.h"
#include "conversations/RtfWriter.h"

#include <QObject>
#include <QTextFormat>

class QMovie;
class QTextCursor;
class QTextDocument;
class QTextDocumentFragment;

namespace messagedoc {
constexpr int UserValueProperty = QTextFormat::UserProperty + 1;
constexpr int PictureDataProperty = QTextFormat::UserProperty + 2;
constexpr int LinkHiddenProperty = QTextFormat::UserProperty + 3;
// Set on the links the window writes itself (file notes, reply headers, its commands);
// a link that came with a message content never carries it.
constexpr int OwnLinkProperty = QTextFormat::UserProperty + 5;
constexpr double TwipsPerPixel = 15.0; // 1440 twips an inch at 96 pixels an inch
// Set on a picture shown as a placeholder (PicturePlaceholder): its size as the header states it.
constexpr int PlaceholderProperty = QTextFormat::UserProperty + 6;
// The most pixels decoded for one picture (64 MiB in 32 bits a pixel), and for all the
// pictures of one content inserted at once (a message line); a picture past either shows as
// a placeholder and is not decoded.
constexpr qint64 MaxPicturePixels = 4096LL * 4096;
constexpr qint64 MaxContentPixels = 3 * MaxPicturePixels;
// How much of a message line is shown. Every character of a line takes at least one byte of
// its rich form (a picture or a paragraph break several), so a line under the send bound
// (MaxRichFormBytes) is shown whole; only a line past it is cut, and says so.
constexpr qsizetype MaxLineChars = MaxRichFormBytes;
// The most lines (paragraphs, and the line breaks inside them) one message line lays out:
// each line costs its layout, and this many take about 0.2 s in a chat window
// (bench_chatlines). A line of paragraphs this program sends stays below (each takes 18
// bytes of the rich form at least); a pasted list or log stays far below.
constexpr int MaxLineParagraphs = 20000;
// Wrapping a run without a break opportunity costs the square of its length: a longer run is
// given one every MaxUnbrokenRun characters, a zero-width space for the layout only. It
// carries LayoutBreakProperty, and what is copied or taken from a display leaves it out.
constexpr qsizetype MaxUnbrokenRun = 1000;
constexpr int LayoutBreakProperty = QTextFormat::UserProperty + 7;
} // namespace messagedoc

// Inserts the content at the cursor (paragraphs after the first start new blocks). With
// ownLinks its links are the window's own (OwnLinkProperty); a message's content is
// inserted without. A stretch of more than MaxUnbrokenRun characters without a break
// opportunity is given layout breaks.
void InsertContent(QTextCursor& cursor, const MessageContent& content, bool ownLinks = false);
// Inserts a message line's content (its RTF, or else its code page 936 text) as InsertContent
// does, cut to MaxLineParagraphs and MaxLineChars: a longer line shows its beginning and says
// it was cut (MessageContent::cutForShowing). True when it was cut.
bool InsertLineContent(QTextCursor& cursor, const QByteArray& content);
// Whether the character format is a link the window wrote itself; MarkOwnLink makes it one.
bool IsOwnLink(const QTextCharFormat& format);
void MarkOwnLink(QTextCharFormat& format);
// The content of the cursor's selection (the whole document when it has none).
MessageContent ContentFromSelection(const QTextCursor& cursor);
MessageContent ContentFromDocument(const QTextDocument* document);
// Inserts one picture at the cursor, replacing the selection. False when the bytes are
// not a picture Qt can read. A picture of more than MaxPicturePixels, or of more than the
// pixels left in linePixels (when given; what is decoded is taken off it), is inserted as
// a placeholder that keeps the picture's bytes.
bool InsertPicture(QTextCursor& cursor, const MessagePicture& picture, qint64* linePixels = nullptr);
// Whether an image format is such a placeholder.
bool IsPicturePlaceholder(const QTextFormat& format);
// Whether the format is that of a layout break (MaxUnbrokenRun).
bool IsLayoutBreak(const QTextFormat& format);
// Whether the cursor's selection holds a layout break; the selection without them: what
// copying it gives.
bool SelectionHasLayoutBreaks(const QTextCursor& cursor);
QTextDocumentFragment SelectionWithoutLayoutBreaks(const QTextCursor& cursor);

// Keeps the animated GIFs of a document moving: one QMovie per picture resource,
// updating the resource on every frame.
class MessageAnimator : public QObject {
    Q_OBJECT
public:
    explicit MessageAnimator(QTextDocument* document);
    // Looks for new animated pictures (call after content was inserted).
    // Looks at the blocks from the one holding position `from` on (a new message: only its own).
    void Scan(int from = 0);
    int MovieCount() const;

private:
    QTextDocument* m_document;
    std::vector<std::pair<QString, QMovie*>> m_movies;
};
