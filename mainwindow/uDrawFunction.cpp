#include "mainwindow/uDrawFunction.h"

#include <QPainter>
#include <cstdlib>

void DrawGradient(QPainter& painter, const QRect& rect, TGradientLayout layout, const QColor& top,
                  const QColor& bottom, int step)
{
    Q_UNUSED(layout); // only the vertical layout is used
    const int w = std::abs(rect.width());
    const int h = std::abs(rect.height());
    if (w == 0 || h == 0)
        return;
    int minRows = 1;
    if (step > 8)
        minRows = 255 / step + 1;
    else if (step > 1)
        minRows = step;

    const QColor t = top.toRgb();
    const QColor bt = bottom.toRgb();
    const int left = std::min(rect.left(), rect.right());
    const int y0 = std::min(rect.top(), rect.bottom());
    // Bands from the bottom row upwards; each channel moves towards the top colour in
    // 16.16 fixed point. Every band spans the whole width (the rows are uniform).
    const qint64 dr = (qint64(t.red()) - bt.red()) * 65536 / h;
    const qint64 dg = (qint64(t.green()) - bt.green()) * 65536 / h;
    const qint64 db = (qint64(t.blue()) - bt.blue()) * 65536 / h;
    qint64 r = qint64(bt.red()) << 16, g = qint64(bt.green()) << 16, b = qint64(bt.blue()) << 16;
    int bandEnd = h; // exclusive lower edge of the band being collected
    QColor bandColour(int(r >> 16), int(g >> 16), int(b >> 16));
    for (int y = h - 1; y >= 0; --y) {
        const QColor c(int(r >> 16), int(g >> 16), int(b >> 16));
        if (c != bandColour && bandEnd - (y + 1) >= minRows) {
            painter.fillRect(left, y0 + y + 1, w, bandEnd - (y + 1), bandColour);
            bandEnd = y + 1;
            bandColour = c;
        }
        r += dr;
        g += dg;
        b += db;
    }
    painter.fillRect(left, y0, w, bandEnd, bandColour);
}
