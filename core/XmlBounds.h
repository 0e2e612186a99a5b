#pragma once
// Limits for XML that arrives from outside (pushed lists, service answers, peers' folder
// descriptions, files the user opens). Readers check them before they build anything, so a
// hostile body is refused with a reason instead of exhausting the memory or the stack or
// holding the main thread for minutes.
#include <QByteArray>
#include <QString>
#include <QStringView>

namespace xmlbounds {
constexpr int MaxDepth = 256;                    // elements open at once
constexpr qsizetype MaxChars = 32 * 1024 * 1024; // as large as a packet body may inflate
} // namespace xmlbounds

// Empty when the text has at most maxChars characters, declares no document type of its own
// (XmlDtdViolation) and its elements nest at most maxDepth deep; otherwise why it is refused.
// The text is read by a streaming reader (no recursion) that stops at the first element past
// the limit; whether the text is well-formed is left to the caller's parser.
QString XmlBoundsViolation(const QString& text, int maxDepth = xmlbounds::MaxDepth,
                           qsizetype maxChars = xmlbounds::MaxChars);

// Empty when the text declares no document type with declarations of its own ("<!DOCTYPE r
// [ ... ]>"); otherwise why it is refused. Its entities are what turn megabytes into
// gigabytes once read: a few thousand characters referred to millions of times, each
// reference within every per-entity limit. Nothing that comes from outside needs them. The
// text is scanned as it stands (comments, CDATA sections and instructions skipped, nothing
// expanded), wherever the declaration stands: the reader takes one inside an element too.
// Readers that bound size and depth themselves call this one directly.
QString XmlDtdViolation(QStringView text);
// The same for bytes, in every encoding the reader could take them in: ASCII-compatible as
// they stand, UTF-16 or UTF-32 by their byte order mark or first '<', and the encoding their
// declaration names.
QString XmlDtdViolation(const QByteArray& bytes);
