// Invitations to video meetings: the user's new meeting is passed on to its members once
// the server accepted it; a colleague's new meeting with the user among its members is
// fetched from the web-conferencing service and shown in the join prompt.
#include "services/video/VideoServices.h"

#include "core/DataModule.h"
#include "core/IdList.h"
#include "core/U_Actions.h"
#include "core/U_BaseClass.h"
#include "core/VideoMeetings.h"
#include "core/WriteLog.h"
#include "platform/ui/WindowPlacement.h"
#include "services/video/MeetingRows.h"
#include "services/video/w_RunVideoMeeting.h"
#include "session/Session.h"

#include <QPointer>
#include <QTimer>

namespace {

// How often an invitation asks the service again while another query is still waiting.
constexpr int QueryAttempts = 5;
constexpr int RetryMs = 2000;

void Fetch(QPointer<TSession> session, const command::TMeetingChange& change, int attempt)
{
    TSession* live = session.data();
    if (!live)
        return;
    const std::shared_ptr<TVideoMeetings> meetings = live->Client().MeetingThread;
    if (!meetings)
        return;
    const QString members = idlist::MemberList(change.Final, change.Creator);
    auto announce = [meetings, change, members] {
        if (meetings->Find(change.Id) && meetings->Find(change.Id)->Members.isEmpty())
            meetings->SetMembers(change.Id, members);
        const std::optional<TVideoMeetingItem> item = meetings->Find(change.Id);
        if (!item) {
            AppLog().Add(
                QStringLiteral("video meeting invitation: the service does not list %1").arg(change.Id));
            return;
        }
        if (meetings->OnNotice)
            meetings->OnNotice(QStringLiteral("1"), *item);
    };
    if (meetings->Find(change.Id)) {
        announce();
        return;
    }
    const bool sent = meetings->QueryMeetings([announce](bool) { announce(); });
    if (!sent && attempt + 1 < QueryAttempts)
        QTimer::singleShot(RetryMs, live,
                           [session, change, attempt] { Fetch(session, change, attempt + 1); });
}

} // namespace

namespace video {

void ShowInvitation(const QString& kind, const TVideoMeetingItem& item)
{
    if (!CurrentAccount().Client || (kind != u"0" && kind != u"1"))
        return;
    const std::shared_ptr<TVideoMeetings> meetings = CurrentAccount().Client->MeetingThread;
    if (meetings && meetings->OpenedIds().contains(item.ConfId))
        return;
    // Shown by itself when a colleague's meeting is made: in front, the keys left where they are.
    const placement::TOpenedByItself byItself;
    auto* prompt = new TForm_RunVideoMeeting;
    prompt->Role = kind;
    prompt->ConfId = item.ConfId;
    if (kind == u"0") {
        prompt->HostName = CurrentAccount().Client->DisplayName;
    } else if (const IDirectoryLookup* directory = DirectoryLookup()) {
        if (const std::shared_ptr<TFriendUser> host = directory->FindColleague(HostId(item.Members)))
            prompt->HostName = host->Name;
    }
    prompt->ShowMeeting(item.Subject);
    if (meetings)
        meetings->MarkOpened(item.ConfId);
}

void WireSession(TSession& session, QObject* context)
{
    if (const std::shared_ptr<TVideoMeetings> meetings = session.Client().MeetingThread)
        meetings->OnNotice = [](const QString& kind, const TVideoMeetingItem& item) {
            ShowInvitation(kind, item);
        };

    QObject::connect(&session, &TSession::meetingChanged, context,
                     [alive = QPointer<TSession>(&session)](const command::TMeetingChange& change) {
                         TSession* live = alive.data();
                         if (!live || change.Type != 2 || change.Command != 0)
                             return;
                         const QString own = live->Client().UserId;
                         if (own.isEmpty() || change.Creator == own || !idlist::Contains(change.Final, own))
                             return;
                         Fetch(alive, change, 0);
                     });

    // The user's own new meeting, accepted by the server: its members hear of it.
    QObject::connect(&session, &TSession::meetingAccepted, context,
                     [alive = QPointer<TSession>(&session)](const actionresult::TMeeting& created) {
                         TSession* live = alive.data();
                         if (!live || created.MeetingType != 2 || created.Command != 0)
                             return;
                         live->Deliver(TQvCreateMeetingAction::From(&live->Client(), created));
                     });
}

} // namespace video
