/*
 * Turns a left-button release on an object into a callback, through an event filter owned by that
 * object.
 */
#include "platform/ui/ClickFilter.h"

#include <QEvent>
#include <QMouseEvent>

TClickFilter::TClickFilter(QObject* parent, std::function<void()> onClick)
    : QObject(parent), m_onClick(std::move(onClick))
{
}

void TClickFilter::Install(QObject* target, std::function<void()> onClick)
{
    target->installEventFilter(new TClickFilter(target, std::move(onClick)));
}

bool TClickFilter::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        m_onClick();
        // Consumes the release, so the target's own handling never sees it.
        return true;
    }
    return QObject::eventFilter(watched, event);
}
