// TForm_othertalk: the send command, shakes, undelivered messages and the input tools.
#include "conversations/ColleagueDirectoryService.h"
#include "conversations/ConversationServices.h"
#include "conversations/LinkDispatcher.h"
#include "conversations/URichEdit.h"
#include "conversations/URicheditFun.h"
#include "conversations/w_othertalk.h"
#include "core/DataModule.h"
#include "core/GlobalParameter.h"
#include "core/IdList.h"
#include "core/U_Actions.h"
#include "platform/Clock.h"
#include "platform/MessageBox.h"
#include "platform/TalkMessages.h"
#include "session/ChatRequests.h"
#include "session/Conversations.h"
#include "session/MessageTypes.h"
#include "session/Session.h"

#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QTextBrowser>
#include <QTextEdit>

#include <utility>

bool TForm_othertalk::MaySend() const
{
    // A department window whose caption lacks that text cannot send.
    return Members.size() == 1 || windowTitle().contains(QStringLiteral("发送消息"));
}

void TForm_othertalk::Button4Click()
{
    TOutgoingMessage message;
    if (!PrepareMessage(message))
        return;
    // Busy is raised only after PrepareMessage succeeds and is lowered again on the one path that
    // follows.
    Composer.Busy = true;
    // Only a one-colleague chat adds a recent contact; a department window adds none.
    if (Members.size() == 1)
        emit ChatRequests().addRecentContact(Members.first().Id);
    // When MaySend is false, the prepared message is neither sent, shown nor stored.
    if (MaySend())
        SendOutgoing(message);
    Composer.Busy = false;
}

void TForm_othertalk::SendOutgoing(const TOutgoingMessage& message)
{
    // Delivery comes first; ShowSentMessage then stores the line and clears the input, so a line
    // is shown even if its server copy later fails.
    DeliverOutgoing(message);
    ShowSentMessage(message.Time, message.Rich);
}

void TForm_othertalk::DeliverOutgoing(const TOutgoingMessage& message)
{
    QStringList recipients = Members.Ids();
    const QString own = OwnUserId();
    // Only a department window adds the sender: members {A, B} and own id C give recipients {A, B,
    // C}.
    if (IsDepartment() && !recipients.contains(own))
        recipients.append(own);
    auto action = BuildChatAction(msgtype::Chat, own.toLongLong(), recipients, message);
    // Without a session the action is dropped, and no failure handler runs.
    if (TSession* session = CurrentSession()) {
        // The guarded pointer becomes null if the window is destroyed before delivery fails, which
        // is the case SendFailed handles by turning to another window.
        QPointer<TForm_othertalk> self(this);
        session->Deliver(std::move(action), [self](TQvAction* sender) { SendFailed(self, sender); });
    }
}

void TForm_othertalk::ResendUndelivered(const QString& deliveryId)
{
    if (!MaySend())
        return;
    const std::optional<TOutgoingMessage> line =
        TakeForResend(Undelivered, Memo2, deliveryId, AppClock().now());
    // No line for that mark: nothing is marked or sent.
    if (!line)
        return;
    // The line is shown and stored once: it goes out again with its own mark, and its row
    // loses the undelivered mark.
    Conversations().MarkUndelivered(Members.Ids(), QStringLiteral("0"), line->Rich, false);
    DeliverOutgoing(*line);
}

void TForm_othertalk::ShowSentMessage(const QDateTime& t, const QByteArray& rich)
{
    const QString name = OwnDisplayName();
    StoreSentMessage(Members.Ids(), name, rich, QStringLiteral("0"), AppClock().now());
    AppendOwnMessage(Memo2, name, t, rich);
    memo_talk->clear();
    memo_talk->setFocus();
}

void TForm_othertalk::SendFailed(QPointer<TForm_othertalk> window, TQvAction* sender)
{
    // Only a send-message action carries text to recover; any other action is ignored.
    auto* copy = dynamic_cast<TQvSendMessageAction*>(sender);
    if (!copy)
        return;
    const QByteArray rich = copy->Content.toLatin1();
    // Targets win; only when it yields no id are the CRLF-separated Recipients used, with empty
    // lines skipped.
    QStringList targets = idlist::Split(copy->Targets);
    if (targets.isEmpty())
        targets = copy->Recipients.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    // The history keeps the line as not delivered.
    Conversations().MarkUndelivered(targets, QStringLiteral("0"), rich);
    // Window still open: the timeout line is shown, the line joins Undelivered with its original
    // send time and mark, and the resend link is appended.
    if (window) {
        AppendSendTimeout(window->Memo2, rich, false, AppClock().now());
        window->Undelivered.append({copy->SendTime, rich, copy->ExtContent, copy->DeliveryId});
        AppendResendLink(window->Memo2, copy->DeliveryId);
        return;
    }
    // The window is gone: the first recipient the directory knows gets the text in its window.
    for (const QString& id : targets) {
        const IDirectoryLookup* directory = DirectoryLookup();
        if (!directory || !directory->FindColleague(id))
            continue;
        emit ChatRequests().openFriendTalk(id);
        // The timeout reaches that chat only if OpenWindows lists a window under the id right
        // after the open request.
        if (DataModule1)
            if (const HWND handle = DataModule1->OpenWindows.Find(id))
                SendTextMessage(handle, WM_SEND_TIMEOUT, copy->Content, copy->DeliveryId);
        return;
    }
}

// Unlike SendFailed, the undelivered entry takes the current time as its send time and its plain
// text is derived from the rich content.
void TForm_othertalk::ShowSendTimeout(const QString& rich, const QString& deliveryId)
{
    AppendSendTimeout(Memo2, rich.toLatin1(), true, AppClock().now());
    Undelivered.append({AppClock().now(), rich.toLatin1(), MessageContentText(rich.toLatin1()), deliveryId});
    AppendResendLink(Memo2, deliveryId);
}

void TForm_othertalk::spSkinSpeedButton6Click()
{
    // A shake goes ahead when someone is present, or when everyone is absent but offline files are
    // on.
    if (CheckRecipientsOnline() == -1 && !OfflineFilesOn())
        return;
    if (OwnStatus() == presence::Offline) {
        TSkinMessage::Show(this, QStringLiteral("请先上线"));
        return;
    }
    // The local shake happens before the MaySend check, so a department window that may not send
    // still shakes itself.
    ShakeWindow();
    const QDateTime t = AppClock().now();
    TSession* session = CurrentSession();
    if (!MaySend() || !session)
        return;
    TOutgoingMessage shake;
    shake.Time = t;
    // The recipients are the members only, without the own id, and no failure handler is attached.
    session->Deliver(BuildChatAction(msgtype::Shake, OwnUserId().toLongLong(), Members.Ids(), shake));
}

bool TForm_othertalk::HandleLinkCommand(const QString& text)
{
    // Resend links are tried first; any other text falls through to the commands below.
    if (const std::optional<QString> deliveryId = ResendClickId(text)) {
        ResendUndelivered(*deliveryId);
        return true;
    }
    // The SMS window to the colleague of this chat, or in a department window to every member
    // with a mobile; the telephone goes to the feature check.
    if (text == QStringLiteral("发短信")) {
        if (IsDepartment())
            SendSmsToMembers();
        else if (!Members.isEmpty())
            emit ChatRequests().colleagueCommand(Members.first().Id, QStringLiteral("N9"));
        return true;
    }
    if (text == QStringLiteral("打电话")) {
        if (!Members.isEmpty())
            emit ChatRequests().colleagueCommand(Members.first().Id, QStringLiteral("N13"));
        return true;
    }
    // Not one of these commands.
    return false;
}

void TForm_othertalk::MemberMenu(const QPoint& at)
{
    QListWidgetItem* item = ListView1->itemAt(at);
    if (!item)
        return;
    QMenu menu(this);
    // The row's member id sits in the item's user role; the menu opens only for an id still among
    // the members.
    if (FillMemberMenu(menu, item->data(Qt::UserRole).toString()))
        menu.exec(ListView1->viewport()->mapToGlobal(at));
}

bool TForm_othertalk::FillMemberMenu(QMenu& menu, const QString& id)
{
    const int index = Members.IndexOfId(id);
    if (index < 0)
        return false;
    const TTalkMember member = Members.at(index);
    // The user's own row gets only the phone entry.
    const bool other = id != OwnUserId();
    // Files, details and history go to the main window with the colleague's directory node;
    // nothing happens when the directory no longer holds the colleague.
    auto directory = [id](const QString& command) { emit ChatRequests().colleagueCommand(id, command); };
    if (other) {
        menu.addAction(QStringLiteral("发送消息"), this, [id] { emit ChatRequests().openFriendTalk(id); });
        QAction* sms =
            menu.addAction(QStringLiteral("发送短信"), this, [=] { directory(QStringLiteral("N9")); });
        // SMS needs a mobile of more than 7 characters: 8 digits enable it, 7 do not.
        sms->setEnabled(MemberContact(member).Mobile.size() > 7);
        menu.addAction(QStringLiteral("发送文件"), this, [=] { directory(QStringLiteral("N10")); });
    }
    QAction* phone =
        menu.addAction(QStringLiteral("网络电话"), this, [=] { directory(QStringLiteral("N13")); });
    // With no client object, the phone and video entries stay disabled.
    phone->setEnabled(QvClient && QvClient->PhoneEnabled);
    if (other) {
        QAction* video =
            menu.addAction(QStringLiteral("创建视频会议"), this, [this] { OpenVideoMeeting(this, Members); });
        // Video also needs a positive meeting count, besides the feature flag.
        video->setEnabled(QvClient && QvClient->VideoMeetingEnabled && QvClient->VideoMeetingCount > 0);
        menu.addAction(QStringLiteral("查看详细资料"), this, [=] { directory(QStringLiteral("N11")); });
        menu.addAction(QStringLiteral("查看历史记录"), this, [=] { directory(QStringLiteral("N12")); });
    }
    return true;
}

void TForm_othertalk::CardLinkClick(const QString& link)
{
    if (Members.isEmpty())
        return;
    // Mobile and phone go through HandleLinkCommand, so in a department window the mobile link
    // sends SMS to every member; the contact is read only for the email address.
    const TMemberContact contact = MemberContact(Members.first());
    if (link == QStringLiteral("mobile"))
        HandleLinkCommand(QStringLiteral("发短信"));
    else if (link == QStringLiteral("phone"))
        HandleLinkCommand(QStringLiteral("打电话"));
    else if (link == QStringLiteral("email") && !contact.Email.isEmpty())
        DispatchLinkClick(QStringLiteral("mailto:") + contact.Email, this);
}
