/*
 * Applies server-pushed changes of profiles, pictures, meetings and votes to the directory models
 * and tells open windows about them. The meetings model holds meeting rooms, chats and votes under
 * named groups. ListGroup creates a group the first time it is needed. AddMeetingNode and the vote
 * path either reuse a node with the same id or add a new one, and give it a fresh record.
 * RemoveMeetingNode is the single way out: it signals, deletes the node, drops its recent entry
 * and closes its window. The user's own leave and delete requests only post actions; the directory
 * changes when the server's later push comes back through ApplyMeetingChange or ApplyVoteChange.
 */
#include "session/PushedChanges.h"

#include "core/Account.h"
#include "core/DisplayBounds.h"
#include "core/IdList.h"
#include "core/U_BaseClass.h"
#include "core/VideoMeetings.h"
#include "core/WriteLog.h"
#include "platform/Gbk.h"
#include "platform/SafeWrite.h"
#include "platform/TalkMessages.h"
#include "platform/WindowRegistry.h"
#include "session/ChatForms.h"
#include "session/Session.h"
#include "session/directory/GroupBarModel.h"

#include <QDir>

const QString TPushedChanges::MeetingRoomsGroup = QStringLiteral("会议室");
const QString TPushedChanges::ChatsGroup = QStringLiteral("多人会话");
const QString TPushedChanges::VotesGroup = QStringLiteral("投票");

namespace {

// With no registry no window is found, so the callers tell no window anything.
HWND WindowFor(TWindowRegistry* registry, const QString& key)
{
    return registry ? registry->Find(key) : 0;
}

} // namespace

// --- the class ------------------------------------------------------------------------------------

TPushedChanges::TPushedChanges(TSession& session, TGroupBarModel& colleagues, TGroupBarModel& meetings,
                               TGroupBarModel& recent, TWindowRegistry* openWindows, const IChatForms& forms,
                               QObject* parent)
    : QObject(parent), m_session(session), m_client(session.Client()), m_colleagues(colleagues),
      m_meetings(meetings), m_recent(recent), m_openWindows(openWindows), m_forms(forms)
{
}

QString TPushedChanges::FaceFolder() const
{
    return QDir(CurrentAccount().UserDir).filePath(QStringLiteral("face"));
}

int TPushedChanges::ImageIndex(int kind) const
{
    // For example, 20 pictures give index 19 for a room, 14 for a chat and 10 for any other kind;
    // with no pictures every kind gets index 0.
    const int count = m_meetings.PictureCount();
    if (count == 0)
        return 0;
    return kind == itemkind::MeetingRoom ? count - 1 : kind == itemkind::Chat ? count - 6 : count - 10;
}

TBarNode* TPushedChanges::ListGroup(const QString& caption, int kind)
{
    // The group is looked up by caption; a new group is given the kind only when it is created
    // here.
    TBarNode* group = m_meetings.FindGroupByCaption(caption);
    if (!group) {
        group = m_meetings.AddGroup(caption);
        group->Data.ItemKind = kind;
        group->ListKind = kind;
    }
    return group;
}

// ---- 24: profile ----

void TPushedChanges::ApplyProfileChange(const command::TProfileChange& change)
{
    using TPicture = command::TProfileChange::TPicture;
    // A changed profile without a new picture updates the member; a new picture is requested and
    // arrives later through ReceivePicture.
    switch (change.Picture) {
    case TPicture::Unchanged:
        m_colleagues.UpdateMemberInfo(change);
        return;
    case TPicture::Removed:
        // A removed picture only tells the open window, with last argument 1; ReceivePicture
        // passes 0.
        if (HWND window = WindowFor(m_openWindows, change.Id))
            SendTextMessage(window, WM_PICTURE_CHANGED, change.Id, {}, 1);
        return;
    case TPicture::Changed:
        m_session.RequestHeadImage(change.Id);
        return;
    }
}

// ---- 134: picture ----

void TPushedChanges::ReceivePicture(const command::TPicture& reply)
{
    const QString& id = reply.Id;
    const bool own = !id.isEmpty() && id == m_client.UserId;
    // The id becomes a file name, so it is used only when it is the user's own id or a numeric id
    // found in the colleague directory.
    const bool colleague = !own && displaybounds::IsNumericId(id) && m_colleagues.FindMember(id);
    if (!own && !colleague)
        return;
    if (!QDir().mkpath(FaceFolder()))
        return;
    // The own picture is stored as "self"; a colleague's picture is stored under the colleague's
    // id.
    if (!safewrite::WriteFile(QDir(FaceFolder()).filePath(own ? QStringLiteral("self") : id),
                              reply.Picture)) {
        AppLog().Add(QStringLiteral("头像保存失败: ") + id);
        return; // the old picture stays
    }
    if (own)
        emit ownPictureChanged();
    else if (HWND window = WindowFor(m_openWindows, id))
        SendTextMessage(window, WM_PICTURE_CHANGED, id, {}, 0);
}

// ---- 26: meetings ----

TBarNode* TPushedChanges::AddMeetingNode(int type, const QString& id, const QString& title,
                                         const QString& creator, const QString& members)
{
    // Type 0 is a meeting room; every other type reaching here is listed as a chat.
    const int kind = type == 0 ? itemkind::MeetingRoom : itemkind::Chat;
    // A meeting the directory already shows is updated, never listed twice.
    TBarNode* node = m_meetings.FindMember(id);
    // A node with this id but no meeting data is left alone, and a new node is added beside it.
    if (!node || !AsMeeting(node->Data.ItemData))
        node = m_meetings.AddMember(ListGroup(type == 0 ? MeetingRoomsGroup : ChatsGroup, kind), title);
    node->Data.ItemKind = kind;
    node->ListKind = kind;
    m_meetings.SetID(node, id);
    m_meetings.SetCaption(node, title);
    node->Data.ImageIndex = ImageIndex(kind);
    // A new record replaces any old one, so an earlier Fixed flag is reset to false.
    auto record = std::make_shared<TMeetingData>();
    record->Name = id;
    record->Title = title;
    record->FirstId = creator;
    record->IdList = members;
    record->Fixed = false;
    node->Data.ItemData = record;
    m_meetings.Changed(node);
    return node;
}

void TPushedChanges::ApplyMeetingChange(const command::TMeetingChange& change)
{
    const int type = change.Type;
    const QString& title = change.Title;
    const QString& id = change.Id;
    const QString& creator = change.Creator;
    const QString& added = change.Added;
    const QString& removed = change.Removed;
    const QString& finalList = change.Final;
    const QString own = m_client.UserId;

    // Command 0 adds a meeting, 1 changes its members or title, and 2 deletes it; other commands
    // are ignored.
    switch (change.Command) {
    case 0:
        if (type == 0 || type == 1) {
            AddMeetingNode(type, id, title, creator, idlist::MemberList(added, creator));
        }
        return;
    case 1: {
        if (type != 0 && type != 1)
            return;
        TBarNode* node = m_meetings.FindMember(id);
        TMeetingData* meeting = node ? AsMeeting(node->Data.ItemData) : nullptr;
        // A change for a meeting not listed adds it only when the user is among the added ids,
        // using the final member list.
        if (!meeting) {
            if (idlist::Contains(added, own))
                AddMeetingNode(type, id, title, creator, idlist::MemberList(finalList, creator));
            return;
        }
        meeting->Title = title;
        m_meetings.SetCaption(node, title);
        meeting->IdList = idlist::Append(meeting->IdList, added);
        for (const QString& gone : idlist::Split(removed)) {
            // When the user is among the removed ids, the whole meeting is removed and the
            // remaining ids are not processed.
            if (gone == own) {
                RemoveMeetingNode(node);
                return;
            }
            meeting->IdList = idlist::Remove(meeting->IdList, gone);
        }
        // A meeting left empty, or holding only the user, is removed as well.
        if (idlist::EmptyOrOnly(meeting->IdList, own)) {
            RemoveMeetingNode(node);
            return;
        }
        m_meetings.Changed(node);
        if (HWND window = WindowFor(m_openWindows, id))
            SendTextMessage(window, WM_MEETING_MEMBERS, added, removed);
        return;
    }
    case 2:
        if (type == 2) {
            // Type 2 meetings live in the video meeting thread, not in the directory.
            if (m_client.MeetingThread)
                m_client.MeetingThread->RemoveMeeting(id);
        } else if (type == 0 || type == 1) {
            TBarNode* node = m_meetings.FindMember(id);
            if (node && AsMeeting(node->Data.ItemData))
                RemoveMeetingNode(node);
        }
        return;
    default:
        return;
    }
}

// ---- 43: votes ----

void TPushedChanges::ApplyVoteChange(const command::TVoteChange& change)
{
    const QString& id = change.Id;
    // Kind 2 removes the vote; only kind 0 adds or updates one, and every other kind is ignored.
    if (change.Kind == 2) {
        TBarNode* node = m_meetings.FindMember(id);
        if (node && AsTicket(node->Data.ItemData))
            RemoveMeetingNode(node);
        return;
    }
    if (change.Kind != 0)
        return;
    const QString& title = change.Title;
    const QString& creator = change.Creator;
    TBarNode* node = m_meetings.FindMember(id);
    if (!node || !AsTicket(node->Data.ItemData))
        node = m_meetings.AddMember(ListGroup(VotesGroup, itemkind::Vote), title);
    node->Data.ItemKind = itemkind::Vote;
    node->ListKind = itemkind::Vote;
    m_meetings.SetID(node, id);
    m_meetings.SetCaption(node, title);
    node->Data.ImageIndex = ImageIndex(itemkind::Vote);
    auto record = std::make_shared<TTicketData>();
    record->Name = id;
    record->Title = title;
    record->FirstId = creator;
    record->IdList = idlist::MemberList(change.Voters, creator);
    // The record stores text, "true" for single choice; DeleteVote turns it back into a number.
    record->Single = change.MultiChoice ? QStringLiteral("false") : QStringLiteral("true");
    record->Content = change.Content;
    record->Describe = change.Options;
    node->Data.ItemData = record;
    m_meetings.Changed(node);
    FlagNewVote(node);
}

void TPushedChanges::FlagNewVote(TBarNode* node)
{
    if (!node)
        return;
    // An empty received-talk record is queued so the node counts as having something unread.
    m_meetings.QueueMessageRecord(
        node, std::make_unique<TMessageRecord<TFriendTalkRecieve>>(std::make_unique<TFriendTalkRecieve>()));
    emit voteFlagged(ImageIndex(itemkind::Vote), node);
}

// ---- removal ----

void TPushedChanges::RemoveMeetingNode(TBarNode* node)
{
    if (!node)
        return;
    const QString id = node->Data.ID();
    emit nodeRemoving(node); // before the node goes
    m_meetings.DeleteMember(node);
    // The recent list keys the entry as the id in brackets, for example "[123]".
    if (TBarNode* recent = m_recent.FindMember(u'[' + id + u']'))
        m_recent.DeleteMember(recent);
    if (HWND window = WindowFor(m_openWindows, id))
        SendMessage(window, WM_CLOSE);
}

// ---- the user's own requests ----

void TPushedChanges::LeaveMeeting(TBarNode* node)
{
    TMeetingData* meeting = node ? AsMeeting(node->Data.ItemData) : nullptr;
    // A fixed meeting cannot be left.
    if (!meeting || meeting->Fixed)
        return;
    const QStringList members = idlist::Split(meeting->IdList);
    // The first listed member counts as the creator, and FirstId is used only when the list is
    // empty.
    const QString creator = members.isEmpty() ? meeting->FirstId : members.first();
    auto action = LeaveRequest(m_client, *meeting, node->Data.ItemKind == itemkind::Chat ? 1 : 0, creator);
    // The final members are the current list without the user's own id.
    action->FinalMembers = idlist::Remove(meeting->IdList, m_client.UserId);
    action->FailText = QStringLiteral("删除/退出会议失败");
    m_session.PostReported(std::move(action));
}

std::unique_ptr<TQvCreateMeetingAction> TPushedChanges::LeaveRequest(TQvClient& client,
                                                                     const TMeetingData& meeting,
                                                                     quint8 meetingType,
                                                                     const QString& creator)
{
    const QString own = client.UserId;
    auto action = std::make_unique<TQvCreateMeetingAction>(&client);
    // Command 2 deletes the meeting when the user created it; command 1 takes only the user out.
    action->Command = creator == own ? 2 : 1;
    action->MeetingType = meetingType;
    action->View = meeting.Title;
    action->SetMeetingName(meeting.Name);
    action->SetCreatorId(creator.toLongLong());
    // The removed list is the user's id followed by a comma, for example "123,".
    action->RemovedMembers = own + u',';
    return action;
}

void TPushedChanges::DeleteVote(TBarNode* node)
{
    TTicketData* vote = node ? AsTicket(node->Data.ItemData) : nullptr;
    if (!vote)
        return;
    auto action = std::make_unique<TQvCreateTicketAction>(&m_client);
    action->Kind = 2;
    action->View = vote->Title;
    action->TicketName = vote->Name;
    // MultiChoice is 0 when Single reads "true" in any letter case, and 1 otherwise.
    action->MultiChoice = vote->Single.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0 ? 0 : 1;
    action->Content = vote->Content;
    action->CreatorId = vote->FirstId.trimmed().toLongLong();
    // Voters are sent one per line, separated by CRLF.
    action->Voters = idlist::Split(vote->IdList).join(QStringLiteral("\r\n"));
    action->Options = vote->Describe;
    action->FailText = QStringLiteral("删除投票失败");
    m_session.PostReported(std::move(action));
}

void TPushedChanges::NotifyMeetingLeft(TBarNode* node)
{
    TMeetingData* meeting = node ? AsMeeting(node->Data.ItemData) : nullptr;
    if (!meeting)
        return;
    const QStringList members = idlist::Split(meeting->IdList);
    const QString creator = members.isEmpty() ? meeting->FirstId.trimmed() : members.first();
    // With no member and no FirstId there is nobody to tell, so nothing is sent.
    if (creator.isEmpty())
        return;
    const QString text = QStringLiteral("已经主动退群");
    auto action = std::make_unique<TQvSendMeetingMessageAction>(&m_client);
    action->SetContent(gbk::decode(m_forms.NoticeForm(text)));
    action->ExtContent = text;
    action->SenderId = m_client.UserId.toLongLong();
    action->SendTime = QDateTime::currentDateTime();
    action->Targets = creator;
    action->MeetingName = meeting->Title;
    action->MeetingId = meeting->Name;
    // Message type 100 marks a chat and 0 a meeting room.
    action->MsgType = node->Data.ItemKind == itemkind::Chat ? 100 : 0;
    m_session.Deliver(std::move(action));
}
