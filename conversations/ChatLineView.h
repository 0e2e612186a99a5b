#pragma once
// How a display shows a line of a chat (a TChatLine of the conversations): the one road every
// window takes, the chat windows for received and own lines, the preview for the lines routed
// to it and for the unread lines it takes. A header (a prefix, the sender's name, a "回复" link,
// the time) in the heading's colour, then the content; an offline file's notice becomes its
// download link. Where windows deliberately differ (the preview's meeting prefix, the group
// window's reply link and directory name, the colour of lines shown late), the heading says so.
#include <QColor>
#include <QString>

class QTextEdit;
struct TChatLine;

struct TLineHeading {
    enum TReply : quint8 {
        NoReply,       // a plain header
        ReplyToSender, // a "回复" link to the sender ("0" + id)
        ReplyToChat,   // a "回复" link to the group chat of the line ("1" + the meeting's id)
    };
    QString Prefix;     // before the sender's name (the preview names a meeting's line so)
    QString SenderName; // the name shown; empty: the line's own
    TReply Reply = NoReply;
    QColor Colour = Qt::red;
};

// The header of a line of the chat (chatKey: its key among the conversations) at the end of
// the display: prefix + name [+ "<回复" key ">"] + the gap + "yyyy-mm-dd hh:nn:ss".
void AppendLineHeader(QTextEdit* display, const QString& chatKey, const TChatLine& line,
                      const TLineHeading& heading = {});
// The header, then the line's content. An offline file's notice (TLineKind::OfflineNotice)
// becomes its download link and a direct offer of the same file from the sender is dropped
// (TakeOfflineNotice, in the meeting's area for a group chat's key): returns the file's name,
// empty when no link was made.
QString AppendChatLine(QTextEdit* display, const QString& chatKey, const TChatLine& line,
                       const TLineHeading& heading = {});

// "会议室(title)" or "多人会话(title)": how the preview names a group chat before its sender.
QString MeetingLinePrefix(bool multiPerson, const QString& title);
