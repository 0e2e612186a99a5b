#pragma once
// Splitting a long SMS into numbered parts and counting parts per carrier class.
// Lengths are UTF-16 characters of the text as typed (a Chinese character counts 1).
// These are the pure rules behind TQvClient's SMS helpers; the client passes its
// carrier lengths in and stores the defaults back.
#include <QByteArray>
#include <QString>
#include <QStringList>

namespace smsparts {

// Characters per part when the carrier field holds no value (0 or less).
constexpr int DefaultMobileLength = 60;
constexpr int DefaultUnicomLength = 70;
constexpr int DefaultPhsLength = 45;
// Room kept in every part for its "(k)" tag.
constexpr int TagRoom = 3;
// The send kind of a long SMS: counted with a fixed 60 characters and no tag room.
constexpr int LongSmsKind = 70;
constexpr int LongSmsLength = 60;

// Characters of text per part: segment length - 3. Never below 1, so that a segment
// length of 3 or less still yields a finite split (one character per part).
int PartCapacity(int segmentLength);
// Parts for a text of n characters: 0 for an empty text, 1 when n <= segment length,
// else ceil(n / capacity).
int PartCount(int characters, int segmentLength);
// "(k)".
QString PartTag(int number);

// The joined bytes of the split, before Base64: one part is the text in code page 936;
// several parts are piece + tag (tag + piece when tagFirst is set and the segment length
// is not the PHS length), every part but the last followed by the bytes FD FF.
QByteArray SplitBytes(const QString& text, int segmentLength, bool tagFirst, int phsLength);
// The split as it goes on the wire: Base64 of SplitBytes with CR LF after every 76
// characters, as lines (one list entry per Base64 line).
QStringList SplitLines(const QString& text, int segmentLength, bool tagFirst, int phsLength);

// Base64, standard alphabet, CR LF after every 76 output characters (also at the very
// end when the output length is a multiple of 76).
QString Base64Lines(const QByteArray& bytes);

struct TSmsCount {
    int Characters = 0;
    int MobileParts = 0;
    int UnicomParts = 0;
    int PhsParts = 0;
    QString Display;
};

// Replaces a length of 0 or less by its carrier default.
void ApplyDefaultLengths(int& mobileLength, int& unicomLength, int& phsLength);
// Counts the text for the send kind with the three carrier lengths (defaults applied
// by the caller). The display text is what the SMS windows show under the editor.
TSmsCount CountText(const QString& text, int sendKind, int mobileLength, int unicomLength, int phsLength);

} // namespace smsparts
