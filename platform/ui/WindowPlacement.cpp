#include "platform/ui/WindowPlacement.h"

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
    return EstimatedTitledFrame;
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

void PlaceWindow(QWidget* window, bool cascade)
{
    const QMargins margins = FrameMarginsOf(window);
    const QRect frame = window->geometry().marginsAdded(margins);
    const QRect area = AreaFor(window, frame);
    QRect placed = FitInside(frame, area);
    if (cascade) {
        // The others' frames with this window's margins, so that equal corners compare equal
        // whether or not the window system has told a window's frame yet.
        QList<QRect> others;
        for (QWidget* other : QApplication::topLevelWidgets())
            if (other != window && other->isVisible() && IsPlacedWindow(other))
                others << other->geometry().marginsAdded(margins);
        placed = AvoidExactCover(frame, others, area);
    }
    if (placed == frame)
        return;
    const QSize inner = placed.marginsRemoved(margins).size();
    if (inner != window->size())
        window->resize(inner);
    // move() and pos() agree on what a window's position is; only the difference matters.
    window->move(window->pos() + (placed.topLeft() - frame.topLeft()));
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
    auto* app = QCoreApplication::instance();
    if (!app || app->findChild<TWindowPlacer*>(QString(), Qt::FindDirectChildrenOnly))
        return;
    app->installEventFilter(new TWindowPlacer(app));
}

bool TWindowPlacer::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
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
    if (first)
        window->setProperty(PlacedProperty, true);
    PlaceWindow(window, first);
    m_placing = false;
    return false;
}

} // namespace placement
