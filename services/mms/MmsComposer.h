#pragma once
// The MMS being composed in the editor: ten frames, the current one, the sound and the running
// size against the limit. No window: the editor shows what this holds and saves its draft.
#include "services/mms/MmsFile.h"

#include <QImage>
#include <QString>
#include <array>

namespace mms {

class TComposer {
public:
    struct TSlot {
        QImage Picture; // null: no picture
        QString Text;   // lines separated by CR LF
        int Seconds = 0;
        qint64 PictureSize = 0; // bytes of the picture as saved
    };

    // Frames are numbered 1 to MaxFrames; numbers outside are brought into range.
    int Current() const { return m_current; }
    void Select(int frame);
    // "<<" from frame 1 goes to the last frame, ">>" from the last to frame 1.
    void Previous();
    void Next();

    TSlot& Frame(int frame);
    const TSlot& Frame(int frame) const;
    // Sets a frame's picture; its size is that of the picture saved as JPEG.
    void SetPicture(int frame, const QImage& picture);
    void ClearPicture(int frame);
    void ClearText(int frame);

    const QString& Sound() const { return m_sound; }
    void SetSound(const QString& path) { m_sound = path; }
    void ClearSound() { m_sound.clear(); }
    // The sound's size now; a sound that vanished counts 0 bytes.
    qint64 SoundSize() const;

    // Pictures and sound; texts and the file itself are not counted.
    qint64 Total() const;
    bool OverLimit(qint64 limit) const { return Total() > limit; }

    // A file read into the editor: its frames take frames 1 upwards, the frames after them keep
    // what they held; the sound is the file's.
    void Load(const TMms& mms);
    // The frames in order, for saving.
    TDraft Draft() const;

    // The name a file is saved under: ".mms" appended unless it ends so, in any letter case.
    static QString WithExtension(const QString& name);
    // A cut picture within the bound of a frame (320 wide, 240 high), each side on its own,
    // resampled without smoothing.
    static QImage Bounded(const QImage& picture);
    static constexpr int MaxWidth = 320;
    static constexpr int MaxHeight = 240;
    static qint64 JpegSize(const QImage& picture);

private:
    static int InRange(int frame);
    std::array<TSlot, MaxFrames> m_frames;
    int m_current = 1;
    QString m_sound;
};

} // namespace mms
