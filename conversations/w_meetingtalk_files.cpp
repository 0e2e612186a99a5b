// TForm_meetingtalk: files. Present members get the file through the transfer library under
// the meeting's area, absent ones (offline or on mobile) a notice and, with offline files
// on, the file on the FTP store under the meeting id.
#include "conversations/w_meetingtalk.h"

#include "conversations/ConversationServices.h"
#include "conversations/TransferPanel.h"
#include "conversations/URicheditFun.h"
#include "core/ContactRecords.h"
#include "core/DataModule.h"
#include "core/U_Actions.h"
#include "core/U_BaseClass.h"
#include "filetransfer/UModDispatch.h"
#include "platform/Clock.h"
#include "platform/MessageBox.h"
#include "platform/TalkMessages.h"
#include "session/Conversations.h"
#include "session/MessageTypes.h"
#include "session/Session.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QMimeData>
#include <QRegularExpression>
#include <QTextBrowser>

namespace {

// A drop of more local files than this is refused with a message asking to compress them; exactly
// 50 still go out.
constexpr int MaxDroppedFiles = 50;

// The last folder of the send-file dialog, shared by the group windows.

} // namespace

// Sends the file to each member except the user and entries without an id. Members who are offline
// or on mobile get a notice instead of a transfer, and the window reports the notice with their
// name, or their id when there is no record. Present members get a transfer, and a failure's text
// is appended to the conversation in black.
void TForm_meetingtalk::SendFileTo(const QString& path)
{
    const QString own = OwnUserId();
    for (const TTalkMember& member : Members) {
        if (member.Id == own || member.Id.isEmpty())
            continue;
        const int status = MemberStatus(member);
        if (status == presence::Offline || status == presence::Mobile) {
            SendFileNotice(member.Id, path);
            ShowOfflineNoticeSent(this, member.Record ? member.Record->Name : member.Id, path);
            continue;
        }
        // The meeting's transfer area for this member is registered before the send whenever the
        // panel is empty or has no task under the meeting id.
        if (Panel_SendFile->ItemCount() == 0 || !HasTransTask(MeetingId, QString()))
            RegisterTransArea(MeetingId, member.Id, Panel_SendFile);
        const TTransResult sent = SendTransFile(MeetingId, member.Id, path);
        if (!sent.ok)
            AppendColoredLine(sent.error, Memo2, Qt::black);
    }
}

// Posts the offline notice as a meeting message to this one member only. It does nothing without a
// client. When there is no session, the action is freed unsent at the end of the scope.
void TForm_meetingtalk::SendFileNotice(const QString& memberId, const QString& path)
{
    if (!CurrentAccount().Client)
        return;
    const QString text = OfflineNoticeText(path);
    auto action = std::make_unique<TQvSendMeetingMessageAction>(CurrentAccount().Client);
    action->SenderId = OwnUserId().toLongLong();
    action->SendTime = AppClock().now();
    action->Targets = memberId;
    action->MeetingName = MeetingTitle;
    action->MeetingId = MeetingId;
    // Kind 1 is a multi-person chat and needs its own message type; a meeting room uses the plain
    // chat type.
    action->MsgType = MeetingKind == 1 ? msgtype::MeetingChat : msgtype::Chat;
    action->SetContent(OfflineNoticeRtf(text));
    action->ExtContent = text;
    if (TSession* session = CurrentSession())
        session->Post(std::move(action));
}

void TForm_meetingtalk::StartOfflineSend(const QStringList& paths)
{
    BeginOfflineSend(this, paths, MeetingId);
}

void TForm_meetingtalk::StartOfflineReceive(const QString& linkText)
{
    BeginOfflineReceive(this, linkText, MeetingId);
}

void TForm_meetingtalk::dragEnterEvent(QDragEnterEvent* event)
{
    // Only drags carrying URLs are accepted here; any other drag is left to TTalkWindow.
    if (event->mimeData()->hasUrls())
        event->acceptProposedAction();
    else
        TTalkWindow::dragEnterEvent(event);
}

void TForm_meetingtalk::dropEvent(QDropEvent* event)
{
    if (!event->mimeData()->hasUrls()) {
        TTalkWindow::dropEvent(event);
        return;
    }
    // Only local-file URLs become paths. The drop is accepted even when none are local, and then
    // nothing is sent.
    QStringList paths;
    for (const QUrl& url : event->mimeData()->urls())
        if (url.isLocalFile())
            paths << url.toLocalFile().trimmed();
    event->acceptProposedAction();
    if (paths.isEmpty())
        return;
    if (paths.size() > MaxDroppedFiles) {
        TSkinMessage::Show(this, QStringLiteral("文件太多，请压缩后发送"));
        return;
    }
    SendFiles(paths);
}

// Handles only WM_SEND_OFFLINE and returns false for any other message. The wParam text is the
// member id and the lParam text the file list. The notice gets the whole list. With offline files
// on, the list is split on line breaks, so "a.txt\r\nb.txt\r\n" gives two paths.
bool TForm_meetingtalk::HandleFileMessage(TWindowMessageEvent& message)
{
    if (message.message() != WM_SEND_OFFLINE)
        return false;
    const TMessageTexts texts = TakeMessageTexts(message);
    SendFileNotice(texts.WParamText, texts.LParamText);
    if (offline::OfflineFilesOn())
        StartOfflineSend(
            texts.LParamText.split(QRegularExpression(QStringLiteral("[\r\n]+")), Qt::SkipEmptyParts));
    return true;
}

QString& TForm_meetingtalk::LastFileFolder()
{
    // Function-local static, so every meeting window reads and writes this one folder for the life
    // of the program.
    static QString folder;
    return folder;
}
