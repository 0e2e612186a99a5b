/*
 * Lays the composer's frames on a timeline and answers which one is due. Start records, for each
 * frame with a picture or non-blank text, the clock time when its showing ends. FrameAt walks
 * those end times in order, and skipped frames take no time.
 */
#include "services/mms/MmsPreview.h"

#include "services/mms/MmsComposer.h"

namespace mms {

void TPreview::Start(const TComposer& composer, qint64 now)
{
    m_frames.clear();
    qint64 until = now;
    for (int frame = 1; frame <= MaxFrames; ++frame) {
        const TComposer::TSlot& slot = composer.Frame(frame);
        if (slot.Picture.isNull() && slot.Text.trimmed().isEmpty())
            continue;
        // End times add up: frames of 2 s and 3 s started at 1000 end at 3000 and 6000.
        until += qint64(slot.Seconds) * 1000;
        m_frames << TShown{frame, until};
    }
}

int TPreview::FrameAt(qint64 now)
{
    for (const TShown& shown : std::as_const(m_frames))
        if (now < shown.Until)
            return shown.Frame;
    // Past the last end time the list is emptied, so Running turns false.
    m_frames.clear();
    return 0;
}

} // namespace mms
