// TForm_othertalk: colleagues dropped on the card or the member list start a multi-person chat.
#include "conversations/ColleagueDirectoryService.h"
#include "conversations/MeetingMembers.h"
#include "conversations/w_createmeeting.h"
#include "conversations/w_othertalk.h"
#include "session/Session.h"

#include <QListWidget>
#include <QMimeData>

// Lets colleagues dragged from the directory onto this chat turn it into a multi-person chat.
// AcceptsColleagues screens a drag: the window needs members, and the directory must read
// colleagues from the drag data. DropColleagues then merges the dropped ids with the window's
// members, posts a new meeting under a fresh id, and passes this window with that id to
// OpenChatWhenListed.
bool TForm_othertalk::AcceptsColleagues(const QMimeData* mime, const QPoint* at) const
{
    const IColleagueDirectory* directory = ColleagueDirectory();
    if (!mime || Members.isEmpty() || !directory || directory->DraggedColleagues(mime).isEmpty())
        return false;
    if (!at)
        return true; // entering the window: the place is checked while the drag moves
    const QWidget* target = childAt(*at);
    // Walks up from the widget under the point, so a label or list inside either panel counts as
    // the panel itself.
    for (; target; target = target->parentWidget())
        if ((target == PanelInfo || target == PanelFriendList) && target->isVisible())
            return true;
    return false;
}

void TForm_othertalk::DropColleagues(const QStringList& ids)
{
    if (Members.isEmpty())
        return;
    QStringList chosen;
    bool someoneNew = false;
    for (const QString& id : ids) {
        // Empty and repeated ids are dropped; dropping only existing members returns below without
        // posting anything.
        if (id.isEmpty() || chosen.contains(id))
            continue;
        chosen << id;
        someoneNew = someoneNew || !Members.ContainsId(id);
    }
    if (!someoneNew)
        return;
    // Members are appended after the dropped ids.
    for (const TTalkMember& member : std::as_const(Members))
        if (!chosen.contains(member.Id))
            chosen << member.Id;
    const QString own = OwnUserId();
    const QString meetingId = meetingmembers::NewMeetingId(own);
    const QString title = QStringLiteral("和") + MemberName(Members.first()) + QStringLiteral("多人聊天");
    PostMeetingChange(meetingmembers::CreateLists(chosen), 1, title, meetingId, own.toLongLong(),
                      QStringLiteral("创建会议失败"));
    OpenChatWhenListed(this, meetingId);
}
