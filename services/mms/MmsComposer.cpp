/*
 * Holds ten frame slots, the current frame number and the sound path. Every frame number goes
 * through InRange, so any int maps to a slot. Total adds picture sizes recorded when pictures are
 * set or loaded to the sound file's size, read at the time of the call.
 */
#include "services/mms/MmsComposer.h"

#include <QBuffer>
#include <QFileInfo>
#include <algorithm>

namespace mms {

int TComposer::InRange(int frame)
{
    // For example, 0 gives 1 and 12 gives MaxFrames (10).
    return std::clamp(frame, 1, MaxFrames);
}

void TComposer::Select(int frame)
{
    m_current = InRange(frame);
}

void TComposer::Previous()
{
    // Going back from frame 1 wraps to frame 10, and forward from 10 wraps to 1.
    m_current = m_current == 1 ? MaxFrames : m_current - 1;
}

void TComposer::Next()
{
    m_current = m_current == MaxFrames ? 1 : m_current + 1;
}

TComposer::TSlot& TComposer::Frame(int frame)
{
    // Frame 1 is slot 0.
    return m_frames[size_t(InRange(frame) - 1)];
}

const TComposer::TSlot& TComposer::Frame(int frame) const
{
    return m_frames[size_t(InRange(frame) - 1)];
}

void TComposer::SetPicture(int frame, const QImage& picture)
{
    TSlot& slot = Frame(frame);
    slot.Picture = picture;
    // The size is measured once here by saving to memory, so Total does not re-encode pictures.
    slot.PictureSize = picture.isNull() ? 0 : JpegSize(picture);
}

void TComposer::ClearPicture(int frame)
{
    TSlot& slot = Frame(frame);
    slot.Picture = QImage();
    slot.PictureSize = 0;
}

void TComposer::ClearText(int frame)
{
    Frame(frame).Text.clear();
}

qint64 TComposer::SoundSize() const
{
    const QFileInfo info(m_sound);
    return !m_sound.isEmpty() && info.isFile() ? info.size() : 0;
}

qint64 TComposer::Total() const
{
    qint64 total = SoundSize();
    for (const TSlot& slot : m_frames)
        total += slot.PictureSize;
    return total;
}

void TComposer::Load(const TMms& mms)
{
    m_sound = mms.Sound;
    int frame = 1;
    for (const TFrame& read : mms.Frames) {
        // When a file has more than MaxFrames frames, the rest are ignored.
        if (frame > MaxFrames)
            break;
        TSlot& slot = Frame(frame++);
        slot.Picture = read.Picture.isEmpty() ? QImage() : QImage(read.Picture);
        // A loaded picture counts the size of its file on disk, not of a JPEG re-encoding.
        slot.PictureSize = slot.Picture.isNull() ? 0 : QFileInfo(read.Picture).size();
        slot.Text = read.Text;
        slot.Seconds = read.Seconds;
    }
}

TDraft TComposer::Draft() const
{
    TDraft draft;
    draft.Sound = m_sound;
    for (const TSlot& slot : m_frames)
        draft.Frames << TDraftFrame{slot.Picture, slot.Text, slot.Seconds};
    return draft;
}

QString TComposer::WithExtension(const QString& name)
{
    return name.endsWith(QLatin1String(".mms"), Qt::CaseInsensitive) ? name : name + QStringLiteral(".mms");
}

QImage TComposer::Bounded(const QImage& picture)
{
    if (picture.width() <= MaxWidth && picture.height() <= MaxHeight)
        return picture;
    // Each side is capped on its own: 640 x 200 becomes 320 x 200, changing the proportions.
    const int width = std::min(picture.width(), MaxWidth);
    const int height = std::min(picture.height(), MaxHeight);
    return picture.scaled(width, height, Qt::IgnoreAspectRatio, Qt::FastTransformation)
        .convertToFormat(QImage::Format_RGB888);
}

qint64 TComposer::JpegSize(const QImage& picture)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "JPG");
    return bytes.size();
}

} // namespace mms
