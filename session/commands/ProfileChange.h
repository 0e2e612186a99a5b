#pragma once
// Command 24, a colleague changed the profile: pushed by the server or a peer, or made
// from an accepted change of the user's own.
#include <QString>
#include <optional>

namespace command {

struct TProfileChange {
    enum class TPicture {
        Unchanged, // no <头像序号>: the other fields changed
        Removed,   // <头像序号> below 1 or not a number: the default picture again
        Changed,   // a new picture waits on the server (reply 134)
    };
    QString Id; // the colleague, a number
    TPicture Picture = TPicture::Unchanged;
    // What the directory shows of the colleague (see TProfileElements).
    std::optional<QString> Name, Nickname, Sex, Phone, Mobile;
    bool operator==(const TProfileChange&) const = default;
};

// The elements a colleague's profile change (24) and the user's own profile in the login
// reply (120) share, each only when the body has both its tags: name, nickname, phone and
// mobile decoded, sex as written ("false": a woman).
struct TProfileElements {
    std::optional<QString> Name, Nickname, Sex, Phone, Mobile;
    bool operator==(const TProfileElements&) const = default;
};
TProfileElements DecodeProfileElements(const QString& body);

// Nothing (with a log line) when the id is not a number.
std::optional<TProfileChange> DecodeProfileChange(const QString& body);

// The fields of a profile fragment (the elements of command 24), each present only when
// its element is: what an accepted change of the user's own profile sets.
struct TProfileFields {
    std::optional<QString> Name; // 姓名, decoded
    std::optional<int> Sex;      // 性别: 0 for "true", 1 otherwise
    std::optional<QString> Email;
    std::optional<QString> Phone;
    std::optional<QString> Mobile;
    std::optional<QString> Fax;
    std::optional<QString> EmergencyPhone;
    std::optional<QString> Password;     // 密码, decoded
    std::optional<QString> PictureIndex; // 头像序号, trimmed
    bool operator==(const TProfileFields&) const = default;
};
TProfileFields DecodeProfileFields(const QString& elements);

} // namespace command
