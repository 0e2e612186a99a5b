#pragma once
// Votes as the main window reaches them: the creation window, and the hook through
// which the vote windows post their requests.
#include "conversations/TalkMembers.h"
#include "core/U_BaseClass.h"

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

// Raises the open vote creation window, or opens a new one (not modal) with these
// participants.
void OpenCreateVote(QWidget* owner, const TTalkMemberList& participants);
