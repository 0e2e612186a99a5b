/*
 * Posts create and delete requests and adapts the transport's result for the caller. A failed post
 * reaches the parser as an empty answer, so it reports Empty. Delete reduces the answer to whether
 * any text came back.
 */
#include "core/VideoMeetingService.h"

#include "core/u_XMLPost.h"

void CreateVideoMeeting(const TMeetingServiceSettings& settings, const TNewVideoMeeting& meeting,
                        QObject* context, std::function<void(const TCreateMeetingReply& reply)> done)
{
    XmlHttpPostAsync(settings.Server, CreateMeetingRequest(settings, meeting), context,
                     [done = std::move(done)](const TXmlPostResult& answer) {
                         if (done)
                             done(ParseCreateMeetingReply(answer.Ok ? answer.Text : QString()));
                     });
}

void DeleteVideoMeeting(const TMeetingServiceSettings& settings, const QString& confId, QObject* context,
                        std::function<void(bool answered)> done)
{
    XmlHttpPostAsync(settings.Server, DeleteMeetingRequest(settings, confId), context,
                     [done = std::move(done)](const TXmlPostResult& answer) {
                         if (done)
                             done(answer.Ok && !answer.Text.isEmpty());
                     });
}
