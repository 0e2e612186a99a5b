/*
 * Decides edge docking from the two rectangles alone. AtEdge and Tick test the frame against the
 * screen in the same way, and Tick takes the first edge that matches and works out the shown and
 * hidden corners for it. m_leftAt carries the moment the cursor was first seen away from one tick
 * to the next, and it is reset whenever the window is off the edges, hovered or exempt.
 */
#include "mainwindow/EdgeDock.h"

#include "platform/Clock.h"

bool TEdgeDock::AtEdge(const QRect& frame, const QRect& screen)
{
    // Offsets are relative to the screen's origin, so a screen that does not start at (0,0) is
    // judged the same way.
    const int top = frame.top() - screen.top();
    const int left = frame.left() - screen.left();
    return top <= VisiblePixels || left >= screen.width() - frame.width() || left <= 0;
}

std::optional<QPoint> TEdgeDock::Tick(const QRect& frame, const QRect& screen, bool cursorOver, bool exempt)
{
    enum class Edge { None, Top, Right, Left };
    const int top = frame.top() - screen.top();
    const int left = frame.left() - screen.left();
    Edge edge = Edge::None;
    // Top is tested first, so a window in a top corner docks upwards.
    if (top <= VisiblePixels)
        edge = Edge::Top;
    else if (left >= screen.width() - frame.width())
        edge = Edge::Right;
    else if (left <= 0)
        edge = Edge::Left;
    if (edge == Edge::None) {
        m_leftAt = -1;
        return std::nullopt;
    }

    QPoint shown = frame.topLeft();
    QPoint hidden = frame.topLeft();
    switch (edge) {
    case Edge::Top:
        shown.setY(screen.top());
        // Example: height 600 on a screen whose top is 0 gives y = 2 - 600 = -598, so rows 0 and 1
        // stay visible.
        hidden.setY(screen.top() + VisiblePixels - frame.height());
        break;
    case Edge::Right:
        shown.setX(screen.left() + screen.width() - frame.width());
        hidden.setX(screen.left() + screen.width() - VisiblePixels);
        break;
    case Edge::Left:
        shown.setX(screen.left());
        hidden.setX(screen.left() + VisiblePixels - frame.width());
        break;
    case Edge::None:
        break;
    }

    const qint64 now = AppClock().msecs();
    if (cursorOver) {
        m_leftAt = -1;
        // A hovered window that is already shown yields no move.
        return shown == frame.topLeft() ? std::nullopt : std::optional<QPoint>(shown);
    }
    // The left edge knows no exemption: nothing of the skin's pop-ups lies there.
    if (exempt && edge != Edge::Left) {
        m_leftAt = -1;
        return std::nullopt;
    }
    if (m_leftAt < 0)
        m_leftAt = now;
    // With HideDelayMs equal to TickMs (300), the first away tick only records the time. The next
    // tick hides the window, and an already hidden window yields nothing.
    if (now - m_leftAt < HideDelayMs || hidden == frame.topLeft())
        return std::nullopt;
    return hidden;
}
