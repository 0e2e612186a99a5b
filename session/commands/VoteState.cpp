/*
 * Decodes the vote-state reply into a vote id and its ballot text, then counts those ballots
 * against the vote's record. TallyVotes reads members from the record's id list and options from
 * its description lines. It reads ballots as NUL-separated entries of voter, tab and chosen option
 * lines, taking each voter's first entry only. Members without a ballot become NotVoted.
 * StatusText and ResultLines format the finished tally for display.
 */
#include "session/commands/VoteState.h"

#include "core/IdList.h"
#include "session/commands/BodyFields.h"

#include <QRegularExpression>

namespace command {

std::optional<TVoteState> DecodeVoteState(const QString& text)
{
    TVoteState state;
    // The name fills the first 20 characters and trimming drops its padding; a shorter body gives
    // the whole text as the name and empty ballots.
    state.VoteId = text.left(20).trimmed();
    state.Ballots = body::Text64(text.mid(20), "投票内容");
    return state;
}

} // namespace command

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

TVoteTally TallyVotes(const TTicketData& vote, const QString& ballots, const QString& ownId)
{
    TVoteTally t;
    const QStringList members = idlist::SplitUnique(vote.IdList);
    t.Total = int(members.size());
    for (const QString& line : vote.Describe.split(QRegularExpression(QStringLiteral("\r\n|\n|\r")))) {
        // Blank lines are skipped, so a trailing line break adds no empty option.
        if (!line.isEmpty())
            t.Options << line;
    }
    t.Counts = QList<int>(t.Options.size(), 0);

    // The NUL after the last entry leaves an empty piece, which the empty-voter check skips.
    for (const QString& entry : ballots.split(QChar(0))) {
        const qsizetype tab = entry.indexOf(u'\t');
        const QString voter = (tab < 0 ? entry : entry.left(tab)).trimmed();
        if (voter.isEmpty() || t.Voted.contains(voter))
            continue; // one ballot per voter
        t.Voted << voter;
        // An entry without a tab still marks its voter as having voted, with no choices counted.
        if (tab < 0)
            continue;
        for (const QString& choice :
             entry.mid(tab + 1).trimmed().split(QRegularExpression(QStringLiteral("\r\n|\n|\r")))) {
            const qsizetype at = t.Options.indexOf(choice.trimmed());
            // A choice that matches no option exactly, once trimmed, counts nowhere.
            if (at >= 0)
                ++t.Counts[at];
        }
    }
    for (const QString& m : members) {
        if (!t.Voted.contains(m))
            t.NotVoted << m;
    }
    // Voter ids are trimmed above, so the own id is trimmed before the lookup.
    t.OwnVoted = t.Voted.contains(ownId.trimmed());
    return t;
}
