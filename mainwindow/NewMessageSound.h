#pragma once
// The new-message sound: every received line asks for it, a burst of lines plays it once (once
// per turn of the event loop, see TTurnCall), and the file is looked up once per setting
// instead of checking the disk per line.
#include "core/TurnBatch.h"

#include <QObject>
#include <QString>
#include <functional>

class TNewMessageSound : public QObject {
public:
    // play: plays a file (the main window's PlaySoundFile).
    TNewMessageSound(QObject* parent, std::function<void(const QString& file)> play);
    void Request() { m_call.Request(); }

private:
    void Play();

    std::function<void(const QString&)> m_play;
    bool m_known = false; // the lookup below is for these settings
    bool m_on = false;
    QString m_configured, m_programDir, m_file;
    TTurnCall m_call{this, [this] { Play(); }};
};
