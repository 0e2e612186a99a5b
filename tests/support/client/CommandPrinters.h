/*
 * Each PrintTo builds a temporary TFieldPrinter and chains one call per field: the constructor
 * writes the type name and the opening brace, each call appends a name and its printed value, and
 * the destructor writes the closing brace when the statement ends. Values that are themselves
 * records or lists of records go through gtest's PrintToString, which finds the other PrintTo
 * overloads here (or those of QtPrinters), so a TMeetingLists prints its TMeetingList values and
 * their TListRecord values nested in braces.
 */
#pragma once
// Readable gtest failures for the decoded values of session/commands: each value prints as its
// type and its fields, so that a test compares whole values (EXPECT_EQ(decoded, expected)) and
// a failure still names the field that differs. gtest finds these by argument lookup.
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
#include "tests/support/client/QtPrinters.h"

#include <gtest/gtest.h>

#include <ostream>

namespace command {

// Prints "Type{Field=value, …}" one field at a time.
class TFieldPrinter {
public:
    // Meant to be used as a temporary: the closing brace written by the destructor then comes
    // after every chained field, at the end of the full expression.
    TFieldPrinter(std::ostream* os, const char* type) : m_os(os) { *m_os << type << '{'; }
    ~TFieldPrinter() { *m_os << '}'; }
    // A copy would write a second closing brace when it is destroyed.
    TFieldPrinter(const TFieldPrinter&) = delete;
    TFieldPrinter& operator=(const TFieldPrinter&) = delete;

    // Writes ", " before every field but the first, so ("Sms", 3)("Fax", 0) yields "Sms=3, Fax=0".
    // The value goes through PrintToString, so strings, containers and nested command values use
    // whatever printer gtest finds for their type. Returning *this lets the calls chain.
    template <typename T> TFieldPrinter& operator()(const char* name, const T& value)
    {
        *m_os << (m_first ? "" : ", ") << name << '=' << ::testing::PrintToString(value);
        m_first = false;
        return *this;
    }

private:
    std::ostream* m_os;
    // True until the first field is written; only that field goes without a separator.
    bool m_first = true;
};

inline void PrintTo(const TBalance& v, std::ostream* os)
{
    // Each field is named, so a failing EXPECT_EQ on a whole TBalance shows which field differs.
    TFieldPrinter(os, "TBalance")("Status", v.Status)("Sms", v.Sms)("Fax", v.Fax)("Voip", v.Voip)(
        "VoipOk", v.VoipOk)("VideoMeetings", v.VideoMeetings)("VideoMeetingOk", v.VideoMeetingOk)(
        "Money", v.Money)("VoiceSms", v.VoiceSms);
}

inline void PrintTo(const TColleagueDetails& v, std::ostream* os)
{
    TFieldPrinter(os, "TColleagueDetails")("Id", v.Id)("Name", v.Name)("NickName", v.NickName)(
        "Department", v.Department)("Post", v.Post)("Email", v.Email)("Phone", v.Phone)("Mobile", v.Mobile)(
        "Fax", v.Fax)("EmergencyPhone", v.EmergencyPhone)("Female", v.Female);
}

inline void PrintTo(const TContentCheck& v, std::ostream* os)
{
    TFieldPrinter(os, "TContentCheck")("Text", v.Text);
}

inline void PrintTo(const TListMark& v, std::ostream* os)
{
    TFieldPrinter(os, "TListMark")("Mark", v.Mark);
}

inline void PrintTo(const TLoginReply& v, std::ostream* os)
{
    TFieldPrinter(os, "TLoginReply")("Status", v.Status)("UserNumber", v.UserNumber)("Description",
                                                                                     v.Description);
}

inline void PrintTo(const TMeetingChange& v, std::ostream* os)
{
    TFieldPrinter(os, "TMeetingChange")("Command", v.Command)("Type", v.Type)("Id", v.Id)("Title", v.Title)(
        "Creator", v.Creator)("Added", v.Added)("Removed", v.Removed)("Final", v.Final);
}

inline void PrintTo(const TListRecord& v, std::ostream* os)
{
    TFieldPrinter(os, "TListRecord")("Name", v.Name)("View", v.View)("Fix", v.Fix)("HasFix", v.HasFix)(
        "Single", v.Single)("HasSingle", v.HasSingle)("Content", v.Content)("Ids", v.Ids)(
        "Describe", v.Describe)("NoPassed", v.NoPassed)("HasNoPassed", v.HasNoPassed);
}

inline void PrintTo(const TMeetingList& v, std::ostream* os)
{
    // Records print element by element through the TListRecord overload above.
    TFieldPrinter(os, "TMeetingList")("HasRoot", v.HasRoot)("Records", v.Records);
}

inline void PrintTo(const TMeetingLists& v, std::ostream* os)
{
    // Each of the three lists prints its TMeetingList values, and those print their TListRecord
    // values.
    TFieldPrinter(os, "TMeetingLists")("Rooms", v.Rooms)("Chats", v.Chats)("Votes", v.Votes);
}

inline void PrintTo(const TOrgRecord& v, std::ostream* os)
{
    // Kind indexes this table directly, so it must be 0, 1 or 2 (GroupStart, GroupEnd, User).
    static const char* const kinds[] = {"GroupStart", "GroupEnd", "User"};
    // Fields holds QStringView values; they are turned into a QStringList of owned strings so that
    // they print through the list printer.
    QStringList fields;
    for (const QStringView field : v.Fields)
        fields << field.toString();
    TFieldPrinter(os, "TOrgRecord")("Kind", kinds[v.Kind])("Id", v.Id.toString())("Name", v.Name)(
        "Type", v.Type)("HasName", v.HasName)("Fields", fields);
}

inline void PrintTo(const TOrganisation& v, std::ostream* os)
{
    TFieldPrinter(os, "TOrganisation")("HasRoot", v.HasRoot)("Records", v.Records);
}

inline void PrintTo(const TPicture& v, std::ostream* os)
{
    TFieldPrinter(os, "TPicture")("Id", v.Id)("Picture", v.Picture);
}

inline void PrintTo(const TOwnPresence& v, std::ostream* os)
{
    TFieldPrinter(os, "TOwnPresence")("Status", v.Status);
}

inline void PrintTo(const TPresence& v, std::ostream* os)
{
    TFieldPrinter(os, "TPresence")("Key", v.Key)("Status", v.Status)("Ip", v.Ip)("Port", v.Port)(
        "GatewayHost", v.GatewayHost);
}

// Taken by value and printed as the bare name without braces, because it is a single enum value
// inside TProfileChange. Its underlying value indexes the table: 0 Unchanged, 1 Removed, 2
// Changed.
inline void PrintTo(TProfileChange::TPicture v, std::ostream* os)
{
    static const char* const names[] = {"Unchanged", "Removed", "Changed"};
    *os << names[static_cast<int>(v)];
}

inline void PrintTo(const TProfileChange& v, std::ostream* os)
{
    // Picture prints through the enum overload above.
    TFieldPrinter(os, "TProfileChange")("Id", v.Id)("Picture", v.Picture)("Name", v.Name)(
        "Nickname", v.Nickname)("Sex", v.Sex)("Phone", v.Phone)("Mobile", v.Mobile);
}

inline void PrintTo(const TProfileElements& v, std::ostream* os)
{
    TFieldPrinter(os, "TProfileElements")("Name", v.Name)("Nickname", v.Nickname)("Sex", v.Sex)(
        "Phone", v.Phone)("Mobile", v.Mobile);
}

inline void PrintTo(const TProfileFields& v, std::ostream* os)
{
    TFieldPrinter(os, "TProfileFields")("Name", v.Name)("Sex", v.Sex)("Email", v.Email)("Phone", v.Phone)(
        "Mobile", v.Mobile)("Fax", v.Fax)("EmergencyPhone", v.EmergencyPhone)("Password", v.Password)(
        "PictureIndex", v.PictureIndex);
}

inline void PrintTo(const TSendFailure& v, std::ostream* os)
{
    TFieldPrinter(os, "TSendFailure")("Number", v.Number)("Code", v.Code);
}

inline void PrintTo(const TSendResult& v, std::ostream* os)
{
    TFieldPrinter(os, "TSendResult")("ActionId", v.ActionId)("Kind", v.Kind)("SuccessText", v.SuccessText)(
        "Successes", v.Successes)("Failures", v.Failures);
}

inline void PrintTo(const TServerParameter& v, std::ostream* os)
{
    TFieldPrinter(os, "TServerParameter")("Name", v.Name)("Value", v.Value);
}

inline void PrintTo(const TServerParameters& v, std::ostream* os)
{
    TFieldPrinter(os, "TServerParameters")("Entries", v.Entries);
}

inline void PrintTo(const TVideoMeetingMembers& v, std::ostream* os)
{
    TFieldPrinter(os, "TVideoMeetingMembers")("ConfId", v.ConfId)("Members", v.Members);
}

inline void PrintTo(const TVideoMeetingGroups& v, std::ostream* os)
{
    TFieldPrinter(os, "TVideoMeetingGroups")("Groups", v.Groups);
}

inline void PrintTo(const TVoteChange& v, std::ostream* os)
{
    TFieldPrinter(os, "TVoteChange")("Kind", v.Kind)("Id", v.Id)("Title", v.Title)("Creator", v.Creator)(
        "Voters", v.Voters)("MultiChoice", v.MultiChoice)("Content", v.Content)("Options", v.Options);
}

inline void PrintTo(const TVoteState& v, std::ostream* os)
{
    TFieldPrinter(os, "TVoteState")("VoteId", v.VoteId)("Ballots", v.Ballots);
}

} // namespace command
