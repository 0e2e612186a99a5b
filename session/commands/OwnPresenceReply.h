#pragma once
// Reply 123, the answer to a change of the user's own presence: the receive thread puts the
// new presence digit before the reply's body.
#include <QString>
#include <optional>

namespace command {

struct TOwnPresence {
    int Status = 0; // the leading digit; 0 when the body does not start with one
    bool operator==(const TOwnPresence&) const = default;
};

// Every body decodes.
std::optional<TOwnPresence> DecodeOwnPresence(const QString& body);

} // namespace command
