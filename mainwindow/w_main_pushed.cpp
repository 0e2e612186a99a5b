// The main window's requests of TPushedChanges (leaving meetings, deleting votes) and the
// vote view of reply 144.
#include "mainwindow/w_main.h"

#include "conversations/VoteService.h"
#include "core/DataModule.h"
#include "core/IdList.h"

// Both requests do nothing when PushedChanges is not set.
void Tform_main::LeaveMeeting(TBarNode* node)
{
    if (PushedChanges)
        PushedChanges->LeaveMeeting(node);
}

void Tform_main::DeleteVote(TBarNode* node)
{
    if (PushedChanges)
        PushedChanges->DeleteVote(node);
}

void Tform_main::ShowVoteView(const command::TVoteState& state)
{
    // Nothing is shown without a client or meeting bar, or when the vote ID finds no node with
    // vote data.
    if (!CurrentAccount().Client || !Bars.MeetingBar)
        return;
    TBarNode* node = Bars.MeetingBar->FindMemberNode(state.VoteId);
    const TTicketData* vote = node ? AsTicket(node->Data.ItemData) : nullptr;
    if (!vote)
        return;
    // The ballots are tallied against the user's own ID.
    const TVoteTally tally = TallyVotes(*vote, state.Ballots, CurrentAccount().Client->UserId);

    QString initiator;
    // FirstId is trimmed before it is compared; the initiator is the own display name if FirstId
    // is the user, otherwise the colleague's caption, otherwise empty.
    if (vote->FirstId.trimmed() == CurrentAccount().Client->UserId) {
        initiator = CurrentAccount().Client->DisplayName;
    } else if (TGroupBarNodeData* creator = Bars.ColleagueBar->FindMemberData(vote->FirstId.trimmed())) {
        initiator = creator->Caption;
    }
    QStringList names;
    // Member IDs are split without repeats, and IDs not found in the colleague bar are left out of
    // the names.
    for (const QString& id : idlist::SplitUnique(vote->IdList)) {
        if (TGroupBarNodeData* member = Bars.ColleagueBar->FindMemberData(id))
            names << member->Caption;
    }

    ::ShowVoteView(this, *vote, tally, initiator, names);
}
