#pragma once
// The web-conferencing service's create and delete operations, without waiting: each
// posts its request (XmlHttpPostAsync) and hands the outcome to done on the calling
// thread when the answer arrives, the request fails or its time limit passes. done does
// not run once context is gone.
#include "core/VideoMeetingReply.h"
#include "core/VideoMeetingRequest.h"

#include <functional>

class QObject;

void CreateVideoMeeting(const TMeetingServiceSettings& settings, const TNewVideoMeeting& meeting,
                        QObject* context, std::function<void(const TCreateMeetingReply& reply)> done);
// answered: the service gave a non-empty answer (its content is not read).
void DeleteVideoMeeting(const TMeetingServiceSettings& settings, const QString& confId, QObject* context,
                        std::function<void(bool answered)> done);
