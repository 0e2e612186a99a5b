// TQvClient: splitting and counting of long SMS texts for the messaging windows.
#include "core/SmsParts.h"
#include "core/U_BaseClass.h"

int TQvClient::PartCapacity(int segmentLength) const
{
    return smsparts::PartCapacity(segmentLength);
}

int TQvClient::PartCount(int characters, int segmentLength) const
{
    return smsparts::PartCount(characters, segmentLength);
}

void TQvClient::SplitLongSms(const QString& text, QStringList& target, int segmentLength, bool tagFirst)
{
    // Tags follow the pieces at the PHS length; an unset PHS length means its default.
    const int phs = PhsSmsLength > 0 ? PhsSmsLength : smsparts::DefaultPhsLength;
    target = smsparts::SplitLines(text, segmentLength, tagFirst, phs);
}

TQvClient::TSmsCount TQvClient::SmsCountText(const QString& text, int sendKind)
{
    smsparts::ApplyDefaultLengths(MobileSmsLength, UnicomSmsLength, PhsSmsLength);
    const smsparts::TSmsCount c =
        smsparts::CountText(text, sendKind, MobileSmsLength, UnicomSmsLength, PhsSmsLength);
    TSmsCount out;
    out.Characters = c.Characters;
    out.MobileParts = c.MobileParts;
    out.UnicomParts = c.UnicomParts;
    out.PhsParts = c.PhsParts;
    out.DisplayText = c.Display;
    return out;
}
