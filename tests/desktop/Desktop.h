#pragma once
// The desktop the tests of this folder run on: a private X server (Xvfb, one screen 1024 by
// 768, as narrow as the screens people still have) with a window manager (openbox), started
// by the folder's entry point before the application, which then draws on it (the xcb
// platform). Only there do windows stand above or below one another: the off-screen platform
// of the other tests has no stacking. What the tests read of it comes from the X server: the
// window manager's list of the windows it manages, bottom to top.
#include <QList>
#include <QPoint>
#include <QRect>
#include <QString>
#include <QStringList>

namespace desktop {

constexpr int ScreenWidth = 1024;
constexpr int ScreenHeight = 768;

// Given as the only argument, the folder's test program is another program beside the client: a
// plain window titled AnotherProgramTitle, filling the screen, of a process and X connection of
// its own (it neither starts a desktop nor runs tests). Like a terminal it takes the keys when
// clicked and tells the window manager nothing of the person's input (no _NET_WM_USER_TIME), so
// the window manager's focus-stealing prevention cannot keep the keys there for it.
inline constexpr char AnotherProgramArgument[] = "--another-program";
inline constexpr char16_t AnotherProgramTitle[] = u"另一个程序";
// Runs that program until the window manager closes its window; its exit code.
int RunAnotherProgram();

// Empty when the desktop runs; else what was missing to start it (the tests then end with
// TAVIMO_SKIP_WITHOUT, a failure under TAVIMO_REQUIRE_ALL=1).
QString Missing();

// The managed top-level windows (the clients' own X windows, which QWidget::winId() names),
// bottom to top, as the window manager stacked them (_NET_CLIENT_LIST_STACKING).
QList<quint64> StackingOrder();
// The managed window whose title (_NET_WM_NAME) is title (with the program's name after it, as
// Qt may write it); 0 when none.
quint64 ManagedWindowTitled(const QString& title);
// The title of a window (_NET_WM_NAME).
QString TitleOf(quint64 window);
// The process that owns a managed window (_NET_WM_PID); 0 when unknown.
qint64 ProcessOf(quint64 window);
// What the window manager lets the user do with a managed window: the names of the actions in
// its _NET_WM_ALLOWED_ACTIONS ("_NET_WM_ACTION_CLOSE", "_NET_WM_ACTION_MAXIMIZE_HORZ"...). The
// buttons of its title bar follow them.
QStringList AllowedActions(quint64 window);
// Where a managed window's client area stands on the screen; empty when unknown.
QRect GeometryOf(quint64 window);
// The managed window the window manager made active (_NET_ACTIVE_WINDOW): the one whose
// relatives it lets take the focus; 0 when none.
quint64 ActiveWindow();
// A click of the left mouse button at this point of the screen, as a person gives it (the X
// server's test extension); false when the server cannot fake one.
bool ClickAt(const QPoint& point);
// A press and release of the left Shift key, given to the window that has the focus as a person
// gives it; false when the server cannot fake one.
bool TapShift();
// A key pressed and let go while a modifier is held, as a person types it: keys named as X names
// them ("F4", "space"), the modifier too ("Alt_L"; none when empty); false when the server cannot
// fake them.
bool TapKey(const char* key, const char* modifier = "");
// A person clicks the window's entry in a task bar: the window manager is asked, as a pager asks it,
// to make the managed window active; false when no display.
bool ActivateFromTaskBar(quint64 window);
// A person clicks the close button of the window's title bar: the window manager is asked to close
// it (as its button does); false when no display.
bool CloseFromTitleBar(quint64 window);
// A question to the window manager put after everything the X server passed to it so far: once
// it is answered, the window manager has handled all that came before. The window returned names
// the question (0 when no display); it is forgotten with ForgetQuestion.
quint64 AskWindowManagerAfterTheRest();
bool WindowManagerAnswered(quint64 question);
void ForgetQuestion(quint64 question);
// The managed window that holds the keys: the one the X input focus is in (its own window or
// one inside it); 0 when the focus is in none of them.
quint64 FocusedWindow();

} // namespace desktop
