#pragma once
// Encodings of packet bodies: Base64 with line breaks, the entities of rich-text content,
// and zlib streams. Free functions without state; safe on any thread.
#include <QByteArray>
#include <QString>

namespace qvcodec {

// Standard Base64 with "=" fill; CR LF after every 76 output characters, also at the
// very end when the output length is a multiple of 76. Empty input gives empty output.
QByteArray Base64Encode(const QByteArray& data);
// Decodes Base64, skipping line breaks and blanks. Invalid characters are skipped too.
QByteArray Base64Decode(const QByteArray& text);

// "&", "<", ">" and the double quote as "&amp;", "&lt;", "&gt;", "&quot;".
QString EscapeRichText(const QString& text);
// The reverse of EscapeRichText (only those four entities).
QString UnescapeRichText(const QString& text);

// A zlib stream (header, deflate data, Adler-32) at the default compression level.
QByteArray Compress(const QByteArray& data);
// Inflates a whole zlib stream into out. False when the stream is damaged, truncated,
// or would inflate to more than maxSize bytes.
bool Inflate(const QByteArray& data, QByteArray& out, qsizetype maxSize);

} // namespace qvcodec
