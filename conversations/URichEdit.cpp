#include "conversations/URichEdit.h"

#include "core/GlobalParameter.h"
#include "platform/Gbk.h"

#include <QFileInfo>
#include <QIODevice>
#include <QImage>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QTextEdit>
#include <QTextImageFormat>
#include <QUrl>

namespace {

constexpr int UserValueProperty = QTextFormat::UserProperty + 1;
constexpr double TwipsPerPixel = 15.0; // 1440 twips an inch at 96 pixels an inch

const QString CodePrefix = QStringLiteral("/pjoehds");

bool IsStreamForm(const QByteArray& data, QString* html)
{
    if (data.isEmpty())
        return false;
    QStringDecoder decoder(QStringDecoder::Utf8);
    const QString text = decoder(data);
    if (decoder.hasError() || !text.contains(QStringLiteral("<html"), Qt::CaseInsensitive))
        return false;
    if (html)
        *html = text;
    return true;
}

// The longest run of up to three digits after a code prefix that names a face index
// (1..105); 0 digits when none does.
int FaceDigits(const QString& digits, int* index)
{
    for (int n = int(qMin<qsizetype>(3, digits.size())); n > 0; --n) {
        bool ok = false;
        const int value = digits.left(n).toInt(&ok);
        if (ok && value >= 1 && value <= FaceCount && !digits.startsWith(u'0')) {
            *index = value;
            return n;
        }
    }
    return 0;
}

} // namespace

QString FaceCode(int index)
{
    if (index == 0)
        return QStringLiteral("/unknown");
    return CodePrefix + QString::number(index);
}

QString FaceFileName(int face)
{
    return QString::number(face) + QStringLiteral(".gif");
}

QString FacePicturePath(int face)
{
    return ProgramDir + QStringLiteral("face/") + FaceFileName(face);
}

bool InsertPictureObject(QTextEdit* control, const QString& file, int userValue)
{
    if (!control || !QFileInfo(file).isFile())
        return false;
    const QImage image(file);
    if (image.isNull())
        return false;
    const QUrl name = QUrl::fromLocalFile(QFileInfo(file).absoluteFilePath());
    control->document()->addResource(QTextDocument::ImageResource, name, image);
    QTextImageFormat format;
    format.setName(name.toString());
    format.setProperty(UserValueProperty, userValue);
    QTextCursor cursor = control->textCursor();
    cursor.removeSelectedText();
    cursor.insertImage(format);
    control->setTextCursor(cursor);
    control->ensureCursorVisible();
    return true;
}

int PictureUserValue(QTextEdit* control, int position)
{
    if (!control)
        return -1;
    QTextCursor cursor(control->document());
    cursor.setPosition(position);
    cursor.movePosition(QTextCursor::NextCharacter, QTextCursor::KeepAnchor);
    const QTextCharFormat format = cursor.charFormat();
    if (!format.isImageFormat())
        return -1;
    return format.property(UserValueProperty).toInt();
}

void FaceCodesToObjects(QTextEdit* control, const QString& text)
{
    if (!control || !text.contains(u'/'))
        return;
    QTextDocument* document = control->document();
    static const QRegularExpression code(QStringLiteral("/pjoehds(\\d{1,3})"));
    int from = 0;
    while (true) {
        QTextCursor found = document->find(code, from);
        if (found.isNull())
            break;
        const int start = found.selectionStart();
        const QString digits = found.selectedText().mid(CodePrefix.size());
        int index = 0;
        const int used = FaceDigits(digits, &index);
        if (used == 0) {
            from = start + 1;
            continue;
        }
        const int length = int(CodePrefix.size()) + used;
        const QString path = FacePicturePath(index - 1);
        QTextCursor selection(document);
        selection.setPosition(start);
        selection.setPosition(start + length, QTextCursor::KeepAnchor);
        control->setTextCursor(selection);
        if (InsertPictureObject(control, path, index))
            from = start + 1;
        else
            from = start + length;
    }
    QTextCursor end = control->textCursor();
    end.movePosition(QTextCursor::End);
    control->setTextCursor(end);
}

bool RichEditStreamOut(QTextEdit* control, QIODevice& stream)
{
    if (!control)
        return false;
    const QTextDocumentFragment fragment(control->textCursor());
    const QByteArray data = fragment.toHtml().toUtf8();
    return stream.write(data) == data.size();
}

bool RichEditStreamInBytes(QTextEdit* control, const QByteArray& data)
{
    QString html;
    if (!control || !IsStreamForm(data, &html))
        return false;
    QTextCursor cursor = control->textCursor();
    cursor.insertFragment(QTextDocumentFragment::fromHtml(html, control->document()));
    control->setTextCursor(cursor);
    return true;
}

bool RichEditStreamIn(QTextEdit* control, QIODevice& stream)
{
    if (!control)
        return false;
    return RichEditStreamInBytes(control, stream.readAll());
}

void SetParaIndent(QTextEdit* control, int twips)
{
    if (!control)
        return;
    QTextCursor cursor = control->textCursor();
    QTextBlockFormat format;
    format.setLeftMargin(qMax(0, twips) / TwipsPerPixel);
    format.setAlignment(Qt::AlignLeft);
    cursor.mergeBlockFormat(format);
}

QString MessageContentText(const QByteArray& content)
{
    QString html;
    if (IsStreamForm(content, &html)) {
        QTextDocument document;
        document.setHtml(html);
        return document.toPlainText();
    }
    return gbk::decode(content);
}
