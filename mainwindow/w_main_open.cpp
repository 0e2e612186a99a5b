// Tform_main: every road to a conversation ends here. It opens the conversation window of a
// directory node, or brings the open one forward, and pours the messages queued on the node
// into a new window or into another display (the arrival pop-up's preview).
#include "mainwindow/w_main.h"
#include "mainwindow/w_systemset.h"

#include "conversations/ConversationServices.h"
#include "conversations/NotAvailable.h"
#include "conversations/TalkHost.h"
#include "conversations/URicheditFun.h"
#include "conversations/w_meetingtalk.h"
#include "conversations/w_othertalk.h"
#include "core/DataModule.h"
#include "core/IdList.h"
#include "core/U_Actions.h"
#include "core/U_BaseClass.h"
#include "filetransfer/UModDispatch.h"
#include "platform/WindowMessages.h"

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

void ScrollDown(QTextEdit* display)
{
    display->moveCursor(QTextCursor::End);
    display->verticalScrollBar()->setValue(display->verticalScrollBar()->maximum());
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

void Tform_main::ReplayIntoFriendWindow(TForm_othertalk* window, TBarNode* node, bool black,
                                        bool offlineNotices)
{
    for (TBarNode* each : ColleagueNodes(node)) {
        while (std::unique_ptr<TFriendTalkRecieve> record =
                   Bars.ColleagueBar->TakeQueued<TFriendTalkRecieve>(each)) {
            if (record->MsgType == 0 || record->MsgType == 100) {
                AppendColoredLine(record->SenderName + HeaderGap + HeaderTimeText(record->SendTime),
                                  window->Memo2, black ? QColor(Qt::black) : QColor(Qt::red));
                AppendMessageContent(window->Memo2, record->Content);
                if (offlineNotices)
                    TakeOfflineNotice(window->Memo2, QString::number(record->SenderId));
                ScrollDown(window->Memo2);
            } else if (record->MsgType == 249) {
                window->ShowFileOffer(record->Text, record->SenderId);
            }
        }
    }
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
    // The flash goes before the queue empties: the directory counts what the queue holds.
    for (TBarNode* each : ColleagueNodes(colleague))
        Bars.ColleagueBar->ClearNodeFlash(each);
    ReplayIntoFriendWindow(window, colleague, false, true);
    window->ShowRightPanel(0);
    FinishOpening(Bars.ColleagueBar, colleague);
}

void Tform_main::OpenMeetingTalkEx(TUCGroupBar* tree, TBarNode* node, QTextEdit* target)
{
    if (!tree)
        tree = CurrentMeetingTree();
    if (!node)
        node = tree->GetSelectedMember();
    if (!node || !node->IsMember())
        return;
    // Recent-contact entries stand for the meeting's node in the meeting directory.
    TBarNode* meetingNode =
        tree == Bars.MeetingBar ? node : Bars.MeetingBar->FindMemberNode(StripBrackets(node->Data.ID()));
    if (!meetingNode)
        return;
    const TMeetingData* meeting = AsMeeting(meetingNode->Data.ItemData);
    if (!meeting)
        return;
    if (FocusTalkWindow(meeting->Name))
        return;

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
    int rendered = 0;
    std::vector<std::unique_ptr<TMeetingTalkRecieve>> notices; // the preview leaves them waiting
    while (std::unique_ptr<TMeetingTalkRecieve> record =
               Bars.MeetingBar->TakeQueued<TMeetingTalkRecieve>(meetingNode)) {
        const QString suffix = HeaderGap + HeaderTimeText(record->SendTime);
        if (target && (record->MsgType == 0 || record->MsgType == 100) &&
            IsOfflineNotice(QString(), record->Content)) {
            notices.push_back(std::move(record));
        } else if (record->MsgType == 0 || record->MsgType == 100) {
            if (target) {
                AppendReplyHeader(prefix + record->SenderName, u'1' + meeting->Name, suffix, Qt::red, target);
                AppendMessageContent(target, record->Content);
            } else {
                AppendReplyHeader(record->SenderName, u'0' + QString::number(record->SenderId), suffix,
                                  Qt::red, window->Memo2);
                AppendMessageContent(window->Memo2, record->Content);
                TakeOfflineNotice(window->Memo2, QString::number(record->SenderId), meeting->Name);
                ScrollDown(window->Memo2);
            }
            ++rendered;
        } else if (record->MsgType == 151 || record->MsgType == 152) {
            window->show();
            window->ShowFileOffer(record->SenderId);
        }
    }
    if (!target) {
        window->show();
        if (!HasTransTask(meeting->Name, QString()))
            window->ShowRightPanel(1);
        window->activateWindow();
    } else if (rendered > 0 || !notices.empty()) {
        if (rendered > 0)
            AddEmptyLine(target);
        if (!window->isVisible())
            delete window;
    } else {
        window->show();
        window->activateWindow();
    }
    FinishOpening(Bars.MeetingBar, meetingNode);
    if (!notices.empty()) {
        for (auto& notice : notices)
            Bars.MeetingBar->QueueMessage(meetingNode, std::move(notice));
        AddPending(meetingNode->Data.ImageIndex, meetingNode);
    }
}

void Tform_main::ReplayPendingMessages(TBarNode* node, QTextEdit* target)
{
    if (!node || !target)
        return;
    switch (node->Data.ItemKind) {
    case itemkind::Colleague: {
        const std::shared_ptr<TFriendUser> user = SharedFriend(node);
        const QList<TBarNode*> nodes = ColleagueNodes(node);
        TForm_othertalk* offers = nullptr;
        int rendered = 0;
        std::vector<std::unique_ptr<TFriendTalkRecieve>> notices; // they wait for the chat window
        for (TBarNode* each : nodes) {
            Bars.ColleagueBar->ClearNodeFlash(each);
            while (auto record = Bars.ColleagueBar->TakeQueued<TFriendTalkRecieve>(each)) {
                if (record->MsgType == 0 && IsOfflineNotice(record->Text, record->Content)) {
                    notices.push_back(std::move(record));
                } else if (record->MsgType == 0 || record->MsgType == 100) {
                    AppendReplyHeader(record->SenderName, u'0' + QString::number(record->SenderId),
                                      HeaderGap + HeaderTimeText(record->SendTime), Qt::red, target);
                    AppendMessageContent(target, record->Content);
                    ++rendered;
                } else if (record->MsgType == 249 && user) {
                    if (!offers) {
                        const QString id = QString::number(user->ID);
                        if (!FocusTalkWindow(id)) {
                            offers = new TForm_othertalk(this);
                            offers->Members.AddMember(id, user);
                            offers->show();
                        } else {
                            offers =
                                qobject_cast<TForm_othertalk*>(WindowOf(DataModule1->OpenWindows.Find(id)));
                        }
                    }
                    if (offers)
                        offers->ShowFileOffer(record->Text, record->SenderId);
                }
            }
            RemovePending(each);
        }
        if (!notices.empty()) {
            for (auto& notice : notices)
                Bars.ColleagueBar->QueueMessage(node, std::move(notice));
            AddPending(node->Data.ImageIndex, node);
        }
        if (rendered > 0)
            AddEmptyLine(target);
        Bars.ColleagueBar->RepaintAll();
        break;
    }
    case itemkind::MeetingRoom:
    case itemkind::Chat:
        Bars.MeetingBar->ClearNodeFlash(node);
        OpenMeetingTalkEx(Bars.MeetingBar, node, target);
        break;
    case itemkind::Vote:
        OpenTicket(Bars.MeetingBar, node);
        break;
    default:
        break;
    }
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
    ReplayIntoFriendWindow(window, node, true, true); // notices keep their link here too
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
