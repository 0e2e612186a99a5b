#pragma once
// Reply 105, the account's balances: 状态, then the count of each service the body gives.
#include <QString>
#include <optional>

namespace command {

struct TBalance {
    int Status = 1; // the low byte of 状态; 1 when the body has none
    // Each balance the body gives, read in this order until a value does not read as a
    // number: that one and those after it are missing.
    std::optional<int> Sms, Fax;
    std::optional<qint64> Voip;
    std::optional<bool> VoipOk;
    std::optional<int> VideoMeetings;
    std::optional<bool> VideoMeetingOk;
    std::optional<qint64> Money;
    std::optional<int> VoiceSms;
    bool operator==(const TBalance&) const = default;
};

// Nothing (with a log line) when 状态 is there but not a number.
std::optional<TBalance> DecodeBalance(const QString& body);

} // namespace command
