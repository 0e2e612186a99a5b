/*
 * Gives the conversation code the own user's id, the display name and the Ctrl+Enter setting
 * through the hooks of one shared TTalkHost. When a hook is unset it falls back to QvClient or to
 * a default. Meeting changes are passed on to a hook as actions.
 */
#include "conversations/TalkHost.h"

#include "core/DataModule.h"
#include "core/GlobalParameter.h"
#include "core/U_Actions.h"
#include "core/U_BaseClass.h"
#include "platform/IniFile.h"

TTalkHost& TalkHost()
{
    static TTalkHost host;
    return host;
}

QString OwnUserId()
{
    if (TalkHost().OwnUserId)
        return TalkHost().OwnUserId();
    // Without a hook and without a client, the id is empty.
    return QvClient ? QvClient->UserId : QString();
}

QString OwnDisplayName()
{
    if (TalkHost().OwnDisplayName)
        return TalkHost().OwnDisplayName();
    return QvClient ? QvClient->DisplayName : QString();
}

bool CtrlEnterSend()
{
    // With no hook, Ctrl+Enter sends.
    return TalkHost().CtrlEnterSend ? TalkHost().CtrlEnterSend() : true;
}

void StoreCtrlEnterSend(bool on)
{
    if (TalkHost().SetCtrlEnterSend)
        TalkHost().SetCtrlEnterSend(on);
    // The setting is also written to User.cfg in the user's folder, unless that folder is unknown.
    if (UserDir.isEmpty())
        return;
    TIniFile ini(UserDir + QStringLiteral("User.cfg"));
    ini.WriteInteger(QStringLiteral("CurrentConfig"), QStringLiteral("CtrlEnterSend"), on ? 1 : 0);
}

void PostMeetingChange(const TMeetingChange& change, quint8 meetingType, const QString& name,
                       const QString& meetingId, qint64 creatorId)
{
    // Without a hook, no action is built.
    if (!TalkHost().PostMeetingChange)
        return;
    auto action = std::make_unique<TQvCreateMeetingAction>(QvClient);
    action->Command = change.Command;
    action->MeetingType = meetingType;
    action->View = name;
    action->SetMeetingName(meetingId);
    action->SetCreatorId(creatorId);
    action->AddedMembers = change.Added;
    action->RemovedMembers = change.Removed;
    action->FinalMembers = change.Final;
    // The hook takes ownership of the action.
    TalkHost().PostMeetingChange(std::move(action));
}
