#pragma once
// Lines of a conversation display: a coloured text line (message headers and notes)
// and the header of a previewed message with its "回复" link. Every line is in 宋体
// 9 points in the caller's colour and ends with a paragraph break, so that what is
// appended next starts on a line of its own.
#include <QColor>
#include <QString>

class QTextEdit;

constexpr int ReplyKeyLength = 50;

// Appends the text as a new line at the end of the control. Returns true on failure
// (no control), as the callers expect.
bool AppendColoredLine(const QString& text, QTextEdit* control, const QColor& colour);

// Appends prefix + "<回复>" + suffix as a new line. "回复" is a link whose target is
// "回复" followed by the key padded with blanks to 50 characters; the key is not shown.
// Raises the "Tag" count of the control's parent by one (the preview counts its
// messages so). Returns true on failure.
bool AppendReplyHeader(const QString& prefix, const QString& key, const QString& suffix, const QColor& colour,
                       QTextEdit* control);

// Appends a received message content at the end of the display: the stream form with
// its formatting, text of another form as plain text; the display then stands on a new
// line.
void AppendMessageContent(QTextEdit* display, const class QByteArray& content);

// The text a click on a link of a display passes on: for a reply link "回复" followed
// by the key without its blanks, otherwise the link target.
QString LinkClickText(const QString& target);

// "yyyy-mm-dd hh:nn:ss" of a message header.
QString HeaderTimeText(const class QDateTime& time);
