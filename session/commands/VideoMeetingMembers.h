#pragma once
// Reply 133, the members of the user's video meetings: an XML document of
// <group name="confID"><id>…</id>…</group> under its root element.
#include <QString>
#include <optional>
#include <vector>

namespace command {

struct TVideoMeetingMembers {
    QString ConfId;  // the group's name
    QString Members; // each <id> followed by ",", "0" for an empty one
    bool operator==(const TVideoMeetingMembers&) const = default;
};

struct TVideoMeetingGroups {
    // The groups in document order; none when the root element is not <root> (any case).
    std::vector<TVideoMeetingMembers> Groups;
    bool operator==(const TVideoMeetingGroups&) const = default;
};

// Nothing (with a log line) for XML that is not well-formed or out of bounds.
std::optional<TVideoMeetingGroups> DecodeVideoMeetingGroups(const QString& body);

} // namespace command
