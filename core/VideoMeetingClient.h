#pragma once
// Hangs the web-meeting list on the client: the list reads the client's web-conferencing
// settings, and the client's presence pauses and resumes it.
#include "core/VideoMeetingRequest.h"

class TQvClient;

// The web-conferencing settings the client holds now.
TMeetingServiceSettings MeetingSettingsOf(const TQvClient& client);
// Creates the client's TVideoMeetings (suspended) and wires TQvClient::SetStatus to
// it. The list lives as long as the client.
void AttachMeetingThread(TQvClient& client);
