#pragma once
// Votes as the main window reaches them: the creation window, and the hook through
// which the vote windows post their requests.
#include "conversations/TalkMembers.h"
#include "core/U_BaseClass.h"
#include "session/commands/VoteState.h"

#include <functional>
#include <memory>

class QWidget;

struct TVoteHooks {
    // Posts a request to the server with the main window's common handlers: its success
    // handler when withResponse is set, its failure handler always. Unset: dropped.
    std::function<void(std::unique_ptr<TQvAction> action, bool withResponse)> Post;
};

// The one set of hooks of the process.
TVoteHooks& VoteHooks();

// The vote view ("查看投票" + the vote's name) with a tally of reply 144: the open view of
// the vote takes the new results; else a view opens, owned by owner, with the vote's text,
// its initiator's name and the names of its participants.
void ShowVoteView(QWidget* owner, const TTicketData& vote, const TVoteTally& tally, const QString& initiator,
                  const QStringList& participantNames);

// Raises the open vote creation window, or opens a new one (not modal) with these
// participants.
void OpenCreateVote(QWidget* owner, const TTalkMemberList& participants);
