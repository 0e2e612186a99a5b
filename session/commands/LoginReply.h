#pragma once
// Command 120, the reply to a login: its status, the user's number and the status text
// (the profile on success, "host:port" of a redirect, the versions of a refused version).
#include <QString>
#include <optional>

namespace command {

struct TLoginReply {
    int Status = 1;        // 状态, low 8 bits; 1 when the body has none
    qint64 UserNumber = 0; // 用户编号; 0 when it is not a number
    QString Description;   // 状态描述 as it came
    bool operator==(const TLoginReply&) const = default;
};

// Nothing when 状态 is not a number, or when it accepts the login without a positive
// 用户编号 (such a reply is ignored).
std::optional<TLoginReply> DecodeLoginReply(const QString& body);

} // namespace command
