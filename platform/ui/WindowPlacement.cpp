#include "platform/ui/WindowPlacement.h"

#include "platform/ui/AppWatcher.h"

#include <QApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QMenu>
#include <QScreen>
#include <QWidget>
#include <QWindow>

namespace placement {

namespace {
// A window not yet on the screen has no frame from the window system: a title bar and a
// border of about this size.
const QMargins EstimatedTitledFrame(4, 30, 4, 4);
const char* const PlacedProperty = "tavimoPlaced";
// What Qt's X11 platform reads of a window about to be shown: true, and the window manager is
// told not to give it the keys (the window's last user input time is 0).
const char* const ShowWithoutActivatingProperty = "_q_showWithoutActivating";

int g_openedByItself = 0;        // TOpenedByItself scopes alive
bool g_startedByAnother = false; // until the person's first click or key in the program

// A window shown without the keys: raised once the window manager has put it on the screen (it
// puts a window that does not take the keys beneath the one that has them), then let take the
// keys again the next time the person brings it up.
class TShownWithoutTheKeys : public QObject {
public:
    TShownWithoutTheKeys(QWidget* window, bool raise, bool attributeWasOurs)
        : QObject(window), m_window(window), m_raise(raise), m_ours(attributeWasOurs)
    {
        if (QWindow* handle = window->windowHandle())
            handle->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::Expose || !static_cast<QWindow*>(watched)->isExposed())
            return false;
        watched->removeEventFilter(this);
        if (m_raise)
            m_window->raise();
        if (m_ours) {
            m_window->setAttribute(Qt::WA_ShowWithoutActivating, false);
            static_cast<QWindow*>(watched)->setProperty(ShowWithoutActivatingProperty, false);
        }
        deleteLater();
        return false;
    }

private:
    QWidget* m_window;
    bool m_raise;
    bool m_ours;
};

// The working area of the screen a window opens on: its opener's, else the primary one.
QRect OpeningArea(const QWidget* window)
{
    const QScreen* screen = nullptr;
    if (const QWidget* parent = window->parentWidget())
        screen = parent->window()->screen();
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect();
}

bool StaysOnTop(const QWidget* window)
{
    return window && window->windowFlags().testFlag(Qt::WindowStaysOnTopHint);
}

QRect AreaFor(const QWidget* window, const QRect& frame)
{
    const QScreen* screen = QGuiApplication::screenAt(frame.center());
    if (!screen)
        screen = window->screen();
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect();
}
} // namespace

QRect FitInside(const QRect& frame, const QRect& area)
{
    if (area.isEmpty() || frame.isEmpty())
        return frame;
    QRect fitted = frame;
    fitted.setWidth(qMin(frame.width(), area.width()));
    fitted.setHeight(qMin(frame.height(), area.height()));
    if (fitted.right() > area.right())
        fitted.moveRight(area.right());
    if (fitted.bottom() > area.bottom())
        fitted.moveBottom(area.bottom());
    if (fitted.left() < area.left())
        fitted.moveLeft(area.left());
    if (fitted.top() < area.top())
        fitted.moveTop(area.top());
    return fitted;
}

QPoint CentredIn(const QRect& area, const QSize& frame)
{
    return {area.x() + qMax(0, (area.width() - frame.width()) / 2),
            area.y() + qMax(0, (area.height() - frame.height()) / 2)};
}

QRect AvoidExactCover(const QRect& frame, const QList<QRect>& others, const QRect& area)
{
    QRect placed = FitInside(frame, area);
    // Bounded: at most one step per other window, then wrap to the area's corner.
    for (int tries = 0; tries <= others.size(); ++tries) {
        bool covered = false;
        for (const QRect& other : others)
            covered = covered || other.topLeft() == placed.topLeft();
        if (!covered)
            return placed;
        QRect next = placed.translated(CascadeStep, CascadeStep);
        if (!area.isEmpty() && (next.right() > area.right() || next.bottom() > area.bottom()))
            next.moveTopLeft(area.topLeft() + QPoint(CascadeStep * tries, 0));
        placed = FitInside(next, area);
    }
    return placed;
}

QMargins FrameMarginsOf(const QWidget* window)
{
    if (window->windowFlags().testFlag(Qt::FramelessWindowHint))
        return {};
    if (const QWindow* handle = window->windowHandle(); handle && handle->isVisible()) {
        const QMargins margins = handle->frameMargins();
        if (!margins.isNull())
            return margins;
    }
    // Not yet on the screen: the other titled windows of the program tell what the window
    // system draws around one (nothing at all when no window manager runs).
    bool othersShown = false;
    for (const QWidget* other : QApplication::topLevelWidgets()) {
        const QWindow* handle = other->windowHandle();
        if (other == window || !handle || !handle->isVisible() || !IsPlacedWindow(other) ||
            other->windowFlags().testFlag(Qt::FramelessWindowHint))
            continue;
        if (const QMargins margins = handle->frameMargins(); !margins.isNull())
            return margins;
        othersShown = true;
    }
    return othersShown ? QMargins() : EstimatedTitledFrame;
}

bool IsPlacedWindow(const QWidget* widget)
{
    if (!widget || !widget->isWindow() || qobject_cast<const QMenu*>(widget) ||
        widget->testAttribute(Qt::WA_DontShowOnScreen))
        return false;
    switch (widget->windowType()) {
    case Qt::Window:
    case Qt::Dialog:
    case Qt::Sheet:
    case Qt::Tool:
        return true;
    default:
        return false;
    }
}

void PlaceWindow(QWidget* window, bool first)
{
    const QMargins margins = FrameMarginsOf(window);
    QRect frame = window->geometry().marginsAdded(margins);
    // A window the program put nowhere (Qt's own guess of a dialog's place included) is
    // centred: left to itself, the window system puts it in a corner or where it likes.
    const bool centre = first && !window->testAttribute(Qt::WA_Moved);
    const QRect area = centre ? OpeningArea(window) : AreaFor(window, frame);
    QRect placed = FitInside(frame, area);
    if (centre)
        placed = FitInside(QRect(CentredIn(area, frame.size()), frame.size()), area);
    if (first) {
        // The others' frames with this window's margins, so that equal corners compare equal
        // whether or not the window system has told a window's frame yet.
        QList<QRect> others;
        for (QWidget* other : QApplication::topLevelWidgets())
            if (other != window && other->isVisible() && IsPlacedWindow(other))
                others << other->geometry().marginsAdded(margins);
        placed = AvoidExactCover(placed, others, area);
    }
    if (placed == frame && !centre)
        return;
    const QSize inner = placed.marginsRemoved(margins).size();
    if (inner != window->size())
        window->resize(inner);
    // move() and pos() agree on what a window's position is; only the difference matters.
    window->move(window->pos() + (placed.topLeft() - frame.topLeft()));
}

QWidget* OpenerOf(const QWidget* window)
{
    const Qt::WindowType type = window->windowType();
    if (type != Qt::Dialog && type != Qt::Sheet && type != Qt::Window)
        return nullptr;
    if (QWidget* parent = window->parentWidget())
        return parent->window();
    QWidget* active = QApplication::activeWindow();
    return active != window ? active : nullptr;
}

void StandAboveOpener(QWidget* window)
{
    const Qt::WindowType type = window->windowType();
    if (type != Qt::Dialog && type != Qt::Sheet && type != Qt::Window)
        return;
    QWindow* handle = window->windowHandle();
    if (!window->isModal()) {
        // Shown without waiting, whatever its class: an ordinary window, free of the window that
        // made it. Not kept above it, nor in its layer (the main window's, above other programs),
        // nor blocked by its boxes; a dialog is made a plain window, or the window manager would
        // keep it with the program's other windows as a dialog of theirs. It comes in front
        // because it is active; the main window then leaves the top layer (TopLayer.h).
        if (type != Qt::Window) {
            // The window is made but not yet on the screen: its flags change without making it
            // anew.
            window->overrideWindowFlags((window->windowFlags() & ~Qt::WindowType_Mask) | Qt::Window);
            if (handle)
                handle->setFlags((handle->flags() & ~Qt::WindowType_Mask) | Qt::Window);
        }
        if (handle && handle->transientParent())
            handle->setTransientParent(nullptr);
        return;
    }
    QWidget* opener = OpenerOf(window);
    if (!opener)
        return;
    if (handle && !handle->transientParent() && opener->windowHandle())
        handle->setTransientParent(opener->windowHandle());
    // A window that waits belongs to its opener: opened from a window that stays on top (or from
    // the window the user is working in, when that one does), it stays on top as well, or it
    // would open hidden beneath it.
    const QWidget* active = QApplication::activeWindow();
    if (StaysOnTop(window) || !(StaysOnTop(opener) || (active != window && StaysOnTop(active))))
        return;
    window->overrideWindowFlags(window->windowFlags() | Qt::WindowStaysOnTopHint);
    if (handle)
        handle->setFlags(handle->flags() | Qt::WindowStaysOnTopHint);
}

TOpenedByItself::TOpenedByItself()
{
    ++g_openedByItself;
}

TOpenedByItself::~TOpenedByItself()
{
    --g_openedByItself;
}

void StartedByAnotherProgram()
{
    g_startedByAnother = true;
}

bool OpenedByItself()
{
    return g_openedByItself > 0 || g_startedByAnother;
}

void BringForward(QWidget* window)
{
    if (!window)
        return;
    if (window->isMinimized())
        window->showNormal();
    window->show();
    window->raise();
    if (!OpenedByItself())
        window->activateWindow();
}

// Shows a window the program opens by itself without taking the keys (the window manager is told
// not to give them), and raises it once the window manager has put it on the screen (it would
// otherwise leave it beneath the window the person works in), unless it stays on top. The
// watcher calls it for a window shown while OpenedByItself.
static void ShowWithoutTheKeys(QWidget* window)
{
    const bool ours = !window->testAttribute(Qt::WA_ShowWithoutActivating);
    window->setAttribute(Qt::WA_ShowWithoutActivating);
    if (QWindow* handle = window->windowHandle())
        handle->setProperty(ShowWithoutActivatingProperty, true);
    // A window that stays on top is above the other programs' windows already; raised, it would
    // come over the program's own window that has the keys (a box waiting for an answer).
    if (!window->findChild<TShownWithoutTheKeys*>(QString(), Qt::FindDirectChildrenOnly))
        new TShownWithoutTheKeys(window, !StaysOnTop(window), ours);
}

void PlaceFrameBottomLeft(QWidget* window, const QPoint& bottomLeft, const QRect& area)
{
    const QMargins margins = FrameMarginsOf(window);
    QRect frame(QPoint(0, 0), window->size().grownBy(margins));
    frame.moveBottomLeft(bottomLeft);
    // The client rectangle, which means the same before and after the window system knows
    // the window (a move() of a window not yet shown places its client area, of one shown its
    // frame).
    window->setGeometry(FitInside(frame, area).marginsRemoved(margins));
}

void TWindowPlacer::Install()
{
    InstallOnApplication<TWindowPlacer>();
}

bool TWindowPlacer::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    // The person's first click or key in the program ends a start by another program.
    if (g_startedByAnother && (type == QEvent::MouseButtonPress || type == QEvent::KeyPress) &&
        event->spontaneous())
        g_startedByAnother = false;
    if ((type != QEvent::Show && type != QEvent::Move) || m_placing || !watched->isWidgetType())
        return false;
    auto* window = static_cast<QWidget*>(watched);
    if (!IsPlacedWindow(window))
        return false;
    // After it is shown only a tool window (a pop-up that grows and moves itself) is kept on
    // the screen when it moves: other windows the user may push aside, and the main window
    // slides out of sight at an edge on purpose.
    if (type == QEvent::Move && (!window->isVisible() || window->windowType() != Qt::Tool))
        return false;
    m_placing = true;
    const bool first = type == QEvent::Show && !window->property(PlacedProperty).toBool();
    if (first) {
        window->setProperty(PlacedProperty, true);
        StandAboveOpener(window);
    } else if (type == QEvent::Show && window->windowType() == Qt::Window) {
        StandAboveOpener(window); // shown again: still free of the window that made it
    }
    if (type == QEvent::Show && OpenedByItself())
        ShowWithoutTheKeys(window);
    PlaceWindow(window, first);
    m_placing = false;
    return false;
}

} // namespace placement
