#pragma once
// Reads RTF into a message content: a tokenizer with a group stack, font and colour
// tables, {\* ...} destinations skipped (except the project's own object group),
// \'xx pairs joined before decoding as code page 936, \uN with \ucN skipping, \bin,
// and pictures of \pict groups (PNG, JPEG, DIB; others become a placeholder text) and
// of \object groups through their \result. Every length and the nesting depth are
// bounded: bad input gives what could be read plus an error, never a crash.
#include "conversations/MessageModel.h"

struct RtfReadLimits {
    int maxDepth = 200;                    // nested groups
    qsizetype maxInput = 64 * 1024 * 1024; // bytes of RTF
    qsizetype maxPicture = 16 * 1024 * 1024;
    qsizetype maxText = 8 * 1024 * 1024; // characters of text
};

struct RtfReadResult {
    MessageContent content;
    bool ok = false; // the input was RTF and read to its end
    QString error;   // why not, when !ok
};

RtfReadResult ReadRtf(const QByteArray& rtf, const RtfReadLimits& limits = RtfReadLimits());

// True when the bytes start like an RTF document.
bool LooksLikeRtf(const QByteArray& bytes);
