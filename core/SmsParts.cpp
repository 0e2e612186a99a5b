/*
 * Counts and splits SMS text into parts sized for each carrier. A text longer than one segment is
 * cut into pieces of PartCapacity characters. Each piece gets a "(k)" tag, is encoded in code page
 * 936 and is joined to the others with PartEnd. SplitLines base64-encodes the joined bytes and
 * splits the result into lines. CountText reports the parts per carrier and the display text.
 * Character counts are QString lengths.
 */
#include "core/SmsParts.h"

#include "core/QvCodec.h"
#include "core/WriteLog.h"
#include "platform/Gbk.h"

namespace smsparts {

namespace {
// Placed between encoded parts, never after the last one.
const QByteArray PartEnd("\xFD\xFF", 2);
}

int PartCapacity(int segmentLength)
{
    return qMax(1, segmentLength - TagRoom);
}

// A text of up to segmentLength characters is one untagged part. Past that, each part loses
// TagRoom characters to its tag, and the count is n divided by the capacity, rounded up.
int PartCount(int characters, int segmentLength)
{
    if (characters <= 0)
        return 0;
    if (characters <= segmentLength)
        return 1;
    const int cap = PartCapacity(segmentLength);
    return (characters + cap - 1) / cap;
}

QString PartTag(int number)
{
    return QStringLiteral("(%1)").arg(number);
}

QByteArray SplitBytes(const QString& text, int segmentLength, bool tagFirst, int phsLength)
{
    // This only logs a warning; splitting goes on with a capacity of 1.
    if (segmentLength <= TagRoom)
        AppLog().Add(
            QStringLiteral("SMS split: segment length %1 leaves no room for text").arg(segmentLength));
    const int n = int(text.size());
    const int parts = PartCount(n, segmentLength);
    // A single part is sent as is, with no tag and no separator.
    if (parts <= 1)
        return gbk::encode(text);

    const int cap = PartCapacity(segmentLength);
    // The tag goes first only when tagFirst is set and this is not the PHS segment length;
    // otherwise it is appended.
    const bool tagBefore = tagFirst && segmentLength != phsLength;
    QByteArray joined;
    for (int k = 1; k <= parts; ++k) {
        // The last piece can be shorter than cap.
        const QString piece = text.mid((k - 1) * cap, cap);
        const QString item = tagBefore ? PartTag(k) + piece : piece + PartTag(k);
        joined += gbk::encode(item);
        if (k < parts)
            joined += PartEnd;
    }
    return joined;
}

QString Base64Lines(const QByteArray& bytes)
{
    return QString::fromLatin1(qvcodec::Base64Encode(bytes));
}

QStringList SplitLines(const QString& text, int segmentLength, bool tagFirst, int phsLength)
{
    // The base64 text is split at CR LF, and empty pieces are dropped.
    return Base64Lines(SplitBytes(text, segmentLength, tagFirst, phsLength))
        .split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
}

// A value of 0 or below means unset and takes the default.
void ApplyDefaultLengths(int& mobileLength, int& unicomLength, int& phsLength)
{
    if (mobileLength <= 0)
        mobileLength = DefaultMobileLength;
    if (unicomLength <= 0)
        unicomLength = DefaultUnicomLength;
    if (phsLength <= 0)
        phsLength = DefaultPhsLength;
}

TSmsCount CountText(const QString& text, int sendKind, int mobileLength, int unicomLength, int phsLength)
{
    TSmsCount c;
    c.Characters = int(text.size());
    if (c.Characters > 0) {
        if (sendKind == LongSmsKind) {
            // Long SMS: the carrier joins the parts itself, so no tag room is kept.
            const int parts = c.Characters <= LongSmsLength ? 1 : (c.Characters - 1) / LongSmsLength + 1;
            c.MobileParts = parts;
            c.UnicomParts = parts;
        } else {
            c.MobileParts = PartCount(c.Characters, mobileLength);
            c.UnicomParts = PartCount(c.Characters, unicomLength);
        }
        c.PhsParts = PartCount(c.Characters, phsLength);
    }
    // Built even for empty text, with every count 0.
    c.Display = QStringLiteral("发送内容(%1字,移动短信%2条;联通短信%3条;小灵通短信%4条)")
                    .arg(c.Characters)
                    .arg(c.MobileParts)
                    .arg(c.UnicomParts)
                    .arg(c.PhsParts);
    return c;
}

} // namespace smsparts
