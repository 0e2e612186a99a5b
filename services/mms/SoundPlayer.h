#pragma once
// The sound of an MMS is played through this interface: the program's player uses Qt
// Multimedia; a machine without an audio device (and every test) puts another one in.
#include <QString>
#include <functional>
#include <memory>

namespace mms {

class ISoundPlayer {
public:
    virtual ~ISoundPlayer() = default;
    // Starts the file from its beginning (a file that cannot be played stays silent).
    virtual void Play(const QString& path) = 0;
    virtual void Stop() = 0;
    // The length of the file playing, in milliseconds; 0 while not known.
    virtual qint64 Duration() const = 0;
};

// Makes the player of an editor or a sound window; replaceable (tests put a fake here).
extern std::function<std::unique_ptr<ISoundPlayer>()> MakeSoundPlayer;

// "mm:ss" of a length in milliseconds.
QString LengthText(qint64 ms);

} // namespace mms
