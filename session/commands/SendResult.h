#pragma once
// Command 106, the answer to one mass send: the action's sequence number (10 digits), the
// send kind (3 digits), then 成功列表 (numbers joined by ",") and 失败列表 (items
// "number:code" joined by ",").
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace command {

struct TSendFailure {
    QString Number;
    int Code = 0; // the service's result code
    bool operator==(const TSendFailure&) const = default;
};

struct TSendResult {
    qint64 ActionId = 0;
    int Kind = 0;
    QString SuccessText; // 成功列表 as received (bounded)
    QStringList Successes;
    QList<TSendFailure> Failures;
    bool operator==(const TSendResult&) const = default;
};

// Longest list text taken from one answer (a request carries at most a few hundred numbers).
constexpr qsizetype MaxSendListChars = 64 * 1024;

// Empty when the first 10 characters are not a number.
std::optional<TSendResult> DecodeSendResult(const QString& body);

} // namespace command
