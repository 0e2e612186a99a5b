/*
 * Writes the lines of a chat display and turns clicks on their links back into text. The lines are
 * coloured text, reply headers with a hidden key, file links with hidden paths, and received
 * message content. Each line is built as one paragraph and inserted at the document's end. While a
 * TLineBatch is alive for that display, lines share its cursor and its single edit block, and the
 * display scrolls only when the outermost batch ends. TLinkClickWatcher watches presses and
 * releases on the viewport and emits linkClicked only when both fall on the same link with the
 * same button. TMessageView copies a selection without its layout breaks.
 */
#include "conversations/URicheditFun.h"

#include "conversations/MessageDocument.h"
#include "conversations/TalkSender.h"
#include "conversations/URichEdit.h"

#include <QAbstractTextDocumentLayout>
#include <QDate>
#include <QDateTime>
#include <QFontMetricsF>
#include <QMimeData>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocumentFragment>
#include <QTextEdit>
#include <QTime>
#include <QVariant>
#include <algorithm>
#include <utility>
#include <vector>

namespace {

// LinkClickText compares a link's shown text with these words to decide how much of the hidden
// text after it belongs to the click.
const QString ReplyWord = QStringLiteral("回复");
const QString OpenFileWord = QStringLiteral("打开文件");
const QString OpenFolderWord = QStringLiteral("打开文件夹");

TextStyle LineStyle(const QColor& colour)
{
    // Every line the window writes is in 宋体 at 18 half-points (9 pt), in the given colour.
    TextStyle style;
    style.font = QStringLiteral("宋体");
    style.halfPoints = 18;
    style.colour = colour.rgb();
    return style;
}

TextStyle Linked(TextStyle style)
{
    style.link = true;
    return style;
}

TextStyle Hidden(TextStyle style)
{
    style.hidden = true;
    return style;
}

// The batches writing displays now, each with the cursor its lines go in with (widgets live on
// the main thread only). The last one of a display is its innermost.
std::vector<std::pair<const QTextEdit*, QTextCursor*>>& OpenBatches()
{
    // Nested batches of one display are pushed after the outer ones, which is why BatchCursorOf
    // searches from the back.
    static std::vector<std::pair<const QTextEdit*, QTextCursor*>> batches;
    return batches;
}

QTextCursor* BatchCursorOf(const QTextEdit* control)
{
    const auto& batches = OpenBatches();
    const auto it =
        std::find_if(batches.rbegin(), batches.rend(), [&](const auto& b) { return b.first == control; });
    return it == batches.rend() ? nullptr : it->second;
}

// A cursor at the end of the control, on an empty paragraph without indent: the batch's
// cursor while one writes the control (no new cursor a line), else `own`.
QTextCursor& NewLineAtEnd(QTextEdit* control, QTextCursor& own)
{
    QTextCursor* cursor = BatchCursorOf(control);
    if (!cursor) {
        own = QTextCursor(control->document());
        cursor = &own;
    }
    // characterCount - 1 is the position just before the final paragraph separator, which is the
    // end of the last paragraph.
    cursor->setPosition(control->document()->characterCount() - 1);
    // A block's length includes its separator, so a length of 1 means the paragraph is empty and
    // is reused as it is.
    if (cursor->block().length() > 1) // the last paragraph holds something
        cursor->insertBlock(QTextBlockFormat(), QTextCharFormat());
    return *cursor;
}

void EndLine(QTextEdit* control, QTextCursor& cursor)
{
    // The line is closed with an empty paragraph in default formats, so the next NewLineAtEnd
    // finds an empty last block and adds none.
    cursor.insertBlock(QTextBlockFormat(), QTextCharFormat());
    if (BatchCursorOf(control))
        return; // the batch moves to the end once
    control->setTextCursor(cursor);
    control->ensureCursorVisible();
}

// A line the window writes itself: its links are its own.
void AppendLine(QTextEdit* control, const MessageParagraph& paragraph)
{
    MessageContent content;
    content.paragraphs.push_back(paragraph);
    QTextCursor own;
    QTextCursor& cursor = NewLineAtEnd(control, own);
    InsertContent(cursor, content, true);
    EndLine(control, cursor);
}

// Whether the lines of a batch will not fit the display, so that its scroll bar appears:
// every paragraph takes at least about half a line of the display's font.
bool FillsDisplay(const QTextEdit* display)
{
    // For example, a line spacing of 18 gives 9 per block; 100 blocks give 900, which fills a
    // viewport 600 high. The result is an estimate made before layout.
    const qreal halfLine = QFontMetricsF(display->document()->defaultFont()).lineSpacing() / 2;
    return display->document()->blockCount() * halfLine > display->viewport()->height();
}

void AddRun(MessageParagraph& paragraph, const TextStyle& style, const QString& text)
{
    // Empty text adds no run, so an empty separator, word or path leaves no empty run in the
    // paragraph.
    if (!text.isEmpty())
        paragraph.runs.push_back(MessageRun{style, text, false, {}});
}

QString PadTo(const QString& text, int length)
{
    // Pads with spaces on the right up to the field width, so "ab" at 4 becomes "ab  ". Longer
    // text is kept whole. The fixed width lets LinkClickText cut the field back off.
    return text.size() >= length ? text : text.leftJustified(length, u' ');
}

} // namespace

bool AppendColoredLine(const QString& text, QTextEdit* control, const QColor& colour)
{
    // Returns true for a null control and false once the line is written.
    if (!control)
        return true;
    MessageParagraph line;
    // A "\n" becomes a line separator, so the text stays one paragraph; each "\r" is dropped.
    AddRun(line, LineStyle(colour), QString(text).replace(u'\n', QChar::LineSeparator).remove(u'\r'));
    AppendLine(control, line);
    return false;
}

bool AppendReplyHeader(const QString& prefix, const QString& key, const QString& suffix, const QColor& colour,
                       QTextEdit* control)
{
    if (!control)
        return true;
    const TextStyle style = LineStyle(colour);
    MessageParagraph line;
    AddRun(line, style, prefix + u'<');
    AddRun(line, Linked(style), ReplyWord);
    // The key is padded to ReplyKeyLength in a hidden run right after the link, which is the
    // length LinkClickText reads back.
    AddRun(line, Hidden(style), PadTo(key, ReplyKeyLength));
    AddRun(line, style, u'>' + suffix);
    AppendLine(control, line);
    // Each reply header raises the parent's "Tag" property by one; an unset Tag counts as 0.
    if (QObject* parent = control->parent())
        parent->setProperty("Tag", parent->property("Tag").toInt() + 1);
    return false;
}

void AppendFileLinks(QTextEdit* control, const QString& message, const QString& firstWord,
                     const QString& firstPath, const QString& separator, const QString& secondWord,
                     const QString& secondPath)
{
    if (!control)
        return;
    const TextStyle style = LineStyle(QColor(Qt::black));
    MessageParagraph line;
    AddRun(line, style, message);
    AddRun(line, Linked(style), firstWord);
    AddRun(line, Hidden(style), PadTo(firstPath, FileLinkPathLength));
    // The separator and second link are written only when there is a second path.
    if (!secondPath.isEmpty()) {
        AddRun(line, style, separator);
        AddRun(line, Linked(style), secondWord);
        AddRun(line, Hidden(style), PadTo(secondPath, FileLinkPathLength));
    }
    AppendLine(control, line);
}

void AppendMessageContent(QTextEdit* display, const QByteArray& content)
{
    if (!display)
        return;
    QTextCursor own;
    QTextCursor& cursor = NewLineAtEnd(display, own);
    // The scan starts where this content begins, so only the newly inserted pictures are looked
    // at.
    const int from = cursor.position();
    InsertLineContent(cursor, content);
    EndLine(display, cursor);
    auto* animator = display->document()->findChild<MessageAnimator*>(QString(), Qt::FindDirectChildrenOnly);
    if (!animator)
        animator = new MessageAnimator(display->document());
    animator->Scan(from);
}

QMimeData* TMessageView::createMimeDataFromSelection() const
{
    const QTextCursor cursor = textCursor();
    // Without layout breaks in the selection, Qt's own copy is used. Otherwise the fragment
    // without breaks goes out as both HTML and plain text.
    if (!SelectionHasLayoutBreaks(cursor))
        return QTextBrowser::createMimeDataFromSelection();
    const QTextDocumentFragment shown = SelectionWithoutLayoutBreaks(cursor);
    auto* copied = new QMimeData;
    copied->setHtml(shown.toHtml());
    copied->setText(shown.toPlainText());
    return copied;
}

TLineBatch::TLineBatch(QTextEdit* display)
    : m_display(display), m_block(display->document()), m_updates(display->updatesEnabled())
{
    // The pointer to m_block is registered, so lines written to this display use this cursor until
    // the destructor removes it.
    OpenBatches().emplace_back(m_display, &m_block);
    // Updates are turned off for the batch; the earlier state is saved and restored at the end.
    m_display->setUpdatesEnabled(false);
    m_block.beginEditBlock();
}

TLineBatch::~TLineBatch()
{
    auto& batches = OpenBatches();
    // Finds this batch's entry by the display and cursor address, and removes it before the check
    // below so that only the outermost batch sees no open batch.
    batches.erase(std::find(batches.begin(), batches.end(),
                            std::pair<const QTextEdit*, QTextCursor*>(m_display, &m_block)));
    // Lines that will not fit are laid out once, at the width they keep: laid out before the
    // scroll bar appears, all of them would be laid out again when it narrows the display.
    const bool barFirst = !BatchCursorOf(m_display) && m_display->isVisible() &&
                          m_display->verticalScrollBarPolicy() == Qt::ScrollBarAsNeeded &&
                          !m_display->verticalScrollBar()->isVisibleTo(m_display) && FillsDisplay(m_display);
    // Turning the bar on before endEditBlock lays the lines out at the narrower width. Setting the
    // policy back to as-needed afterwards keeps the bar, because the content overflows.
    if (barFirst)
        m_display->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_block.endEditBlock();
    if (barFirst)
        m_display->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // Every batch, nested or not, moves the caret to the end and scrolls to the bottom.
    m_display->setUpdatesEnabled(m_updates);
    m_display->moveCursor(QTextCursor::End);
    m_display->ensureCursorVisible();
    m_display->verticalScrollBar()->setValue(m_display->verticalScrollBar()->maximum());
}

QString LinkClickText(const QString& linkText, const QString& hiddenAfter)
{
    // For the window's own links, the shown word is joined to the hidden field cut to its width
    // and trimmed. For example, "打开文件" followed by a padded hidden "C:\a.txt" gives
    // "打开文件C:\a.txt". Any other text comes back unchanged.
    if (linkText == OpenFileWord)
        return OpenFileWord + hiddenAfter.left(FileLinkPathLength).trimmed();
    if (linkText == OpenFolderWord)
        return OpenFolderWord + hiddenAfter.left(FileLinkPathLength).trimmed();
    if (linkText == ReplyWord)
        return ReplyWord + hiddenAfter.left(ReplyKeyLength).trimmed();
    if (linkText == talksend::ResendText)
        return linkText + hiddenAfter.left(ReplyKeyLength).trimmed();
    return linkText;
}

QString HeaderTimeText(const QDateTime& time)
{
    // Every received line has a header: written with a plain format rather than Qt's date
    // format, which is read anew on every call. Years of other than four digits take Qt's way.
    const QDate date = time.date();
    const QTime clock = time.time();
    // Invalid times and years outside 1000 to 9999 use Qt's formatting.
    if (!time.isValid() || date.year() < 1000 || date.year() > 9999)
        return time.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    // Every field is zero-padded, so 9:05:03 is written as 09:05:03.
    return QString::asprintf("%04d-%02d-%02d %02d:%02d:%02d", date.year(), date.month(), date.day(),
                             clock.hour(), clock.minute(), clock.second());
}

// The watcher is a child of the display and is deleted with it. It filters the viewport because
// that is where the mouse events arrive.
TLinkClickWatcher::TLinkClickWatcher(QTextEdit* display) : QObject(display), m_display(display)
{
    display->viewport()->installEventFilter(this);
}

bool TLinkClickWatcher::LinkAt(int position, int* start, int* end, QString* text, QString* hidden,
                               bool* own) const
{
    const QTextDocument* document = m_display->document();
    // A hit test off the text gives -1, which is rejected here.
    if (position < 0 || position >= document->characterCount())
        return false;
    const QTextBlock block = document->findBlock(position);
    std::vector<QTextFragment> fragments;
    for (auto it = block.begin(); !it.atEnd(); ++it)
        fragments.push_back(it.fragment());
    const auto at = std::find_if(fragments.begin(), fragments.end(),
                                 [&](const QTextFragment& f) { return f.contains(position); });
    // A position that is not on an anchor is not a link.
    if (at == fragments.end() || !at->charFormat().isAnchor())
        return false;
    // A long link given layout breaks is several fragments: the link is all of them.
    const auto oneLink = [](const QTextFragment& a, const QTextFragment& b) {
        const QTextCharFormat first = a.charFormat();
        const QTextCharFormat second = b.charFormat();
        return second.isAnchor() && first.anchorHref() == second.anchorHref() &&
               (IsLayoutBreak(first) || IsLayoutBreak(second));
    };
    // Extends in both directions over neighbouring fragments with the same href, as long as one of
    // each pair is a layout break.
    auto first = at;
    auto last = at;
    while (first != fragments.begin() && oneLink(*first, *(first - 1)))
        --first;
    while (last + 1 != fragments.end() && oneLink(*last, *(last + 1)))
        ++last;
    *start = first->position();
    *end = last->position() + last->length();
    // The shown text skips the break fragments.
    text->clear();
    for (auto f = first; f != last + 1; ++f)
        if (!IsLayoutBreak(f->charFormat()))
            *text += f->text();
    *hidden = last->charFormat().stringProperty(messagedoc::LinkHiddenProperty);
    *own = IsOwnLink(at->charFormat());
    return true;
}

void TLinkClickWatcher::Press(int position, Qt::MouseButton button)
{
    int start = -1;
    int end = -1;
    QString text;
    QString hidden;
    bool own = false;
    // Only left and right presses on a link are recorded.
    if ((button != Qt::LeftButton && button != Qt::RightButton) ||
        !LinkAt(position, &start, &end, &text, &hidden, &own))
        return;
    m_start = start;
    m_end = end;
    m_button = button;
}

void TLinkClickWatcher::Release(int position, Qt::MouseButton button)
{
    int start = -1;
    int end = -1;
    QString text;
    QString hidden;
    bool own = false;
    // A click counts only if the release falls on the same link span, with the same button, as the
    // recorded press.
    const bool same = LinkAt(position, &start, &end, &text, &hidden, &own) && start == m_start &&
                      end == m_end && button == m_button;
    // The press is cleared in every case, so a stale press can never match a later release.
    m_start = m_end = -1;
    m_button = Qt::NoButton;
    if (!same)
        return;
    // A link of a message is its shown text only: no hidden path or key goes with it.
    if (button == Qt::LeftButton && own)
        emit linkClicked(LinkClickText(text, hidden), button, true);
    else if (button == Qt::LeftButton || button == Qt::RightButton)
        emit linkClicked(text, button, own);
}

bool TLinkClickWatcher::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonRelease) {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        // Mouse positions are in viewport coordinates; adding the scroll offsets gives document
        // coordinates for the hit test.
        const QPointF point = mouse->position() + QPointF(m_display->horizontalScrollBar()->value(),
                                                          m_display->verticalScrollBar()->value());
        const int position = m_display->document()->documentLayout()->hitTest(point, Qt::ExactHit);
        if (event->type() == QEvent::MouseButtonPress)
            Press(position, mouse->button());
        else
            Release(position, mouse->button());
    }
    // The event is passed on, so the display still handles the click and selection.
    return QObject::eventFilter(watched, event);
}
