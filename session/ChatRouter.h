#pragma once
// TChatRouter: what becomes of a received conversation message (commands 29 and 30, decoded
// by the session). It holds messages that come before the colleague list, lets the
// conversations drop copies written again after a reconnect (TConversations::Admit), turns
// system messages into their notices, stores chat lines in the log and routes each line
// (DeliverLine) to the chat's open window or the open preview (both registered with the
// conversations), or to the unread lines with the node flashing and the pending list. What
// the main window does about it (a toast, the sound, an opening) it hears by the signals. It
// works on the directories' models (session/directory), never on the controls that show them.
#include "session/Conversations.h"
#include "session/IncomingMessage.h"
#include "session/directory/PendingMessages.h"

#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class IChatForms;
class TBarNode;
class TGroupBarModel;
class TMeetingTalkRecieve;
class TSession;

class TChatRouter : public QObject {
    Q_OBJECT
public:
    static constexpr int MaxHeldMessages = 500;
    // Failed handlings of one line after which the user is told (lineUnhandled).
    static constexpr int UnhandledBeforeNotice = 2;

    // The colleague and meeting directories name the senders, meetings and nodes to mark
    // waiting; the chat windows' rich forms rebuild a plain line and write the automatic reply.
    TChatRouter(TGroupBarModel& colleagues, TGroupBarModel& meetings, const IChatForms& forms,
                QObject* parent = nullptr);
    ~TChatRouter() override;

    // The session delivers the automatic replies (none: no reply is sent).
    void SetSession(TSession* session) { m_session = session; }

    // A received message: 29 to the user, 30 to a meeting or multi-person chat.
    void Receive(int command, const TIncomingMessage& message);
    // The handling of a received message (29 or 30) ended before it came here: its body (as it
    // came) could not be decoded or read (why: for the user). It stays unacknowledged, and is
    // counted as a message whose handling failed (known by its body).
    void ReceiveFailed(int command, const QByteArray& body, const QString& why);
    void ReceiveFriendMessage(const TIncomingMessage& message);
    void ReceiveMeetingMessage(const TIncomingMessage& message);
    // The colleague list came: the messages held until then are received now.
    void ColleaguesLoaded();
    int HeldCount() const { return int(m_held.size()); }
    // A meeting appeared: the lines that waited for its node are routed.
    void ReleaseHeldMeetingRecords();
    int HeldMeetingCount() const { return m_heldMeetings.Count(); }

    // A received line of a chat (key of session/Conversations) goes to the conversations for
    // the chat's open window, else (previewable) the open preview, else it is unread: the
    // node is marked waiting and the chat opens by itself (autoOpen and AutoOpenTalkOther: openDue)
    // or joins the pending list of the conversations.
    void DeliverLine(const QString& key, TChatLine line, TBarNode* node, bool previewable,
                     bool autoOpen = true);

    // Texts received from telephone numbers this run.
    int PhoneTexts() const { return m_phoneTexts; }

signals:
    void inboxNoticeStored();
    // A text from a telephone number arrived: the count of this run.
    void phoneTextArrived(int count);
    void toastDue(const QString& title, const QString& text, const QString& link);
    void forcedOffline();
    void shakeReceived(const QString& senderId);
    void soundDue();
    // A colleague or meeting took part in a chat (the recent contacts).
    void contactActive(const QString& id);
    // The chat of the node's entry key opens by itself (kind 1 colleague, 2 meeting).
    void openDue(const QString& entryKey, int kind);
    // A line from a sender the colleague directory does not hold waits unread: its chat opens.
    void unlistedChatDue(const QString& senderId);
    // The log database took no row of a received message, or lost rows with a failed commit
    // (said once per router): what the user is to be told. The message stays unacknowledged,
    // to be stored when it comes again.
    void historyUnsaved(const QString& text);
    // A received line whose handling ended early (an error while it was made into a line or
    // shown, or before it came here) again and again: what the user is to be told (said once
    // per line). It stays unacknowledged, to be handled anew when it comes again.
    void lineUnhandled(const QString& text);

private:
    // The delivery identity of a received message, empty for one delivered before (the
    // conversations tell); *admitted: what it is to become.
    QString Admit(int command, const TIncomingMessage& message, TConversations::TAdmitted* admitted);
    // The message let in with this identity, after Admit: a chat line, system message or
    // shake (29), a meeting line (30).
    void FriendMessage(const TIncomingMessage& message, const QString& identity);
    void MeetingMessage(const TIncomingMessage& message, const QString& identity);
    // Runs the handling of a message let in with this identity as admitted; should it end by an
    // exception, the message is Unhandled.
    void Guarded(int command, const TIncomingMessage& message, const QString& identity,
                 TConversations::TAdmitted admitted);
    // The handling of the message ended early (why: for the user, detail: for the log): it
    // stays unacknowledged, and its copy is let in again as copyAs says (ShowAgain: its row is
    // stored); the user is told of a line that keeps failing, once.
    void Unhandled(int command, const TIncomingMessage& message, const QString& identity,
                   TConversations::TAdmitted copyAs, const QString& why, const QString& detail);
    // One more failed handling of the message known by key: at the UnhandledBeforeNotice-th,
    // the user is told (text).
    void CountFailure(const QString& key, const QString& text);
    // Stores the row of the message being handled (store: what stores it; error := why not),
    // unless it is a copy shown again, whose row is there; returns stored.
    bool StoreRow(const QString& identity, const std::function<bool(QString* error)>& store);
    // A copy of a message shown before whose row could not be stored: only its row is stored.
    void StoreAgain(int command, const TIncomingMessage& message, const QString& identity);
    // What became of the row of the message let in with this identity (error: why it was not
    // stored); returns stored.
    bool StoreOutcome(bool stored, const QString& identity, const QString& error);
    // The row of the message let in with this identity was not stored (error: why); a copy
    // of a stored row is not such a message.
    void NotStored(const QString& identity, const QString& error);
    // The row stored with this identity waits for the commit of the turn: should the commit
    // fail, the message counts as not stored (Committed).
    void AwaitCommit(const QString& identity);
    void Committed(bool committed);
    // Tells the user once per router that received messages are not kept (error: why).
    void TellUnsaved(const QString& error);
    // The message being received stays unacknowledged (its push, or the held message replayed).
    void KeepUnacknowledged();
    // The inbox row of a system message of an inbox type (notice or a telephone number's text).
    bool StoreInboxRow(const TIncomingMessage& m, const QString& identity, QString* error);
    QString SenderName(TBarNode* node, qint64 senderId) const;
    std::unique_ptr<TMeetingTalkRecieve> MeetingRecordOf(const TIncomingMessage& m) const;
    // A colleague may write as soon as the link is up, before the colleague list has come:
    // such messages wait for the list instead of being dropped for an unknown sender.
    bool HoldUntilColleaguesLoaded(int command, const TIncomingMessage& message);
    // identity: the message's delivery identity, kept in its inbox row.
    void ReceiveSystemMessage(const TIncomingMessage& message, const QString& identity);
    void RouteMeetingRecord(std::unique_ptr<TMeetingTalkRecieve> record);
    void SendAutoReply(qint64 senderId);
    QByteArray RecordContent(const TIncomingMessage& m, bool fileOffer) const;
    TLineKind ChatLineKind(const QString& plain, const QByteArray& content) const;
    // The line a one-to-one message makes, shown under senderName.
    TChatLine FriendLineOf(const TIncomingMessage& m, const QString& senderName) const;
    TChatLine MeetingLineOf(const TMeetingTalkRecieve& record) const;

    TGroupBarModel& m_colleagues;
    TGroupBarModel& m_meetings;
    const IChatForms& m_forms;
    TSession* m_session = nullptr;
    // A message held until the colleague list comes, with what acknowledges its push once
    // it is stored (none when it did not come in a push).
    struct THeld {
        int Command = 0;
        TIncomingMessage Message;
        std::function<void(bool stored)> Stored;
    };
    std::vector<THeld> m_held;
    // A held message ColleaguesLoaded receives again: whether it was stored, and what
    // acknowledges it (taken when it is held again).
    struct TReplay {
        bool Stored = true;
        std::function<void(bool stored)> Done;
    };
    std::optional<TReplay> m_replay; // only while ColleaguesLoaded receives one
    QStringList m_uncommitted;       // identities of the rows stored in this turn, before its commit
    THeldMeetingRecords m_heldMeetings;
    TPendingMessages m_pending;
    int m_phoneTexts = 0;
    bool m_unsavedTold = false;
    static constexpr int MaxUnhandledKept = 1000;
    QHash<QString, int> m_unhandled; // identity (or body digest) -> failed handlings
    // The message being handled (in Guarded): a copy shown again, and whether its row was
    // written.
    bool m_showingAgain = false;
    bool m_rowWritten = false;
};
