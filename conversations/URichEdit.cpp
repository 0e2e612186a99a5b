/*
 * Connects a QTextEdit to the message model. Pictures are inserted from files as inline images
 * that carry a user value. The content is written to or read from RTF, turned into plain text with
 * face codes, and its pictures can be located or saved to disk. Each routine that adds pictures to
 * a document then asks that document's one MessageAnimator to scan it. TMessageInput strips
 * picture properties from the caret's format both before and after Qt inserts pasted data.
 */
#include "conversations/URichEdit.h"

#include "conversations/MessageDocument.h"
#include "conversations/RtfReader.h"
#include "conversations/RtfWriter.h"
#include "platform/Gbk.h"
#include "platform/SafeWrite.h"

#include <QBuffer>
#include <QClipboard>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QIODevice>
#include <QImage>
#include <QMimeData>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>

namespace {

// Files over 16 MiB (16,777,216 bytes) are refused before any byte is read.
constexpr qint64 MaxPictureFileBytes = 16 * 1024 * 1024;

// Looks only among the document's direct children, so repeated calls reuse the same animator; the
// one created is owned by the document.
MessageAnimator* AnimatorOf(QTextDocument* document)
{
    auto* animator = document->findChild<MessageAnimator*>(QString(), Qt::FindDirectChildrenOnly);
    if (!animator)
        animator = new MessageAnimator(document);
    return animator;
}

} // namespace

QString PictureFileFilter()
{
    return QStringLiteral(
        "All (*.gif *.jpg *.jpeg *.bmp *.png);;GIF Image (*.gif);;JPEG Image File (*.jpg *.jpeg);;"
        "Bitmaps (*.bmp);;PNG Image (*.png)");
}

QTextCharFormat TextFormatOf(const QTextCharFormat& format)
{
    // A format with no image in it is returned as it is. Otherwise the copy loses the object,
    // image and message-picture properties and keeps its font and colour.
    if (!format.isImageFormat() && !format.hasProperty(QTextFormat::ImageName))
        return format;
    QTextCharFormat text = format;
    for (const int property :
         {int(QTextFormat::ObjectType), int(QTextFormat::ObjectIndex), int(QTextFormat::ImageName),
          int(QTextFormat::ImageWidth), int(QTextFormat::ImageHeight), int(QTextFormat::ImageQuality),
          int(messagedoc::UserValueProperty), int(messagedoc::PictureDataProperty)})
        text.clearProperty(property);
    return text;
}

void TMessageInput::insertFromMimeData(const QMimeData* source)
{
    // ClipboardPaste is asked only when it is set and the data is the clipboard's current content;
    // when it returns true, Qt inserts nothing.
    if (ClipboardPaste && source && source == QGuiApplication::clipboard()->mimeData() && ClipboardPaste())
        return;
    // Pasted text that is not rich takes the caret's format; never let that be a picture's.
    setCurrentCharFormat(TextFormatOf(textCursor().charFormat()));
    QTextEdit::insertFromMimeData(source);
    // The caret may now carry a format from the inserted content, so it is cleaned again and the
    // next typed characters are text.
    setCurrentCharFormat(TextFormatOf(currentCharFormat()));
}

bool InsertPictureObject(QTextEdit* control, const QString& file, int userValue)
{
    if (!control || !QFileInfo(file).isFile())
        return false;
    QFile in(file);
    // A file that cannot be opened or is over the limit leaves the control unchanged.
    if (!in.open(QIODevice::ReadOnly) || in.size() > MaxPictureFileBytes)
        return false;
    MessagePicture picture;
    picture.userValue = userValue;
    picture.data = in.readAll();
    // The kind comes from the bytes, not from the file's extension.
    picture.kind = DetectPictureKind(picture.data);
    QTextCursor cursor = control->textCursor();
    // What is typed or pasted after the picture is text in the font and colour the caret wrote
    // before it. The picture carries them too, for a caret that comes back to it later.
    const QTextCharFormat text = TextFormatOf(cursor.charFormat());
    if (!InsertPicture(cursor, picture))
        return false;
    QTextCursor placed(cursor);
    // Selects the single character just inserted (the picture) by stepping back one place with the
    // anchor kept.
    placed.movePosition(QTextCursor::PreviousCharacter, QTextCursor::KeepAnchor);
    placed.mergeCharFormat(text);
    // The caret's own format becomes the text format, so typing goes on in the earlier font and
    // colour.
    cursor.setCharFormat(text);
    control->setTextCursor(cursor);
    control->ensureCursorVisible();
    AnimatorOf(control->document())->Scan();
    return true;
}

int PictureUserValue(QTextEdit* control, int position)
{
    if (!control)
        return -1;
    QTextCursor cursor(control->document());
    // characterCount includes the final paragraph separator, so the last valid position is count -
    // 2. For example, "ab" has a count of 3, so only positions 0 and 1 are looked at.
    if (position < 0 || position >= control->document()->characterCount() - 1)
        return -1;
    cursor.setPosition(position);
    // Selecting the one character after the position makes charFormat report that character's
    // format instead of the format before the position.
    cursor.movePosition(QTextCursor::NextCharacter, QTextCursor::KeepAnchor);
    const QTextCharFormat format = cursor.charFormat();
    if (!format.isImageFormat())
        return -1;
    return format.property(messagedoc::UserValueProperty).toInt();
}

bool RichEditStreamOut(QTextEdit* control, QIODevice& stream)
{
    if (!control)
        return false;
    const QByteArray rtf = WriteRtf(ContentFromSelection(control->textCursor()));
    // True only when every byte of the RTF was written.
    return stream.write(rtf) == rtf.size();
}

QByteArray RichEditContentRtf(QTextEdit* control)
{
    if (!control)
        return {};
    return WriteRtf(ContentFromDocument(control->document()));
}

bool RichEditStreamInBytes(QTextEdit* control, const QByteArray& rtf)
{
    if (!control || !LooksLikeRtf(rtf))
        return false;
    QTextCursor cursor = control->textCursor();
    // The selection is removed and the new content inserted inside one edit block, so a single
    // undo reverts both.
    cursor.beginEditBlock();
    cursor.removeSelectedText();
    InsertLineContent(cursor, rtf);
    cursor.endEditBlock();
    control->setTextCursor(cursor);
    AnimatorOf(control->document())->Scan();
    return true;
}

bool RichEditStreamIn(QTextEdit* control, QIODevice& stream)
{
    if (!control)
        return false;
    // Reads at most one byte past the reader's input limit, so data longer than the limit reaches
    // it still longer than the limit, not cut to exactly the limit.
    return RichEditStreamInBytes(control, stream.read(RtfReadLimits().maxInput + 1));
}

QString RichEditToPlainText(QTextEdit* control)
{
    if (!control)
        return {};
    return ContentToPlainText(ContentFromDocument(control->document()));
}

std::vector<ObjectPosition> GetObjectPositions(QTextEdit* control)
{
    std::vector<ObjectPosition> positions;
    if (!control)
        return positions;
    const QTextDocument* document = control->document();
    // A fragment of length n holds n image characters and gives n entries. For example, a picture
    // at position 5 in the third block (blockNumber 2) is reported at 7.
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (!fragment.charFormat().isImageFormat())
                continue;
            const int user = fragment.charFormat().property(messagedoc::UserValueProperty).toInt();
            // The window text carries each paragraph break as CR LF: one more per block before.
            for (int i = 0; i < fragment.length(); ++i)
                positions.push_back({user, fragment.position() + i + block.blockNumber()});
        }
    }
    return positions;
}

void FaceCodesToObjects(QTextEdit* control, const QString& text)
{
    // Without a "/", the control is left as it is; otherwise its whole content is replaced.
    if (!control || !text.contains(u'/'))
        return;
    const MessageContent content = FaceCodesToContent(text);
    control->clear();
    QTextCursor cursor(control->document());
    InsertContent(cursor, content);
    control->setTextCursor(cursor);
    AnimatorOf(control->document())->Scan();
}

int ExtractObjectPicture(QTextEdit* control, const QString& basePath)
{
    if (!control)
        return -1;
    // Only the last picture decides the result. Each picture is written to basePath plus its
    // extension, so a later picture with the same extension overwrites an earlier one.
    int kind = -1;
    const MessageContent content = ContentFromDocument(control->document());
    for (const MessagePicture* picture : content.pictures()) {
        QByteArray data = picture->data;
        QString extension;
        switch (DetectPictureKind(data)) {
        case PictureKind::Gif:
            kind = 0;
            extension = QStringLiteral(".gif");
            break;
        case PictureKind::Bmp:
            kind = 1;
            extension = QStringLiteral(".bmp");
            break;
        case PictureKind::Jpeg:
            kind = 2;
            extension = QStringLiteral(".jpg");
            break;
        case PictureKind::Png: {
            // PNG is not among the kinds callers know: saved losslessly as a bitmap.
            const QImage image = QImage::fromData(data);
            data.clear();
            QBuffer buffer(&data);
            buffer.open(QIODevice::WriteOnly);
            // A PNG that cannot be decoded or re-encoded sets -1 and is not written, but a later
            // picture can still set a kind.
            if (image.isNull() || !image.save(&buffer, "BMP")) {
                kind = -1;
                continue;
            }
            kind = 1;
            extension = QStringLiteral(".bmp");
            break;
        }
        case PictureKind::Unknown:
            kind = -1;
            continue;
        }
        // A failed write gives -1 unless a later picture succeeds.
        if (!safewrite::WriteFile(basePath + extension, data))
            kind = -1;
    }
    return kind;
}

void SetParaIndent(QTextEdit* control, int twips)
{
    if (!control)
        return;
    QTextCursor cursor = control->textCursor();
    QTextBlockFormat format;
    // Negative twips are clamped to 0 before being divided by TwipsPerPixel.
    format.setLeftMargin(qMax(0, twips) / messagedoc::TwipsPerPixel);
    format.setAlignment(Qt::AlignLeft);
    // The merge changes only the margin and alignment and keeps the block's other properties.
    cursor.mergeBlockFormat(format);
}

MessageForms MessageFormsOf(QTextEdit* input)
{
    MessageForms forms;
    if (!input)
        return forms;
    MessageContent content = ContentFromDocument(input->document());
    // The plain form is taken before the indent is set, so only the rich form carries the 250-twip
    // indent.
    forms.plain = ContentToPlainText(content);
    content.setIndent(MessageIndentTwips);
    forms.rich = WriteRtf(content);
    return forms;
}

QString MessageContentText(const QByteArray& content)
{
    // Bytes without the RTF signature are decoded as GBK text.
    if (!LooksLikeRtf(content))
        return gbk::decode(content);
    QString text = ReadRtf(content).content.text();
    // Each inline object becomes PictureText, and line separators inside a paragraph become CR LF.
    text.replace(QChar(QChar::ObjectReplacementCharacter), QString::fromUtf16(PictureText));
    text.replace(QChar::LineSeparator, QStringLiteral("\r\n"));
    return text;
}
