#pragma once
// What a reported action was, as a value: the fields its answer (or its failure) is handled
// by. Every request class whose result somebody reads makes its own (TQvAction::Result);
// the others give none (std::monostate). The session tells accepted and failed actions by
// these values, one signal per kind, so nobody above the request catalogue looks at the
// class of an action.
#include <QDateTime>
#include <QString>
#include <variant>

namespace actionresult {

// 24: a change of the own profile (ready-made elements, a new password among them).
struct TProfile {
    QString Elements;
    bool operator==(const TProfile&) const = default;
};

// 34: the own picture uploaded (kind 0) or a colleague's asked for (kind 1).
struct TPicture {
    qint64 UserId = 0;
    qint32 Kind = 0;
    QString Picture; // Base64 text of the file; empty for kind 1
    bool operator==(const TPicture&) const = default;
};

// 26: creation (0), member change (1) or removal (2) of a meeting room (type 0), a
// multi-person chat (1) or a video meeting (2).
struct TMeeting {
    quint8 Command = 0;
    quint8 MeetingType = 0;
    QString View;
    QString MeetingName;
    qint64 CreatorId = 0;
    QString TargetIds;
    QString AddedMembers;
    QString RemovedMembers;
    QString FinalMembers;
    bool operator==(const TMeeting&) const = default;
};

// 6: an SMS, MMS or fax job; Sequence is what its answers 106 carry.
struct TMassSend {
    quint32 Sequence = 0;
    quint8 SmsType = 0;
    QString Content;
    QString Title;
    bool operator==(const TMassSend&) const = default;
};

// 29: a one-to-one chat message.
struct TChat {
    qint32 MsgType = 0;
    qint64 SenderId = 0;
    QDateTime SendTime;
    QString Targets;
    QString Content;
    QString ExtContent;
    QString DeliveryId;
    bool operator==(const TChat&) const = default;
};

// 30: a message to a meeting room or multi-person chat.
struct TMeetingChat {
    qint32 MsgType = 0;
    qint64 SenderId = 0;
    QDateTime SendTime;
    QString Targets;
    QString MeetingName;
    QString MeetingId;
    QString Content;
    QString ExtContent;
    QString DeliveryId;
    bool operator==(const TMeetingChat&) const = default;
};

// 43: creation (kind 0) or removal (kind 2) of a vote.
struct TVote {
    quint8 Kind = 0;
    QString View;
    QString TicketName;
    quint8 MultiChoice = 0;
    QString Content;
    qint64 CreatorId = 0;
    QString TargetIds;
    QString Voters;
    QString Options;
    bool operator==(const TVote&) const = default;
};

} // namespace actionresult

using TActionResult = std::variant<std::monostate, actionresult::TProfile, actionresult::TPicture,
                                   actionresult::TMeeting, actionresult::TMassSend, actionresult::TChat,
                                   actionresult::TMeetingChat, actionresult::TVote>;
