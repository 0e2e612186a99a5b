// The video meeting service's list answer, its answer to a new meeting and the members
// reply (133) as the client reads them; the first byte picks which.
#include "core/VideoMeetingReply.h"
#include "core/VideoMeetings.h"
#include "fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    fuzzsupport::InitApp();
    static TVideoMeetings meetings;
    const QString text = QString::fromUtf8(fuzzsupport::Bytes(data + 1, size - 1));
    if (data[0] & 2) {
        const TCreateMeetingReply reply = ParseCreateMeetingReply(text);
        if (reply.Kind == TCreateMeetingReply::TKind::Created &&
            (reply.ConfId.isEmpty() || reply.ConfId.size() > MaxConfIdChars))
            __builtin_trap();
    } else if (data[0] & 1)
        meetings.ParseMeetingList(text);
    else
        meetings.ApplyGroups(text);
    if (meetings.Items().size() > 1000)
        for (const TVideoMeetingItem& item : meetings.Items())
            meetings.RemoveMeeting(item.ConfId);
    return 0;
}
