#pragma once
// Docking of the main window at a screen edge: a window pushed against the top, right or
// left edge slides out of sight with 2 pixels left visible once the cursor has left it, and
// slides back when the cursor touches those 2 pixels. The decision runs on the program's
// clock: the cursor must have been away for HideDelayMs before the window hides, so a
// cursor that only crosses the edge does not make the window jump.
#include <QPoint>
#include <QRect>
#include <optional>

class TEdgeDock {
public:
    static constexpr int VisiblePixels = 2;
    static constexpr int TickMs = 300;
    qint64 HideDelayMs = TickMs;

    // One tick. frame: the window's frame on the screen; screen: the screen's geometry;
    // cursorOver: the cursor is over the window (or one of its own pop-ups); exempt: the
    // cursor is over a pop-up menu or a scroll bar, which keep a top or right docked window
    // out. Returns the window's new top-left corner, or nothing when it stays.
    std::optional<QPoint> Tick(const QRect& frame, const QRect& screen, bool cursorOver, bool exempt);
    // The frame touches the top, right or left edge (shown there or slid out of sight).
    static bool AtEdge(const QRect& frame, const QRect& screen);

private:
    qint64 m_leftAt = -1; // when the cursor was first seen away from the window
};
