/*
 * Writes one chat line into a text display. AppendLineHeader builds the header from the heading
 * and the line, and AppendChatLine then adds the line's content. For an offline file's notice,
 * AppendChatLine also hands the notice to TakeOfflineNotice and returns the name that call gives
 * back.
 */
#include "conversations/ChatLineView.h"

#include "conversations/ConversationServices.h"
#include "conversations/TalkSender.h"
#include "conversations/URicheditFun.h"
#include "session/Conversations.h"

#include <QDateTime>

void AppendLineHeader(QTextEdit* display, const QString& chatKey, const TChatLine& line,
                      const TLineHeading& heading)
{
    // A non-empty heading name replaces the line's own, and the prefix goes first either way:
    // prefix "会议室(A)" with sender "Li" gives "会议室(A)Li".
    const QString name =
        heading.Prefix + (heading.SenderName.isEmpty() ? line.SenderName : heading.SenderName);
    const QString time = talksend::HeaderGap + HeaderTimeText(line.Time);
    switch (heading.Reply) {
    case TLineHeading::NoReply:
        AppendColoredLine(name + time, display, heading.Colour);
        break;
    case TLineHeading::ReplyToSender:
        // The first character of the reply key picks the target: "0" and the sender's id for a
        // person, "1" and the meeting's id for a group chat. Sender 42 gives "042".
        AppendReplyHeader(name, u'0' + QString::number(line.SenderId), time, heading.Colour, display);
        break;
    case TLineHeading::ReplyToChat:
        AppendReplyHeader(name, u'1' + TConversations::IdOf(chatKey), time, heading.Colour, display);
        break;
    }
}

QString AppendChatLine(QTextEdit* display, const QString& chatKey, const TChatLine& line,
                       const TLineHeading& heading)
{
    AppendLineHeader(display, chatKey, line, heading);
    AppendMessageContent(display, line.Content);
    // Only an offline notice can yield a file name; every other kind of line returns empty.
    if (line.Kind != TLineKind::OfflineNotice)
        return {};
    return TakeOfflineNotice(
        display, OfflineNoticeLink(line.Text, line.Content), QString::number(line.SenderId),
        TConversations::IsMeetingKey(chatKey) ? TConversations::IdOf(chatKey) : QString());
}

QString MeetingLinePrefix(bool multiPerson, const QString& title)
{
    return (multiPerson ? QStringLiteral("多人会话(") : QStringLiteral("会议室(")) + title + u')';
}
