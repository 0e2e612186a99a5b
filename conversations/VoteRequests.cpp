/*
 * Fills the vote commands' action objects from the entered vote data. Lists go out one item per
 * line, joined with CRLF, and the caller owns each returned action.
 */
#include "conversations/VoteRequests.h"

namespace votes {

namespace {
const QString LineBreak = QStringLiteral("\r\n");
}

QString VoteName(const QString& userId, const QDateTime& now)
{
    // right(8) keeps the whole id when it is shorter; id "1234567890" gives "34567890" followed by
    // twelve digits of the time down to the second.
    return userId.right(8) + now.toString(QStringLiteral("yyMMddhhmmss"));
}

std::unique_ptr<TQvCreateTicketAction> CreateRequest(TQvClient* client, const TNewVote& vote,
                                                     const QString& name)
{
    auto action = std::make_unique<TQvCreateTicketAction>(client);
    action->Kind = 0;
    action->View = vote.Subject;
    action->TicketName = name;
    action->MultiChoice = vote.MultiChoice ? 1 : 0;
    action->Content = vote.Description;
    // toLongLong gives 0 for an id that is not a number.
    action->CreatorId = vote.CreatorId.toLongLong();
    action->Participants = vote.ParticipantIds.join(LineBreak);
    action->Options = vote.Options.join(LineBreak);
    action->FailText = QStringLiteral("创建失败");
    return action;
}

std::unique_ptr<TQvTicketMeAction> QueryRequest(TQvClient* client, const QString& name)
{
    auto action = std::make_unique<TQvTicketMeAction>(client);
    action->TicketName = name;
    // Voter 0 with no choices asks only for the results.
    action->VoterId = 0;
    action->FailText = QStringLiteral("查询投票结果异常，请稍后重试");
    return action;
}

std::unique_ptr<TQvTicketMeAction> BallotRequest(TQvClient* client, const QString& name,
                                                 const QString& voterId, const QStringList& choices)
{
    auto action = std::make_unique<TQvTicketMeAction>(client);
    action->TicketName = name;
    action->VoterId = voterId.toLongLong();
    action->Choices = choices.join(LineBreak);
    action->FailText = QStringLiteral("投票超时，请稍后重投");
    return action;
}

} // namespace votes
