#pragma once
// Reply 108, the server's verdict on a text it checked: 描述 (Base64, code page 936).
#include <QString>
#include <optional>

namespace command {

struct TContentCheck {
    QString Text; // decoded and cut to the display bound
    bool operator==(const TContentCheck&) const = default;
};

// Every body decodes; a missing 描述 is an empty text.
std::optional<TContentCheck> DecodeContentCheck(const QString& body);

} // namespace command
