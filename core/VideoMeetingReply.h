#pragma once
// The web-conferencing service's answer to a createMeeting request, read without a window:
// the new meeting's confID, or why there is none.
#include <QString>

struct TCreateMeetingReply {
    enum class TKind {
        Created,   // ConfId holds the new meeting's id
        Empty,     // no answer (also a failed or timed-out request)
        WrongRoot, // not a Message document: ended without a word to the user
        NoBody,    // no body element, or the service answered FAILURE
        NoValue,   // no usable confID (also an answer that is not XML)
    };
    TKind Kind = TKind::Empty;
    QString ConfId{};

    // What the user is told (empty for WrongRoot and Created).
    QString Text() const;
};

// The longest confID taken; it names the meeting towards the communication server too.
constexpr int MaxConfIdChars = 64;

// Reads the raw answer (before NormalizeMeetingReply, which this applies itself). A confID
// must be 1 to MaxConfIdChars characters, none of them blank or a control character.
TCreateMeetingReply ParseCreateMeetingReply(const QString& answer);
