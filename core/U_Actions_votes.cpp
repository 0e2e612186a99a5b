// Votes: creation and removal, ballots and result queries.
#include "core/CommandCodes.h"
#include "core/U_Actions.h"
#include "core/U_Actions_common.h"
#include "core/U_Actions_text.h"

#include "platform/Gbk.h"

using namespace qvactions;
using qvbody::Element;

// --- 43: create or remove a vote ------------------------------------------------------------

TQvCreateTicketAction::TQvCreateTicketAction(TQvClient* client) : TQvAction(client)
{
    Init();
}

void TQvCreateTicketAction::Init()
{
    Setup(*this, qvcmd::CreateVote, QStringLiteral("创建投票"), 2);
}

void TQvCreateTicketAction::NormaliseVoters()
{
    // CR LF breaks count as commas: "5\r\n7,9," with creator 5 becomes "5,7,9,", then 7 and 9 are
    // kept, giving "7,9,".
    QString list = Voters;
    if (list.contains(QLatin1String("\r\n")))
        list.replace(QLatin1String("\r\n"), QLatin1String(","));
    const QString creator = QString::number(CreatorId);
    const bool trailingComma = list.endsWith(QLatin1Char(','));
    QStringList kept;
    for (const QString& item : list.split(QLatin1Char(','))) {
        if (!item.isEmpty() && item != creator)
            kept.append(item);
    }
    Voters = kept.join(QLatin1Char(','));
    // The trailing comma comes back only when the list had one and something is left, so an
    // emptied list stays empty.
    if (trailingComma && !Voters.isEmpty())
        Voters += QLatin1Char(',');
}

QString TQvCreateTicketAction::Body()
{
    // Body changes Voters on every build, which is why it is not const; later builds find it
    // already normalised.
    NormaliseVoters();
    // View, content and options go as Base64 of code page 936 text; the vote name goes in
    // unescaped.
    return Element(QStringLiteral("类型"), QString::number(Kind)) +
           Element(QStringLiteral("目标好友id"), TargetIds) +
           Element(QStringLiteral("投票视图"), qvbody::Base64Text(View)) +
           Element(QStringLiteral("投票名称"), TicketName) +
           Element(QStringLiteral("多选"), QString::number(MultiChoice)) +
           Element(QStringLiteral("投票内容"), qvbody::Base64Text(Content)) +
           Element(QStringLiteral("创建者id"), QString::number(CreatorId)) +
           Element(QStringLiteral("参与投票人员"), Voters) +
           Element(QStringLiteral("投票选项"), qvbody::Base64Text(Options));
}

void TQvCreateTicketAction::BuildRequest()
{
    WriteRequest(*this, Body());
}

void TQvCreateTicketAction::BuildPeerBody()
{
    WritePeer(*this, Body());
}

// --- 44: ballot or result query --------------------------------------------------------------------

TQvTicketMeAction::TQvTicketMeAction(TQvClient* client) : TQvAction(client)
{
    Init();
}

void TQvTicketMeAction::Init()
{
    Setup(*this, qvcmd::CastVote, QStringLiteral("投票"), 2);
}

void TQvTicketMeAction::BuildRequest()
{
    WriteRequest(*this, Element(QStringLiteral("投票名称"), TicketName) +
                            Element(QStringLiteral("id"), QString::number(VoterId)) +
                            Element(QStringLiteral("投票内容"), qvbody::Base64Text(Content)));
}

QByteArray TQvTicketMeAction::ReplyPrefix() const
{
    // The name is taken in code page 936 bytes, the form it has in the reply, so the prefix
    // matches the vote the reply is for.
    return VotePrefix(gbk::encode(TicketName));
}
