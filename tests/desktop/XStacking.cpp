// What the desktop tests read from the X server (Xlib, apart from the Qt code: its headers
// define names that clash with Qt's).
#include "tests/desktop/Desktop.h"

#include <QByteArray>
#include <QString>

#include <unistd.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace desktop {

namespace {

// One connection for one question.
struct TConnection {
    // Each function opens its own connection from the DISPLAY environment and closes it on return;
    // display stays null when no server can be reached, so every caller checks it before use.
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
    // Reads up to 4096 items in one call. Any failure, a property of another format, or no
    // property at all gives an empty list.
    QList<quint64> items;
    Atom actualType = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display, window, XInternAtom(display, name, False), 0, 4096, False, type,
                           &actualType, &format, &count, &after, &data) == Success &&
        data && format == 32) {
        // Xlib hands back format-32 items as an array of unsigned long, even where long is 64 bits
        // wide, so the data is read as longs and not as 32-bit words.
        const auto* values = reinterpret_cast<const unsigned long*>(data);
        for (unsigned long i = 0; i < count; ++i)
            items << quint64(values[i]);
    }
    // Xlib allocates data on success even when the format check fails, so it is freed on every
    // path.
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
    // Only the UTF-8 _NET_WM_NAME is read, up to 1024 32-bit units; a window with only the older
    // WM_NAME gets an empty title. For format 8, count is the byte length.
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
    // An EWMH window manager sets this root property to its check window, so a non-empty list
    // means one has taken the screen. No server also gives false, which the start loop treats as
    // not ready yet.
    return x.display &&
           !ListProperty(x.display, DefaultRootWindow(x.display), "_NET_SUPPORTING_WM_CHECK", XA_WINDOW)
                .isEmpty();
}

QList<quint64> StackingOrder()
{
    const TConnection x;
    if (!x.display)
        return {};
    // EWMH orders this list from bottom to top, so a higher index means a window stands higher.
    return ListProperty(x.display, DefaultRootWindow(x.display), "_NET_CLIENT_LIST_STACKING", XA_WINDOW);
}

quint64 ManagedWindowTitled(const QString& title)
{
    const TConnection x;
    if (!x.display)
        return 0;
    // Walks from the bottom, so the lowest matching window is returned. A title "A" matches "A"
    // and "A — B" but not "AB"; 0 means none matched or there is no server.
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
    // Only the first item is used; 0 when the window does not carry the property.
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
    // The size is that of the window itself, without the window manager's frame; an empty
    // rectangle means failure.
    if (!x.display || !XGetWindowAttributes(x.display, Window(window), &attributes))
        return {};
    int rootX = 0, rootY = 0;
    Window child = 0;
    // The attributes' x and y are relative to the parent, which under a reparenting window manager
    // is the frame, so the origin is translated to root coordinates instead.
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
    // The window manager may store None here, so 0 can come from the list itself as well as from
    // its absence.
    return active.isEmpty() ? 0 : active.first();
}

namespace {

bool CanFakeInput(Display* display)
{
    int event = 0, error = 0, major = 0, minor = 0;
    // The fake input below needs the XTest extension on the server; a null display also answers
    // false.
    return display && XTestQueryExtension(display, &event, &error, &major, &minor);
}

} // namespace

bool ClickAt(const QPoint& point)
{
    const TConnection x;
    if (!CanFakeInput(x.display))
        return false;
    // Screen -1 moves the pointer on the current screen; a press and release of button 1 then make
    // a left click at that point.
    XTestFakeMotionEvent(x.display, -1, point.x(), point.y(), CurrentTime);
    XTestFakeButtonEvent(x.display, 1, True, CurrentTime);
    XTestFakeButtonEvent(x.display, 1, False, CurrentTime);
    // XSync waits until the server has taken the events; it does not wait for the window manager
    // to act on them.
    XSync(x.display, False);
    return true;
}

bool TapShift()
{
    const TConnection x;
    if (!CanFakeInput(x.display))
        return false;
    const KeyCode shift = XKeysymToKeycode(x.display, XK_Shift_L);
    // Keycode 0 means the keyboard map has no key for the keysym.
    if (shift == 0)
        return false;
    XTestFakeKeyEvent(x.display, shift, True, CurrentTime);
    XTestFakeKeyEvent(x.display, shift, False, CurrentTime);
    XSync(x.display, False);
    return true;
}

bool TapKey(const char* key, const char* modifier)
{
    const TConnection x;
    if (!CanFakeInput(x.display))
        return false;
    const KeyCode code = XKeysymToKeycode(x.display, XStringToKeysym(key));
    // An empty modifier means none; the pointer itself must not be null. The order held down, key
    // down, key up, held up makes "F4" with "Alt_L" arrive as Alt+F4.
    const KeyCode held = *modifier ? XKeysymToKeycode(x.display, XStringToKeysym(modifier)) : 0;
    if (code == 0 || (*modifier && held == 0))
        return false;
    if (held)
        XTestFakeKeyEvent(x.display, held, True, CurrentTime);
    XTestFakeKeyEvent(x.display, code, True, CurrentTime);
    XTestFakeKeyEvent(x.display, code, False, CurrentTime);
    if (held)
        XTestFakeKeyEvent(x.display, held, False, CurrentTime);
    XSync(x.display, False);
    return true;
}

namespace {

// A message to the window manager about a window, with its data (a pager or task bar sends
// _NET_ACTIVE_WINDOW and _NET_CLOSE_WINDOW for the person, source indication 2).
void AskWindowManager(Display* display, Window window, const char* message, long first = 0, long second = 0)
{
    // EWMH requires such requests to go to the root window with these two masks, as 32-bit client
    // messages.
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display, message, False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = first;
    event.xclient.data.l[1] = second;
    XSendEvent(display, DefaultRootWindow(display), False, SubstructureRedirectMask | SubstructureNotifyMask,
               &event);
    XSync(display, False);
}

} // namespace

bool ActivateFromTaskBar(quint64 window)
{
    const TConnection x;
    if (!x.display)
        return false;
    // For _NET_ACTIVE_WINDOW the first item is the source (2) and the second the timestamp.
    AskWindowManager(x.display, Window(window), "_NET_ACTIVE_WINDOW", 2, CurrentTime);
    return true;
}

bool CloseFromTitleBar(quint64 window)
{
    const TConnection x;
    if (!x.display)
        return false;
    // For _NET_CLOSE_WINDOW the order is reversed: the timestamp first, then the source.
    AskWindowManager(x.display, Window(window), "_NET_CLOSE_WINDOW", CurrentTime, 2);
    return true;
}

namespace {

// The connection the questions' windows are made on: it lasts as long as the program (a window
// goes with the connection that made it).
Display* KeeperConnection()
{
    // Opened once, on first use, and never closed; if it fails it stays null for the whole run.
    static Display* const keeper = XOpenDisplay(nullptr);
    return keeper;
}

} // namespace

// The window manager answers a request for the frame of a window it does not manage by setting
// the window's _NET_FRAME_EXTENTS.
quint64 AskWindowManagerAfterTheRest()
{
    const TConnection x;
    if (!x.display)
        return 0;
    Display* const keeper = KeeperConnection();
    if (!keeper)
        return 0;
    // A 1 by 1 window that is never mapped. It is made on the lasting connection, so it survives
    // when this function's own connection closes.
    const Window probe = XCreateSimpleWindow(keeper, DefaultRootWindow(keeper), 0, 0, 1, 1, 0, 0, 0);
    // The window must exist on the server before the request sent over the other connection names
    // it.
    XSync(keeper, False);
    AskWindowManager(x.display, probe, "_NET_REQUEST_FRAME_EXTENTS");
    // The probe's id is the question handed to WindowManagerAnswered and then to ForgetQuestion; 0
    // means none was asked.
    return probe;
}

bool WindowManagerAnswered(quint64 question)
{
    const TConnection x;
    return x.display && question &&
           !ListProperty(x.display, Window(question), "_NET_FRAME_EXTENTS", XA_CARDINAL).isEmpty();
}

void ForgetQuestion(quint64 question)
{
    // The probe is destroyed on the connection that made it.
    if (Display* const keeper = KeeperConnection(); keeper && question) {
        XDestroyWindow(keeper, Window(question));
        XSync(keeper, False);
    }
}

quint64 FocusedWindow()
{
    const TConnection x;
    if (!x.display)
        return 0;
    Window focus = 0;
    int revert = 0;
    // The focus can be None or PointerRoot, and either ends the climb below with 0.
    XGetInputFocus(x.display, &focus, &revert);
    const Window root = DefaultRootWindow(x.display);
    const QList<quint64> managed = ListProperty(x.display, root, "_NET_CLIENT_LIST", XA_WINDOW);
    // Up from the focus to the managed window it lies in (a toolkit may focus a window inside).
    for (Window window = focus; window && window != root && window != PointerRoot;) {
        if (managed.contains(quint64(window)))
            return window;
        Window parent = 0, top = 0;
        Window* children = nullptr;
        unsigned count = 0;
        // Climbs from the focus through the parents, freeing each list of children, until a window
        // in _NET_CLIENT_LIST is found; reaching the root or failing to query gives 0.
        if (!XQueryTree(x.display, window, &top, &parent, &children, &count))
            return 0;
        if (children)
            XFree(children);
        window = parent;
    }
    return 0;
}

int RunAnotherProgram()
{
    // A bare Xlib client run in a child process, with a window that fills the screen.
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return 1;
    const int screen = DefaultScreen(display);
    const Window root = RootWindow(display, screen);
    const Window window = XCreateSimpleWindow(display, root, 0, 0, unsigned(DisplayWidth(display, screen)),
                                              unsigned(DisplayHeight(display, screen)), 0,
                                              BlackPixel(display, screen), WhitePixel(display, screen));
    const QByteArray title = QString::fromUtf16(AnotherProgramTitle).toUtf8();
    XChangeProperty(display, window, XInternAtom(display, "_NET_WM_NAME", False),
                    XInternAtom(display, "UTF8_STRING", False), 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(title.constData()), int(title.size()));
    // Xlib takes format-32 data as an array of long, so the pid is widened before it is passed.
    const long pid = long(::getpid());
    XChangeProperty(display, window, XInternAtom(display, "_NET_WM_PID", False), XA_CARDINAL, 32,
                    PropModeReplace, reinterpret_cast<const unsigned char*>(&pid), 1);
    // Set before the window is mapped, so the window manager finds the maximised state when it
    // takes the window.
    const Atom maximized[] = {XInternAtom(display, "_NET_WM_STATE_MAXIMIZED_VERT", False),
                              XInternAtom(display, "_NET_WM_STATE_MAXIMIZED_HORZ", False)};
    XChangeProperty(display, window, XInternAtom(display, "_NET_WM_STATE", False), XA_ATOM, 32,
                    PropModeReplace, reinterpret_cast<const unsigned char*>(maximized), 2);
    XWMHints hints{};
    hints.flags = InputHint;
    hints.input = True; // takes the keys when the window manager gives them
    XSetWMHints(display, window, &hints);
    Atom deleteWindow = XInternAtom(display, "WM_DELETE_WINDOW", False);
    // With WM_DELETE_WINDOW in its protocols, a close from the window manager, such as Alt+F4 or
    // _NET_CLOSE_WINDOW, arrives as a client message and is not a disconnect.
    XSetWMProtocols(display, window, &deleteWindow, 1);
    XSelectInput(display, window, ExposureMask | KeyPressMask | ButtonPressMask | FocusChangeMask);
    XMapWindow(display, window);
    for (;;) {
        XEvent event;
        XNextEvent(display, &event);
        // Only that message ends the loop and the process with 0; every other event is ignored.
        if (event.type == ClientMessage && Atom(event.xclient.data.l[0]) == deleteWindow)
            break;
    }
    XCloseDisplay(display);
    return 0;
}

} // namespace desktop
