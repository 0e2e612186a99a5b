/*
 * Opens the conversation behind a directory node: a colleague or department chat, a meeting or
 * group chat, or the request for a vote ticket. When a window is already registered under the key,
 * that window is focused instead. Open windows are looked up in the current account's OpenWindows
 * map, keyed by colleague id, meeting name or a department key. After opening, FinishOpening
 * clears the node's flash and emits pendingCleared for it, and in the colleague tree also for
 * every node that shares its id. Recent-contact entries carry the target's id in brackets and are
 * mapped back to the colleague or meeting tree before anything opens.
 */
#include "mainwindow/ChatOpener.h"

#include "conversations/ConversationServices.h"
#include "core/ContactRecords.h"
#include "core/DataModule.h"
#include "core/IdList.h"
#include "core/U_Actions.h"
#include "core/U_BaseClass.h"
#include "filetransfer/UModDispatch.h"
#include "mainwindow/DirectoryBars.h"
#include "mainwindow/w_systemset.h"
#include "platform/WindowMessages.h"
#include "platform/ui/WindowPlacement.h"
#include "session/Conversations.h"
#include "session/MessageTypes.h"
#include "session/Session.h"

#include <QTextCursor>
#include <QTextEdit>

namespace {

const QString ShakeText = QStringLiteral("给您发送了一个窗口抖动。");

// Gives 0 when no account data is loaded.
HWND OpenWindowOf(const QString& key)
{
    return CurrentAccount().Data ? CurrentAccount().Data->OpenWindows.Find(key) : 0;
}

QString OwnId()
{
    return CurrentAccount().Client ? CurrentAccount().Client->UserId : QString();
}

// The id inside "[id]" of a recent-contact entry; other ids unchanged.
QString StripBrackets(const QString& id)
{
    // Both brackets must be present, so an id with only one of them comes back unchanged, and "[]"
    // gives an empty id.
    if (id.startsWith(u'[') && id.endsWith(u']') && id.size() >= 2)
        return id.mid(1, id.size() - 2);
    return id;
}

// Gives a null pointer for a missing node, or for a node whose data holds no colleague record.
std::shared_ptr<TFriendUser> SharedFriend(const TBarNode* node)
{
    if (!node)
        return {};
    if (auto* p = std::get_if<std::shared_ptr<TFriendUser>>(&node->Data.ItemData))
        return *p;
    return {};
}

// Appends an empty block at the end of the preview, separating the replayed lines from what
// follows.
void AddEmptyLine(QTextEdit* target)
{
    QTextCursor cursor(target->document());
    cursor.movePosition(QTextCursor::End);
    cursor.insertBlock();
}

} // namespace

// Both the colleague bar and the meeting bar must exist. Their models are dereferenced here for
// the pending set, and the other methods use the bars directly.
TChatOpener::TChatOpener(const TDirectoryBars& bars, QWidget* owner)
    : QObject(owner), m_bars(bars), m_owner(owner),
      m_pending(*bars.ColleagueBar->Model(), *bars.MeetingBar->Model())
{
}

// An OpenWindows value that is empty or "0" means there is no window for the key. Otherwise the
// window gets WM_SETFOCUS and, if it maps to a widget, is brought forward. Returns whether a
// window was found.
bool TChatOpener::FocusTalkWindow(const QString& key)
{
    if (!CurrentAccount().Data)
        return false;
    const QString value = CurrentAccount().Data->OpenWindows.Value(key).trimmed();
    if (value.isEmpty() || value == QStringLiteral("0"))
        return false;
    const HWND handle = CurrentAccount().Data->OpenWindows.Find(key);
    SendMessage(handle, WM_SETFOCUS);
    if (auto* window = qobject_cast<QWidget*>(WindowOf(handle)))
        placement::BringForward(window);
    return true;
}

TBarNode* TChatOpener::ColleagueNodeOf(TUCGroupBar* tree, TBarNode* node) const
{
    if (!node || !node->IsMember())
        return nullptr;
    // Nodes of the other trees are mapped to the colleague tree by their id, with recent-contact
    // brackets removed. An id that is not found gives null.
    if (tree == m_bars.ColleagueBar)
        return node;
    return m_bars.ColleagueBar->FindMemberNode(StripBrackets(node->Data.ID()));
}

QList<TBarNode*> TChatOpener::ColleagueNodes(TBarNode* node) const
{
    QList<TBarNode*> nodes;
    if (!node)
        return nodes;
    // The given node comes first, then every other colleague-tree node with the same id, each
    // listed once. A colleague listed in two groups therefore gives two nodes.
    nodes << node;
    for (TBarNode* other : m_bars.ColleagueBar->Model()->MembersWithId(node->Data.ID()))
        if (!nodes.contains(other))
            nodes << other;
    return nodes;
}

void TChatOpener::FinishOpening(TUCGroupBar* tree, TBarNode* node)
{
    // In the colleague tree every copy of the colleague stops flashing, so no group still shows it
    // as waiting.
    if (tree == m_bars.ColleagueBar) {
        for (TBarNode* each : ColleagueNodes(node)) {
            emit pendingCleared(each);
            tree->ClearNodeFlash(each);
        }
    } else {
        emit pendingCleared(node);
        tree->ClearNodeFlash(node);
    }
    tree->RepaintAll();
}

void TChatOpener::OpenFriendTalk(TUCGroupBar* tree, TBarNode* node)
{
    if (!tree)
        tree = m_bars.ColleagueBar;
    if (!node)
        node = tree->GetSelectedMember();
    if (!node)
        return;
    if (node->IsGroup()) {
        // A department chat is keyed by caption, id, a separator character and the user's own id,
        // so each account has its own window per group.
        const QString key = node->Data.Caption + node->Data.ID() + QChar(0xFF) + OwnId();
        if (FocusTalkWindow(key))
            return;
        TMemberList members;
        // Every member under the group joins the department chat, and entries without a colleague
        // record are skipped.
        tree->GetMemberList(members, node, false);
        TTalkMemberList chatMembers;
        for (const TMemberEntry& m : members)
            if (auto* p = std::get_if<std::shared_ptr<TFriendUser>>(&m.Data))
                chatMembers.AddMember(m.ID, *p);
        OpenDepartmentChat(m_owner, node->Data.Caption + node->Data.ID(), chatMembers);
        return;
    }
    TBarNode* colleague = ColleagueNodeOf(tree, node);
    const std::shared_ptr<TFriendUser> record = SharedFriend(colleague);
    if (!record)
        return;
    const QString id = QString::number(record->ID);
    // Opening one's own entry shows the settings dialog instead of a chat.
    if (id == OwnId()) {
        OpenSettingsDialog(m_owner);
        return;
    }
    if (FocusTalkWindow(id))
        return;
    for (TBarNode* each : ColleagueNodes(colleague))
        m_bars.ColleagueBar->ClearNodeFlash(each);
    OpenColleagueChat(m_owner, id, record);
    FinishOpening(m_bars.ColleagueBar, colleague);
}

void TChatOpener::OpenUnlistedTalk(const QString& senderId)
{
    // Nothing happens for an empty id, for the user's own id, or for a sender whose chat is
    // already open.
    if (senderId.isEmpty() || senderId == OwnId() || FocusTalkWindow(senderId))
        return;
    // A sender found in the colleague tree opens like any colleague. Otherwise a record is made
    // that uses the id as both number and name.
    if (TBarNode* node = m_bars.ColleagueBar->FindMemberNode(senderId)) {
        OpenFriendTalk(m_bars.ColleagueBar, node);
        return;
    }
    auto record = std::make_shared<TFriendUser>();
    record->ID = senderId.toLongLong();
    record->Name = senderId;
    OpenColleagueChat(m_owner, senderId, record);
}

int TChatOpener::OpenMeetingTalkEx(TUCGroupBar* tree, TBarNode* node, QTextEdit* target)
{
    if (!tree)
        tree = CurrentMeetingTree();
    if (!node)
        node = tree->GetSelectedMember();
    if (!node || !node->IsMember())
        return 0;
    // Recent-contact entries stand for the meeting's node in the meeting directory.
    TBarNode* meetingNode =
        tree == m_bars.MeetingBar ? node : m_bars.MeetingBar->FindMemberNode(StripBrackets(node->Data.ID()));
    if (!meetingNode)
        return 0;
    // Returns 0 for nodes whose data holds no meeting, and for meetings whose window is already
    // open.
    const TMeetingData* meeting = AsMeeting(meetingNode->Data.ItemData);
    if (!meeting)
        return 0;
    if (FocusTalkWindow(meeting->Name))
        return 0;

    TMeetingChat chat;
    chat.Id = meeting->Name;
    chat.Title = meeting->Title;
    chat.CreatorId = meeting->FirstId.toLongLong();
    chat.Fixed = meeting->Fixed;
    // The meeting's id list is split, and only ids found in the colleague tree become chat
    // members.
    chat.MultiPerson = meetingNode->Data.ItemKind == itemkind::Chat;
    for (const QString& id : idlist::Split(meeting->IdList))
        if (std::shared_ptr<TFriendUser> member = SharedFriend(m_bars.ColleagueBar->FindMemberNode(id)))
            chat.Members.AddMember(id, member);

    m_bars.MeetingBar->ClearNodeFlash(meetingNode);
    // Without a preview target, the chat window opens normally and no lines are counted.
    if (!target) {
        OpenMeetingChat(m_owner, chat);
        FinishOpening(m_bars.MeetingBar, meetingNode);
        return 0;
    }
    QWidget* window = CreateMeetingChat(m_owner, chat);
    // The preview shows the lines; offline files' notices stay unread for the chat window.
    const QString key = TConversations::MeetingKey(meeting->Name);
    int rendered = 0;
    // The predicate takes every unread line except chat-text offline notices, which stay in the
    // queue for the chat window.
    for (const TChatLine& line : Conversations().TakeUnread(key, [](const TChatLine& l) {
             return !(msgtype::IsChatText(l.MsgType) && l.Kind == TLineKind::OfflineNotice);
         })) {
        if (msgtype::IsChatText(line.MsgType)) {
            AppendPreviewLine(target, key, line, chat.MultiPerson, meeting->Title);
            ++rendered;
        } else if (line.MsgType == msgtype::MeetingFileOffer || line.MsgType == msgtype::MeetingFileNotice) {
            ShowMeetingFileOffer(window, line.SenderId);
        }
    }
    const bool waiting = Conversations().UnreadCount(key) > 0;
    // If preview lines were drawn or lines still wait, a created window that is not visible is
    // deleted. If nothing was drawn and nothing waits, the new window is brought forward.
    if (rendered > 0 || waiting) {
        if (rendered > 0)
            AddEmptyLine(target);
        if (!window->isVisible())
            delete window;
    } else {
        placement::BringForward(window);
    }
    FinishOpening(m_bars.MeetingBar, meetingNode);
    // The node is marked waiting once per remaining unread line, so three remaining lines give
    // three marks. The node then joins the pending set under its image index.
    if (waiting) {
        for (int i = Conversations().UnreadCount(key); i > 0; --i)
            m_bars.MeetingBar->Model()->MarkWaiting(meetingNode);
        m_pending.Add(meetingNode->Data.ImageIndex, meetingNode);
    }
    return rendered;
}

// Replays a node's unread lines into the preview target and returns how many chat-text lines it
// drew. Votes and other kinds return 0.
int TChatOpener::ReplayPendingMessages(TBarNode* node, QTextEdit* target)
{
    if (!node || !target)
        return 0;
    switch (node->Data.ItemKind) {
    case itemkind::Colleague: {
        const std::shared_ptr<TFriendUser> user = SharedFriend(node);
        const QList<TBarNode*> nodes = ColleagueNodes(node);
        for (TBarNode* each : nodes)
            m_bars.ColleagueBar->ClearNodeFlash(each);
        bool offered = false;
        int rendered = 0;
        // Offline files' notices stay unread: their link works in the chat window.
        const QString key = TConversations::ColleagueKey(node->Data.ID());
        for (const TChatLine& line : Conversations().TakeUnread(key, [](const TChatLine& l) {
                 return !(l.MsgType == msgtype::Chat && l.Kind == TLineKind::OfflineNotice);
             })) {
            if (msgtype::IsChatText(line.MsgType)) {
                AppendPreviewLine(target, key, line);
                ++rendered;
            } else if (line.MsgType == msgtype::FileOffer && user) {
                // The offers go to the colleague's chat: the open one comes forward once.
                const QString id = QString::number(user->ID);
                // Only the first file offer focuses the open chat, but each offer is still shown.
                if (!offered)
                    FocusTalkWindow(id);
                offered = true;
                ShowColleagueFileOffer(m_owner, id, user, line.Text, line.SenderId);
            }
        }
        for (TBarNode* each : nodes)
            emit pendingCleared(each);
        // What still waits are offline files' notices: the colleague's chat opens with them,
        // where their links work (as the offers go there).
        if (Conversations().UnreadCount(key) > 0)
            OpenFriendTalk(m_bars.ColleagueBar, node);
        // The separating empty line is added only after at least one line was drawn.
        if (rendered > 0)
            AddEmptyLine(target);
        m_bars.ColleagueBar->RepaintAll();
        return rendered;
    }
    case itemkind::MeetingRoom:
    case itemkind::Chat:
        m_bars.MeetingBar->ClearNodeFlash(node);
        return OpenMeetingTalkEx(m_bars.MeetingBar, node, target);
    case itemkind::Vote:
        // A vote node runs the ticket request and draws no lines.
        OpenTicket(m_bars.MeetingBar, node);
        break;
    default:
        break;
    }
    return 0;
}

void TChatOpener::OpenTicket(TUCGroupBar* tree, TBarNode* node)
{
    if (!tree)
        tree = m_bars.MeetingBar;
    if (!node)
        node = m_bars.MeetingBar->GetSelectedMember();
    if (!node || !node->IsMember())
        return;
    const TTicketData* ticket = AsTicket(node->Data.ItemData);
    tree->ClearNodeFlash(node);
    // Every queued message of the node is taken off and dropped before the request is made.
    while (tree->Model()->TakeQueuedMessage(node)) {
    }
    FinishOpening(tree, node);
    // Without ticket data or a client, the node is still cleared, but no request is posted.
    if (!ticket || !CurrentAccount().Client)
        return;
    auto action = std::make_unique<TQvTicketMeAction>(CurrentAccount().Client);
    action->TicketName = ticket->Name;
    action->VoterId = ticket->FirstId.toLongLong();
    action->FailText = QStringLiteral("查询投票结果异常，请稍后重试");
    // Without a current session, the action is destroyed with its unique pointer at the end of the
    // scope.
    if (TSession* session = CurrentSession())
        session->Post(std::move(action));
}

TUCGroupBar* TChatOpener::CurrentMeetingTree() const
{
    // Uses the meeting tree when it is shown, or when the recent tree is hidden too. Only a
    // visible recent tree alongside a hidden meeting tree selects the recent tree.
    return m_bars.MeetingBar->isVisible() || !m_bars.RecentBar->isVisible() ? m_bars.MeetingBar
                                                                            : m_bars.RecentBar;
}

void TChatOpener::SendFileToFriend(TBarNode* node)
{
    if (!node)
        node = m_bars.ColleagueBar->GetSelectedMember();
    const std::shared_ptr<TFriendUser> record = SharedFriend(node);
    if (!record)
        return;
    const QString id = QString::number(record->ID);
    // An open chat is focused and told to start a file send. Otherwise every copy of the colleague
    // has its flash and pending mark cleared, and the chat opens in send-file mode.
    if (const HWND open = CurrentAccount().Data ? CurrentAccount().Data->OpenWindows.Find(id) : 0) {
        FocusTalkWindow(id);
        SendMessage(open, WM_START_SEND_FILE);
        return;
    }
    for (TBarNode* each : ColleagueNodes(node))
        m_bars.ColleagueBar->ClearNodeFlash(each);
    for (TBarNode* each : ColleagueNodes(node))
        emit pendingCleared(each);
    OpenColleagueChatToSendFile(m_owner, id, record);
}

void TChatOpener::DirectoryNodeDblClick(TUCGroupBar* tree, TBarNode* node)
{
    if (!tree || !node)
        return;
    // The colleague tree handles members and groups alike through OpenFriendTalk. The other trees
    // act only on members, according to their list kind.
    if (tree == m_bars.ColleagueBar) {
        OpenFriendTalk(tree, node);
        return;
    }
    if (!node->IsMember())
        return;
    switch (node->ListKind) {
    case listkind::Organisation:
        if (TBarNode* colleague = m_bars.ColleagueBar->FindMemberNode(StripBrackets(node->Data.ID())))
            OpenFriendTalk(m_bars.ColleagueBar, colleague);
        break;
    case listkind::MeetingRooms:
    case listkind::Chats: {
        // Meeting and chat ids are stripped only when they contain a bracket.
        const QString id = node->Data.ID().contains(u'[') ? StripBrackets(node->Data.ID()) : node->Data.ID();
        if (TBarNode* meeting = m_bars.MeetingBar->FindMemberNode(id))
            OpenMeetingTalkEx(m_bars.MeetingBar, meeting, nullptr);
        break;
    }
    case listkind::Votes:
        // Votes open only from the meeting tree.
        if (tree == m_bars.MeetingBar)
            OpenTicket(tree, node);
        break;
    default:
        break;
    }
}

void TChatOpener::OpenNodeConversation(TBarNode* node)
{
    if (!node)
        return;
    // Each kind clears its node's flash before opening, and other kinds do nothing.
    switch (node->Data.ItemKind) {
    case itemkind::Colleague:
        m_bars.ColleagueBar->ClearNodeFlash(node);
        OpenFriendTalk(m_bars.ColleagueBar, node);
        break;
    case itemkind::MeetingRoom:
    case itemkind::Chat:
        m_bars.MeetingBar->ClearNodeFlash(node);
        OpenMeetingTalkEx(m_bars.MeetingBar, node, nullptr);
        break;
    case itemkind::Vote:
        m_bars.MeetingBar->ClearNodeFlash(node);
        OpenTicket(m_bars.MeetingBar, node);
        break;
    default:
        break;
    }
}

void TChatOpener::ShowWindowShake(const QString& senderId)
{
    // A shake is handled only when the sender is in the colleague tree.
    TBarNode* node = m_bars.ColleagueBar->FindMemberNode(senderId);
    if (!node)
        return;
    // An already open chat just shakes. Otherwise the chat is opened and shaken if it is now
    // registered, and a toast is emitted with the sender's name, or with the node caption when the
    // data holds no colleague.
    if (const HWND window = OpenWindowOf(senderId)) {
        SendMessage(window, WM_SHAKE);
        return;
    }
    OpenFriendTalk(m_bars.ColleagueBar, node);
    if (const HWND window = OpenWindowOf(senderId))
        SendMessage(window, WM_SHAKE);
    const TFriendUser* sender = AsFriend(node->Data.ItemData);
    const QString name = sender ? sender->Name : node->Data.Caption;
    emit toastDue(QStringLiteral("抖动提醒"), name + ShakeText, senderId);
}
