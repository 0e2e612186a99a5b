/*
 * Grabs one key combination on the X root window over a connection the object opens for itself,
 * and turns matching key presses into Activated. Register opens the display on demand, grabs the
 * key once for each lock-key mask and checks the server's answer synchronously. Unregister
 * releases the same masks, and readEvents drains the connection whenever its socket notifier
 * fires. Process-wide state installs one IO error handler that keeps Xlib from exiting on the
 * hotkeys' own displays, and m_lost marks a broken connection so that no later call touches it.
 */
#include "platform/GlobalHotkey.h"

#include <QHash>
#include <QMutex>
#include <QSet>
#include <QSocketNotifier>

// Xlib last: its macros (None, Bool, KeyPress ...) clash with Qt names.
#include <X11/Xlib.h>
#include <X11/keysym.h>

namespace {

// The lock keys a grab must ignore: Caps Lock and Num Lock (Mod2 on common layouts).
constexpr unsigned kIgnoredMasks[] = {0, LockMask, Mod2Mask, LockMask | Mod2Mask};

// Xlib reports a refused grab through the error handler, after a round trip.
int g_grabError = 0;
// Only the last error code is kept. Returning 0 lets Xlib carry on instead of exiting.
int recordError(Display*, XErrorEvent* event)
{
    g_grabError = event->error_code;
    return 0;
}

// Unknown bits are ignored, for example ModCtrl|ModShift (5) gives ControlMask|ShiftMask. Alt maps
// to Mod1.
unsigned maskFor(int modifiers)
{
    unsigned mask = 0;
    if (modifiers & TGlobalHotkey::ModCtrl)
        mask |= ControlMask;
    if (modifiers & TGlobalHotkey::ModAlt)
        mask |= Mod1Mask;
    if (modifiers & TGlobalHotkey::ModShift)
        mask |= ShiftMask;
    return mask;
}

Display* dpy(void* p)
{
    return static_cast<Display*>(p);
}

// Xlib ends the process when a display's connection breaks: its default IO error handler
// and exit handler both exit. For the hotkeys' own connections both only mark the
// connection lost; every other display keeps the handler that was installed before.
QMutex g_ioLock;
QSet<Display*> g_ownDisplays;
XIOErrorHandler g_previousIoHandler = nullptr;
bool g_ioHandlerInstalled = false;

// For a hotkey display it returns without exiting, and the exit handler set in adoptDisplay then
// only sets that object's flag. Other displays go to the earlier handler, if there was one.
int ioError(Display* d)
{
    {
        QMutexLocker locker(&g_ioLock);
        if (g_ownDisplays.contains(d))
            return 0;
    }
    return g_previousIoHandler ? g_previousIoHandler(d) : 0;
}

void connectionLost(Display*, void* flag)
{
    *static_cast<bool*>(flag) = true;
}

void adoptDisplay(Display* d, bool* lostFlag)
{
    QMutexLocker locker(&g_ioLock);
    // Installed once, on the first adoption. The earlier handler is saved so other displays keep
    // their behaviour.
    if (!g_ioHandlerInstalled) {
        g_previousIoHandler = XSetIOErrorHandler(ioError);
        g_ioHandlerInstalled = true;
    }
    g_ownDisplays.insert(d);
    XSetIOErrorExitHandler(d, connectionLost, lostFlag);
}

void releaseDisplay(Display* d)
{
    QMutexLocker locker(&g_ioLock);
    g_ownDisplays.remove(d);
}

} // namespace

TGlobalHotkey::TGlobalHotkey(QObject* parent) : QObject(parent) {}

TGlobalHotkey::~TGlobalHotkey()
{
    Unregister();
    closeDisplay();
}

// Names are counted without regard to case, so "Hot" then "hot" give 1 then 2. The counts are
// shared by every object and thread, hence the mutex.
int TGlobalHotkey::AddAtom(const QString& name)
{
    static QMutex lock;
    static QHash<QString, int> counts;
    QMutexLocker locker(&lock);
    return ++counts[name.toLower()];
}

bool TGlobalHotkey::openDisplay()
{
    if (m_display)
        return true;
    if (qEnvironmentVariableIsEmpty("DISPLAY")) {
        m_error = QStringLiteral("no X display");
        return false;
    }
    Display* d = XOpenDisplay(nullptr);
    if (!d) {
        m_error = QStringLiteral("the X display cannot be opened");
        return false;
    }
    m_display = d;
    m_lost = false;
    adoptDisplay(d, &m_lost);
    // The notifier fires when the server sends data on the connection, and readEvents then reads
    // everything pending.
    m_notifier = new QSocketNotifier(ConnectionNumber(d), QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &TGlobalHotkey::readEvents);
    return true;
}

void TGlobalHotkey::closeDisplay()
{
    delete m_notifier;
    m_notifier = nullptr;
    // A lost display is neither closed nor removed from g_ownDisplays, so further IO errors on it
    // stay spared.
    if (m_display && !m_lost) {
        releaseDisplay(dpy(m_display));
        XCloseDisplay(dpy(m_display));
    }
    m_display = nullptr; // a lost connection is left alone: Xlib must not touch it again
    m_registered = false;
    m_id = 0;
}

bool TGlobalHotkey::Register(int id, QChar key, int modifiers)
{
    Unregister();
    m_error.clear();
    const char c = key.toUpper().toLatin1();
    if (!((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) {
        m_error = QStringLiteral("the hotkey must be a letter or a digit");
        return false;
    }
    if (!openDisplay())
        return false;
    Display* d = dpy(m_display);
    const char name[2] = {c, 0};
    const KeySym sym = XStringToKeysym(name);
    const KeyCode code = sym == NoSymbol ? 0 : XKeysymToKeycode(d, sym);
    if (code == 0) {
        m_error = QStringLiteral("the display has no such key");
        return false;
    }
    const unsigned mask = maskFor(modifiers);
    const Window root = DefaultRootWindow(d);

    // This first sync flushes earlier requests, so their errors are not blamed on the grab. The
    // sync after the grabs waits for the server's answers while recordError is in place.
    XSync(d, False);
    g_grabError = 0;
    XErrorHandler previous = XSetErrorHandler(recordError);
    for (unsigned extra : kIgnoredMasks)
        XGrabKey(d, code, mask | extra, root, True, GrabModeAsync, GrabModeAsync);
    XSync(d, False);
    const int error = g_grabError;
    XSetErrorHandler(previous);
    if (m_lost) {
        closeDisplay();
        m_error = QStringLiteral("the X display was lost");
        return false;
    }

    m_keycode = code;
    m_mask = mask;
    if (error != 0) {
        // Some of the four grabs may have been granted. Marking the key registered lets Unregister
        // release all four, and errors for the masks never granted go to recordError.
        m_registered = true; // release what was granted
        Unregister();
        m_error = QStringLiteral("the hotkey is held by another program");
        return false;
    }
    m_registered = true;
    m_id = id;
    return true;
}

void TGlobalHotkey::Unregister()
{
    if (!m_registered || !m_display || m_lost)
        return;
    Display* d = dpy(m_display);
    XSync(d, False);
    XErrorHandler previous = XSetErrorHandler(recordError);
    for (unsigned extra : kIgnoredMasks)
        XUngrabKey(d, m_keycode, m_mask | extra, DefaultRootWindow(d));
    XSync(d, False);
    XSetErrorHandler(previous);
    m_registered = false;
    m_id = 0;
}

void TGlobalHotkey::readEvents()
{
    if (!m_display)
        return;
    Display* d = dpy(m_display);
    // m_lost is checked on every turn because an IO error inside XPending or XNextEvent sets it.
    while (!m_lost && XPending(d) > 0) {
        XEvent event;
        XNextEvent(d, &event);
        if (m_lost || event.type != KeyPress || !m_registered)
            continue;
        // Only Ctrl, Alt and Shift are compared, and they must match exactly, so Ctrl+Shift+A does
        // not fire a Ctrl+A hotkey.
        const unsigned state = event.xkey.state & (ControlMask | Mod1Mask | ShiftMask);
        if (event.xkey.keycode == m_keycode && state == m_mask)
            Q_EMIT Activated(m_id);
    }
    // closeDisplay also clears the registration and id, so IsRegistered turns false.
    if (m_lost) {
        m_error = QStringLiteral("the X display was lost");
        closeDisplay();
    }
}
