/*
 * Applies server-pushed changes to the colleague, meeting and recent directories and to open
 * conversation windows, and builds the server actions for the user's own leave, delete and notice
 * requests. The pushed changes are profiles, pictures, meeting membership and votes. Each Apply or
 * Receive method reads tag text from the pushed body, refuses malformed ids or names, then
 * creates, updates or removes nodes. Meeting and vote nodes carry shared TMeetingData or
 * TTicketData records, and AsMeeting and AsTicket tell them apart before any update. Effects
 * outside the directories go through the Hooks callbacks, each called only when set, and through
 * messages to windows found in the registry by id.
 */
#include "mainwindow/PushedChanges.h"

#include "conversations/TalkMessages.h"
#include "conversations/URichEdit.h"
#include "core/DisplayBounds.h"
#include "core/GlobalParameter.h"
#include "core/IdList.h"
#include "core/U_BaseClass.h"
#include "core/VideoMeetingThread.h"
#include "core/WriteLog.h"
#include "core/u_Utils.h"
#include "mainwindow/uUCGroupBar.h"
#include "platform/Gbk.h"
#include "platform/SafeWrite.h"
#include "platform/WindowRegistry.h"

#include <QBuffer>
#include <QDir>
#include <QRegularExpression>
#include <QTextEdit>

// Captions of the meeting directory's three groups. ListGroup finds a group by caption or creates
// it.
const QString TPushedChanges::MeetingRoomsGroup = QStringLiteral("会议室");
const QString TPushedChanges::ChatsGroup = QStringLiteral("多人会话");
const QString TPushedChanges::VotesGroup = QStringLiteral("投票");

namespace {

QString Tag(const QString& body, const char* name)
{
    return GetXmlTagText(body, QString::fromUtf8(name));
}

int Number(const QString& body, const char* name)
{
    return Tag(body, name).trimmed().toInt(); // missing or not a number: 0
}

QString Decode64(const QString& text)
{
    // The Base64 bytes are decoded as GBK text, and surrounding whitespace is trimmed first.
    return gbk::decode(QByteArray::fromBase64(text.trimmed().toLatin1()));
}

bool IsId(const QString& id)
{
    return displaybounds::IsNumericId(id);
}

// A pushed text that windows show, bounded.
QString Shown(const QString& text)
{
    return displaybounds::Bounded(text, displaybounds::WholeChars);
}

// Meetings and votes are named by the creator's text; a name longer than any real one is
// refused.
constexpr int MaxListIdChars = 64;

HWND WindowFor(TWindowRegistry* registry, const QString& key)
{
    // Without a registry no window is found, and 0 means none.
    return registry ? registry->Find(key) : 0;
}

} // namespace

// --- votes ---------------------------------------------------------------------------------

QString TVoteTally::StatusText() const
{
    return OwnVoted ? QStringLiteral("您已经投过票了") : QStringLiteral("您还未投票，请马上投票");
}

QStringList TVoteTally::ResultLines() const
{
    QStringList lines;
    for (int i = 0; i < Options.size(); ++i)
        lines << Options[i] + u'=' + QString::number(Counts.value(i));
    return lines;
}

TVoteTally TallyVotes(const TTicketData& vote, const QString& voteContent, const QString& ownId)
{
    TVoteTally t;
    // Total is the number of distinct members in the vote's id list.
    const QStringList members = idlist::SplitUnique(vote.IdList);
    t.Total = int(members.size());
    // Options are the non-empty lines of Describe, split on any line ending.
    for (const QString& line : vote.Describe.split(QRegularExpression(QStringLiteral("\r\n|\n|\r")))) {
        if (!line.isEmpty())
            t.Options << line;
    }
    t.Counts = QList<int>(t.Options.size(), 0);

    // Ballots are separated by NUL characters, each being a voter id, a tab and the chosen option
    // lines. For example, "101\tRed\nBlue" counts Red and Blue once for 101, and a second ballot
    // from 101 is skipped.
    for (const QString& entry : voteContent.split(QChar(0))) {
        const qsizetype tab = entry.indexOf(u'\t');
        const QString voter = (tab < 0 ? entry : entry.left(tab)).trimmed();
        if (voter.isEmpty() || t.Voted.contains(voter))
            continue; // one ballot per voter
        t.Voted << voter;
        // A ballot without a tab still marks its voter as having voted, with no counts.
        if (tab < 0)
            continue;
        for (const QString& choice :
             entry.mid(tab + 1).trimmed().split(QRegularExpression(QStringLiteral("\r\n|\n|\r")))) {
            const qsizetype at = t.Options.indexOf(choice.trimmed());
            // A choice that doesn't equal an option after trimming counts for nothing.
            if (at >= 0)
                ++t.Counts[at];
        }
    }
    // NotVoted keeps the member order. Voters outside the member list are still in Voted.
    for (const QString& m : members) {
        if (!t.Voted.contains(m))
            t.NotVoted << m;
    }
    t.OwnVoted = t.Voted.contains(ownId.trimmed());
    return t;
}

QString NoticeRichText(const QString& text)
{
    // The text is laid out in a hidden editor with paragraph indent 250, streamed out as rich text
    // and decoded as GBK.
    QTextEdit hidden;
    hidden.setPlainText(text);
    hidden.selectAll();
    SetParaIndent(&hidden, 250);
    QBuffer out;
    out.open(QIODevice::WriteOnly);
    RichEditStreamOut(&hidden, out);
    return gbk::decode(out.data());
}

// --- the class ------------------------------------------------------------------------------------

TPushedChanges::TPushedChanges(TQvClient& client, TUCGroupBar* colleagues, TUCGroupBar* meetings,
                               TUCGroupBar* recent, TWindowRegistry* openWindows)
    : m_client(client), m_colleagues(colleagues), m_meetings(meetings), m_recent(recent),
      m_openWindows(openWindows)
{
}

QString TPushedChanges::FaceFolder() const
{
    return QDir(UserDir).filePath(QStringLiteral("face"));
}

int TPushedChanges::ImageIndex(int kind) const
{
    // Indexes are counted back from the end of the meetings' small image list. With 20 images a
    // meeting room gets 19, a chat 14, and a vote or any other kind 10. No list or an empty list
    // gives 0.
    const int count = m_meetings && m_meetings->SmallImages() ? m_meetings->SmallImages()->Count() : 0;
    if (count == 0)
        return 0;
    return kind == itemkind::MeetingRoom ? count - 1 : kind == itemkind::Chat ? count - 6 : count - 10;
}

TBarNode* TPushedChanges::ListGroup(const QString& caption, int kind)
{
    // The group is looked up by caption first, so each caption has one group. A new group takes
    // the kind as both its item kind and its list kind.
    TBarNode* group = m_meetings->FindGroupByCaption(caption);
    if (!group) {
        group = m_meetings->AddGroup(caption);
        group->Data.ItemKind = kind;
        group->ListKind = kind;
    }
    return group;
}

// ---- 24: profile ----

void TPushedChanges::ApplyProfileChange(const QString& body)
{
    const QString id = Tag(body, "id").trimmed();
    // A non-numeric id is logged and dropped before any directory or window is touched.
    if (!IsId(id)) {
        AppLog().Add(QStringLiteral("丢弃资料变更: id不是号码"));
        return;
    }
    // A change without a picture index is a plain profile update of the colleague directory.
    if (!body.contains(QStringLiteral("<头像序号>"))) {
        if (m_colleagues)
            m_colleagues->UpdateMemberInfo(body, 1);
        return;
    }
    bool ok = false;
    const int picture = Tag(body, "头像序号").trimmed().toInt(&ok);
    // An index that doesn't parse or is below 1 goes to the id's open window as a picture change
    // with flag 1, and no image is requested.
    if (!ok || picture < 1) {
        if (HWND window = WindowFor(m_openWindows, id))
            SendTextMessage(window, WM_PICTURE_CHANGED, id, {}, 1);
        return;
    }
    if (Hooks.RequestHeadImage && IsId(id))
        Hooks.RequestHeadImage(id);
}

// ---- 134: picture ----

void TPushedChanges::ReceivePicture(const QString& body)
{
    // Only status 0 with type 1 is taken. A missing tag reads as 0, so a body without a type is
    // ignored.
    if (Number(body, "状态") != 0 || Number(body, "类型") != 1)
        return;
    const QString id = Tag(body, "id").trimmed();
    const bool own = !id.isEmpty() && id == m_client.UserId;
    // An id other than the user's is accepted only when it is numeric and present in the colleague
    // directory.
    const bool colleague = !own && IsId(id) && m_colleagues && m_colleagues->FindMemberNode(id);
    if (!own && !colleague)
        return;
    const QByteArray picture = QByteArray::fromBase64(Tag(body, "头像").toLatin1());
    // The face folder is made if missing, and the picture is dropped if that fails.
    if (!QDir().mkpath(FaceFolder()))
        return;
    // The own picture is saved as "self", any other under its id.
    if (!safewrite::WriteFile(QDir(FaceFolder()).filePath(own ? QStringLiteral("self") : id), picture)) {
        AppLog().Add(QStringLiteral("头像保存失败: ") + id);
        return; // the old picture stays
    }
    if (own) {
        if (Hooks.OwnPictureChanged)
            Hooks.OwnPictureChanged();
    } else if (HWND window = WindowFor(m_openWindows, id)) {
        SendTextMessage(window, WM_PICTURE_CHANGED, id, {}, 0);
    }
}

// ---- 26: meetings ----

TBarNode* TPushedChanges::AddMeetingNode(int type, const QString& id, const QString& title,
                                         const QString& creator, const QString& members)
{
    // Type 0 makes a meeting room, any other type a chat.
    const int kind = type == 0 ? itemkind::MeetingRoom : itemkind::Chat;
    // A meeting the directory already shows is updated, never listed twice.
    TBarNode* node = m_meetings->FindMemberNode(id);
    // A node with this id that holds no meeting record, such as a vote, is not reused; a new node
    // goes into the matching group.
    if (!node || !AsMeeting(node->Data.ItemData))
        node = m_meetings->AddMember(ListGroup(type == 0 ? MeetingRoomsGroup : ChatsGroup, kind), title);
    node->Data.ItemKind = kind;
    node->ListKind = kind;
    m_meetings->SetNodeID(node, id);
    m_meetings->SetNodeCaption(node, title);
    node->Data.ImageIndex = ImageIndex(kind);
    // A fresh record replaces any earlier one, so title, creator and members come only from this
    // push. Fixed false lets LeaveMeeting act on it.
    auto record = std::make_shared<TMeetingData>();
    record->Name = id;
    record->Title = title;
    record->FirstId = creator;
    record->IdList = members;
    record->Fixed = false;
    node->Data.ItemData = record;
    m_meetings->NodeChanged(node);
    return node;
}

void TPushedChanges::ApplyMeetingChange(const QString& body)
{
    if (!m_meetings)
        return;
    const int command = Number(body, "命令类型");
    const int type = Number(body, "会议类型");
    const QString title = Shown(Decode64(Tag(body, "会议视图")));
    const QString id = Tag(body, "会议名称").trimmed();
    const QString creator = Tag(body, "创建者id").trimmed();
    const QString added = Tag(body, "增加会议人员");
    const QString removed = Tag(body, "减少的人员");
    const QString finalList = Tag(body, "最终参加会议的人员");
    const QString own = m_client.UserId;
    // Only command 2 goes on without an id.
    if (id.isEmpty() && command != 2)
        return;
    // Names longer than 64 characters and non-numeric creators are logged and dropped. An empty
    // creator passes.
    if (id.size() > MaxListIdChars || (!creator.isEmpty() && !IsId(creator))) {
        AppLog().Add(QStringLiteral("丢弃会议变更: 会议名称或创建者id无效"));
        return;
    }

    switch (command) {
    case 0:
        // Command 0 lists a meeting room or chat with members built by idlist::MemberList from the
        // added ids and the creator. Other types are ignored.
        if (type == 0 || type == 1) {
            AddMeetingNode(type, id, title, creator, idlist::MemberList(added, creator));
            m_meetings->RepaintAll();
        }
        return;
    case 1: {
        if (type != 0 && type != 1)
            return;
        TBarNode* node = m_meetings->FindMemberNode(id);
        TMeetingData* meeting = node ? AsMeeting(node->Data.ItemData) : nullptr;
        // A change for a meeting not yet listed adds it only when the user is among the added ids,
        // with the final member list.
        if (!meeting) {
            if (idlist::Contains(added, own))
                AddMeetingNode(type, id, title, creator, idlist::MemberList(finalList, creator));
            return;
        }
        meeting->Title = title;
        m_meetings->SetNodeCaption(node, title);
        // Added ids are appended before removals are applied, so an id that is both added and
        // removed ends up removed.
        meeting->IdList = idlist::Append(meeting->IdList, added);
        for (const QString& gone : idlist::Split(removed)) {
            // The user's removal takes the whole meeting away and stops the loop.
            if (gone == own) {
                RemoveMeetingNode(node);
                return;
            }
            meeting->IdList = idlist::Remove(meeting->IdList, gone);
        }
        // A meeting left empty, or with only the user, is removed as well.
        if (idlist::EmptyOrOnly(meeting->IdList, own)) {
            RemoveMeetingNode(node);
            return;
        }
        m_meetings->NodeChanged(node);
        // The open window receives the raw added and removed lists.
        if (HWND window = WindowFor(m_openWindows, id))
            SendTextMessage(window, WM_MEETING_MEMBERS, added, removed);
        return;
    }
    case 2:
        // Type 2 is passed to the client's meeting thread. Types 0 and 1 remove the listed node
        // only if it holds a meeting record.
        if (type == 2) {
            if (m_client.MeetingThread)
                m_client.MeetingThread->RemoveMeeting(id);
        } else if (type == 0 || type == 1) {
            TBarNode* node = m_meetings->FindMemberNode(id);
            if (node && AsMeeting(node->Data.ItemData))
                RemoveMeetingNode(node);
        }
        return;
    default:
        return;
    }
}

// ---- 43: votes ----

void TPushedChanges::ApplyVoteChange(const QString& body)
{
    if (!m_meetings)
        return;
    const int kind = Number(body, "类型");
    const QString id = Tag(body, "投票名称").trimmed();
    if (id.isEmpty())
        return;
    if (id.size() > MaxListIdChars) {
        AppLog().Add(QStringLiteral("丢弃投票变更: 投票名称无效"));
        return;
    }
    // Kind 2 removes a vote node, kind 0 creates or refreshes one, and every other kind is
    // ignored.
    if (kind == 2) {
        TBarNode* node = m_meetings->FindMemberNode(id);
        if (node && AsTicket(node->Data.ItemData))
            RemoveMeetingNode(node);
        return;
    }
    if (kind != 0)
        return;
    const QString title = Shown(Decode64(Tag(body, "投票视图")));
    const QString creator = Tag(body, "创建者id").trimmed();
    TBarNode* node = m_meetings->FindMemberNode(id);
    // As with meetings, a node with this id but no vote record is not reused.
    if (!node || !AsTicket(node->Data.ItemData))
        node = m_meetings->AddMember(ListGroup(VotesGroup, itemkind::Vote), title);
    node->Data.ItemKind = itemkind::Vote;
    node->ListKind = itemkind::Vote;
    m_meetings->SetNodeID(node, id);
    m_meetings->SetNodeCaption(node, title);
    node->Data.ImageIndex = ImageIndex(itemkind::Vote);
    auto record = std::make_shared<TTicketData>();
    record->Name = id;
    record->Title = title;
    record->FirstId = creator;
    record->IdList = idlist::MemberList(Tag(body, "参与投票人员"), creator);
    // Single is stored as text, and a nonzero multi-choice tag gives "false". DeleteVote turns it
    // back into 0 or 1.
    record->Single = Number(body, "多选") != 0 ? QStringLiteral("false") : QStringLiteral("true");
    record->Content = Shown(Decode64(Tag(body, "投票内容")));
    record->Describe = Shown(Decode64(Tag(body, "投票选项")));
    node->Data.ItemData = record;
    m_meetings->NodeChanged(node);
    // Every pushed vote, whether new or refreshed, is queued and flagged as pending.
    FlagNewVote(node);
    m_meetings->RepaintAll();
}

void TPushedChanges::FlagNewVote(TBarNode* node)
{
    if (!node || !m_meetings)
        return;
    // An empty receive record is queued on the node, and the pending list gets an entry with the
    // vote picture.
    m_meetings->QueueMessage(node, std::make_unique<TFriendTalkRecieve>());
    if (Hooks.AddPending)
        Hooks.AddPending(ImageIndex(itemkind::Vote), node);
}

// ---- removal ----

void TPushedChanges::RemoveMeetingNode(TBarNode* node)
{
    if (!node || !m_meetings)
        return;
    // The id is read before the node is deleted, because the recent directory and the open window
    // are found by it.
    const QString id = node->Data.ID();
    // The pending list drops the node's entries before the node goes.
    if (Hooks.RemovePending)
        Hooks.RemovePending(node);
    if (Hooks.MeetingRemovedFromPopup)
        Hooks.MeetingRemovedFromPopup(node); // before the node goes: the pop-up only compares it
    m_meetings->DeleteMember(node);
    if (m_recent) {
        // The recent directory keys a meeting as its id in square brackets, for example "[abc]"
        // for id "abc".
        if (TBarNode* recent = m_recent->FindMemberNode(u'[' + id + u']'))
            m_recent->DeleteMember(recent);
    }
    // The conversation window still open for this id is closed.
    if (HWND window = WindowFor(m_openWindows, id))
        SendMessage(window, WM_CLOSE);
}

// ---- the user's own requests ----

void TPushedChanges::LeaveMeeting(TBarNode* node)
{
    TMeetingData* meeting = node ? AsMeeting(node->Data.ItemData) : nullptr;
    // Fixed meetings and nodes without a meeting record are not left.
    if (!meeting || meeting->Fixed)
        return;
    const QString own = m_client.UserId;
    const QStringList members = idlist::Split(meeting->IdList);
    // The first listed member is taken as creator, and FirstId only when the list is empty. The
    // creator sends command 2, anyone else command 1.
    const QString creator = members.isEmpty() ? meeting->FirstId : members.first();
    auto action = std::make_unique<TQvCreateMeetingAction>(&m_client);
    action->Command = creator == own ? 2 : 1;
    action->MeetingType = node->Data.ItemKind == itemkind::Chat ? 1 : 0;
    action->View = meeting->Title;
    action->SetMeetingName(meeting->Name);
    action->SetCreatorId(creator.toLongLong());
    // The removed list is the user's id with a trailing comma, and the final list is the meeting's
    // members without the user.
    action->RemovedMembers = own + u',';
    action->FinalMembers = idlist::Remove(meeting->IdList, own);
    action->FailText = QStringLiteral("删除/退出会议失败");
    // The hooks are copied into the action. Without a Post hook the action is destroyed unsent.
    action->OnResponse = Hooks.Succeeded;
    action->OnFail = Hooks.Failed;
    if (Hooks.Post)
        Hooks.Post(std::move(action));
}

void TPushedChanges::DeleteVote(TBarNode* node)
{
    TTicketData* vote = node ? AsTicket(node->Data.ItemData) : nullptr;
    if (!vote)
        return;
    auto action = std::make_unique<TQvCreateTicketAction>(&m_client);
    // Kind 2 is the same value ApplyVoteChange treats as removal.
    action->Kind = 2;
    action->View = vote->Title;
    action->TicketName = vote->Name;
    // A case-insensitive "true" is single choice and is sent as 0. Anything else is sent as 1.
    action->MultiChoice = vote->Single.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0 ? 0 : 1;
    action->Content = vote->Content;
    action->CreatorId = vote->FirstId.trimmed().toLongLong();
    // Voters are sent as CRLF-separated lines.
    action->Voters = idlist::Split(vote->IdList).join(QStringLiteral("\r\n"));
    action->Options = vote->Describe;
    action->FailText = QStringLiteral("删除投票失败");
    action->OnResponse = Hooks.Succeeded;
    action->OnFail = Hooks.Failed;
    if (Hooks.Post)
        Hooks.Post(std::move(action));
}

void TPushedChanges::NotifyMeetingLeft(TBarNode* node)
{
    TMeetingData* meeting = node ? AsMeeting(node->Data.ItemData) : nullptr;
    if (!meeting)
        return;
    const QStringList members = idlist::Split(meeting->IdList);
    // The notice goes to the first listed member, or to FirstId when the list is empty. With
    // neither, nothing is sent.
    const QString creator = members.isEmpty() ? meeting->FirstId.trimmed() : members.first();
    if (creator.isEmpty())
        return;
    const QString text = QStringLiteral("已经主动退群");
    auto action = std::make_unique<TQvSendMeetingMessageAction>(&m_client);
    // The same text goes both as rich text and as plain ExtContent.
    action->SetContent(NoticeRichText(text));
    action->ExtContent = text;
    action->SenderId = m_client.UserId.toLongLong();
    action->SendTime = QDateTime::currentDateTime();
    action->Targets = creator;
    action->MeetingName = meeting->Title;
    action->MeetingId = meeting->Name;
    // Chats send message type 100, meeting rooms 0.
    action->MsgType = node->Data.ItemKind == itemkind::Chat ? 100 : 0;
    if (Hooks.Deliver)
        Hooks.Deliver(std::move(action));
}
