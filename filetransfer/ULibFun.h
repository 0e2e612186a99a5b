#pragma once
// Small text helpers of the transfer library.
#include <QString>
#include <QStringList>

namespace transfer {

// Splits text at sep. The text after the last separator is a piece when not empty; a text
// ending in the separator gets an empty last piece. True when the count equals expected,
// or with expected 0 when there is at least one piece.
bool SplitFields(const QString& text, QStringList& list, int expected, QChar sep = u';');
// 1-based position of part in text at or after from; 0 when absent or either is empty.
int PosEx(const QString& part, const QString& text, int from = 1);
bool IsNumber(const QString& text, bool asFloat = false);
// The path with "/" appended unless it already ends in a separator.
QString IncludeBackslash(const QString& path);
// bytes / 1024 with three decimals and thousands separators, then the unit ("1,024.000KB").
QString SizeText(quint64 bytes, const QString& unit);
// The last component of a path ("/" or "\" separated).
QString LastComponent(const QString& path);
// The one rule for a file or folder name that came from outside (a received file or folder,
// an offline file) before it is joined under one of our folders: not empty or blanks alone,
// not "." or ".." (blanks around them too), no separator ("/", "\\", ":"), no control
// character and no direction control (IsDirectionControl).
bool IsSafeName(const QString& name);
// A character that changes the direction of the text around it: the marks U+061C, U+200E,
// U+200F, the embeddings and overrides U+202A-U+202E, the isolates U+2066-U+2069.
bool IsDirectionControl(QChar c);

} // namespace transfer
