/*
 * Plays the new-message sound through the given callback. The resolved sound file is cached and
 * worked out again only when the sound switch, the configured file or the program folder changes.
 */
#include "mainwindow/NewMessageSound.h"

#include "core/GlobalParameter.h"
#include "session/IncomingMessage.h"
#include "session/UserSettings.h"

TNewMessageSound::TNewMessageSound(QObject* parent, std::function<void(const QString& file)> play)
    : QObject(parent), m_play(std::move(play))
{
    setObjectName(QStringLiteral("NewMessageSound"));
}

void TNewMessageSound::Play()
{
    const bool on = CurrentAccount().Prefs.AlertEnableSoundOnNewMsg;
    // While m_known is false (the first call), the lookup always runs. After that, a change in any
    // of the three settings refreshes m_file, and an empty result plays nothing.
    if (!m_known || on != m_on || CurrentAccount().Prefs.SoundFile != m_configured ||
        AppPaths().ProgramDir != m_programDir) {
        m_known = true;
        m_on = on;
        m_configured = CurrentAccount().Prefs.SoundFile;
        m_programDir = AppPaths().ProgramDir;
        m_file = NewMessageSoundFile(m_on, m_configured, m_programDir);
    }
    if (!m_file.isEmpty() && m_play)
        m_play(m_file);
}
