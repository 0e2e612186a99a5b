// Tform_main: every road to a conversation ends here. It opens the conversation window of a
// directory node, or brings the open one forward; a new window shows the chat's unread lines
// of the conversations, or another display (the arrival pop-up's preview) shows them.
#include "mainwindow/w_main.h"
#include "mainwindow/w_systemset.h"

#include "conversations/ConversationServices.h"
#include "conversations/NotAvailable.h"
#include "conversations/URicheditFun.h"
#include "conversations/w_meetingtalk.h"
#include "conversations/w_othertalk.h"
#include "core/DataModule.h"
#include "core/IdList.h"
#include "core/U_Actions.h"
#include "core/U_BaseClass.h"
#include "filetransfer/UModDispatch.h"
#include "platform/WindowMessages.h"
#include "session/Conversations.h"
#include "session/MessageTypes.h"

#include <QMenu>
#include <QScrollBar>
#include <QTextBrowser>
#include <QTextCursor>

namespace {

const QString HeaderGap = QStringLiteral("     ");

QString OwnId()
{
    return QvClient ? QvClient->UserId : QString();
}

// The id inside "[id]" of a recent-contact entry; other ids unchanged.
QString StripBrackets(const QString& id)
{
    if (id.startsWith(u'[') && id.endsWith(u']') && id.size() >= 2)
        return id.mid(1, id.size() - 2);
    return id;
}

std::shared_ptr<TFriendUser> SharedFriend(const TBarNode* node)
{
    if (!node)
        return {};
    if (auto* p = std::get_if<std::shared_ptr<TFriendUser>>(&node->Data.ItemData))
        return *p;
    return {};
}

bool IsChatLine(const TChatLine& line)
{
    return line.MsgType == msgtype::Chat || line.MsgType == msgtype::MeetingChat;
}

void AddEmptyLine(QTextEdit* target)
{
    QTextCursor cursor(target->document());
    cursor.movePosition(QTextCursor::End);
    cursor.insertBlock();
}

} // namespace

bool Tform_main::FocusTalkWindow(const QString& key)
{
    if (!DataModule1)
        return false;
    const QString value = DataModule1->OpenWindows.Value(key).trimmed();
    if (value.isEmpty() || value == QStringLiteral("0"))
        return false;
    const HWND handle = DataModule1->OpenWindows.Find(key);
    SendMessage(handle, WM_SETFOCUS);
    if (auto* window = qobject_cast<QWidget*>(WindowOf(handle))) {
        if (window->isMinimized())
            window->showNormal();
        window->show();
        window->raise();
        window->activateWindow();
    }
    return true;
}

TBarNode* Tform_main::ColleagueNodeOf(TUCGroupBar* tree, TBarNode* node) const
{
    if (!node || !node->IsMember())
        return nullptr;
    if (tree == Bars.ColleagueBar)
        return node;
    return Bars.ColleagueBar->FindMemberNode(StripBrackets(node->Data.ID()));
}

QList<TBarNode*> Tform_main::ColleagueNodes(TBarNode* node) const
{
    QList<TBarNode*> nodes;
    if (!node)
        return nodes;
    nodes << node;
    for (TBarNode* other : Bars.ColleagueBar->Model()->MembersWithId(node->Data.ID()))
        if (!nodes.contains(other))
            nodes << other;
    return nodes;
}

void Tform_main::FinishOpening(TUCGroupBar* tree, TBarNode* node)
{
    if (tree == Bars.ColleagueBar) {
        for (TBarNode* each : ColleagueNodes(node)) {
            RemovePending(each);
            tree->ClearNodeFlash(each);
        }
    } else {
        RemovePending(node);
        tree->ClearNodeFlash(node);
    }
    tree->RepaintAll();
}

void Tform_main::OpenFriendTalk(TUCGroupBar* tree, TBarNode* node)
{
    if (!tree)
        tree = Bars.ColleagueBar;
    if (!node)
        node = tree->GetSelectedMember();
    if (!node)
        return;
    if (node->IsGroup()) {
        const QString key = node->Data.Caption + node->Data.ID() + QChar(0xFF) + OwnId();
        if (FocusTalkWindow(key))
            return;
        TMemberList members;
        tree->GetMemberList(members, node, false);
        if (members.isEmpty())
            return;
        auto* window = new TForm_othertalk(this);
        window->DepartmentKey = node->Data.Caption + node->Data.ID();
        for (const TMemberEntry& m : members)
            if (auto* p = std::get_if<std::shared_ptr<TFriendUser>>(&m.Data))
                window->Members.AddMember(m.ID, *p);
        if (window->Members.isEmpty()) {
            delete window;
            return;
        }
        window->show();
        return;
    }
    TBarNode* colleague = ColleagueNodeOf(tree, node);
    const std::shared_ptr<TFriendUser> record = SharedFriend(colleague);
    if (!record)
        return;
    const QString id = QString::number(record->ID);
    if (id == OwnId()) {
        OpenSettingsDialog(this);
        return;
    }
    if (FocusTalkWindow(id))
        return;
    auto* window = new TForm_othertalk(this);
    window->Members.AddMember(id, record);
    window->show();
    for (TBarNode* each : ColleagueNodes(colleague))
        Bars.ColleagueBar->ClearNodeFlash(each);
    window->ShowUnread(false);
    window->ShowRightPanel(0);
    FinishOpening(Bars.ColleagueBar, colleague);
}

int Tform_main::OpenMeetingTalkEx(TUCGroupBar* tree, TBarNode* node, QTextEdit* target)
{
    if (!tree)
        tree = CurrentMeetingTree();
    if (!node)
        node = tree->GetSelectedMember();
    if (!node || !node->IsMember())
        return 0;
    // Recent-contact entries stand for the meeting's node in the meeting directory.
    TBarNode* meetingNode =
        tree == Bars.MeetingBar ? node : Bars.MeetingBar->FindMemberNode(StripBrackets(node->Data.ID()));
    if (!meetingNode)
        return 0;
    const TMeetingData* meeting = AsMeeting(meetingNode->Data.ItemData);
    if (!meeting)
        return 0;
    if (FocusTalkWindow(meeting->Name))
        return 0;

    auto* window = new TForm_meetingtalk(this);
    window->CreatorId = meeting->FirstId.toLongLong();
    window->MeetingTitle = meeting->Title;
    window->MeetingId = meeting->Name;
    window->Fixed = meeting->Fixed;
    window->MeetingKind = meetingNode->Data.ItemKind == itemkind::Chat ? 1 : 0;
    for (const QString& id : idlist::Split(meeting->IdList))
        if (std::shared_ptr<TFriendUser> member = SharedFriend(Bars.ColleagueBar->FindMemberNode(id)))
            window->Members.AddMember(id, member);
    const QString prefix =
        (window->MeetingKind == 1 ? QStringLiteral("多人会话(") : QStringLiteral("会议室(")) +
        meeting->Title + u')';

    Bars.MeetingBar->ClearNodeFlash(meetingNode);
    if (!target) {
        window->ShowUnread();
        window->show();
        if (!HasTransTask(meeting->Name, QString()))
            window->ShowRightPanel(1);
        window->activateWindow();
        FinishOpening(Bars.MeetingBar, meetingNode);
        return 0;
    }
    // The preview shows the lines; offline files' notices stay unread for the chat window.
    const QString key = TConversations::MeetingKey(meeting->Name);
    int rendered = 0;
    for (const TChatLine& line : Conversations().TakeUnread(key, [](const TChatLine& l) {
             return !(IsChatLine(l) && l.Kind == TLineKind::OfflineNotice);
         })) {
        if (IsChatLine(line)) {
            AppendReplyHeader(prefix + line.SenderName, u'1' + meeting->Name,
                              HeaderGap + HeaderTimeText(line.Time), Qt::red, target);
            AppendMessageContent(target, line.Content);
            ++rendered;
        } else if (line.MsgType == msgtype::MeetingFileOffer || line.MsgType == msgtype::MeetingFileNotice) {
            window->show();
            window->ShowFileOffer(line.SenderId);
        }
    }
    const bool waiting = Conversations().UnreadCount(key) > 0;
    if (rendered > 0 || waiting) {
        if (rendered > 0)
            AddEmptyLine(target);
        if (!window->isVisible())
            delete window;
    } else {
        window->show();
        window->activateWindow();
    }
    FinishOpening(Bars.MeetingBar, meetingNode);
    if (waiting) {
        for (int i = Conversations().UnreadCount(key); i > 0; --i)
            Bars.MeetingBar->MarkWaiting(meetingNode);
        AddPending(meetingNode->Data.ImageIndex, meetingNode);
    }
    return rendered;
}

int Tform_main::ReplayPendingMessages(TBarNode* node, QTextEdit* target)
{
    if (!node || !target)
        return 0;
    switch (node->Data.ItemKind) {
    case itemkind::Colleague: {
        const std::shared_ptr<TFriendUser> user = SharedFriend(node);
        const QList<TBarNode*> nodes = ColleagueNodes(node);
        for (TBarNode* each : nodes)
            Bars.ColleagueBar->ClearNodeFlash(each);
        TForm_othertalk* offers = nullptr;
        int rendered = 0;
        // Offline files' notices stay unread: their link works in the chat window.
        const QString key = TConversations::ColleagueKey(node->Data.ID());
        for (const TChatLine& line : Conversations().TakeUnread(key, [](const TChatLine& l) {
                 return !(l.MsgType == msgtype::Chat && l.Kind == TLineKind::OfflineNotice);
             })) {
            if (IsChatLine(line)) {
                AppendReplyHeader(line.SenderName, u'0' + QString::number(line.SenderId),
                                  HeaderGap + HeaderTimeText(line.Time), Qt::red, target);
                AppendMessageContent(target, line.Content);
                ++rendered;
            } else if (line.MsgType == msgtype::FileOffer && user) {
                if (!offers) {
                    const QString id = QString::number(user->ID);
                    if (!FocusTalkWindow(id)) {
                        offers = new TForm_othertalk(this);
                        offers->Members.AddMember(id, user);
                        offers->show();
                    } else {
                        offers = qobject_cast<TForm_othertalk*>(WindowOf(DataModule1->OpenWindows.Find(id)));
                    }
                }
                if (offers)
                    offers->ShowFileOffer(line.Text, line.SenderId);
            }
        }
        for (TBarNode* each : nodes)
            RemovePending(each);
        if (const int waiting = Conversations().UnreadCount(key); waiting > 0) {
            for (int i = 0; i < waiting; ++i)
                Bars.ColleagueBar->MarkWaiting(node);
            AddPending(node->Data.ImageIndex, node);
        }
        if (rendered > 0)
            AddEmptyLine(target);
        Bars.ColleagueBar->RepaintAll();
        return rendered;
    }
    case itemkind::MeetingRoom:
    case itemkind::Chat:
        Bars.MeetingBar->ClearNodeFlash(node);
        return OpenMeetingTalkEx(Bars.MeetingBar, node, target);
    case itemkind::Vote:
        OpenTicket(Bars.MeetingBar, node);
        break;
    default:
        break;
    }
    return 0;
}

void Tform_main::OpenTicket(TUCGroupBar* tree, TBarNode* node)
{
    if (!tree)
        tree = Bars.MeetingBar;
    if (!node)
        node = Bars.MeetingBar->GetSelectedMember();
    if (!node || !node->IsMember())
        return;
    const TTicketData* ticket = AsTicket(node->Data.ItemData);
    tree->ClearNodeFlash(node);
    while (tree->TakeQueuedMessage(node)) {
    }
    FinishOpening(tree, node);
    if (!ticket || !QvClient)
        return;
    auto action = std::make_unique<TQvTicketMeAction>(QvClient);
    action->TicketName = ticket->Name;
    action->VoterId = ticket->FirstId.toLongLong();
    action->FailText = QStringLiteral("查询投票结果异常，请稍后重试");
    QvClient->PostAction(std::move(action));
}

TUCGroupBar* Tform_main::CurrentMeetingTree() const
{
    return Bars.MeetingBar->isVisible() || !Bars.RecentBar->isVisible() ? Bars.MeetingBar : Bars.RecentBar;
}

void Tform_main::RequestHeadImage(qint64 colleagueId)
{
    if (!QvClient)
        return;
    auto action = std::make_unique<TQvSendHeadImageAction>(QvClient);
    action->PictureUserId = colleagueId;
    action->Kind = 1;
    QvClient->PostAction(std::move(action));
}

void Tform_main::SendFileToFriend(TBarNode* node)
{
    if (!node)
        node = Bars.ColleagueBar->GetSelectedMember();
    const std::shared_ptr<TFriendUser> record = SharedFriend(node);
    if (!record)
        return;
    const QString id = QString::number(record->ID);
    if (const HWND open = DataModule1 ? DataModule1->OpenWindows.Find(id) : 0) {
        FocusTalkWindow(id);
        SendMessage(open, WM_START_SEND_FILE);
        return;
    }
    auto* window = new TForm_othertalk(this);
    window->Members.AddMember(id, record);
    for (TBarNode* each : ColleagueNodes(node))
        Bars.ColleagueBar->ClearNodeFlash(each);
    window->ShowUnread(true);
    for (TBarNode* each : ColleagueNodes(node))
        RemovePending(each);
    window->show();
    window->SpeedButton4Click();
}

void Tform_main::ViewFriendDetails(TBarNode* node)
{
    if (!node)
        node = Bars.ColleagueBar->GetSelectedMember();
    const TFriendUser* record = node ? AsFriend(node->Data.ItemData) : nullptr;
    if (!record || !QvClient)
        return;
    auto action = std::make_unique<TQvViewFriendAction>(QvClient);
    action->FriendId = QString::number(record->ID);
    QvClient->PostAction(std::move(action));
}

void Tform_main::OpenTalkHistory(TUCGroupBar* tree, TBarNode* node)
{
    Q_UNUSED(tree);
    QString key = QStringLiteral("0"); // no node: every record
    if (node) {
        const TMeetingData* meeting = AsMeeting(node->Data.ItemData);
        key = node->Data.ItemKind != itemkind::Colleague && meeting ? meeting->Name
                                                                    : StripBrackets(node->Data.ID());
    }
    OpenTalkHistoryViewer(this, key);
}

void Tform_main::CollectSelectedContacts(TUCGroupBar* tree, QList<TMemberEntry>& list)
{
    list.clear();
    if (!tree)
        return;
    auto add = [&list](const TMemberEntry& entry) {
        for (const TMemberEntry& existing : std::as_const(list))
            if (existing.Data == entry.Data)
                return;
        list.append(entry);
    };
    TNodeList nodes;
    tree->GetSelectedNodes(nodes, false);
    for (TBarNode* node : std::as_const(nodes)) {
        if (node->IsMember()) {
            add({node->Data.ID(), node->Data.ItemData});
        } else {
            TMemberList members;
            TUCGroupBar* source = tree == Bars.ColleagueBar ? Bars.ColleagueBar : Bars.CustomerBar;
            source->GetMemberList(members, node, true);
            for (const TMemberEntry& m : std::as_const(members))
                add(m);
        }
    }
}

void Tform_main::DirectoryNodeDblClick(TUCGroupBar* tree, TBarNode* node)
{
    if (!tree || !node)
        return;
    if (tree == Bars.ColleagueBar) {
        OpenFriendTalk(tree, node);
        return;
    }
    if (!node->IsMember())
        return;
    switch (node->ListKind) {
    case listkind::Organisation:
        if (TBarNode* colleague = Bars.ColleagueBar->FindMemberNode(StripBrackets(node->Data.ID())))
            OpenFriendTalk(Bars.ColleagueBar, colleague);
        break;
    case listkind::MeetingRooms:
    case listkind::Chats: {
        const QString id = node->Data.ID().contains(u'[') ? StripBrackets(node->Data.ID()) : node->Data.ID();
        if (TBarNode* meeting = Bars.MeetingBar->FindMemberNode(id))
            OpenMeetingTalk(Bars.MeetingBar, meeting);
        break;
    }
    case listkind::Votes:
        if (tree == Bars.MeetingBar)
            OpenTicket(tree, node);
        break;
    default:
        break;
    }
}

void Tform_main::OpenNodeConversation(TBarNode* node)
{
    if (!node)
        return;
    switch (node->Data.ItemKind) {
    case itemkind::Colleague:
        Bars.ColleagueBar->ClearNodeFlash(node);
        OpenFriendTalk(Bars.ColleagueBar, node);
        break;
    case itemkind::MeetingRoom:
    case itemkind::Chat:
        Bars.MeetingBar->ClearNodeFlash(node);
        OpenMeetingTalk(Bars.MeetingBar, node);
        break;
    case itemkind::Vote:
        Bars.MeetingBar->ClearNodeFlash(node);
        OpenTicket(Bars.MeetingBar, node);
        break;
    default:
        break;
    }
}
