/*
 * Paints the viewport itself in three steps: the base colour, then the picture scaled into the
 * band that PictureBand gives for BackgroundAlign, then the text on top through QPlainTextEdit's
 * own paint. SetPicture and key releases notify the owner through the optional callbacks.
 */
#include "services/sms/PictureMemo.h"

#include <QKeyEvent>
#include <QPainter>

TPictureMemo::TPictureMemo(QWidget* parent) : QPlainTextEdit(parent)
{
    // With autofill off, the fill in paintEvent is the only background drawn.
    viewport()->setAutoFillBackground(false);
}

void TPictureMemo::SetPicture(const QPixmap& picture)
{
    m_picture = picture;
    viewport()->update();
    if (OnPictureChange)
        OnPictureChange();
}

QRect TPictureMemo::PictureBand(const QRect& area, const QSize& picture, TAlign align)
{
    if (picture.isEmpty())
        return {};
    switch (align) {
    case TAlign::Top:
        // Example: an area 300 wide and a picture of 100x50 give a band 50*300/100 = 150 high. The
        // qint64 keeps the product from overflowing int.
        return {area.left(), area.top(), area.width(),
                int(qint64(picture.height()) * area.width() / picture.width())};
    case TAlign::Bottom: {
        const int h = int(qint64(picture.height()) * area.width() / picture.width());
        // QRect::bottom() is top + height - 1, so the +1 makes the band end on the area's last
        // row.
        return {area.left(), area.bottom() + 1 - h, area.width(), h};
    }
    case TAlign::Left:
        return {area.left(), area.top(), int(qint64(picture.width()) * area.height() / picture.height()),
                area.height()};
    case TAlign::Right: {
        const int w = int(qint64(picture.width()) * area.height() / picture.height());
        return {area.right() + 1 - w, area.top(), w, area.height()};
    }
    case TAlign::Client:
        break;
    }
    return area;
}

void TPictureMemo::paintEvent(QPaintEvent* event)
{
    {
        // The painter lives in its own scope so that it is done with the viewport before the base
        // class paints the same viewport.
        QPainter painter(viewport());
        const QRect area = viewport()->rect();
        painter.fillRect(area, palette().base());
        if (!m_picture.isNull())
            painter.drawPixmap(PictureBand(area, m_picture.size(), BackgroundAlign), m_picture);
    }
    QPlainTextEdit::paintEvent(event);
}

void TPictureMemo::keyReleaseEvent(QKeyEvent* event)
{
    QPlainTextEdit::keyReleaseEvent(event);
    if (OnKeyUp)
        OnKeyUp(event);
}
