#pragma once
// Votes as the main window reaches them: the creation window and the vote view. The vote
// windows post their requests through the current session (TSession::PostReported), so that
// their results reach the main window's common handlers.
#include "conversations/TalkMembers.h"
#include "session/commands/VoteState.h"

class QWidget;

// The vote view ("查看投票" + the vote's name) with a tally of reply 144: the open view of
// the vote takes the new results; else a view opens, owned by owner, with the vote's text,
// its initiator's name and the names of its participants.
void ShowVoteView(QWidget* owner, const TTicketData& vote, const TVoteTally& tally, const QString& initiator,
                  const QStringList& participantNames);

// Raises the open vote creation window, or opens a new one (not modal) with these
// participants.
void OpenCreateVote(QWidget* owner, const TTalkMemberList& participants);
