/*
 * Draws the default person picture and makes grey copies of pictures, both as plain functions with
 * no shared state.
 */
#include "platform/ui/PersonPicture.h"

#include <QPainter>

QPixmap DefaultPersonPicture()
{
    QPixmap picture(40, 40);
    picture.fill(QColor(0xE2, 0xE8, 0xF0));
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0x71, 0x80, 0x96));
    painter.drawEllipse(13, 6, 14, 14);
    // The body runs from y 23 to 43, past the 40-pixel bottom edge, so its lower rounded corners
    // are cut off and the shoulders end flat.
    painter.drawRoundedRect(7, 23, 26, 20, 10, 10);
    return picture;
}

QImage GreyPicture(const QImage& picture)
{
    // RGB888 keeps three bytes per pixel in red, green, blue order, which the 3 * x indexing
    // relies on; any alpha is dropped.
    QImage grey = picture.convertToFormat(QImage::Format_RGB888);
    for (int y = 0; y < grey.height(); ++y) {
        uchar* line = grey.scanLine(y);
        for (int x = 0; x < grey.width(); ++x) {
            uchar* p = line + 3 * x;
            const int value = qRound(0.3 * p[0] + 0.59 * p[1] + 0.11 * p[2]);
            p[0] = p[1] = p[2] = uchar(qBound(0, value, 255));
        }
    }
    return grey;
}
