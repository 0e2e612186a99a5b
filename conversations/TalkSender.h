#pragma once
// The send side that the one-to-one and the group chat window share: the checks of the
// send command and the two forms of the input, the send keys, the chat rows of what the
// user sends, and the lines of the display for own and undelivered messages.
#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

class QKeyEvent;
class QTextEdit;
class TQvSendMessageAction;

namespace talksend {
inline const QString HeaderGap = QStringLiteral("     ");
inline const QString TimeoutText = QStringLiteral("消息发送超时");
inline const QString ResendText = QStringLiteral("重新发送");   // the link that offers the line again
inline const QString ResentText = QStringLiteral("已重新发送"); // what the link becomes once used
} // namespace talksend

// Why a send command sends nothing (None: it goes out).
enum class TSendRefusal { None, Busy, Offline, Empty, TooLarge };

// What one send command sends: the time it started, the RTF with its 250-twip indent, the
// plain form with face codes and the line's own mark (消息标识), which a resend keeps so that
// a receiver that has the line already keeps one copy.
struct TOutgoingMessage {
    QDateTime Time;
    QByteArray Rich;
    QString Plain;
    QString DeliveryId;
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
// An undelivered message: with an empty line, its content and the time before "消息发送超时"
// (withTime, the message came back through WM_SEND_TIMEOUT to a window that does not show
// it), else the note naming the line the window shows already further up (FailedLineNote);
// black.
void AppendSendTimeout(QTextEdit* display, const QByteArray& rich, bool withTime, const QDateTime& now);
// "消息发送超时：“" + the first characters of the line (its shown text on one line, cut with
// "…") + "”": failures that come together, or later lines first, each say which line they are.
QString FailedLineNote(const QByteArray& rich);
// Appends the link "重新发送" on a line of its own after a failed line; a click on it
// passes "重新发送" + the line's mark (ResendClickId takes it back), so that each link sends
// its own line.
void AppendResendLink(QTextEdit* display, const QString& deliveryId);
// The mark of the line a clicked link text resends; nullopt for a text that is no resend link.
std::optional<QString> ResendClickId(const QString& clickText);
// "重新发送" clicked: takes the failed line with the mark out of the list, turns its link into
// the note that it went out again and dates it now (nullopt: no such line, it went out
// already).
std::optional<TOutgoingMessage> TakeForResend(QList<TOutgoingMessage>& lines, QTextEdit* display,
                                              const QString& deliveryId, const QDateTime& now);
