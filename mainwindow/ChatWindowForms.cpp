/*
 * Builds the chat windows' rich forms for the session. Two calls pass straight through to the
 * conversations' free functions. The auto-reply and notice forms both wrap the text as an indented
 * rich form.
 */
#include "mainwindow/ChatWindowForms.h"

#include "conversations/ConversationServices.h"

#include <QTextCharFormat>

QByteArray TChatForms::RichFormFromPlainText(const QString& plain) const
{
    return ::RichFormFromPlainText(plain);
}

QByteArray TChatForms::AutoReplyForm(const QString& text) const
{
    // Auto-replies get 9-point 宋体 in red; notices keep the default character format.
    QTextCharFormat format;
    format.setFontFamilies({QStringLiteral("宋体")});
    format.setFontPointSize(9);
    format.setForeground(Qt::red);
    return IndentedRichForm(text, format);
}

QByteArray TChatForms::NoticeForm(const QString& text) const
{
    return IndentedRichForm(text);
}

bool TChatForms::IsOfflineNotice(const QString& plain, const QByteArray& content) const
{
    return ::IsOfflineNotice(plain, content);
}

const IChatForms& ChatWindowForms()
{
    // Built on the first call; every caller gets this same stateless object.
    static const TChatForms forms;
    return forms;
}
