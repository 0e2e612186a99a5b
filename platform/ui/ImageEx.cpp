/*
 * A QLabel that shows a stretched picture and reports mouse enter, mouse leave and left click
 * through optional callbacks.
 */
#include "platform/ui/ImageEx.h"

#include <QMouseEvent>

TImageEx::TImageEx(QWidget* parent) : QLabel(parent) {}

void TImageEx::SetPicture(const QPixmap& picture)
{
    setScaledContents(true);
    setPixmap(picture);
}

void TImageEx::enterEvent(QEnterEvent* event)
{
    QLabel::enterEvent(event);
    if (OnMouseEnter)
        OnMouseEnter(this);
}

void TImageEx::leaveEvent(QEvent* event)
{
    QLabel::leaveEvent(event);
    if (OnMouseLeave)
        OnMouseLeave(this);
}

void TImageEx::mouseReleaseEvent(QMouseEvent* event)
{
    QLabel::mouseReleaseEvent(event);
    // Only a release inside the control counts as a click, so pressing and then dragging off the
    // control cancels it.
    if (OnClick && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        OnClick(this);
}
