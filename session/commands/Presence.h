#pragma once
// Commands 23 and 123, a colleague's presence changed: 本人id, zt, ip, pt and gip.
#include <QString>
#include <optional>

namespace command {

struct TPresence {
    QString Key; // the id in decimal ("0" when it does not read as a number)
    QString Status, Ip, Port;
    QString GatewayHost; // of gip (see GatewayHost)
    bool operator==(const TPresence&) const = default;
};

// Every body decodes; missing elements are empty.
std::optional<TPresence> DecodePresence(const QString& body);

// The presence of one's own id (the user's own change): only the key and the status.
TPresence OwnPresenceChange(const QString& userId, int status);

// The gateway host of a gip text: the last character dropped, then what stands before the
// first ":" (nothing when there is no ":").
QString GatewayHost(const QString& gip);

} // namespace command
