#pragma once
// The main window's docking at a screen edge on a timer ("Timer_HideShow"): each tick asks
// where the cursor is and lets TEdgeDock decide whether the window slides away or back.
#include "mainwindow/EdgeDock.h"

#include <QObject>

class QTimer;
class QWidget;

// Where the cursor is for the docking: over the window (its own pop-ups, whose parent is in
// the window, count as the window; so does any place while a mouse button is held, as the
// user may be dragging the window), or over a pop-up menu or scroll bar (exempt).
struct TCursorPlace {
    bool over = false;
    bool exempt = false;
};
TCursorPlace CursorPlaceFor(const QWidget* under, const QWidget* window, bool buttonHeld);

class TEdgeDocking : public QObject {
    Q_OBJECT
public:
    explicit TEdgeDocking(QWidget* window);

    QTimer* Timer() const { return m_timer; }
    // One tick while the window is shown and not minimised. A window that is hidden,
    // minimised or away from the edges has nothing to watch: the timer stops until the
    // window moves, shows or changes its state.
    void Tick();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* m_window;
    QTimer* m_timer;
    TEdgeDock m_dock;
    bool m_parked = false; // stopped by Tick until the window moves
};
