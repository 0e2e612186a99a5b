#pragma once
// Reply 122, the meeting-room, multi-person chat and vote lists: each an XML document of
// <group> elements (DecodeMeetingLists cuts them out of the reply).
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

namespace command {

// One <group> of a list.
struct TListRecord {
    QString Name, View, Fix, Single, Content;
    bool HasFix = false, HasSingle = false;
    QStringList Ids; // rooms and chats: each <id>; votes: the <id>s of the first <all>
    QString Describe, NoPassed;
    bool HasNoPassed = false;
    bool operator==(const TListRecord&) const = default;
};

struct TMeetingList {
    bool HasRoot = false; // false: the document has no <root> element and loads nothing
    std::vector<TListRecord> Records;
    // The document read: the directory keeps a chat or vote whose name it still holds
    // anywhere. Not part of the value.
    QString Text;
    bool operator==(const TMeetingList& other) const
    {
        return HasRoot == other.HasRoot && Records == other.Records;
    }
};

// A meeting-room or chat list; a vote list (its members under <all>, its options in
// <describe>, who has not voted in <nopassed>). Nothing for XML that is not well-formed or
// out of bounds (the reason in refusal when given).
std::optional<TMeetingList> DecodeMeetingList(const QString& body, QString* refusal = nullptr);
std::optional<TMeetingList> DecodeVoteList(const QString& body, QString* refusal = nullptr);

// Reply 122 whole: its three lists (会议员工列表, 多人聊天列表, 投票列表), each cut out of the
// reply and read as a document of its own.
struct TMeetingLists {
    // In the order the directory loads them. A list that is refused ends the reply: it and
    // those after it are missing.
    std::optional<TMeetingList> Rooms, Chats, Votes;
    bool operator==(const TMeetingLists&) const = default;
};

// Nothing when the first list is refused; each refusal is logged.
std::optional<TMeetingLists> DecodeMeetingLists(const QString& body);

} // namespace command
