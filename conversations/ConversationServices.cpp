/*
 * Carries out the conversations subsystem's entry points. It creates and shows the colleague,
 * department and meeting chat windows, drives the single preview window and the arrival pop-up,
 * installs the transfer panels and builds indented rich forms. Open windows are looked up by key
 * in the current account's OpenWindows registry. Without account data no open window is found, so
 * the callers make a new one. Members and meeting fields are assigned before any show() call.
 */
#include "conversations/ConversationServices.h"

#include "conversations/ChatLineView.h"
#include "conversations/FaceCodes.h"
#include "conversations/TransferPanelManager.h"
#include "conversations/URichEdit.h"
#include "conversations/URicheditFun.h"
#include "conversations/w_ShowSimpleArriveMessage.h"
#include "conversations/w_gif.h"
#include "conversations/w_lookview.h"
#include "conversations/w_meetingtalk.h"
#include "conversations/w_othertalk.h"
#include "core/DataModule.h"
#include "filetransfer/UModDispatch.h"
#include "platform/Gbk.h"
#include "platform/ui/WindowPlacement.h"
#include "session/Conversations.h"

#include <QBuffer>
#include <QTextBrowser>

namespace {

QWidget* OpenWindow(const QString& key)
{
    // With no account data there is no registry, and returning null makes each caller create a
    // fresh window.
    return CurrentAccount().Data
               ? qobject_cast<QWidget*>(WindowOf(CurrentAccount().Data->OpenWindows.Find(key)))
               : nullptr;
}

TForm_othertalk* NewColleagueChat(QWidget* owner, const QString& id,
                                  const std::shared_ptr<TFriendUser>& record)
{
    // The window starts with the colleague as its only member; the caller decides whether and when
    // it shows.
    auto* window = new TForm_othertalk(owner);
    window->Members.AddMember(id, record);
    return window;
}

} // namespace

void CreateEmoticonPicker(QWidget* owner)
{
    // Only the first call creates the shared picker, and owners passed in later calls are ignored.
    if (!EmoticonPicker)
        EmoticonPicker = new TForm_gif(owner);
}

void InstallTransferPanels()
{
    // The factory runs once per library and wraps each library in its own transfer panel manager.
    SetTransDisplayFactory([](transfer::TTransLibrary& library) -> std::unique_ptr<TTransDisplay> {
        return std::make_unique<TTransControlManager>(library);
    });
}

// --- chat windows ------------------------------------------------------------------------------

void OpenColleagueChat(QWidget* owner, const QString& id, const std::shared_ptr<TFriendUser>& record)
{
    TForm_othertalk* window = NewColleagueChat(owner, id, record);
    window->show();
    window->ShowUnread(false);
    // Offers among the unread lines keep the transfer page in front.
    window->ShowRestingPanel();
}

void OpenColleagueChatToSendFile(QWidget* owner, const QString& id,
                                 const std::shared_ptr<TFriendUser>& record)
{
    TForm_othertalk* window = NewColleagueChat(owner, id, record);
    // Here the unread lines are written before the window shows. SpeedButton4Click then opens the
    // file dialog on the visible window.
    window->ShowUnread(true);
    window->show();
    window->SpeedButton4Click();
}

void ShowColleagueFileOffer(QWidget* owner, const QString& id, const std::shared_ptr<TFriendUser>& record,
                            const QString& offerKey, qint64 senderId)
{
    // Reuses the chat already open under the colleague's id; only when none is found is a new one
    // made and shown.
    auto* window = qobject_cast<TForm_othertalk*>(OpenWindow(id));
    if (!window) {
        window = NewColleagueChat(owner, id, record);
        window->show();
    }
    window->ShowFileOffer(offerKey, senderId);
}

bool OpenDepartmentChat(QWidget* owner, const QString& departmentKey, const TTalkMemberList& members)
{
    // An empty member list opens nothing and reports false.
    if (members.isEmpty())
        return false;
    auto* window = new TForm_othertalk(owner);
    window->DepartmentKey = departmentKey;
    window->Members = members;
    window->show();
    return true;
}

QWidget* CreateMeetingChat(QWidget* owner, const TMeetingChat& meeting)
{
    auto* window = new TForm_meetingtalk(owner);
    window->CreatorId = meeting.CreatorId;
    window->MeetingTitle = meeting.Title;
    window->MeetingId = meeting.Id;
    window->Fixed = meeting.Fixed;
    // The window takes the kind as a number: 1 for a multi-person chat, 0 for a meeting room.
    window->MeetingKind = meeting.MultiPerson ? 1 : 0;
    window->Members = meeting.Members;
    return window;
}

void OpenMeetingChat(QWidget* owner, const TMeetingChat& meeting)
{
    // CreateMeetingChat always returns a TForm_meetingtalk, so this downcast holds.
    auto* window = static_cast<TForm_meetingtalk*>(CreateMeetingChat(owner, meeting));
    window->ShowUnread();
    window->show();
    window->ShowRestingPanel();
    placement::BringForward(window);
}

void ShowMeetingFileOffer(QWidget* chat, qint64 senderId)
{
    // A widget of any other type is ignored and nothing is shown.
    if (auto* window = qobject_cast<TForm_meetingtalk*>(chat)) {
        window->show();
        window->ShowFileOffer(senderId);
    }
}

void AppendPreviewLine(QTextEdit* display, const QString& chatKey, const TChatLine& line, bool multiPerson,
                       const QString& title)
{
    TLineHeading heading;
    // A group chat's line gets the meeting prefix and a reply link to the chat; a one-to-one line
    // gets a link to the sender. The colour stays the heading's default.
    if (TConversations::IsMeetingKey(chatKey)) {
        heading.Prefix = MeetingLinePrefix(multiPerson, title);
        heading.Reply = TLineHeading::ReplyToChat;
    } else {
        heading.Reply = TLineHeading::ReplyToSender;
    }
    // The offline file name returned by AppendChatLine is not used here.
    AppendChatLine(display, chatKey, line, heading);
}

// --- the preview and the arrival pop-up --------------------------------------------------------

void PreviewConversations(
    const QStringList& keys,
    const std::function<std::optional<int>(const QString& key, QTextEdit* display)>& render,
    std::function<void(const QString& key)> open)
{
    // There is one preview, under the key "预览". An open one is reused and keeps the OpenNode
    // callback it was first given.
    auto* preview = qobject_cast<TForm_lookview*>(OpenWindow(QStringLiteral("预览")));
    const bool created = !preview;
    if (created) {
        preview = new TForm_lookview;
        preview->OpenNode = std::move(open);
    }
    int shown = 0;
    for (const QString& key : keys) {
        // nullopt skips the key entirely. Any count, even zero, adds the key to ReplyNodes once.
        const std::optional<int> rendered = render(key, preview->Memo1);
        if (!rendered)
            continue;
        if (!preview->ReplyNodes.contains(key))
            preview->ReplyNodes << key;
        shown += *rendered;
    }
    // A new preview that got no lines is deleted. A reused one is brought forward even when render
    // added nothing, for example returned 0 for every key.
    if (created && shown == 0) {
        delete preview; // nothing to show
        return;
    }
    placement::BringForward(preview);
}

IArrivalPopup* CreateArrivalPopup(QWidget* owner, TArrivalPopupHooks hooks)
{
    auto* popup = new TForm_ShowSimpleArriveMessage(owner);
    popup->PendingSource = std::move(hooks.PendingSource);
    popup->FitContactButton = std::move(hooks.FitContactButton);
    popup->RemovePending = std::move(hooks.RemovePending);
    popup->OpenNodeConversation = std::move(hooks.OpenConversation);
    popup->PreviewNodes = std::move(hooks.PreviewConversations);
    popup->OnHidden = std::move(hooks.OnHidden);
    return popup;
}

IArrivalPopup* ArrivalPopupOf(QWidget* widget)
{
    // Returns null for any widget that is not an arrival pop-up, and for a null widget.
    return qobject_cast<TForm_ShowSimpleArriveMessage*>(widget);
}

// --- rich forms ----------------------------------------------------------------------------------

QByteArray IndentedRichForm(const QString& text, const std::optional<QTextCharFormat>& format)
{
    // A hidden scratch editor holds the text so that the control's own stream-out produces the
    // rich form.
    QTextEdit builder;
    builder.hide();
    // With a format, the text is inserted in it; without one, setPlainText uses the editor's
    // default format.
    if (format) {
        builder.setCurrentCharFormat(*format);
        builder.insertPlainText(text);
    } else {
        builder.setPlainText(text);
    }
    // Everything is selected first so the indent reaches every paragraph.
    builder.selectAll();
    SetParaIndent(&builder, MessageIndentTwips);
    QByteArray rich;
    QBuffer buffer(&rich);
    // The buffer writes straight into rich, which holds the whole rich form once streaming ends.
    buffer.open(QIODevice::WriteOnly);
    RichEditStreamOut(&builder, buffer);
    return rich;
}
