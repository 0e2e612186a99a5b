#pragma once
// Value forms of request bodies: the XML frame, Base64 of text, the time format of the
// protocol and plain elements. Base64 and entity escaping themselves are in QvCodec.
#include <QDateTime>
#include <QString>

namespace qvbody {

// Opening of every request and peer body; the body ends with Tail.
inline constexpr char Head[] = "<?xml version=\"1.0\" encoding=\"GB2312\"?><root>";
inline constexpr char Tail[] = "</root>";

// Base64 (with its CR LF after every 76 characters) of the text in code page 936.
QString Base64Text(const QString& text);
// Base64 (with its line breaks) of raw bytes, as text.
QString Base64Bytes(const QByteArray& bytes);
// "yyyy-mm-dd hh:nn:ss".
QString FormatTime(const QDateTime& time);
// "<tag>" value "</tag>".
QString Element(const QString& tag, const QString& value);

} // namespace qvbody
