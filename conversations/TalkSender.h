#pragma once
// The send side that the one-to-one and the group chat window share: the checks of the
// send command and the two forms of the input, the send keys, the chat rows of what the
// user sends, and the lines of the display for own and undelivered messages.
#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <memory>

class QKeyEvent;
class QTextEdit;
class TQvSendMessageAction;

namespace talksend {
inline const QString HeaderGap = QStringLiteral("     ");
inline const QString TimeoutText = QStringLiteral("消息发送超时");
inline const QString ResendText = QStringLiteral("重新发送"); // the link that offers the line again
} // namespace talksend

// Why a send command sends nothing (None: it goes out).
enum class TSendRefusal { None, Busy, Offline, Empty, TooLarge };

// What one send command sends: the time it started, the RTF with its 250-twip indent and
// the plain form with face codes.
struct TOutgoingMessage {
    QDateTime Time;
    QByteArray Rich;
    QString Plain;
};

class TTalkComposer {
public:
    explicit TTalkComposer(QTextEdit* input) : m_input(input) {}

    // True while a send builds its action; a send command meanwhile is ignored.
    bool Busy = false;

    // Checks the send command in order (busy, own status offline, empty input, RTF of
    // 307200 bytes or more) and fills the message when it may go out. The input keeps its
    // content either way.
    TSendRefusal Prepare(TOutgoingMessage& message, int ownStatus, const QDateTime& now) const;
    // The message shown for a refusal (empty for None and Busy).
    static QString RefusalText(TSendRefusal refusal);

    // Whether a key in the input box sends: with ctrlEnterSend Enter with Ctrl as the only
    // modifier; without it every Enter except Ctrl+Enter.
    static bool IsSendKey(const QKeyEvent& key, bool ctrlEnterSend);

private:
    QTextEdit* m_input;
};

// A chat (msgtype::Chat) or shake (msgtype::Shake) action from the user to the ids, one per line; the own
// id, when listed, is skipped by the delivery.
std::unique_ptr<TQvSendMessageAction>
BuildChatAction(int type, qint64 senderId, const QStringList& recipients, const TOutgoingMessage& message);

// One 聊天记录 row and chat line per member for a message the user sent (会议ID
// meetingId), kept by the conversations.
void StoreSentMessage(const QStringList& memberIds, const QString& authorName, const QByteArray& rich,
                      const QString& meetingId, const QDateTime& time);

// The own header line (name, five blanks, time; green) and the content after it.
void AppendOwnMessage(QTextEdit* display, const QString& name, const QDateTime& time, const QByteArray& rich);
// An undelivered message again: with an empty line and the time before "消息发送超时"
// (withTime, the message came back through WM_SEND_TIMEOUT), else the content and the bare
// text; black.
void AppendSendTimeout(QTextEdit* display, const QByteArray& rich, bool withTime, const QDateTime& now);
// Appends the link "重新发送" on a line of its own after a failed line.
void AppendResendLink(QTextEdit* display);
