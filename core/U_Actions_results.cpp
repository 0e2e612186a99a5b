// What the request classes were, as values, and what their direct delivery to colleagues
// needs: whom they concern and the copy for the server of those not reached.
#include "core/IdList.h"
#include "core/ProfileFragment.h"
#include "core/U_Actions.h"

// --- results ---------------------------------------------------------------------------------

TActionResult TQvMassSendActionExtend::Result() const
{
    // Sequence is the one drawn when the action was made, so the answers 106 that carry it can be
    // matched to this job.
    return actionresult::TMassSend{Sequence, SmsType, Content, Title};
}

TActionResult TQvModifySelfAction::Result() const
{
    // The elements as the field holds them now: once ForColleagues has run, without the password.
    return actionresult::TProfile{ProfileElements};
}

TActionResult TQvSendHeadImageAction::Result() const
{
    return actionresult::TPicture{PictureUserId, Kind, Picture};
}

TActionResult TQvCreateMeetingAction::Result() const
{
    // TargetIds is part of the value, though From does not copy it back.
    return actionresult::TMeeting{Command,   MeetingType,  View,           MeetingName, CreatorId,
                                  TargetIds, AddedMembers, RemovedMembers, FinalMembers};
}

TActionResult TQvSendMessageAction::Result() const
{
    // Content is given as held, unescaped; escaping happens only while the body is built.
    return actionresult::TChat{MsgType, SenderId, SendTime, Targets, Content, ExtContent, DeliveryId};
}

TActionResult TQvSendMeetingMessageAction::Result() const
{
    return actionresult::TMeetingChat{MsgType,   SenderId, SendTime,   Targets,   MeetingName,
                                      MeetingId, Content,  ExtContent, DeliveryId};
}

TActionResult TQvCreateTicketAction::Result() const
{
    // Voters as the field stands: Body normalises it in place, so a result taken before the first
    // build may still list the creator or CR LF breaks.
    return actionresult::TVote{Kind,      View,      TicketName, MultiChoice, Content,
                               CreatorId, TargetIds, Voters,     Options};
}

// --- recipients ------------------------------------------------------------------------------

QStringList TQvCreateMeetingAction::ColleagueIds() const
{
    // Lists are read as whole ids.
    QStringList ids = idlist::SplitUnique(FinalMembers + u',' + RemovedMembers);
    // Joining the two lists with a comma means removed members hear of the change as well; the
    // creator then goes last unless already listed.
    const QString creator = QString::number(CreatorId);
    // Example: FinalMembers "5,7," with RemovedMembers "9" and creator 5 gives 5, 7, 9, with no
    // second 5 appended.
    if (!ids.contains(creator))
        ids.append(creator);
    return ids;
}

QStringList TQvSendMessageAction::ColleagueIds() const
{
    // Only the listed targets; empty for an empty list.
    return idlist::SplitUnique(Targets);
}

QStringList TQvSendMeetingMessageAction::ColleagueIds() const
{
    return idlist::SplitUnique(Targets);
}

QStringList TQvCreateTicketAction::ColleagueIds() const
{
    // The vote is delivered to its voters, not to TargetIds.
    return idlist::SplitUnique(Voters);
}

void TQvModifySelfAction::ForColleagues()
{
    // The field itself is changed, so Result and every body built afterwards see the elements
    // without the password.
    ProfileElements = profilefragment::WithoutPassword(ProfileElements);
}

// --- copies ----------------------------------------------------------------------------------

std::unique_ptr<TQvCreateMeetingAction> TQvCreateMeetingAction::From(TQvClient* client,
                                                                     const actionresult::TMeeting& meeting)
{
    // The fresh action draws its own sequence number; TargetIds stays empty for the caller to
    // fill.
    auto action = std::make_unique<TQvCreateMeetingAction>(client);
    action->Command = meeting.Command;
    action->MeetingType = meeting.MeetingType;
    action->View = meeting.View;
    action->SetMeetingName(meeting.MeetingName);
    action->SetCreatorId(meeting.CreatorId);
    action->AddedMembers = meeting.AddedMembers;
    action->RemovedMembers = meeting.RemovedMembers;
    action->FinalMembers = meeting.FinalMembers;
    return action;
}

std::unique_ptr<TQvCreateTicketAction> TQvCreateTicketAction::From(TQvClient* client,
                                                                   const actionresult::TVote& vote)
{
    // As with meetings, the copy gets a new sequence number and leaves TargetIds empty.
    auto action = std::make_unique<TQvCreateTicketAction>(client);
    action->Kind = vote.Kind;
    action->View = vote.View;
    action->TicketName = vote.TicketName;
    action->MultiChoice = vote.MultiChoice;
    action->Content = vote.Content;
    action->CreatorId = vote.CreatorId;
    action->Voters = vote.Voters;
    action->Options = vote.Options;
    return action;
}

namespace {
// The copy of a chat or meeting message for the recipients in rest, with its own failure handler.
template <class T>
std::unique_ptr<T> CopyLine(const T& line, const QString& rest, const TQvAction::TActionEvent& onFail)
{
    // Each copy is a new action with its own sequence number; content goes through its setter, and
    // the recipients are replaced by rest.
    auto copy = std::make_unique<T>(line.Client);
    copy->MsgType = line.MsgType;
    copy->SenderId = line.SenderId;
    copy->SendTime = line.SendTime;
    copy->SetContent(line.Content);
    copy->ExtContent = line.ExtContent;
    copy->DeliveryId = line.DeliveryId;
    copy->Targets = rest;
    // Only chat and meeting-message copies carry a failure handler of their own.
    copy->OnFail = onFail;
    return copy;
}
} // namespace

std::unique_ptr<TQvAction> TQvSendMessageAction::ServerCopy(const QString& rest,
                                                            const TActionEvent& onFail) const
{
    return CopyLine(*this, rest, onFail);
}

std::unique_ptr<TQvAction> TQvSendMeetingMessageAction::ServerCopy(const QString& rest,
                                                                   const TActionEvent& onFail) const
{
    // Kept at its concrete type so the meeting fields can be set before it is returned as a
    // TQvAction.
    std::unique_ptr<TQvSendMeetingMessageAction> copy = CopyLine(*this, rest, onFail);
    copy->MeetingName = MeetingName;
    copy->MeetingId = MeetingId;
    return copy;
}

std::unique_ptr<TQvAction> TQvModifySelfAction::ServerCopy(const QString& rest, const TActionEvent&) const
{
    // The password is removed here too, whether ForColleagues has run or not; the failure handler
    // is ignored.
    auto copy = std::make_unique<TQvModifySelfAction>(Client);
    copy->ProfileElements = profilefragment::WithoutPassword(ProfileElements);
    copy->TargetIds = rest;
    return copy;
}

std::unique_ptr<TQvAction> TQvCreateMeetingAction::ServerCopy(const QString& rest, const TActionEvent&) const
{
    // Goes through Result and From, so the copy holds exactly the fields of the value; only the
    // recipients differ.
    std::unique_ptr<TQvCreateMeetingAction> copy = From(Client, std::get<actionresult::TMeeting>(Result()));
    copy->TargetIds = rest;
    return copy;
}

std::unique_ptr<TQvAction> TQvCreateTicketAction::ServerCopy(const QString& rest, const TActionEvent&) const
{
    // Voters is copied in whatever form it has reached, normalised or not.
    std::unique_ptr<TQvCreateTicketAction> copy = From(Client, std::get<actionresult::TVote>(Result()));
    copy->TargetIds = rest;
    return copy;
}
