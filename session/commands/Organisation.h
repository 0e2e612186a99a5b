#pragma once
// Reply 121, the organisation: departments and their users as an XML document. Read in one
// pass without recursion; a document larger or nested deeper than core/XmlBounds allows is
// refused.
#include <QString>
#include <QStringView>
#include <deque>
#include <optional>
#include <vector>

namespace command {

// The child elements of a user, in this order.
enum TUserField { XM, NC, TX, SEX, ZT, IP, PT, MOBILE, TEL, FX, EM, ZW, GIP, UserFieldCount };

// One step of the organisation in document order: a department opens, a user, a department
// closes. Texts are as the document holds them (Base64 fields not decoded). A user's id and
// fields are views into the TOrganisation they came from: a list of ten thousand users is
// read without a copy of each text, so they are copied only where they are kept.
struct TOrgRecord {
    enum Kind { GroupStart, GroupEnd, User } Kind = GroupStart;
    QStringView Id; // department or user id attribute
    QString Name;   // department name attribute
    QString Type;   // department type attribute
    bool HasName = false;
    QStringView Fields[UserFieldCount]; // the first of each user child element, empty when missing
    bool operator==(const TOrgRecord&) const = default;
};

struct TOrganisation {
    bool HasRoot = false; // false: the document has no <root> element and loads nothing
    std::vector<TOrgRecord> Records;
    // What the views of the records point into: the document itself, and the texts the
    // reader had to put together (entities, split text).
    QString Text;
    std::deque<QString> Pieces;
    // Equal when the records are: where their texts are kept is not part of the value.
    bool operator==(const TOrganisation& other) const
    {
        return HasRoot == other.HasRoot && Records == other.Records;
    }
};

// Nothing for XML that is not well-formed or out of bounds (the reason in refusal when
// given); an empty document, or one of another kind, has no root. Characters up to a space
// at either end are cut first: Text is empty when nothing else came.
std::optional<TOrganisation> DecodeOrganisation(const QString& body, QString* refusal = nullptr);

} // namespace command
