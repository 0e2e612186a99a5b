#pragma once
// The vote requests of the vote windows, built from what the user entered: the vote's
// name, the create request (command 43), the result query and the ballot (command 44).
#include "core/U_Actions.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <memory>

namespace votes {

// The last 8 characters of the user's number (all of it when shorter) and the time as
// "yymmddhhnnss".
QString VoteName(const QString& userId, const QDateTime& now);

struct TNewVote {
    QString Subject;
    QString Description;
    bool MultiChoice = false;
    QString CreatorId;
    QStringList ParticipantIds;
    QStringList Options;
};

// Command 43, kind 0, with the failure text "创建失败".
std::unique_ptr<TQvCreateTicketAction> CreateRequest(TQvClient* client, const TNewVote& vote,
                                                     const QString& name);
// Command 44 asking for the results (voter 0, no choices).
std::unique_ptr<TQvTicketMeAction> QueryRequest(TQvClient* client, const QString& name);
// Command 44 casting the choices (one per line) of voterId.
std::unique_ptr<TQvTicketMeAction> BallotRequest(TQvClient* client, const QString& name,
                                                 const QString& voterId, const QStringList& choices);

} // namespace votes
