#pragma once
// Command codes of the server protocol, by name. A reply carries the request's code plus
// ReplyOffset; a push carries its own code. Peers may deliver only the codes in
// PeerCommands, with the same body as the request.
#include <QtGlobal>
#include <array>

namespace qvcmd {

constexpr quint8 ReplyOffset = 100;

// Requests (client to server); pushes of the server reuse 23, 24, 26, 29, 30 and 43.
constexpr quint8 QueryBalance = 5;
constexpr quint8 MassSend = 6;
constexpr quint8 CheckContent = 8;
constexpr quint8 ExtendService = 9;
constexpr quint8 Login = 20;
constexpr quint8 GetColleagues = 21;
constexpr quint8 GetMeetings = 22;
constexpr quint8 ChangeState = 23; // also the push of a colleague's presence
constexpr quint8 ModifyProfile = 24;
constexpr quint8 ViewColleague = 25;
constexpr quint8 CreateMeeting = 26;
constexpr quint8 SendMessage = 29;
constexpr quint8 SendMeetingMessage = 30;
constexpr quint8 BeginWork = 31;
constexpr quint8 CheckColleagueList = 32;
constexpr quint8 GetVideoMeetings = 33;
constexpr quint8 SendPicture = 34;
constexpr quint8 CreateVote = 43;
constexpr quint8 CastVote = 44;

constexpr quint8 ReplyTo(quint8 request)
{
    return quint8(request + ReplyOffset);
}

// Replies (server to client).
constexpr quint8 BalanceReply = ReplyTo(QueryBalance);           // 105
constexpr quint8 MassSendReply = ReplyTo(MassSend);              // 106
constexpr quint8 CheckContentReply = ReplyTo(CheckContent);      // 108
constexpr quint8 ServerParametersReply = ReplyTo(ExtendService); // 109
constexpr quint8 LoginReply = ReplyTo(Login);                    // 120
constexpr quint8 OrganisationReply = ReplyTo(GetColleagues);     // 121
constexpr quint8 MeetingListsReply = ReplyTo(GetMeetings);       // 122
constexpr quint8 OwnPresenceReply = ReplyTo(ChangeState);        // 123
constexpr quint8 DetailsReply = ReplyTo(ViewColleague);          // 125
constexpr quint8 ListMarkReply = ReplyTo(CheckColleagueList);    // 132
constexpr quint8 VideoMeetingsReply = ReplyTo(GetVideoMeetings); // 133
constexpr quint8 PictureReply = ReplyTo(SendPicture);            // 134
constexpr quint8 VoteStateReply = ReplyTo(CastVote);             // 144

// The codes a peer may send directly: profile change, meeting change, chat message,
// meeting chat message, vote creation.
constexpr std::array<quint8, 5> PeerCommands = {ModifyProfile, CreateMeeting, SendMessage, SendMeetingMessage,
                                                CreateVote};

constexpr bool IsPeerCommand(quint8 command)
{
    for (quint8 code : PeerCommands)
        if (code == command)
            return true;
    return false;
}

// The pushes of a conversation's line: to the user (29), to a meeting or multi-person chat (30).
constexpr bool IsConversationMessage(quint8 command)
{
    return command == SendMessage || command == SendMeetingMessage;
}

} // namespace qvcmd
