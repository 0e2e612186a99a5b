#pragma once
// What the conversation windows ask of the main window. The main window sets these
// hooks when it enters its main user interface; a hook that is not set is skipped and
// the window falls back to what the received record or its own lists hold.
#include "conversations/MeetingMembers.h"
#include "conversations/TalkMembers.h"
#include "core/U_BaseClass.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <functional>
#include <memory>

struct TTalkHost {
    // The colleague directory's record of an id; empty when the directory has no node.
    std::function<std::shared_ptr<TFriendUser>(const QString& id)> FindColleague;
    // Kind of a meeting node by meeting id: 2 meeting room, 3 multi-person chat,
    // 0 when the meeting directory no longer holds it.
    std::function<int(const QString& meetingId)> MeetingKind;
    // Opens the conversation of a colleague or a meeting (reply links of the displays).
    std::function<void(const QString& colleagueId)> OpenFriendTalk;
    std::function<void(const QString& meetingId)> OpenMeetingTalk;
    // Every colleague of the directory, in directory order (the participant chooser).
    std::function<TTalkMemberList()> ListColleagues;
    // The signed-in user's own id as decimal text (default: the session's).
    std::function<QString()> OwnUserId;
    // The signed-in user's own display name (default: the session's).
    std::function<QString()> OwnDisplayName;
    // Delivers a chat or meeting message (or a meeting or vote change) to the colleagues
    // it names: directly to those online behind the same gateway, through one server copy
    // to the rest. onFail runs (main thread) when that server copy fails; chat windows
    // show "消息发送超时" then. Unset: nothing is sent.
    std::function<void(std::unique_ptr<TQvAction> action, TQvAction::TActionEvent onFail)> SendToColleagues;
    // Posts a meeting-change request (command 26) to the server with the main window's
    // success handler. Unset: nothing is sent.
    std::function<void(std::unique_ptr<TQvAction> action)> PostMeetingChange;
    // The user leaves the meeting with this id (the main window's leave request).
    std::function<void(const QString& meetingId)> LeaveMeeting;
    // Puts a colleague or meeting first among the recent contacts and stores it.
    std::function<void(const QString& id)> AddRecentContact;
    // The process-wide send-key flag "CtrlEnterSend" (read at sign-in) and its change.
    std::function<bool()> CtrlEnterSend;
    std::function<void(bool on)> SetCtrlEnterSend;
    // The user's own presence (default: the session's; online without a session).
    std::function<int()> OwnStatus;
};

// The one set of hooks of the process.
TTalkHost& TalkHost();

// The user's own id (empty when nobody is signed in).
QString OwnUserId();
// The user's own display name (empty when unknown).
QString OwnDisplayName();

// The send-key flag (default on when the main window did not set the hook).
bool CtrlEnterSend();
// Sets the flag and writes it as "CtrlEnterSend" (1 or 0) to the account's User.cfg.
void StoreCtrlEnterSend(bool on);

// Asks the server for a meeting change (command 26) through the host's hook: the meeting
// (id, type 0 room or 1 multi-person chat, name shown, creator) and its member lists.
void PostMeetingChange(const TMeetingChange& change, quint8 meetingType, const QString& name,
                       const QString& meetingId, qint64 creatorId);
