/*
 * Cuts outside text to a character budget and checks that ids are short decimal numbers.
 */
#include "core/DisplayBounds.h"

namespace displaybounds {

QString Bounded(const QString& value, int maxChars)
{
    if (maxChars < 1)
        return {};
    if (value.size() <= maxChars)
        return value;
    // One character is reserved for the ellipsis: "abcdefg" with maxChars 5 gives "abcd…".
    qsizetype keep = maxChars - 1;
    // Keeps a surrogate pair whole by cutting one character earlier, so the result can be one
    // character shorter than maxChars.
    if (keep > 0 && value.at(keep - 1).isHighSurrogate())
        --keep;
    return value.left(keep) + QChar(0x2026);
}

bool IsNumericId(const QString& id)
{
    // An id longer than IdDigits is refused before its characters are scanned.
    if (id.isEmpty() || id.size() > IdDigits)
        return false;
    for (const QChar c : id)
        if (c < u'0' || c > u'9')
            return false;
    return true;
}

} // namespace displaybounds
