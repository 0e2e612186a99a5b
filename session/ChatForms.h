#pragma once
// IChatForms: what the session asks of the chat windows' rich forms (the
// rich-text reader and writer live with the chat windows, in conversations/). The main window
// gives an implementation by reference (mainwindow/ChatForms.h).
#include <QByteArray>
#include <QString>

class IChatForms {
public:
    virtual ~IChatForms() = default;
    // The rich form rebuilt from a plain text (faces included), for a line that came plain.
    virtual QByteArray RichFormFromPlainText(const QString& plain) const = 0;
    // The rich form of an automatic reply: the text in 宋体 9 pt red, indented as the chat
    // windows send.
    virtual QByteArray AutoReplyForm(const QString& text) const = 0;
    // The rich form of a short notice line in the default format, indented as the chat windows
    // send.
    virtual QByteArray NoticeForm(const QString& text) const = 0;
    // Whether a received line is an offline file's notice (its plain form, or the text of its
    // rich form).
    virtual bool IsOfflineNotice(const QString& plain, const QByteArray& content) const = 0;
};
