#include "conversations/URicheditFun.h"

#include "conversations/URichEdit.h"

#include <QDateTime>
#include <QTextBlock>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextEdit>
#include <QVariant>

namespace {

const QString ReplyWord = QStringLiteral("回复");

QTextCharFormat LineFormat(const QColor& colour)
{
    QTextCharFormat format;
    format.setFontFamilies({QStringLiteral("宋体")});
    format.setFontPointSize(9);
    format.setForeground(colour);
    return format;
}

// A cursor at the end of the control, on an empty paragraph.
QTextCursor NewLineAtEnd(QTextEdit* control)
{
    QTextCursor cursor(control->document());
    cursor.movePosition(QTextCursor::End);
    if (!cursor.block().text().isEmpty())
        cursor.insertBlock(QTextBlockFormat(), QTextCharFormat());
    return cursor;
}

void EndLine(QTextEdit* control, QTextCursor& cursor)
{
    cursor.insertBlock(QTextBlockFormat(), QTextCharFormat());
    control->setTextCursor(cursor);
    control->ensureCursorVisible();
}

} // namespace

bool AppendColoredLine(const QString& text, QTextEdit* control, const QColor& colour)
{
    if (!control)
        return true;
    QTextCursor cursor = NewLineAtEnd(control);
    cursor.insertText(text, LineFormat(colour));
    EndLine(control, cursor);
    return false;
}

bool AppendReplyHeader(const QString& prefix, const QString& key, const QString& suffix, const QColor& colour,
                       QTextEdit* control)
{
    if (!control)
        return true;
    const QTextCharFormat format = LineFormat(colour);
    QTextCharFormat link = format;
    link.setAnchor(true);
    link.setAnchorHref(ReplyWord + key.leftJustified(ReplyKeyLength, u' '));
    link.setFontUnderline(true);
    link.setForeground(QColor(Qt::blue));

    QTextCursor cursor = NewLineAtEnd(control);
    cursor.insertText(prefix + u'<', format);
    cursor.insertText(ReplyWord, link);
    cursor.insertText(u'>' + suffix, format);
    EndLine(control, cursor);

    if (QObject* parent = control->parent())
        parent->setProperty("Tag", parent->property("Tag").toInt() + 1);
    return false;
}

void AppendMessageContent(QTextEdit* display, const QByteArray& content)
{
    if (!display)
        return;
    QTextCursor cursor(display->document());
    cursor.movePosition(QTextCursor::End);
    display->setTextCursor(cursor);
    if (content.startsWith("{\\rtf")) {
        // Rich text of the other program's own format is not read yet.
        display->insertPlainText(QStringLiteral("（此消息的格式暂不能显示）"));
    } else if (!RichEditStreamInBytes(display, content)) {
        display->insertPlainText(MessageContentText(content));
    }
    cursor = display->textCursor();
    cursor.movePosition(QTextCursor::End);
    if (!cursor.block().text().isEmpty())
        cursor.insertBlock(QTextBlockFormat(), QTextCharFormat());
    display->setTextCursor(cursor);
}

QString LinkClickText(const QString& target)
{
    if (target.startsWith(ReplyWord))
        return ReplyWord + target.mid(ReplyWord.size()).trimmed();
    return target;
}

QString HeaderTimeText(const QDateTime& time)
{
    return time.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
}
