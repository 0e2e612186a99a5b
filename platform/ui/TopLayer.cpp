#include "platform/ui/TopLayer.h"

#include <QApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QWidget>
#include <QWindow>

namespace placement {

bool StandsInTopLayer(const QWidget* kept, const QWidget* active)
{
    return !active || active == kept;
}

QWidget* ActiveWindowShown()
{
    QWidget* active = QApplication::activeWindow();
    return active && active->isVisible() ? active : nullptr;
}

void KeepAboveOtherPrograms(QWidget* window)
{
    if (window && !window->findChild<TTopLayerKeeper*>(QString(), Qt::FindDirectChildrenOnly))
        new TTopLayerKeeper(window);
}

TTopLayerKeeper::TTopLayerKeeper(QWidget* window) : QObject(window), m_window(window)
{
    window->installEventFilter(this);
    // A window of the program hidden while it was active (closed) hands the keys to another
    // window; when the window manager gives them to another program, Qt hears nothing of it.
    qApp->installEventFilter(this);
    // The active window changes: the window system moved the focus (Qt tells it late when
    // the focus leaves the program, so a move between two of its windows passes no null).
    connect(qGuiApp, &QGuiApplication::focusWindowChanged, this, &TTopLayerKeeper::Apply);
    connect(qGuiApp, &QGuiApplication::applicationStateChanged, this, &TTopLayerKeeper::Apply);
}

void TTopLayerKeeper::Apply()
{
    QWidget* window = m_window.data();
    QWindow* handle = window ? window->windowHandle() : nullptr;
    if (!handle || !window->windowFlags().testFlag(Qt::WindowStaysOnTopHint))
        return;
    const bool top = StandsInTopLayer(window, ActiveWindowShown());
    if (handle->flags().testFlag(Qt::WindowStaysOnTopHint) == top)
        return;
    // QWindow::setFlags changes the layer of a window on the screen in place (the window
    // manager is asked to add or remove its "above" state); QWidget::setWindowFlags would
    // hide it and make it anew.
    handle->setFlags(handle->flags() ^ Qt::WindowStaysOnTopHint);
    // Out of the top layer, the window manager may put it on top of the ordinary windows (when it
    // has not yet taken in that the active window has the keys): the active window is raised
    // after it, so that it stands in front of it.
    if (!top)
        if (QWidget* active = ActiveWindowShown())
            active->raise();
}

bool TTopLayerKeeper::eventFilter(QObject* watched, QEvent* event)
{
    // Shown again, the window's flags are its widget's: set its layer anew.
    if (watched == m_window && event->type() == QEvent::Show)
        Apply();
    // Another window of the program hidden: looked at once Qt has done with the hiding (it may
    // move the keys to another of the program's windows itself).
    else if (event->type() == QEvent::Hide && watched != m_window && watched->isWidgetType() &&
             static_cast<QWidget*>(watched)->isWindow())
        QMetaObject::invokeMethod(this, &TTopLayerKeeper::Apply, Qt::QueuedConnection);
    return false;
}

} // namespace placement
