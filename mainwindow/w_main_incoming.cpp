// Tform_main: what becomes of a received conversation message (commands 29 and 30): system
// notices, window shakes, chat lines stored in the log and added to the conversations for
// the open window, the preview, or unread with the sender's node flashing and the pending
// list; the automatic reply and the sound.
#include "mainwindow/w_main.h"

#include "conversations/ConversationServices.h"
#include "conversations/RtfWriter.h"
#include "conversations/URichEdit.h"
#include "conversations/w_messagebox.h"
#include "conversations/w_othertalk.h"
#include "core/DataModule.h"
#include "core/GlobalParameter.h"
#include "core/U_Actions.h"
#include "core/U_BaseClass.h"
#include "core/WriteLog.h"
#include "mainwindow/ChatRecords.h"
#include "platform/Clock.h"
#include "platform/Gbk.h"
#include "platform/IniFile.h"
#include "platform/WindowMessages.h"
#include "session/Conversations.h"

#include <QApplication>
#include <QBuffer>
#include <QDialog>
#include <QLabel>
#include <QTextEdit>
#include <QTimer>

namespace {

const QString PreviewKey = QStringLiteral("预览");
const QString ShakeText = QStringLiteral("给您发送了一个窗口抖动。");

HWND OpenWindowOf(const QString& key)
{
    return DataModule1 ? DataModule1->OpenWindows.Find(key) : 0;
}

// The content of a record: the rich form as received, or for file offers the plain form's bytes;
// when only the plain form came, the rich form is rebuilt from it (faces included).
QByteArray RecordContent(const TIncomingMessage& m, bool fileOffer)
{
    if (fileOffer)
        return m.ExtraBytes;
    if (!m.Content.isEmpty() || m.Extra.isEmpty())
        return m.Content;
    return RichFormFromPlainText(m.Extra);
}

// A received chat line is an ordinary line or an offline file's notice.
TLineKind ChatLineKind(const QString& plain, const QByteArray& content)
{
    return IsOfflineNotice(plain, content) ? TLineKind::OfflineNotice : TLineKind::Message;
}

} // namespace

void Tform_main::ReceiveFriendMessage(const QString& body)
{
    const QDateTime now = AppClock().now();
    const TIncomingMessage m = ParseIncomingMessage(body, now);
    if (m.SenderId != 0 && HoldUntilColleaguesLoaded(29, body))
        return;
    if (!m.TimeValid && TraceEnabled)
        AppLog().Add(QStringLiteral("时间出错") + m.TimeText);
    const QString identity = AdmitIncoming(29, m);
    if (identity.isEmpty()) {
        AppLog().Add(QStringLiteral("重复的消息已忽略: %1 %2").arg(m.SenderId).arg(m.TimeText));
        return;
    }

    if (m.SenderId == 0) {
        const QString text = gbk::decode(m.Content);
        switch (m.Type) {
        case msgtype::Chat:
        case msgtype::InboxNotice1:
        case msgtype::InboxNotice2:
        case msgtype::InboxNotice3:
            if (StoreInboxNotice(LocalDatabase, text, now))
                buttonnotread->setText(QString::number(buttonnotread->text().toInt() + 1));
            else
                AppLog().Add(QStringLiteral("收件表保存失败"));
            break;
        case msgtype::WebNotice:
            ShowToast(QStringLiteral("打开网址查看"), text, m.Extra);
            break;
        case msgtype::Reminder:
            ShowToast(QStringLiteral("提醒"), text, {});
            break;
        case msgtype::ForcedOffline:
            ChangePresence(1);
            break;
        case msgtype::SignedInElsewhere:
            ChangePresence(1);
            ShowToast(QStringLiteral("提醒"), QStringLiteral("相同号码登录，您被强迫下线"), {});
            break;
        case msgtype::NewTask:
            ShowToast(QStringLiteral("新任务到达"), text, QStringLiteral("oa.asp?"));
            break;
        case msgtype::PhoneText:
            ++HistoryCounter;
            if (!StoreInboxFromNumber(LocalDatabase, m.Extra, text, now))
                AppLog().Add(QStringLiteral("收件表保存失败"));
            break;
        default:
            break;
        }
        return;
    }

    const QString senderId = QString::number(m.SenderId);
    if (m.Type == msgtype::Shake) {
        if (UserPrefs.EnableDouDong)
            ShowWindowShake(senderId);
        return;
    }

    TBarNode* node = Bars.ColleagueBar->FindMemberNode(senderId);
    if (!node) {
        // Not in the colleague list (any more): the line stays readable in the history under
        // the sender's id.
        AppLog().Add(QStringLiteral("未知发送者的消息: %1 %2 类型%3").arg(senderId, m.TimeText).arg(m.Type));
        if (m.Type == msgtype::Chat) {
            TChatLine line;
            line.SenderId = m.SenderId;
            line.SenderName = senderId;
            line.Time = m.SendTime;
            line.Content = RecordContent(m, false);
            Conversations().Log(TConversations::ColleagueKey(senderId), line, identity);
        }
        return;
    }
    const TFriendUser* sender = AsFriend(node->Data.ItemData);
    const QString senderName = sender ? sender->Name : node->Data.Caption;

    PlayNewMessageSound();
    TAutoReplyCheck check;
    check.Enabled = UserPrefs.EnalbeAutoAnswer;
    check.ReplyText = UserPrefs.AutoAnswerMsg;
    check.OwnPresence = QvClient ? int(QvClient->Status) : 1;
    check.SenderStatus = sender ? sender->Status : 0;
    if (ShouldAutoReply(m, check, now))
        SendAutoReply(m.SenderId);
    AddRecentContact(nullptr, senderId, true);

    TChatLine line;
    line.SenderId = m.SenderId;
    line.SenderName = senderName;
    line.Time = m.SendTime;
    line.MsgType = m.Type;
    line.Text = m.Extra;
    const bool fileOffer = msgtype::IsFileOffer(m.Type);
    line.Content = RecordContent(m, fileOffer);
    line.Kind = fileOffer                 ? TLineKind::FileOffer
                : m.Type == msgtype::Chat ? ChatLineKind(line.Text, line.Content)
                                          : TLineKind::Message;
    const QString key = TConversations::ColleagueKey(senderId);
    if (m.Type == msgtype::Chat)
        Conversations().Log(key, line, identity);
    // The preview shows ordinary lines; offers, offline files' notices (whose link works in
    // the chat window) and other types wait for the chat window.
    DeliverLine(key, line, node, m.Type == msgtype::Chat && line.Kind == TLineKind::Message);
}

void Tform_main::ReceiveMeetingMessage(const QString& body)
{
    const QDateTime now = AppClock().now();
    const TIncomingMessage m = ParseIncomingMessage(body, now);
    if (HoldUntilColleaguesLoaded(30, body))
        return;
    if (!m.TimeValid && TraceEnabled)
        AppLog().Add(QStringLiteral("时间出错") + m.TimeText);
    const QString identity = AdmitIncoming(30, m);
    if (identity.isEmpty()) {
        AppLog().Add(QStringLiteral("重复的会议消息已忽略: %1 %2").arg(m.MeetingId, m.TimeText));
        return;
    }

    AddRecentContact(nullptr, m.MeetingId, true);

    auto record = std::make_unique<TMeetingTalkRecieve>();
    record->MeetingName = m.MeetingName;
    record->MeetingId = m.MeetingId;
    record->SenderId = m.SenderId;
    record->SendTime = m.SendTime;
    record->MsgType = m.Type;
    record->Content = RecordContent(m, false);

    // A sender who is not in the colleague list is shown by the id.
    TBarNode* senderNode = Bars.ColleagueBar->FindMemberNode(QString::number(m.SenderId));
    const TFriendUser* sender = senderNode ? AsFriend(senderNode->Data.ItemData) : nullptr;
    record->SenderName = sender       ? sender->Name
                         : senderNode ? senderNode->Data.Caption
                                      : QString::number(m.SenderId);
    if (!senderNode)
        AppLog().Add(QStringLiteral("未知发送者的会议消息: %1 %2").arg(m.SenderId).arg(m.MeetingId));
    PlayNewMessageSound();
    if (m.Type == msgtype::Chat || m.Type == msgtype::MeetingChat)
        Conversations().Log(TConversations::MeetingKey(m.MeetingId), LineOf(*record), identity);

    RouteMeetingRecord(std::move(record));
}

TChatLine Tform_main::LineOf(const TMeetingTalkRecieve& record)
{
    TChatLine line;
    line.SenderId = record.SenderId;
    line.SenderName = record.SenderName;
    line.Time = record.SendTime;
    line.MsgType = record.MsgType;
    line.Content = record.Content;
    line.MeetingName = record.MeetingName;
    const bool chat = record.MsgType == msgtype::Chat || record.MsgType == msgtype::MeetingChat;
    line.Kind = msgtype::IsFileOffer(record.MsgType) ? TLineKind::FileOffer
                : chat                               ? ChatLineKind(QString(), record.Content)
                                                     : TLineKind::Message;
    return line;
}

void Tform_main::RouteMeetingRecord(std::unique_ptr<TMeetingTalkRecieve> record)
{
    const bool open = OpenWindowOf(record->MeetingId) != 0;
    TBarNode* meeting = open ? nullptr : Bars.MeetingBar->FindMemberNode(record->MeetingId);
    if (!open && !meeting) {
        // The first line of a new multi-person chat can overtake the change that makes the
        // chat: it waits for the chat's node instead of being lost.
        HeldMeetingRecords.Hold(std::move(record), AppClock().now());
        return;
    }
    const TChatLine line = LineOf(*record);
    const bool chat = line.MsgType == msgtype::Chat || line.MsgType == msgtype::MeetingChat;
    DeliverLine(TConversations::MeetingKey(record->MeetingId), line, meeting,
                chat && line.Kind == TLineKind::Message);
}

void Tform_main::DeliverLine(const QString& key, TChatLine line, TBarNode* node, bool previewable,
                             bool autoOpen)
{
    const QString id = TConversations::IdOf(key);
    const bool meeting = TConversations::IsMeetingKey(key);
    if (OpenWindowOf(id)) {
        line.State = TLineState::Window;
        Conversations().Add(key, line);
        return;
    }
    if (previewable && OpenWindowOf(PreviewKey)) {
        line.State = TLineState::Preview;
        Conversations().Add(key, line);
        return;
    }
    line.State = TLineState::Unread;
    Conversations().Add(key, line);
    if (!node)
        return;
    (meeting ? Bars.MeetingBar : Bars.ColleagueBar)->MarkWaiting(node);
    if (autoOpen && UserPrefs.AutoOpenTalkOther) {
        PostRecord(HandleOf(this), WM_OPEN_TALK, std::make_unique<QString>(EntryKey(node)), meeting ? 2 : 1);
        return;
    }
    AddPending(node->Data.ImageIndex, node);
}

QString Tform_main::AdmitIncoming(int command, const TIncomingMessage& message)
{
    const quint64 link = QvClient ? QvClient->HandledPushLink : 0;
    QString identity = IncomingDuplicates.Admit(command, message, link);
    // A line stored on an earlier connection or run keeps its identity in its row.
    if (!identity.isEmpty() && ChatRecordDelivered(LocalDatabase, identity))
        identity.clear();
    return identity;
}

void Tform_main::ReleaseHeldMeetingRecords()
{
    const QStringList ids = HeldMeetingRecords.MeetingIds();
    for (const QString& id : ids) {
        if (!OpenWindowOf(id) && !Bars.MeetingBar->FindMemberNode(id))
            continue;
        for (auto& record : HeldMeetingRecords.Take(id))
            RouteMeetingRecord(std::move(record));
    }
}

bool Tform_main::HoldUntilColleaguesLoaded(int command, const QString& body)
{
    if (Bars.ColleagueBar->ListLoaded(listkind::Organisation))
        return false;
    if (HeldMessages.size() >= MaxHeldMessages) {
        AppLog().Add(QStringLiteral("名单未到，消息过多已丢弃: %1").arg(command));
        return true;
    }
    HeldMessages.append({command, body});
    return true;
}

void Tform_main::ColleaguesLoaded()
{
    const QList<QPair<int, QString>> held = std::exchange(HeldMessages, {});
    for (const auto& [command, body] : held) {
        if (command == 29)
            ReceiveFriendMessage(body);
        else
            ReceiveMeetingMessage(body);
    }
}

void Tform_main::ShowWindowShake(const QString& senderId)
{
    TBarNode* node = Bars.ColleagueBar->FindMemberNode(senderId);
    if (!node)
        return;
    if (const HWND window = OpenWindowOf(senderId)) {
        SendMessage(window, WM_SHAKE);
        return;
    }
    OpenFriendTalk(Bars.ColleagueBar, node);
    if (const HWND window = OpenWindowOf(senderId))
        SendMessage(window, WM_SHAKE);
    const TFriendUser* sender = AsFriend(node->Data.ItemData);
    const QString name = sender ? sender->Name : node->Data.Caption;
    ShowToast(QStringLiteral("抖动提醒"), name + ShakeText, senderId);
}

void Tform_main::SendAutoReply(qint64 senderId)
{
    if (!QvClient)
        return;
    QTextEdit builder(this);
    builder.hide();
    QTextCharFormat format;
    format.setFontFamilies({QStringLiteral("宋体")});
    format.setFontPointSize(9);
    format.setForeground(Qt::red);
    builder.setCurrentCharFormat(format);
    builder.insertPlainText(UserPrefs.AutoAnswerMsg);
    builder.selectAll();
    SetParaIndent(&builder, MessageIndentTwips);
    QByteArray rich;
    QBuffer buffer(&rich);
    buffer.open(QIODevice::WriteOnly);
    RichEditStreamOut(&builder, buffer);

    auto action = std::make_unique<TQvSendMessageAction>(QvClient);
    action->MsgType = 0;
    action->SenderId = QvClient->UserId.toLongLong();
    action->SendTime = AppClock().now();
    action->Targets = QString::number(senderId);
    action->SetContent(QString::fromUtf8(rich));
    action->ExtContent = AutoReplyMark;
    SendToColleagues(std::move(action));
}

void Tform_main::PlayNewMessageSound()
{
    const QString file =
        NewMessageSoundFile(UserPrefs.AlertEnableSoundOnNewMsg, UserPrefs.SoundFile, ProgramDir);
    if (!file.isEmpty() && PlaySoundFile)
        PlaySoundFile(file);
}

void Tform_main::AddRecentContact(TBarNode* group, const QString& id, bool store)
{
    if (RecentContacts)
        RecentContacts->Add(group, id, store, LocalDatabase);
}

namespace {
// Another dialog is on the screen (a modal one, or any dialog box the user is answering).
bool AnotherDialogShown()
{
    if (QApplication::activeModalWidget())
        return true;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (qobject_cast<QDialog*>(w) && w->isVisible())
            return true;
    return false;
}
} // namespace

void Tform_main::OfferSessionCleanup()
{
    // Asked at most once a session, and never over another dialog: then it waits.
    if (!QvClient || SessionCleanupAskedFor == QvClient->UserId || !UserPrefs.EnableClearSession)
        return;
    if (AnotherDialogShown()) {
        QTimer::singleShot(SessionCleanupRetryMs, this, [this] { OfferSessionCleanup(); });
        return;
    }
    SessionCleanupAskedFor = QvClient->UserId;
    InactiveSessions.clear();
    TBarNode* group = Bars.MeetingBar->FindGroupByCaption(QStringLiteral("多人会话"));
    if (!group)
        return;
    QStringList ids;
    for (int i = 0; i < group->ChildCount(); ++i)
        if (const TMeetingData* chat = AsMeeting(group->Child(i)->Data.ItemData))
            ids << chat->Name;
    bool ok = true;
    InactiveSessions =
        FindInactiveChats(LocalDatabase, ids, UserPrefs.ClearSessionDay, AppClock().now(), &ok);
    if (!ok || InactiveSessions.isEmpty())
        return;
    // Modal to the main window only: chat windows and other dialogs keep their input.
    auto* box = new TForm_messagebox(this);
    box->setObjectName(QStringLiteral("SessionCleanupQuestion"));
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::WindowModal);
    box->SetOkOnly(false);
    box->label1->setText(
        QStringLiteral("您有%1天没活动的多人会话，是否自动清除？").arg(UserPrefs.ClearSessionDay));
    connect(box, &QDialog::finished, this, [this](int answer) {
        switch (answer) {
        case TForm_messagebox::AnswerYes:
            DeleteInactiveSessions();
            break;
        case TForm_messagebox::AnswerDoNotRemind:
            TIniFile(usercfg::PathIn(UserDir))
                .WriteInteger(usercfg::Section, QStringLiteral("EnableClearSession"), 0);
            UserPrefs.EnableClearSession = false;
            break;
        default:
            break;
        }
    });
    box->open();
}

void Tform_main::DeleteInactiveSessions()
{
    TBarNode* group = Bars.MeetingBar->FindGroupByCaption(QStringLiteral("多人会话"));
    if (!group || !QvClient)
        return;
    const QString own = QvClient->UserId;
    for (int i = 0; i < group->ChildCount(); ++i) {
        const TMeetingData* chat = AsMeeting(group->Child(i)->Data.ItemData);
        if (!chat || !InactiveSessions.contains(chat->Name + u','))
            continue;
        const QString creator = chat->IdList.section(u',', 0, 0).trimmed();
        auto action = std::make_unique<TQvCreateMeetingAction>(QvClient);
        action->Command = creator == own ? 2 : 1;
        action->MeetingType = 1;
        action->View = chat->Title;
        action->SetMeetingName(chat->Name);
        action->SetCreatorId(creator.toLongLong());
        action->RemovedMembers = own + u',';
        action->FinalMembers = chat->IdList;
        QvClient->PostAction(std::move(action));
    }
}
