#pragma once
// Value encodings of request bodies: the XML frame, Base64 with its line breaks, entity
// escaping and the time format of the protocol.
#include <QByteArray>
#include <QDateTime>
#include <QString>

namespace qvbody {

// Opening of every request and peer body; the body ends with Tail.
inline constexpr char Head[] = "<?xml version=\"1.0\" encoding=\"GB2312\"?><root>";
inline constexpr char Tail[] = "</root>";

// Standard Base64 with "=" fill; a CR LF follows every 76 output characters, also at the
// very end when the output length is a multiple of 76. Empty input gives empty output.
QByteArray Base64Lines(const QByteArray& bytes);
// Base64Lines of the text in code page 936, as text.
QString Base64Text(const QString& text);
// "&", "<", ">" and the double quote replaced by their entities.
QString EscapeXml(const QString& text);
// "yyyy-mm-dd hh:nn:ss".
QString FormatTime(const QDateTime& time);
// "<tag>" value "</tag>".
QString Element(const QString& tag, const QString& value);

} // namespace qvbody
