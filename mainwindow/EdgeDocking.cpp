// The main window's docking at a screen edge (see EdgeDocking.h).
#include "mainwindow/EdgeDocking.h"

#include <QApplication>
#include <QCursor>
#include <QEvent>
#include <QMenu>
#include <QScreen>
#include <QScrollBar>
#include <QTimer>
#include <QWidget>

// Any widget whose window's parent widget lies in the main window counts as over. Menus are
// recognised by their top-level window, but scroll bars only by the widget itself.
TCursorPlace CursorPlaceFor(const QWidget* under, const QWidget* window, bool buttonHeld)
{
    TCursorPlace place;
    place.over = under && under->window() == window;
    if (!place.over && under && under->window()->parentWidget() &&
        under->window()->parentWidget()->window() == window)
        place.over = true;
    if (buttonHeld)
        place.over = true;
    place.exempt =
        under && (qobject_cast<const QMenu*>(under->window()) || qobject_cast<const QScrollBar*>(under));
    return place;
}

TEdgeDocking::TEdgeDocking(QWidget* window) : QObject(window), m_window(window)
{
    // The timer is parented to the window and runs at TEdgeDock's tick interval.
    m_timer = new QTimer(window);
    m_timer->setObjectName(QStringLiteral("Timer_HideShow"));
    m_timer->setInterval(TEdgeDock::TickMs);
    // The filter lets a move, a show or a state change wake a parked timer.
    m_window->installEventFilter(this);
}

void TEdgeDocking::Tick()
{
    const QScreen* screen = m_window->screen();
    // The timer is stopped first and restarted only at the end, so every early return leaves it
    // stopped.
    m_timer->stop();
    if (!screen || !m_window->isVisible() || m_window->isMinimized()) {
        m_parked = true;
        return;
    }
    // A held mouse button counts as over, so a window being dragged is never hidden.
    const TCursorPlace place = CursorPlaceFor(QApplication::widgetAt(QCursor::pos()), m_window,
                                              QGuiApplication::mouseButtons() != Qt::NoButton);
    if (const std::optional<QPoint> to =
            m_dock.Tick(m_window->frameGeometry(), screen->geometry(), place.over, place.exempt))
        m_window->move(*to);
    // Hidden positions still pass AtEdge (negative y or x, or x at width - 2), so a slid-out
    // window keeps ticking.
    if (!TEdgeDock::AtEdge(m_window->frameGeometry(), screen->geometry())) {
        m_parked = true;
        return;
    }
    m_timer->start();
}

bool TEdgeDocking::eventFilter(QObject* watched, QEvent* event)
{
    // Only a parked watcher restarts the timer. Moves made by its own ticks do not restart a
    // running timer.
    if (m_parked && watched == m_window &&
        (event->type() == QEvent::Move || event->type() == QEvent::Show ||
         event->type() == QEvent::WindowStateChange)) {
        m_parked = false;
        m_timer->start();
    }
    // Events are observed, never consumed.
    return QObject::eventFilter(watched, event);
}
