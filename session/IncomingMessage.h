#pragma once
// A received conversation message (command 29 to one colleague, command 30 to a meeting
// room or multi-person chat) decoded from its body, and the rules the main window applies
// before it routes one: the duplicate filter, the automatic reply and the new-message
// sound. Plain functions and classes; the main window's handlers use them.
#include "session/MessageTypes.h"
#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QSet>
#include <QString>
#include <deque>
#include <memory>
#include <vector>

class TMeetingTalkRecieve;

inline const QString AutoReplyMark = QStringLiteral("自动回复");

struct TIncomingMessage {
    quint8 Type = 0;     // low 8 bits of 消息类型; 0 when missing or not a number
    qint64 SenderId = 0; // 0: a system message
    QString TimeText;    // 发送时间 as received
    QDateTime SendTime;  // parsed, or now when it did not parse
    bool TimeValid = false;
    QByteArray Content;    // 消息内容, entities decoded, the bytes as received (code page 936)
    QByteArray ExtraBytes; // 扩展内容, Base64 decoded
    QString Extra;         // the same as text
    QString MeetingName;   // 会议名称 (command 30)
    QString MeetingId;     // 唯一标识 (command 30)
    QString DeliveryId;    // 消息标识: the sender's own identity of the line, kept when it is sent again
    qsizetype ContentCut = 0; // characters of a system message's text left off (SystemTextLimit)

    bool IsFileOffer() const
    {
        return Type == msgtype::FileOffer || Type == msgtype::MeetingFileOffer ||
               Type == msgtype::MeetingFileNotice;
    }
};

// The longest text of a system message (an inbox row) kept: a longer one is cut and logged.
constexpr qsizetype SystemTextLimit = 4000;
// The longest telephone number of a customer's reply kept (as wide as the inbox's 号码): a
// longer one is cut and logged.
constexpr qsizetype InboxNumberLimit = 30;
// The longest 消息标识 taken; a longer one, or one with other characters than letters, digits
// and "-", is ignored (the message then has the identity of its content).
constexpr qsizetype DeliveryIdLimit = 40;

// Decodes a body of command 29 or 30; now stands in for a send time that does not parse.
TIncomingMessage ParseIncomingMessage(const QString& body, const QDateTime& now);
// A new 消息标识 for a line this client sends.
QString NewDeliveryId();
// "yyyy-mm-dd hh:nn:ss" (one-digit fields accepted); invalid when it does not parse.
QDateTime ParseSendTime(const QString& text);

// Pushes that the server writes again after a reconnect or a restart reach the client as new
// packets (the receive thread's sequence filter knows only the current connection). A line
// that carries its sender's 消息标识 (every line this client sends, and sends again with the
// same one) has the identity of its command, sender, meeting and that mark: a copy delivered
// again, on any connection and in any run, or a line resent after a lost answer is known,
// and equal lines stay apart wherever they arrive. A message without the mark (system
// messages, lines of other clients) has the identity of a digest of its command, sender,
// meeting, type, send time and content with the number of equal messages before it on the
// same connection: equal messages within one second on one connection all get their own
// identity, and the same pushes written again on a later connection get the identities they
// had before. Without the mark, the later of two equal messages of the same second that
// comes on a new connection cannot be told from a copy written again and is taken as one.
// Stored chat lines and inbox rows keep their identity in their row (unique), which
// recognises a re-delivery across runs; this filter remembers, for this run, the identities
// of every message it let through.
class TIncomingDuplicates {
public:
    explicit TIncomingDuplicates(int capacity = 200000) : m_capacity(capacity) {}
    // The identity of a message that came on the link (0: the current one), or an empty
    // string for a message already let through on an earlier connection of this run
    // (*copyOf := the identity it was let through with). A push's sequence number (0: none)
    // tells a copy the server writes again on the same link: it has the identity the push had.
    QString Admit(int command, const TIncomingMessage& message, quint64 link, QString* copyOf = nullptr,
                  quint32 sequence = 0);
    // The message let through with this identity was not handled: a copy of it is let
    // through again.
    void Forget(const QString& identity);
    int Count() const { return int(m_order.size()); }

private:
    // The identity, or empty when it was let through before (*copyOf := the identity).
    QString Remember(const QString& identity, QString* copyOf);

    int m_capacity;
    quint64 m_link = 0;
    QHash<QByteArray, int> m_onLink;      // digest -> equal messages on the current link
    QHash<quint32, QString> m_bySequence; // push number on the current link -> its identity
    QSet<QString> m_seen;
    std::deque<QString> m_order; // oldest first, for the capacity
};

// Meeting messages whose meeting has no node yet (a new multi-person chat whose first line
// came before the change that makes it). They wait, in order of arrival, until the node
// comes; a record older than MaxAgeSeconds, or past the capacity, is given up (and logged).
class THeldMeetingRecords {
public:
    static constexpr int Capacity = 200;
    static constexpr int MaxAgeSeconds = 600;
    THeldMeetingRecords();
    ~THeldMeetingRecords();
    void Hold(std::unique_ptr<TMeetingTalkRecieve> record, const QDateTime& now);
    // The meetings that have records waiting, in order of their first record.
    QStringList MeetingIds() const;
    // Takes the records of one meeting, oldest first.
    std::vector<std::unique_ptr<TMeetingTalkRecieve>> Take(const QString& meetingId);
    int Count() const { return int(m_held.size()); }

private:
    struct Held {
        QDateTime Since;
        std::unique_ptr<TMeetingTalkRecieve> Record;
    };
    std::deque<Held> m_held;
};

// Whether a received one-to-one message is answered automatically.
struct TAutoReplyCheck {
    bool Enabled = false; // EnalbeAutoAnswer
    QString ReplyText;    // AutoAnswerMsg
    int OwnPresence = 0;  // the user's presence (3 away)
    int SenderStatus = 0; // the sender's presence (1 offline)
};
bool ShouldAutoReply(const TIncomingMessage& message, const TAutoReplyCheck& check, const QDateTime& now);

// The file the new-message sound plays, empty for none: the configured file when it
// exists, else the shipped Addins/msg.wav of the program folder when that exists.
QString NewMessageSoundFile(bool soundOn, const QString& configured, const QString& programDir);
