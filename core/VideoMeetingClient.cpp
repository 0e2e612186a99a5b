#include "core/VideoMeetingClient.h"

#include "core/U_BaseClass.h"
#include "core/VideoMeetingThread.h"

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
    auto thread = std::make_shared<TVideoMeetingThread>([owner] { return MeetingSettingsOf(*owner); });
    TVideoMeetingThread* list = thread.get();
    client.MeetingThread = std::move(thread);
    client.MeetingThreadSwitch = [list](bool run) {
        if (run)
            list->Resume();
        else
            list->Suspend();
    };
}
