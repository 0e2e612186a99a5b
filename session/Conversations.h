#pragma once
// The conversations of the signed-in user: per chat (a colleague's one-to-one chat or a
// meeting's group chat) the lines received and sent, which of them wait unread, and the log
// database that keeps them all. It lets a received message in once (Admit) and knows where
// its lines are shown (the windows and the preview register with it). Windows observe it:
// the chat router adds what arrives, a chat window shows the lines meant for it and takes
// the unread ones when it opens, the pending list, the tray and the arrival pop-up count what
// waits. Main thread only.
#include "session/IncomingMessage.h"

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <deque>
#include <functional>
#include <map>

class TQvDatabase;

// What a line is.
enum class TLineKind : quint8 {
    Message,       // an ordinary chat line
    OfflineNotice, // the notice of an offline file (its name becomes a download link in the window)
    FileOffer,     // a file offered directly (or its notice in a meeting)
    Notice,        // a note of the user's own side (a transfer's outcome)
};

// Where a received line went when it arrived.
enum class TLineState : quint8 {
    Unread,  // nobody showed it: it waits for the chat's window
    Window,  // the chat's open window shows it
    Preview, // the preview window shows it
    Own,     // a line of the user's own (sent or a note)
};

struct TChatLine {
    qint64 SenderId = 0;
    QString SenderName;
    QDateTime Time;
    quint8 MsgType = 0;
    QString Text;        // the extra text of some types (a file offer's group key)
    QByteArray Content;  // the rich form (a file offer: the bytes of its plain form)
    QString MeetingName; // group chats: the meeting's name as the line carried it
    TLineKind Kind = TLineKind::Message;
    TLineState State = TLineState::Unread;
    bool Undelivered = false; // an own line whose sending failed
};

class TConversations : public QObject {
    Q_OBJECT
public:
    // Lines kept in memory per chat besides the unread ones; the log keeps every line.
    static constexpr int DefaultLineCap = 200;

    explicit TConversations(QObject* parent = nullptr);

    // The key of a chat: "1:" and the colleague's id, "2:" and the meeting's id.
    static QString ColleagueKey(const QString& colleagueId);
    static QString MeetingKey(const QString& meetingId);
    static bool IsMeetingKey(const QString& key);
    static QString IdOf(const QString& key);

    // The log database; unset, the signed-in account's (CurrentAccount().Database, none while signed out).
    void SetDatabase(TQvDatabase* db) { m_db = db; }
    TQvDatabase* Database() const;
    void SetLineCap(int lines);
    int LineCap() const { return m_cap; }

    // What a message let in is to become.
    enum class TAdmitted {
        New,        // handled whole: stored and shown
        StoreAgain, // a copy of one shown before whose row could not be stored: only its row is stored
        ShowAgain,  // a copy of one stored before whose showing failed: it is shown, not stored again
    };
    // The delivery identity of a received message (command 29 or 30) that came on the link
    // (0: the current one), or an empty string for a copy of one let in before: on an earlier
    // connection of this run (until Clear or ForgetDeliveries), or stored in the log.
    // A copy of a message let in before whose row could not be stored (Unstored) is let in
    // again as StoreAgain, one whose showing failed after its row was stored (Unshown) as
    // ShowAgain (*admitted says which). A push's sequence number (0: none) tells the server's
    // copy written again on the same link.
    QString Admit(int command, const TIncomingMessage& message, quint64 link, TAdmitted* admitted = nullptr,
                  quint32 sequence = 0);
    // The message let in with this identity could not be stored (a copy of it is to be
    // stored when it comes again), or now has been.
    void Unstored(const QString& identity);
    // The message let in with this identity was not handled (its handling ended early): a copy
    // of it is let in again as a new message.
    void Forget(const QString& identity) { m_duplicates.Forget(identity); }
    // The message let in with this identity was stored, but its handling ended before it was
    // shown: a copy of it is let in again to be shown (as a new message should its row be gone).
    void Unshown(const QString& identity);
    void StoredAgain(const QString& identity) { m_unstored.remove(identity); }
    // Forgets the identities let in this run (as a new run of the program would); the log
    // still knows the stored ones.
    void ForgetDeliveries()
    {
        m_duplicates = TIncomingDuplicates();
        m_unstored.clear();
        m_unshown.clear();
    }

    // A received line of the chat, shown where its state says; observers hear LineAdded,
    // and UnreadChanged when it waits. Should an observer fail (an exception), the line is
    // taken back before the exception goes on: shown again, it is there once.
    void Add(const QString& key, const TChatLine& line);
    // Stores a received chat line in the log (好友ID its sender, 会议ID the meeting's id or
    // "0"): false when it could not be stored or a row with this delivery identity exists.
    // error := why it could not be stored.
    bool Log(const QString& key, const TChatLine& line, const QString& deliveryId = {},
             QString* error = nullptr);
    // Whether a line with this delivery identity is in the log already.
    bool Delivered(const QString& deliveryId) const;

    // A line of the user's own to a peer (meetingId empty or "0": the one-to-one chat with
    // the peer, else the meeting's chat): one row of the log (好友ID the peer) and a line of
    // the chat.
    void AddOwn(const QString& peerId, const QString& meetingId, const TChatLine& line);
    // The own line with this content to each peer (or in the meeting) could not be sent:
    // its rows and lines are marked undelivered (undelivered false: it is sent again, the
    // mark goes). Returns the rows marked.
    int MarkUndelivered(const QStringList& peerIds, const QString& meetingId, const QByteArray& content,
                        bool undelivered = true);

    // The lines of a chat in memory, oldest first (empty for an unknown chat).
    QList<TChatLine> Lines(const QString& key) const;
    // The unread lines of a chat in order that the display accepts (all without a test);
    // they become read (State Window) and leave the count, the others keep waiting.
    QList<TChatLine> TakeUnread(const QString& key, const std::function<bool(const TChatLine&)>& accept = {});
    int UnreadCount(const QString& key) const;
    // The file offers of a chat that wait unread for its window, in order.
    QList<TChatLine> PendingOffers(const QString& key) const;
    int UnreadTotal() const { return m_unreadTotal; }
    // The chats with unread lines, the one whose newest unread line came last at the end.
    QStringList UnreadChats() const;
    // The pending list: what waits to be noticed (the tray blinks, the arrival pop-up lists
    // it), one entry per notice in arrival order with the picture to show, the newest last.
    // Entries are keyed like chats ("2:" also names a vote); a chat leaves the list when it
    // is opened or dismissed, while its unread lines stay until a window takes them.
    struct TPending {
        QString Key;
        int ImageIndex = 0;
    };
    void AddPending(const QString& key, int imageIndex);
    // Removes every entry of the key; returns how many went.
    int RemovePending(const QString& key);
    // Removes the entries the test names (their chat is gone); returns how many went.
    int RemovePendingIf(const std::function<bool(const TPending&)>& gone);
    const QList<TPending>& Pending() const { return m_pending; }

    // The chats open windows show: a chat window registers the chat it shows while it is open
    // (one window per chat: a second registration of a shown chat is refused, false), and
    // the lines of a shown chat are routed to it (State Window). A window's registration
    // goes with HideChat or when the window is destroyed.
    bool ShowChat(const QString& key, QObject* window);
    void HideChat(const QString& key, const QObject* window);
    bool Shown(const QString& key) const { return m_shown.contains(key); }
    // The preview (one for all chats) registers itself while it is open: ordinary lines of a
    // chat no window shows go to it (State Preview). A second registration is refused (false);
    // the registration goes with HidePreview or the window's destruction.
    bool ShowPreview(QObject* window);
    void HidePreview(const QObject* window);
    bool PreviewShown() const { return m_preview != nullptr; }

    // Forgets every chat, the pending list, the preview's registration and the messages let
    // in (the window that shows them goes, the next one starts anew); the log stays.
    void Clear();

signals:
    void LineAdded(const QString& key, const TChatLine& line);
    void UnreadChanged(const QString& key, int unread);
    void PendingChanged();

private:
    struct TChat {
        std::deque<TChatLine> Lines;
        int Unread = 0;
        quint64 LastUnread = 0; // order of its newest unread line
    };
    TChat& ChatOf(const QString& key);
    // Adds line to chat and tells it; *added, when given, is set once the line is in.
    void Append(const QString& key, TChat& chat, const TChatLine& line, bool* added = nullptr);
    void Trim(TChat& chat);

    TQvDatabase* m_db = nullptr;
    int m_cap = DefaultLineCap;
    int m_unreadTotal = 0;
    quint64 m_order = 0;
    std::map<QString, TChat> m_chats;
    QList<TPending> m_pending;
    QHash<QString, const QObject*> m_shown; // chat key -> the window that shows it
    const QObject* m_preview = nullptr;
    TIncomingDuplicates m_duplicates;
    QSet<QString> m_unstored; // identities let in whose rows could not be stored
    QSet<QString> m_unshown;  // identities let in whose rows were stored but which were not shown
};

// The conversations of the process (the main window sets their database at sign-in).
TConversations& Conversations();
