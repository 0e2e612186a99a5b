#pragma once
// Where top-level windows appear: centred on the screen unless the program put them somewhere,
// whole on the screen they open on, and never exactly on top of another open window; a window
// that waits for an answer stands above the window that opened it, one shown without waiting is
// an ordinary window. A window comes in front and takes the keys when the person asked for it; one
// the program opens by itself comes in front and leaves the keys where they are. One watcher on
// the application applies it to every window when it is shown, and to a tool window (a pop-up)
// whenever it moves; the rules are plain functions.
#include <QList>
#include <QMargins>
#include <QObject>
#include <QRect>

class QWidget;

namespace placement {
// The step by which a window that would cover another exactly is moved down and right.
constexpr int CascadeStep = 24;

// The frame rectangle moved (and, when larger than the area, shrunk) so that it lies whole
// inside area; unchanged when it already does.
QRect FitInside(const QRect& frame, const QRect& area);
// The top-left corner of a frame of the given size centred in area; a frame larger than the
// area starts at the area's edge.
QPoint CentredIn(const QRect& area, const QSize& frame);
// The frame moved by CascadeStep down and right until its top-left corner matches none of
// the others', then fitted inside area.
QRect AvoidExactCover(const QRect& frame, const QList<QRect>& others, const QRect& area);

// The frame margins of a window: the window system's when known, an estimate of a title bar
// and border for a titled window not yet on the screen, none for a frameless one.
QMargins FrameMarginsOf(const QWidget* window);
// Whether the watcher places this widget (top-level windows and dialogs; not menus, pop-ups,
// tool tips or splash screens).
bool IsPlacedWindow(const QWidget* widget);
// Places one window now, as the watcher does when it is shown (first: its first showing, when
// a window whose position the program did not set is centred on its screen, and kept off the
// other open windows' corners).
void PlaceWindow(QWidget* window, bool first);
// The window a dialog or a window stands above: its parent's window, else (one without a
// parent) the active window the user opened it from; none for tool windows, pop-ups and the
// like.
QWidget* OpenerOf(const QWidget* window);
// Before a window appears: one that waits for an answer (a modal dialog or box) is kept above its
// opener (transient for it, and staying on top when the opener does, or when the window the user
// is in does); one shown without waiting is an ordinary window whatever its class (a dialog made
// a plain window), standing free of the window that made it (not transient for it, in the normal
// layer unless it asked to stay on top itself).
void StandAboveOpener(QWidget* window);

// While one lives, what the program shows or brings forward is its own doing, not the person's
// (an incoming line opens its chat, a meeting prompt appears): such a window comes in front
// without taking the keys from the window, of this program or another, the person works in.
class TOpenedByItself {
public:
    TOpenedByItself();
    ~TOpenedByItself();
    TOpenedByItself(const TOpenedByItself&) = delete;
    TOpenedByItself& operator=(const TOpenedByItself&) = delete;
};
// The program was started by another program, not by the person (the update program starts the
// client again): until the person clicks or types in it, its windows come up as if opened by
// itself.
void StartedByAnotherProgram();
// Whether windows shown now are the program's own doing (inside a TOpenedByItself, or after a
// start by another program before the person's first click or key in the program).
bool OpenedByItself();
// Brings a window in front: restored when minimised, shown and raised. It takes the keys when the
// person asked for it, not when the program does it by itself (OpenedByItself).
void BringForward(QWidget* window);
// Places a window by its frame (title bar and border included): the frame's bottom-left corner
// at bottomLeft, moved up or aside as far as it takes to lie whole inside area. For pop-ups
// that stand on the bottom of the screen.
void PlaceFrameBottomLeft(QWidget* window, const QPoint& bottomLeft, const QRect& area);

// The watcher: install once on the application (InstallDisplayHooks does).
class TWindowPlacer : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    static void Install();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool m_placing = false;
};
} // namespace placement
