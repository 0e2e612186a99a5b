#pragma once
// Writes a message content as 7-bit RTF the way a rich-edit control does: code page
// 936 text as \'xx pairs, other characters as \uN with a '?' fallback, a font and a
// colour table, \li for indents, and pictures as \pict groups that carry the original
// bytes and the user value in an ignorable {\*\tavimoobj ...} destination.
#include "conversations/MessageModel.h"

QByteArray WriteRtf(const MessageContent& content);

// A rich form of 307200 bytes or more is not sent.
constexpr qsizetype MaxRichFormBytes = 307200;
