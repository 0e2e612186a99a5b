// The decoders of command bodies (session/commands/): one input goes to every decoder, as
// any of them may get any bytes from the server or a peer. Each must accept it, and what a
// decoder hands on must keep its promises (ids that are numbers, bounded lengths).
#include "core/DisplayBounds.h"
#include "fuzz/FuzzSupport.h"
#include "platform/Gbk.h"
#include "session/commands/Balance.h"
#include "session/commands/ColleagueDetails.h"
#include "session/commands/ContentCheck.h"
#include "session/commands/ListMark.h"
#include "session/commands/LoginReply.h"
#include "session/commands/MeetingChange.h"
#include "session/commands/MeetingList.h"
#include "session/commands/Organisation.h"
#include "session/commands/OwnPresenceReply.h"
#include "session/commands/Picture.h"
#include "session/commands/Presence.h"
#include "session/commands/ProfileChange.h"
#include "session/commands/SendResult.h"
#include "session/commands/ServerParameters.h"
#include "session/commands/VideoMeetingMembers.h"
#include "session/commands/VoteChange.h"
#include "session/commands/VoteState.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzzsupport::InitApp(); // the decoders' log lines go to the private program folder
    // Every decoder gets the same text, decoded once with gbk::decode from the raw bytes.
    const QString body = gbk::decode(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)));

    (void)command::DecodeLoginReply(body);
    if (const auto profile = command::DecodeProfileChange(body)) {
        // std::abort makes libFuzzer record the input as a crash, so every broken promise below is
        // reported with the input that caused it.
        if (!displaybounds::IsNumericId(profile->Id))
            std::abort();
    }
    (void)command::DecodeProfileFields(body);
    (void)command::DecodePicture(body);
    if (const auto meeting = command::DecodeMeetingChange(body)) {
        if (meeting->Id.size() > command::MaxListIdChars)
            std::abort();
        // A meeting's creator may be missing, but when present it must be a numeric id.
        if (!meeting->Creator.isEmpty() && !displaybounds::IsNumericId(meeting->Creator))
            std::abort();
    }
    if (const auto vote = command::DecodeVoteChange(body)) {
        if (vote->Id.isEmpty() || vote->Id.size() > command::MaxListIdChars)
            std::abort();
    }
    if (const auto state = command::DecodeVoteState(body)) {
        // A fixed ticket with ids 5, 123 and 23 (trailing comma) and a description holding a CR LF
        // line break, against which the decoded ballots are tallied.
        TTicketData vote;
        vote.IdList = QStringLiteral("5,123,23,");
        vote.Describe = QStringLiteral("X\r\nY");
        (void)TallyVotes(vote, state->Ballots, QStringLiteral("23"));
    }
    if (const auto result = command::DecodeSendResult(body)) {
        if (result->SuccessText.size() > command::MaxSendListChars || result->ActionId < 0)
            std::abort();
    }
    if (const auto organisation = command::DecodeOrganisation(body)) {
        // Records may only come back together with a root.
        if (!organisation->HasRoot && !organisation->Records.empty())
            std::abort();
    }
    (void)command::DecodeMeetingList(body);
    (void)command::DecodeVoteList(body);
    if (const auto lists = command::DecodeMeetingLists(body)) {
        // Rooms must be present in every returned result, and votes never appear without chats.
        if (!lists->Rooms || (!lists->Chats && lists->Votes))
            std::abort(); // a refused list ends the reply
    }
    if (const auto presence = command::DecodePresence(body)) {
        bool number = false;
        (void)presence->Key.toLongLong(&number);
        if (!number)
            std::abort();
    }
    if (const auto own = command::DecodeOwnPresence(body)) {
        // An own presence status outside 0 to 9 counts as a broken promise.
        if (own->Status < 0 || own->Status > 9)
            std::abort();
    }
    if (const auto balance = command::DecodeBalance(body)) {
        // A balance status must fit in 0 to 255.
        if (balance->Status < 0 || balance->Status > 255)
            std::abort();
    }
    if (const auto check = command::DecodeContentCheck(body)) {
        if (check->Text.size() > displaybounds::WholeChars)
            std::abort();
    }
    if (const auto parameters = command::DecodeServerParameters(body)) {
        for (const command::TServerParameter& entry : parameters->Entries)
            if (entry.Name.contains(u'\n') || entry.Name.contains(u'\r') || entry.Name.contains(u'='))
                std::abort();
    }
    if (const auto details = command::DecodeColleagueDetails(body)) {
        // The id is trimmed before the check, so surrounding white space passes.
        if (!displaybounds::IsNumericId(details->Id.trimmed()))
            std::abort();
    }
    (void)command::DecodeListMark(body);
    (void)command::DecodeVideoMeetingGroups(body);
    // libFuzzer expects 0 for every input.
    return 0;
}
