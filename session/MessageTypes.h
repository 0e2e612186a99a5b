#pragma once
// The message types of conversation bodies (消息类型 of commands 29 and 30): the vocabulary
// the sending and the receiving side share.
namespace msgtype {
constexpr int Chat = 0;      // one-to-one chat line; from id 0 an inbox notice
constexpr int WebNotice = 1; // system: toast with an address
constexpr int MeetingChat = 100;
constexpr int MeetingFileOffer = 151;
constexpr int MeetingFileNotice = 152;
constexpr int Shake = 237;
constexpr int InboxNotice1 = 238;
constexpr int InboxNotice2 = 239;
constexpr int InboxNotice3 = 240;
constexpr int Reminder = 241;
constexpr int ForcedOffline = 243;
constexpr int VideoInvitation = 244;
constexpr int SignedInElsewhere = 248;
constexpr int FileOffer = 249;
constexpr int NewTask = 254;
constexpr int PhoneText = 255;

// A file offered to one colleague or in a meeting, or the notice of one.
constexpr bool IsFileOffer(int type)
{
    return type == FileOffer || type == MeetingFileOffer || type == MeetingFileNotice;
}

// A line of text of a chat, one-to-one or in a meeting (what a window shows as a message).
constexpr bool IsChatText(int type)
{
    return type == Chat || type == MeetingChat;
}
} // namespace msgtype
