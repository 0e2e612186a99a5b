#include "services/mms/SoundPlayer.h"

#include <QAudioOutput>
#include <QMediaPlayer>
#include <QUrl>

namespace mms {

namespace {

// The media player and its output are made on the first play, so that a window that never
// plays opens no audio device.
class TMediaSoundPlayer final : public ISoundPlayer {
public:
    void Play(const QString& path) override
    {
        if (!m_player) {
            m_player = std::make_unique<QMediaPlayer>();
            m_output = std::make_unique<QAudioOutput>();
            m_player->setAudioOutput(m_output.get());
        }
        m_player->stop();
        m_player->setSource(QUrl::fromLocalFile(path));
        m_player->play();
    }
    void Stop() override
    {
        if (m_player)
            m_player->stop();
    }
    qint64 Duration() const override { return m_player ? m_player->duration() : 0; }

private:
    std::unique_ptr<QAudioOutput> m_output;
    std::unique_ptr<QMediaPlayer> m_player;
};

} // namespace

std::function<std::unique_ptr<ISoundPlayer>()> MakeSoundPlayer = [] {
    return std::unique_ptr<ISoundPlayer>(std::make_unique<TMediaSoundPlayer>());
};

QString LengthText(qint64 ms)
{
    const qint64 seconds = std::max<qint64>(ms, 0) / 1000;
    return QStringLiteral("%1:%2")
        .arg(seconds / 60, 2, 10, QLatin1Char('0'))
        .arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

} // namespace mms
