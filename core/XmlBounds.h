#pragma once
// Limits for XML that arrives from outside (pushed lists, service answers). Readers check
// them before they build anything, so a hostile body is refused with a reason instead of
// exhausting the stack or holding the main thread for minutes.
#include <QString>

namespace xmlbounds {
constexpr int MaxDepth = 256;                    // elements open at once
constexpr qsizetype MaxChars = 32 * 1024 * 1024; // as large as a packet body may inflate
} // namespace xmlbounds

// Empty when the text has at most maxChars characters and its elements nest at most
// maxDepth deep; otherwise why it is refused. The text is read by a streaming reader
// (no recursion) that stops at the first element past the limit; whether the text is
// well-formed is left to the caller's parser.
QString XmlBoundsViolation(const QString& text, int maxDepth = xmlbounds::MaxDepth,
                           qsizetype maxChars = xmlbounds::MaxChars);
