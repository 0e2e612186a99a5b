#pragma once
// Text in code page 936, the encoding of every file and packet body the program exchanges.
#include <QByteArray>
#include <QString>

namespace gbk {

// Unicode -> code page 936. Characters the code page lacks become '?'.
QByteArray encode(const QString& text);
// Code page 936 -> Unicode. Invalid sequences become U+FFFD.
QString decode(const QByteArray& bytes);
// The byte length of text once encoded.
int byteLength(const QString& text);
// Cuts encoded bytes to at most maxBytes without splitting a double-byte character.
QByteArray truncateBytes(const QByteArray& bytes, int maxBytes);
// Cuts text so that its encoded form has at most maxBytes bytes, whole characters only.
QString truncate(const QString& text, int maxBytes);

} // namespace gbk
