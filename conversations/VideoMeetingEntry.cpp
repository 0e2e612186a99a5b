// The chat windows' road to a new video meeting, and the chooser that picks its members.
#include "conversations/ConversationServices.h"
#include "conversations/w_createmeeting.h"

#include <QLabel>
#include <QLineEdit>

namespace {

std::function<void(QWidget*, const TTalkMemberList&)>& Opener()
{
    static std::function<void(QWidget*, const TTalkMemberList&)> open;
    return open;
}

} // namespace

void SetVideoMeetingOpener(std::function<void(QWidget* parent, const TTalkMemberList& members)> open)
{
    Opener() = std::move(open);
}

void OpenVideoMeeting(QWidget* parent, const TTalkMemberList& members)
{
    if (Opener())
        Opener()(parent, members);
    else
        ShowNotAvailable(parent, QStringLiteral("视频会议"));
}

bool PickVideoMeetingMembers(QWidget* parent, TTalkMemberList& members)
{
    TForm_createmeeting chooser(parent);
    chooser.Mode = 2;
    chooser.Label1->hide();
    chooser.Edit1->hide();
    chooser.MayRemove = true;
    chooser.Chosen = members;
    chooser.exec();
    if (!chooser.Confirmed)
        return false;
    members = chooser.Chosen;
    return true;
}
