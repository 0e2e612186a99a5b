// The chat windows' road to a new video meeting, and the chooser that picks its members.
#include "conversations/ConversationServices.h"
#include "conversations/w_createmeeting.h"

#include <QLabel>
#include <QLineEdit>

namespace {

// A function-local static, so the entry exists on first use and stays empty until
// SetVideoMeetingEntry fills it.
std::unique_ptr<IVideoMeetingEntry>& Entry()
{
    static std::unique_ptr<IVideoMeetingEntry> entry;
    return entry;
}

} // namespace

void SetVideoMeetingEntry(std::unique_ptr<IVideoMeetingEntry> entry)
{
    Entry() = std::move(entry);
}

void OpenVideoMeeting(QWidget* parent, const TTalkMemberList& members)
{
    // Does nothing while no entry is set.
    if (Entry())
        Entry()->OpenNew(parent, members);
}

bool PickVideoMeetingMembers(QWidget* parent, TTalkMemberList& members)
{
    TForm_createmeeting chooser(parent);
    // Mode 2 makes Button5Click skip the name check and post no meeting change; it only resolves
    // the chosen list.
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
