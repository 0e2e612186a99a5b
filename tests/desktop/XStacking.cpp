// What the desktop tests read from the X server (Xlib, apart from the Qt code: its headers
// define names that clash with Qt's).
#include "tests/desktop/Desktop.h"

#include <QByteArray>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace desktop {

namespace {

// One connection for one question.
struct TConnection {
    Display* display = XOpenDisplay(nullptr);
    ~TConnection()
    {
        if (display)
            XCloseDisplay(display);
    }
};

// The items of a window's property of 32-bit items (windows, cardinals).
QList<quint64> ListProperty(Display* display, Window window, const char* name, Atom type)
{
    QList<quint64> items;
    Atom actualType = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display, window, XInternAtom(display, name, False), 0, 4096, False, type,
                           &actualType, &format, &count, &after, &data) == Success &&
        data && format == 32) {
        const auto* values = reinterpret_cast<const unsigned long*>(data);
        for (unsigned long i = 0; i < count; ++i)
            items << quint64(values[i]);
    }
    if (data)
        XFree(data);
    return items;
}

QString Title(Display* display, Window window)
{
    QString title;
    Atom actualType = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display, window, XInternAtom(display, "_NET_WM_NAME", False), 0, 1024, False,
                           XInternAtom(display, "UTF8_STRING", False), &actualType, &format, &count, &after,
                           &data) == Success &&
        data && format == 8)
        title = QString::fromUtf8(reinterpret_cast<const char*>(data), int(count));
    if (data)
        XFree(data);
    return title;
}

} // namespace

bool WindowManagerRuns()
{
    const TConnection x;
    return x.display &&
           !ListProperty(x.display, DefaultRootWindow(x.display), "_NET_SUPPORTING_WM_CHECK", XA_WINDOW)
                .isEmpty();
}

QList<quint64> StackingOrder()
{
    const TConnection x;
    if (!x.display)
        return {};
    return ListProperty(x.display, DefaultRootWindow(x.display), "_NET_CLIENT_LIST_STACKING", XA_WINDOW);
}

quint64 ManagedWindowTitled(const QString& title)
{
    const TConnection x;
    if (!x.display)
        return 0;
    for (const quint64 window :
         ListProperty(x.display, DefaultRootWindow(x.display), "_NET_CLIENT_LIST_STACKING", XA_WINDOW))
        if (const QString shown = Title(x.display, Window(window));
            shown == title || shown.startsWith(title + QStringLiteral(" \u2014 ")))
            return window;
    return 0;
}

QString TitleOf(quint64 window)
{
    const TConnection x;
    return x.display ? Title(x.display, Window(window)) : QString();
}

qint64 ProcessOf(quint64 window)
{
    const TConnection x;
    if (!x.display)
        return 0;
    const QList<quint64> pid = ListProperty(x.display, Window(window), "_NET_WM_PID", XA_CARDINAL);
    return pid.isEmpty() ? 0 : qint64(pid.first());
}

QStringList AllowedActions(quint64 window)
{
    const TConnection x;
    if (!x.display)
        return {};
    QStringList names;
    for (const quint64 atom : ListProperty(x.display, Window(window), "_NET_WM_ALLOWED_ACTIONS", XA_ATOM))
        if (char* name = XGetAtomName(x.display, Atom(atom))) {
            names << QString::fromLatin1(name);
            XFree(name);
        }
    return names;
}

QRect GeometryOf(quint64 window)
{
    const TConnection x;
    XWindowAttributes attributes;
    if (!x.display || !XGetWindowAttributes(x.display, Window(window), &attributes))
        return {};
    int rootX = 0, rootY = 0;
    Window child = 0;
    if (!XTranslateCoordinates(x.display, Window(window), attributes.root, 0, 0, &rootX, &rootY, &child))
        return {};
    return {rootX, rootY, attributes.width, attributes.height};
}

quint64 ActiveWindow()
{
    const TConnection x;
    if (!x.display)
        return 0;
    const QList<quint64> active =
        ListProperty(x.display, DefaultRootWindow(x.display), "_NET_ACTIVE_WINDOW", XA_WINDOW);
    return active.isEmpty() ? 0 : active.first();
}

namespace {

bool CanFakeInput(Display* display)
{
    int event = 0, error = 0, major = 0, minor = 0;
    return display && XTestQueryExtension(display, &event, &error, &major, &minor);
}

} // namespace

bool ClickAt(const QPoint& point)
{
    const TConnection x;
    if (!CanFakeInput(x.display))
        return false;
    XTestFakeMotionEvent(x.display, -1, point.x(), point.y(), CurrentTime);
    XTestFakeButtonEvent(x.display, 1, True, CurrentTime);
    XTestFakeButtonEvent(x.display, 1, False, CurrentTime);
    XSync(x.display, False);
    return true;
}

bool TapShift()
{
    const TConnection x;
    if (!CanFakeInput(x.display))
        return false;
    const KeyCode shift = XKeysymToKeycode(x.display, XK_Shift_L);
    if (shift == 0)
        return false;
    XTestFakeKeyEvent(x.display, shift, True, CurrentTime);
    XTestFakeKeyEvent(x.display, shift, False, CurrentTime);
    XSync(x.display, False);
    return true;
}

} // namespace desktop
