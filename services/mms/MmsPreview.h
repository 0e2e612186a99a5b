#pragma once
// The preview of an MMS: the frames that have a picture or a text, one after the other,
// each for its seconds, on the program's clock. The editor asks which frame is due on
// every tick of its timer.
#include <QList>

namespace mms {

class TComposer;

class TPreview {
public:
    // Starts at now (milliseconds of AppClock) with the composer's frames.
    void Start(const TComposer& composer, qint64 now);
    void Stop() { m_frames.clear(); }
    bool Running() const { return !m_frames.isEmpty(); }
    // The frame due at now (1..10); 0 when the show is over (or was never started), which
    // also stops it.
    int FrameAt(qint64 now);

private:
    struct TShown {
        int Frame;
        qint64 Until;
    };
    QList<TShown> m_frames;
};

} // namespace mms
