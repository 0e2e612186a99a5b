#include "core/VideoMeetingClient.h"

#include "core/U_BaseClass.h"
#include "core/VideoMeetings.h"

TMeetingServiceSettings MeetingSettingsOf(const TQvClient& client)
{
    TMeetingServiceSettings s;
    s.Enabled = client.VideoMeetingEnabled;
    s.Server = client.MeetingServer;
    s.SiteName = client.MeetingSiteName;
    s.UserName = client.MeetingUserName;
    s.Password = client.MeetingPassword;
    s.Account = client.MeetingAccount;
    s.Ticket = client.MeetingTicket;
    return s;
}

void AttachMeetingThread(TQvClient& client)
{
    TQvClient* owner = &client;
    auto thread = std::make_shared<TVideoMeetings>([owner] { return MeetingSettingsOf(*owner); });
    client.MeetingThread = std::move(thread);
    // The switch acts on the session's list as it is when called: the list may have been
    // replaced or dropped since.
    client.MeetingThreadSwitch = [owner](bool run) {
        TVideoMeetings* list = owner->MeetingThread.get();
        if (!list)
            return;
        if (run)
            list->Resume();
        else
            list->Suspend();
    };
}
