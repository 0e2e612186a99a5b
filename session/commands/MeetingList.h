#pragma once
// Reply 122, the meeting-room, multi-person chat and vote lists: each an XML document of
// <group> elements (the dispatcher cuts them out of the reply).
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
    bool operator==(const TMeetingList&) const = default;
};

// A meeting-room or chat list; a vote list (its members under <all>, its options in
// <describe>, who has not voted in <nopassed>). Nothing for XML that is not well-formed or
// out of bounds (the reason in refusal when given).
std::optional<TMeetingList> DecodeMeetingList(const QString& body, QString* refusal = nullptr);
std::optional<TMeetingList> DecodeVoteList(const QString& body, QString* refusal = nullptr);

} // namespace command
