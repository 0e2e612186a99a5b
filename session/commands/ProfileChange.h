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
    // The profile elements as they came, for the directory's reader of names and phones.
    QString Elements;
};

// Nothing (with a log line) when the id is not a number.
std::optional<TProfileChange> DecodeProfileChange(const QString& body);

} // namespace command
