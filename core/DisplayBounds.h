#pragma once
// Values that come from outside (pushes, replies, peers) are shown bounded: a window never
// lays out an unbounded text. Names in lists, trees, captions and notices are cut to
// CaptionChars; where the user asks for the whole value (a details window, a tooltip) it is
// shown up to WholeChars. A cut value ends with "…". Ids of colleagues are numbers; a
// value that is not one is refused by whoever reads it (a logged drop).
#include <QString>

namespace displaybounds {

constexpr int CaptionChars = 128;
constexpr int WholeChars = 4096;
constexpr int IdDigits = 20;

// The value, or its first maxChars - 1 characters and "…" (a pair of surrogates is never
// split). Costs at most maxChars whatever the value's length.
QString Bounded(const QString& value, int maxChars = CaptionChars);
// One to IdDigits decimal digits.
bool IsNumericId(const QString& id);

} // namespace displaybounds
