/*
 * Decides what becomes of each received conversation message. Receive splits commands 29 and 30,
 * and each message waits while the colleague list is not loaded. It is then admitted by the
 * conversations, where an empty identity means a duplicate, and run under Guarded, which catches
 * any exception. Inside, system messages, one-to-one lines and meeting lines are stored through
 * StoreRow and routed by DeliverLine to a window, the preview or the unread lines. A failed store,
 * a failed turn commit or a failed handling leaves the message unacknowledged so the server sends
 * it again. m_showingAgain and m_rowWritten describe the message being handled; m_replay exists
 * only while ColleaguesLoaded replays held messages.
 */
#include "session/ChatRouter.h"

#include "core/Account.h"
#include "core/TurnBatch.h"
#include "core/U_Actions.h"
#include "core/U_BaseClass.h"
#include "core/WriteLog.h"
#include "platform/Clock.h"
#include "platform/Gbk.h"
#include "session/ChatForms.h"
#include "session/ChatLog.h"
#include "session/Session.h"
#include "session/directory/GroupBarModel.h"
#include "session/directory/PendingMessages.h"

#include <QCryptographicHash>
#include <QPointer>
#include <exception>
#include <new>

namespace {

// Of a line whose handling failed, what the user is told: neither shown nor stored.
QString NotKeptText()
{
    // Appended to the failure notices of Unhandled and ReceiveFailed when the line was neither
    // shown nor stored.
    return QStringLiteral("这条消息没有显示，也没有存入历史记录；服务器会再次发送，届时再处理。");
}

} // namespace

// The content of a record: the rich form as received, or for file offers the plain form's bytes;
// when only the plain form came, the rich form is rebuilt from it (faces included).
QByteArray TChatRouter::RecordContent(const TIncomingMessage& m, bool fileOffer) const
{
    // File offers keep ExtraBytes, the plain form's bytes, not the rich Content.
    if (fileOffer)
        return m.ExtraBytes;
    // Rich content is used as it came; when both forms are empty, the empty Content is returned
    // rather than rebuilt from nothing.
    if (!m.Content.isEmpty() || m.Extra.isEmpty())
        return m.Content;
    // Only the plain form came, so the forms rebuild the rich one from it.
    return m_forms.RichFormFromPlainText(m.Extra);
}

// A received chat line is an ordinary line or an offline file's notice.
TLineKind TChatRouter::ChatLineKind(const QString& plain, const QByteArray& content) const
{
    // Meeting lines pass an empty plain text here (MeetingLineOf), so for them the forms judge by
    // the content alone.
    return m_forms.IsOfflineNotice(plain, content) ? TLineKind::OfflineNotice : TLineKind::Message;
}

TChatLine TChatRouter::FriendLineOf(const TIncomingMessage& m, const QString& senderName) const
{
    TChatLine line;
    line.SenderId = m.SenderId;
    line.SenderName = senderName;
    line.Time = m.SendTime;
    line.MsgType = m.Type;
    // Text keeps the plain form (Extra), which ChatLineKind reads alongside Content.
    line.Text = m.Extra;
    const bool fileOffer = msgtype::IsFileOffer(m.Type);
    line.Content = RecordContent(m, fileOffer);
    // Order of the test: a file offer first, then a chat type checked for an offline notice; any
    // other type is an ordinary Message.
    line.Kind = fileOffer                 ? TLineKind::FileOffer
                : m.Type == msgtype::Chat ? ChatLineKind(line.Text, line.Content)
                                          : TLineKind::Message;
    return line;
}

TChatLine TChatRouter::MeetingLineOf(const TMeetingTalkRecieve& record) const
{
    TChatLine line;
    line.SenderId = record.SenderId;
    line.SenderName = record.SenderName;
    line.Time = record.SendTime;
    line.MsgType = record.MsgType;
    line.Content = record.Content;
    line.MeetingName = record.MeetingName;
    line.Kind = msgtype::IsFileOffer(record.MsgType)  ? TLineKind::FileOffer
                : msgtype::IsChatText(record.MsgType) ? ChatLineKind(QString(), record.Content)
                                                      : TLineKind::Message;
    return line;
}

TChatRouter::TChatRouter(TGroupBarModel& colleagues, TGroupBarModel& meetings, const IChatForms& forms,
                         QObject* parent)
    : QObject(parent), m_colleagues(colleagues), m_meetings(meetings), m_forms(forms),
      m_pending(colleagues, meetings)
{
}

TChatRouter::~TChatRouter() = default;

void TChatRouter::Receive(int command, const TIncomingMessage& message)
{
    // Only these two commands are routed; any other command is ignored without a log entry.
    if (command == 29)
        ReceiveFriendMessage(message);
    else if (command == 30)
        ReceiveMeetingMessage(message);
}

void TChatRouter::ReceiveFriendMessage(const TIncomingMessage& m)
{
    // Sender 0 marks a system message, which never waits for the colleague list; every other
    // sender's message is held until the list loads.
    if (m.SenderId != 0 && HoldUntilColleaguesLoaded(29, m))
        return;
    // A bad send time is only logged, and only with tracing on; the message is still handled.
    if (!m.TimeValid && TraceEnabled)
        AppLog().Add(QStringLiteral("时间出错") + m.TimeText);
    auto admitted = TConversations::TAdmitted::New;
    // Admit also sets admitted to New, ShowAgain or StoreAgain; an empty identity means the
    // conversations already saw this delivery.
    const QString identity = Admit(29, m, &admitted);
    if (identity.isEmpty()) {
        AppLog().Add(QStringLiteral("重复的消息已忽略: %1 %2").arg(m.SenderId).arg(m.TimeText));
        return;
    }
    Guarded(29, m, identity, admitted);
}

void TChatRouter::FriendMessage(const TIncomingMessage& m, const QString& identity)
{
    // System messages are routed by type to the inbox, a toast or going offline, never to a chat.
    if (m.SenderId == 0) {
        ReceiveSystemMessage(m, identity);
        return;
    }

    const QString senderId = QString::number(m.SenderId);
    // A shake makes no line and no row; it only signals when the user's preference allows it.
    if (m.Type == msgtype::Shake) {
        if (CurrentAccount().Prefs.EnableDouDong)
            emit shakeReceived(senderId);
        return;
    }

    TBarNode* node = m_colleagues.FindMember(senderId);
    if (!node) {
        // Not in the colleague list (any more): the line is stored under the sender's id and
        // shown in a chat with that id (no node to flash or to list as pending).
        AppLog().Add(QStringLiteral("未知发送者的消息: %1 %2 类型%3").arg(senderId, m.TimeText).arg(m.Type));
        // From an unknown sender only chat-type lines are stored and shown; other types are just
        // logged above.
        if (m.Type == msgtype::Chat) {
            const TChatLine line = FriendLineOf(m, senderId);
            const QString key = TConversations::ColleagueKey(senderId);
            StoreRow(identity,
                     [&](QString* error) { return Conversations().Log(key, line, identity, error); });
            emit soundDue();
            DeliverLine(key, line, nullptr, false);
            // With no node to flash, the main window is asked to open a chat for the bare id when
            // none shows it.
            if (!Conversations().Shown(key))
                emit unlistedChatDue(senderId);
        }
        return;
    }
    const TFriendUser* sender = AsFriend(node->Data.ItemData);
    const QString senderName = SenderName(node, m.SenderId);

    emit soundDue();
    // The check is built from the account's preferences and both presences; without a client the
    // user's own presence counts as 1, and a sender without friend data counts as status 0.
    TAutoReplyCheck check;
    check.Enabled = CurrentAccount().Prefs.EnalbeAutoAnswer;
    check.ReplyText = CurrentAccount().Prefs.AutoAnswerMsg;
    check.OwnPresence = CurrentAccount().Client ? int(CurrentAccount().Client->Status) : 1;
    check.SenderStatus = sender ? sender->Status : 0;
    if (!m_showingAgain && ShouldAutoReply(m, check, AppClock().now())) // not twice for one line
        SendAutoReply(m.SenderId);
    emit contactActive(senderId);

    const TChatLine line = FriendLineOf(m, senderName);
    const QString key = TConversations::ColleagueKey(senderId);
    // Only chat-type lines get a log row; other types are delivered but never enter the history.
    if (m.Type == msgtype::Chat)
        StoreRow(identity, [&](QString* error) { return Conversations().Log(key, line, identity, error); });
    // The preview shows ordinary lines; offers, offline files' notices (whose link works in
    // the chat window) and other types wait for the chat window.
    DeliverLine(key, line, node, m.Type == msgtype::Chat && line.Kind == TLineKind::Message);
}

void TChatRouter::ReceiveSystemMessage(const TIncomingMessage& m, const QString& identity)
{
    // Decoded once for the toast texts; inbox rows decode the content again in StoreInboxRow.
    const QString text = gbk::decode(m.Content);
    switch (m.Type) {
    // Chat and the three notice types all become inbox rows. StoreRow returns true for a copy
    // shown again without writing, so the signal fires for that copy too.
    case msgtype::Chat:
    case msgtype::InboxNotice1:
    case msgtype::InboxNotice2:
    case msgtype::InboxNotice3:
        if (StoreRow(identity, [&](QString* error) { return StoreInboxRow(m, identity, error); }))
            emit inboxNoticeStored();
        break;
    case msgtype::WebNotice:
        emit toastDue(QStringLiteral("打开网址查看"), text, m.Extra);
        break;
    case msgtype::Reminder:
        emit toastDue(QStringLiteral("提醒"), text, {});
        break;
    case msgtype::ForcedOffline:
        emit forcedOffline();
        break;
    case msgtype::SignedInElsewhere:
        // Signed in elsewhere: the user goes offline and a toast explains why.
        emit forcedOffline();
        emit toastDue(QStringLiteral("提醒"), QStringLiteral("相同号码登录，您被强迫下线"), {});
        break;
    case msgtype::NewTask:
        emit toastDue(QStringLiteral("新任务到达"), text, QStringLiteral("oa.asp?"));
        break;
    case msgtype::PhoneText:
        if (!m_showingAgain) { // counted when it came first
            ++m_phoneTexts;
            emit phoneTextArrived(m_phoneTexts);
        }
        if (StoreRow(identity, [&](QString* error) { return StoreInboxRow(m, identity, error); }))
            emit inboxNoticeStored();
        break;
    // Any other system type is dropped: no row, no signal.
    default:
        break;
    }
}

void TChatRouter::ReceiveMeetingMessage(const TIncomingMessage& m)
{
    // Unlike one-to-one messages, meeting messages wait for the colleague list whatever their
    // sender.
    if (HoldUntilColleaguesLoaded(30, m))
        return;
    if (!m.TimeValid && TraceEnabled)
        AppLog().Add(QStringLiteral("时间出错") + m.TimeText);
    auto admitted = TConversations::TAdmitted::New;
    const QString identity = Admit(30, m, &admitted);
    // Same duplicate rule as for one-to-one messages: the copy is logged and dropped.
    if (identity.isEmpty()) {
        AppLog().Add(QStringLiteral("重复的会议消息已忽略: %1 %2").arg(m.MeetingId, m.TimeText));
        return;
    }
    Guarded(30, m, identity, admitted);
}

void TChatRouter::MeetingMessage(const TIncomingMessage& m, const QString& identity)
{
    // The meeting counts as active before its line is stored or shown.
    emit contactActive(m.MeetingId);

    // Built once, used for the log row, then moved into routing.
    auto record = MeetingRecordOf(m);
    // An unknown sender is only logged; the line is still stored and shown under the numeric id
    // (SenderName).
    if (!m_colleagues.FindMember(QString::number(m.SenderId)))
        AppLog().Add(QStringLiteral("未知发送者的会议消息: %1 %2").arg(m.SenderId).arg(m.MeetingId));
    emit soundDue();
    // Only chat-text types get a row; other types are routed without one.
    if (msgtype::IsChatText(m.Type))
        StoreRow(identity, [&](QString* error) {
            return Conversations().Log(TConversations::MeetingKey(m.MeetingId), MeetingLineOf(*record),
                                       identity, error);
        });

    RouteMeetingRecord(std::move(record));
}

std::unique_ptr<TMeetingTalkRecieve> TChatRouter::MeetingRecordOf(const TIncomingMessage& m) const
{
    auto record = std::make_unique<TMeetingTalkRecieve>();
    record->MeetingName = m.MeetingName;
    record->MeetingId = m.MeetingId;
    record->SenderId = m.SenderId;
    record->SendTime = m.SendTime;
    record->MsgType = m.Type;
    record->Content = RecordContent(m, false);
    // The name comes from the colleague directory, falling back to the id.
    record->SenderName = SenderName(m_colleagues.FindMember(QString::number(m.SenderId)), m.SenderId);
    return record;
}

// A sender who is not in the colleague list is shown by the id.
QString TChatRouter::SenderName(TBarNode* node, qint64 senderId) const
{
    // Example: sender 12345 missing from the directory is shown as "12345".
    if (!node)
        return QString::number(senderId);
    const TFriendUser* sender = AsFriend(node->Data.ItemData);
    // The friend data's name is preferred; a node without it shows its caption.
    return sender ? sender->Name : node->Data.Caption;
}

bool TChatRouter::StoreInboxRow(const TIncomingMessage& m, const QString& identity, QString* error)
{
    const QString text = gbk::decode(m.Content);
    const QDateTime now = AppClock().now();
    // A phone text is stored with the number from Extra, every other inbox type as a notice; both
    // take the current clock time, not the send time.
    const bool stored =
        m.Type == msgtype::PhoneText
            ? StoreInboxFromNumber(CurrentAccount().Database, m.Extra, text, now, identity, error)
            : StoreInboxNotice(CurrentAccount().Database, text, now, identity, error);
    // The failure is only logged here; StoreOutcome, reached through the caller, decides about
    // acknowledgement.
    if (!stored)
        AppLog().Add(QStringLiteral("收件表保存失败: ") + (error ? *error : QString()));
    return stored;
}

// Writes only the row: no sound, preview or delivery, since the line was shown when it came first.
void TChatRouter::StoreAgain(int command, const TIncomingMessage& m, const QString& identity)
{
    QString error;
    bool stored = false;
    // The meeting line is rebuilt through MeetingRecordOf so its content and sender name match
    // those the line was shown with.
    if (command == 30) {
        stored = Conversations().Log(TConversations::MeetingKey(m.MeetingId),
                                     MeetingLineOf(*MeetingRecordOf(m)), identity, &error);
    } else if (m.SenderId == 0) {
        stored = StoreInboxRow(m, identity, &error);
        if (stored)
            emit inboxNoticeStored(); // it was not counted when it came first
    } else {
        const QString senderId = QString::number(m.SenderId);
        const TChatLine line = FriendLineOf(m, SenderName(m_colleagues.FindMember(senderId), m.SenderId));
        stored = Conversations().Log(TConversations::ColleagueKey(senderId), line, identity, &error);
    }
    if (stored) {
        AppLog().Add(QStringLiteral("未保存的消息已补存: %1").arg(command));
        // The conversations learn that the row now exists, so later copies do not try to store it
        // again.
        Conversations().StoredAgain(identity);
    }
    StoreOutcome(stored, identity, error);
}

bool TChatRouter::StoreRow(const QString& identity, const std::function<bool(QString* error)>& store)
{
    if (m_showingAgain)
        return true; // its row was stored when it came first
    QString error;
    const bool stored = store(&error);
    // Sticky for the message being handled: once any row is stored, Guarded treats a later
    // exception as a failure after the row was written.
    m_rowWritten = m_rowWritten || stored;
    return StoreOutcome(stored, identity, error);
}

bool TChatRouter::StoreOutcome(bool stored, const QString& identity, const QString& error)
{
    // A stored row can still vanish with the turn's transaction, hence it waits for the commit.
    if (stored)
        AwaitCommit(identity);
    else
        NotStored(identity, error);
    return stored;
}

void TChatRouter::NotStored(const QString& identity, const QString& error)
{
    // A row with this identity may be there already (a copy that overtook the check).
    if (!identity.isEmpty() && Conversations().Delivered(identity))
        return;
    AppLog().Add(QStringLiteral("消息未能保存，暂不回应服务器: ") + error);
    // Unstored lets a copy with this identity in again to be stored, KeepUnacknowledged makes the
    // server send that copy, and the user hears of it at most once.
    Conversations().Unstored(identity);
    KeepUnacknowledged();
    TellUnsaved(error);
}

void TChatRouter::AwaitCommit(const QString& identity)
{
    // An empty identity has nothing to track; without an open batch the row is committed already.
    if (identity.isEmpty() || !turnbatch::Open())
        return; // stored for good already
    // Only the first row of a turn registers the after-commit callback; later rows just join the
    // list. The QPointer keeps the callback from reaching a destroyed router.
    if (m_uncommitted.isEmpty())
        turnbatch::AfterCommit([router = QPointer<TChatRouter>(this)](bool committed) {
            if (router)
                router->Committed(committed);
        });
    m_uncommitted << identity;
}

void TChatRouter::Committed(bool committed)
{
    // The list is emptied in both outcomes, so the next turn registers its own callback.
    const QStringList identities = std::exchange(m_uncommitted, {});
    if (committed)
        return;
    // The rows are gone with their transaction: like rows that were never stored, a copy
    // that comes again is stored (its push was not acknowledged).
    for (const QString& identity : identities)
        Conversations().Unstored(identity);
    AppLog().Add(QStringLiteral("消息未能保存，暂不回应服务器: %1条").arg(identities.size()));
    // The user is told with the batch's commit error, still at most once per router.
    TellUnsaved(turnbatch::CommitError());
}

void TChatRouter::TellUnsaved(const QString& error)
{
    // std::exchange returns the old flag, so only the first call in the router's life emits.
    if (!std::exchange(m_unsavedTold, true))
        emit historyUnsaved(UnsavedHistoryText(Conversations().Database(), error));
}

void TChatRouter::KeepUnacknowledged()
{
    // During a replay the held message's callback will report not stored, instead of touching the
    // live push.
    if (m_replay)
        m_replay->Stored = false;
    else if (CurrentAccount().Client)
        CurrentAccount().Client->KeepPushUnacknowledged();
}

void TChatRouter::RouteMeetingRecord(std::unique_ptr<TMeetingTalkRecieve> record)
{
    // An open window needs no node; otherwise the meeting's node must exist in the directory.
    const bool open = Conversations().Shown(TConversations::MeetingKey(record->MeetingId));
    TBarNode* meeting = open ? nullptr : m_meetings.FindMember(record->MeetingId);
    if (!open && !meeting) {
        // The first line of a new multi-person chat can overtake the change that makes the
        // chat: it waits for the chat's node instead of being lost.
        m_heldMeetings.Hold(std::move(record), AppClock().now());
        return;
    }
    const TChatLine line = MeetingLineOf(*record);
    // Only ordinary chat-text lines may go to the preview; offers and offline notices wait for the
    // window.
    DeliverLine(TConversations::MeetingKey(record->MeetingId), line, meeting,
                msgtype::IsChatText(line.MsgType) && line.Kind == TLineKind::Message);
}

void TChatRouter::DeliverLine(const QString& key, TChatLine line, TBarNode* node, bool previewable,
                              bool autoOpen)
{
    // The key's form tells a meeting from a colleague chat, which picks the directory that marks
    // the node and the kind sent with openDue.
    const bool meeting = TConversations::IsMeetingKey(key);
    // Order of choice: the open window, then the open preview for previewable lines, else unread.
    if (Conversations().Shown(key)) {
        line.State = TLineState::Window;
        Conversations().Add(key, line);
        return;
    }
    if (previewable && Conversations().PreviewShown()) {
        line.State = TLineState::Preview;
        Conversations().Add(key, line);
        return;
    }
    line.State = TLineState::Unread;
    Conversations().Add(key, line);
    // With no node (an unknown sender) the line stays unread with nothing flashed or listed.
    if (!node)
        return;
    (meeting ? m_meetings : m_colleagues).MarkWaiting(node);
    if (autoOpen && CurrentAccount().Prefs.AutoOpenTalkOther) {
        // Kind 2 for a meeting, 1 for a colleague; a chat opened this way skips the pending list.
        emit openDue(TPendingMessages::KeyOf(node), meeting ? 2 : 1);
        return;
    }
    m_pending.Add(node->Data.ImageIndex, node); // the pending view hears of it from the store
}

QString TChatRouter::Admit(int command, const TIncomingMessage& message, TConversations::TAdmitted* admitted)
{
    // Without a client, the handled push link and sequence are passed as 0.
    const TQvClient* client = CurrentAccount().Client;
    return Conversations().Admit(command, message, client ? client->HandledPushLink : 0, admitted,
                                 client ? client->HandledPushSequence : 0);
}

void TChatRouter::Guarded(int command, const TIncomingMessage& m, const QString& identity,
                          TConversations::TAdmitted admitted)
{
    using TAdmitted = TConversations::TAdmitted;
    // What is kept about the message being handled (a handling inside it keeps its own).
    const bool outerShowing = std::exchange(m_showingAgain, admitted == TAdmitted::ShowAgain);
    const bool outerWritten = std::exchange(m_rowWritten, false);
    bool handled = false;
    QString detail;
    // Defaults to a general handling error; only std::bad_alloc turns it into out of memory.
    QString why = QStringLiteral("处理出错");
    try {
        // A StoreAgain admission only writes the row; the others run the full handling for their
        // command.
        if (admitted == TAdmitted::StoreAgain)
            StoreAgain(command, m, identity);
        else if (command == 30)
            MeetingMessage(m, identity);
        else
            FriendMessage(m, identity);
        handled = true;
    } catch (const std::bad_alloc&) {
        detail = QStringLiteral("std::bad_alloc");
        why = QStringLiteral("内存不足");
    } catch (const std::exception& e) {
        detail = QString::fromStdString(e.what());
    } catch (...) {
    }
    m_showingAgain = outerShowing;
    const bool rowWritten = std::exchange(m_rowWritten, outerWritten);
    if (handled)
        return;
    // Example: a New message that wrote its row and then threw is passed on as ShowAgain, so its
    // copy is shown without a second row; one that threw before any write stays New; StoreAgain
    // stays StoreAgain.
    const bool stored = admitted == TAdmitted::ShowAgain || (admitted == TAdmitted::New && rowWritten);
    Unhandled(command, m, identity, stored ? TAdmitted::ShowAgain : admitted, why, detail);
}

void TChatRouter::Unhandled(int command, const TIncomingMessage& m, const QString& identity,
                            TConversations::TAdmitted copyAs, const QString& why, const QString& detail)
{
    AppLog().Add(
        QStringLiteral("消息处理出错，暂不回应服务器: %1 %2 %3").arg(command).arg(m.SenderId).arg(detail));
    // Not handled: its copy is let in again as a new message; one whose row is stored is shown
    // when its copy comes. A copy that was to store the row of a line shown before stays such
    // a copy.
    if (copyAs == TConversations::TAdmitted::ShowAgain)
        Conversations().Unshown(identity);
    else if (copyAs == TConversations::TAdmitted::New)
        Conversations().Forget(identity);
    // In a replay the held message's callback gets the failure; otherwise the client marks its
    // push as failed.
    if (m_replay)
        m_replay->Stored = false;
    else if (CurrentAccount().Client)
        CurrentAccount().Client->PushHandlingFailed();
    const QString from = command == 30 ? QStringLiteral("会议%1中%2").arg(m.MeetingId).arg(m.SenderId)
                                       : QString::number(m.SenderId);
    // The user's text depends on whether the row is already kept.
    const QString kept =
        copyAs == TConversations::TAdmitted::ShowAgain
            ? QStringLiteral("这条消息已存入历史记录，但没有显示；服务器会再次发送，届时再显示。")
            : NotKeptText();
    // Counted under the delivery identity, so copies of one message add to the same count.
    CountFailure(
        identity,
        QStringLiteral("收到的一条消息（%1于%2发送）一再处理出错：%3。\n").arg(from, m.TimeText, why) + kept);
}

void TChatRouter::ReceiveFailed(int command, const QByteArray& body, const QString& why)
{
    AppLog().Add(QStringLiteral("消息处理出错，暂不回应服务器: %1 %2").arg(command).arg(why));
    // Nothing of it could be read: it is known by its body, which its copies carry too.
    const QByteArray digest =
        QCryptographicHash::hash(QByteArray::number(command) + '\x1f' + body, QCryptographicHash::Sha1);
    CountFailure(QStringLiteral("body:") + QString::fromLatin1(digest.toHex()),
                 QStringLiteral("收到的一条消息一再处理出错：%1。\n").arg(why) + NotKeptText());
}

void TChatRouter::CountFailure(const QString& key, const QString& text)
{
    // Once the map holds MaxUnhandledKept keys and a new key comes, the whole map is cleared, so
    // counts of older messages start over.
    if (m_unhandled.size() >= MaxUnhandledKept && !m_unhandled.contains(key))
        m_unhandled.clear();
    // Told once for each message: at its UnhandledBeforeNotice-th failure, not after.
    if (++m_unhandled[key] == UnhandledBeforeNotice)
        emit lineUnhandled(text);
}

void TChatRouter::ReleaseHeldMeetingRecords()
{
    // The ids are copied first because Take changes the held records during the loop.
    const QStringList ids = m_heldMeetings.MeetingIds();
    for (const QString& id : ids) {
        // Same test as in RouteMeetingRecord: an open window or a node; otherwise the records keep
        // waiting.
        if (!Conversations().Shown(TConversations::MeetingKey(id)) && !m_meetings.FindMember(id))
            continue;
        for (auto& record : m_heldMeetings.Take(id))
            RouteMeetingRecord(std::move(record));
    }
}

bool TChatRouter::HoldUntilColleaguesLoaded(int command, const TIncomingMessage& message)
{
    // Only the organisation list must be loaded; other lists do not matter.
    if (m_colleagues.ListLoaded(listkind::Organisation))
        return false;
    // Past MaxHeldMessages the message is not kept at all; the server sends it again.
    if (m_held.size() >= MaxHeldMessages) {
        // Not acknowledged: the server delivers it again.
        AppLog().Add(QStringLiteral("名单未到，消息过多，暂不回应服务器: %1").arg(command));
        KeepUnacknowledged();
        return true;
    }
    // Acknowledged once it is stored, not while it only waits here.
    std::function<void(bool)> stored;
    // In a replay, the held message takes over the replay's callback, so the original push is
    // acknowledged only when the message is finally handled.
    if (m_replay)
        stored = std::exchange(m_replay->Done, {});
    else if (CurrentAccount().Client)
        stored = CurrentAccount().Client->DeferPushAcknowledgement();
    m_held.push_back({command, message, std::move(stored)});
    return true;
}

void TChatRouter::ColleaguesLoaded()
{
    // Taken out first: a replayed message may be held again, and it then joins a fresh m_held.
    std::vector<THeld> held = std::exchange(m_held, {});
    for (THeld& h : held) {
        // Each replay starts as stored; any failure along the way sets Stored to false.
        m_replay = TReplay{true, std::move(h.Stored)};
        // A message that fails is skipped (it stays unacknowledged); the replay goes on.
        try {
            Receive(h.Command, h.Message);
        } catch (...) {
            AppLog().Add(QStringLiteral("消息处理出错，暂不回应服务器: %1").arg(h.Command));
            m_replay->Stored = false;
        }
        // m_replay is cleared before Done runs, so the callback runs outside the replay.
        const TReplay replayed = *std::exchange(m_replay, std::nullopt);
        // Done is empty for a message that did not come in a push, or whose callback moved on when
        // it was held again.
        if (replayed.Done)
            replayed.Done(replayed.Stored);
    }
}

void TChatRouter::SendAutoReply(qint64 senderId)
{
    // Without a client or a session no reply is sent.
    if (!CurrentAccount().Client || !m_session)
        return;
    const QByteArray rich = m_forms.AutoReplyForm(CurrentAccount().Prefs.AutoAnswerMsg);

    auto action = std::make_unique<TQvSendMessageAction>(CurrentAccount().Client);
    action->MsgType = 0;
    action->SenderId = CurrentAccount().Client->UserId.toLongLong();
    action->SendTime = AppClock().now();
    action->Targets = QString::number(senderId);
    // The rich form written from the preference text is passed as UTF-8 decoded text, and
    // ExtContent carries AutoReplyMark.
    action->SetContent(QString::fromUtf8(rich));
    action->ExtContent = AutoReplyMark;
    m_session->Deliver(std::move(action), {});
}
