/*
 * Reads the user's idle time from the X screen-saver extension over a private display connection.
 * The constructor leaves m_display null when DISPLAY is unset, the display cannot be opened or the
 * extension is missing, closing the connection in the last case. IdleMs then returns no value. The
 * info buffer is allocated once and refilled on each query.
 */
#include "platform/IdleTime.h"

#include <X11/Xlib.h>
#include <X11/extensions/scrnsaver.h>

TX11IdleSource::TX11IdleSource()
{
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        return;
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return;
    int eventBase = 0;
    int errorBase = 0;
    if (!XScreenSaverQueryExtension(display, &eventBase, &errorBase)) {
        XCloseDisplay(display);
        return;
    }
    m_display = display;
    // If this allocation fails, Available is still true but IdleMs returns no value.
    m_info = XScreenSaverAllocInfo();
}

TX11IdleSource::~TX11IdleSource()
{
    if (m_info)
        XFree(m_info);
    if (m_display)
        XCloseDisplay(static_cast<Display*>(m_display));
}

std::optional<qint64> TX11IdleSource::IdleMs()
{
    if (!m_display || !m_info)
        return std::nullopt;
    auto* display = static_cast<Display*>(m_display);
    auto* info = static_cast<XScreenSaverInfo*>(m_info);
    if (!XScreenSaverQueryInfo(display, DefaultRootWindow(display), info))
        return std::nullopt;
    return qint64(info->idle);
}
