#pragma once
// Command 144, the state of a vote: the vote's name padded to 20 characters, then the
// ballots cast so far.
#include "core/ContactRecords.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace command {

struct TVoteState {
    QString VoteId;  // the name as the request padded it, trimmed
    QString Ballots; // 投票内容, decoded: entries "voter TAB option lines", each ended by NUL
    bool operator==(const TVoteState&) const = default;
};

std::optional<TVoteState> DecodeVoteState(const QString& body);

} // namespace command

// The state of a vote as reply 144 tells it, counted against the vote's record.
struct TVoteTally {
    QStringList Voted;    // voter ids, in reply order, each once
    QStringList NotVoted; // members who have not voted, in member order
    int Total = 0;        // members of the vote
    bool OwnVoted = false;
    QStringList Options; // the vote's options, in order
    QList<int> Counts;   // votes per option
    QString StatusText() const;
    QStringList ResultLines() const; // option "=" count
};
// ballots: TVoteState::Ballots.
TVoteTally TallyVotes(const TTicketData& vote, const QString& ballots, const QString& ownId);
