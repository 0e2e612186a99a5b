#pragma once
// Reply 132, the contact-list check: 标记值, a number that changes with the colleague list.
#include <QString>
#include <optional>

namespace command {

struct TListMark {
    int Mark = 0; // 0 when 标记值 is missing or not a number
    bool operator==(const TListMark&) const = default;
};

// Every body decodes.
std::optional<TListMark> DecodeListMark(const QString& body);

} // namespace command
