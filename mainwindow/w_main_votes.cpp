// Votes from the directories: the "发起投票" commands.
#include "mainwindow/w_main.h"

#include "conversations/VoteService.h"
#include "core/DataModule.h"

void Tform_main::N8Click()
{
    // Opens the vote dialog with an empty participant list.
    OpenCreateVote(this, {});
}

void Tform_main::N14Click(const TMemberList& colleagues)
{
    TTalkMemberList participants;
    // Only entries whose data holds a TFriendUser become participants; every other entry is
    // skipped.
    for (const TMemberEntry& entry : colleagues)
        if (auto* p = std::get_if<std::shared_ptr<TFriendUser>>(&entry.Data))
            participants.AddMember(entry.ID, *p);
    OpenCreateVote(this, participants);
}
