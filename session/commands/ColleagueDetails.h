#pragma once
// Reply 125, the details of a colleague: id, then Base64 texts (code page 936) and 性别.
#include <QString>
#include <optional>

namespace command {

struct TColleagueDetails {
    QString Id;
    QString Name;
    QString NickName;
    QString Department;
    QString Post; // trailing digits cut
    QString Email;
    QString Phone;
    QString Mobile;
    QString Fax;
    QString EmergencyPhone;
    bool Female = false; // 性别 "false"
    bool operator==(const TColleagueDetails&) const = default;
};

// Nothing (with a log line) when the id is not a number.
std::optional<TColleagueDetails> DecodeColleagueDetails(const QString& body);

} // namespace command
