/*
 * Draws every directory picture with QPainter at run time and hands the pictures out through
 * TDirectoryImages. Each picture goes through Paint, which renders a drawing callback at double
 * resolution into a pixmap of 16 x 16 logical pixels. Small helpers (Person, Badge and its marks)
 * are combined into the colleague presence pictures. BuildSmallImageList puts the results at the
 * indexes that smallimages fixes and fills every slot still empty with a folder.
 * BuildStateImageList holds the two group arrows.
 */
#include "mainwindow/DirectoryIcons.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <functional>

// The size is taken from the first picture only. A picture from Paint is 32 x 32 pixels at ratio
// 2, which gives 16 x 16. An empty list keeps the default 16 x 16.
TDirectoryImages::TDirectoryImages(QList<QPixmap> images) : m_images(std::move(images))
{
    if (!m_images.isEmpty())
        m_size = m_images.first().deviceIndependentSize().toSize();
}

QPixmap TDirectoryImages::Pixmap(int index) const
{
    // A negative or too large index gives a null pixmap, so a caller can pass any index without
    // checking it first.
    if (index < 0 || index >= Count())
        return {};
    return m_images.at(index);
}

void TDirectoryImages::Draw(QPainter& painter, int x, int y, int index) const
{
    if (index < 0 || index >= Count())
        return;
    // drawPixmap honours the pixmap's device pixel ratio, so a Paint picture covers 16 x 16
    // logical pixels at (x, y).
    painter.drawPixmap(x, y, m_images.at(index));
}

namespace {

// Pictures are drawn at twice their size and shown at 16 x 16, so they stay crisp on
// screens with a higher pixel ratio.
constexpr int Scale = 2;

QPixmap Paint(const std::function<void(QPainter&)>& draw)
{
    // The canvas is 32 x 32 pixels. Because of the scale below, the drawing callbacks work in
    // coordinates from 0 to 16.
    QPixmap pm(16 * Scale, 16 * Scale);
    // The transparent fill lets the list background show wherever the callback draws nothing.
    pm.fill(Qt::transparent);
    {
        QPainter p(&pm);
        p.setRenderHint(QPainter::Antialiasing);
        p.scale(Scale, Scale);
        draw(p);
    }
    // A ratio of 2 makes Qt treat the 32 pixels as 16 logical pixels, so the picture stays crisp
    // on high-density screens.
    pm.setDevicePixelRatio(Scale);
    return pm;
}

QColor Grey(const QColor& c)
{
    // qGray weights the channels by brightness. lighter(115) then raises the value by 15 %, so a
    // grey level of 100 becomes about 115 and greyed figures look a little paler.
    const int g = qGray(c.rgb());
    return QColor(g, g, g).lighter(115);
}

// A head-and-shoulders figure in the given colours.
void Person(QPainter& p, QColor body, QColor dark, bool woman)
{
    // The gradient runs vertically from y 8 to y 16, so the top of the shoulders is lighter than
    // the bottom.
    QLinearGradient grad(0, 8, 0, 16);
    grad.setColorAt(0, body.lighter(115));
    grad.setColorAt(1, body);
    QPainterPath bust;
    // The path rises from the bottom-left to the shoulders at y 9 and falls again to the
    // bottom-right. Closing it draws the flat bottom edge at y 15.5.
    bust.moveTo(1.5, 15.5);
    bust.cubicTo(1.5, 10.5, 4.0, 9.0, 8.0, 9.0);
    bust.cubicTo(12.0, 9.0, 14.5, 10.5, 14.5, 15.5);
    bust.closeSubpath();
    p.setPen(QPen(dark, 0.8));
    p.setBrush(grad);
    p.drawPath(bust);
    // Face.
    p.setBrush(QColor(0xFF, 0xE0, 0xC4));
    p.setPen(QPen(dark, 0.8));
    // The face is drawn after the bust, so the head covers the top of the shoulders.
    p.drawEllipse(QPointF(8, 5.3), 3.4, 3.6);
    // Hair.
    p.setPen(Qt::NoPen);
    p.setBrush(dark);
    QPainterPath hair;
    // The woman's hair frames the face down to y 7.6 on both sides. The man's hair is a cap that
    // stays above y 5.2.
    if (woman) {
        hair.moveTo(4.2, 7.6);
        hair.cubicTo(3.6, 2.0, 12.4, 2.0, 11.8, 7.6);
        hair.cubicTo(11.2, 5.0, 9.6, 3.4, 8.0, 3.8);
        hair.cubicTo(6.4, 3.4, 4.8, 5.0, 4.2, 7.6);
    } else {
        hair.moveTo(4.6, 5.2);
        hair.cubicTo(4.6, 1.2, 11.4, 1.2, 11.4, 5.2);
        hair.cubicTo(10.0, 3.8, 6.0, 3.8, 4.6, 5.2);
    }
    p.drawPath(hair);
}

void Badge(QPainter& p, QColor fill, const std::function<void(QPainter&)>& mark = {})
{
    // The white outline separates the badge from the figure under it. The circle sits at the lower
    // right and reaches 15.6, just inside the 16-unit canvas.
    p.setPen(QPen(Qt::white, 1.0));
    p.setBrush(fill);
    p.drawEllipse(QPointF(12.2, 12.2), 3.4, 3.4);
    // The mark is drawn over the badge and starts with the pen and brush the badge left behind, so
    // each mark sets its own.
    if (mark)
        mark(p);
}

void ClockMark(QPainter& p)
{
    p.setPen(QPen(Qt::white, 0.9, Qt::SolidLine, Qt::RoundCap));
    // Two clock hands run out from the badge centre: one points up and one points to the lower
    // right.
    p.drawLine(QPointF(12.2, 12.2), QPointF(12.2, 10.3));
    p.drawLine(QPointF(12.2, 12.2), QPointF(13.6, 12.8));
}

void PhoneMark(QPainter& p)
{
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    // A white handset body with a green screen inset by half a unit on each side.
    p.drawRoundedRect(QRectF(11.0, 10.0, 2.6, 4.4), 0.6, 0.6);
    p.setBrush(QColor(0x2E, 0x9B, 0x4C));
    p.drawRect(QRectF(11.5, 10.6, 1.6, 2.6));
}

QPixmap Colleague(int status, bool woman)
{
    // The body and hair colours depend only on the sex. The status then decides whether they are
    // greyed and which badge, if any, is added.
    const QColor body = woman ? QColor(0xE8, 0x5A, 0x8A) : QColor(0x3A, 0x86, 0xD9);
    const QColor dark = woman ? QColor(0x8A, 0x2A, 0x4C) : QColor(0x1F, 0x4A, 0x80);
    return Paint([&](QPainter& p) {
        // Status 0 and every code the switch does not list fall to the plain online figure. Status
        // 1 also darkens the greyed hair so it stays visible.
        switch (status) {
        case 1: // offline or hidden
            Person(p, Grey(body), Grey(dark).darker(130), woman);
            break;
        case 3: // away
            Person(p, body, dark, woman);
            Badge(p, QColor(0xF2, 0xA3, 0x1B), ClockMark);
            break;
        case 5: // on mobile
            Person(p, body, dark, woman);
            Badge(p, QColor(0x2E, 0x9B, 0x4C), PhoneMark);
            break;
        default: // online
            Person(p, body, dark, woman);
            break;
        }
    });
}

QPixmap StatusDot(QColor fill, bool ring = false)
{
    return Paint([&](QPainter& p) {
        // The gradient centre is moved up and to the left of the dot's centre, which gives a
        // highlight.
        QRadialGradient g(QPointF(6.5, 6.0), 7.0);
        g.setColorAt(0, fill.lighter(140));
        g.setColorAt(1, fill);
        p.setPen(QPen(fill.darker(140), 1.0));
        p.setBrush(g);
        p.drawEllipse(QPointF(8, 8), 6.0, 6.0);
        // The inner white ring is the only thing that sets this dot apart from the plain one in
        // the same colour.
        if (ring) {
            p.setPen(QPen(Qt::white, 1.4));
            p.setBrush(Qt::NoBrush);
            p.drawEllipse(QPointF(8, 8), 2.6, 2.6);
        }
    });
}

QPixmap SmsIcon()
{
    return Paint([](QPainter& p) {
        p.setPen(QPen(QColor(0x2B, 0x7C, 0xD3), 1.0));
        p.setBrush(QColor(0xE6, 0xF1, 0xFC));
        QPainterPath bubble;
        // A rounded speech bubble with a tail at its lower left. Two lines of different length
        // suggest text.
        bubble.addRoundedRect(QRectF(1.5, 2.5, 13, 9), 2.5, 2.5);
        p.drawPath(bubble);
        QPolygonF tail;
        tail << QPointF(4.5, 11.0) << QPointF(4.0, 14.5) << QPointF(8.0, 11.0);
        p.drawPolygon(tail);
        p.setPen(QPen(QColor(0x2B, 0x7C, 0xD3), 1.1, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(4.5, 5.8), QPointF(11.5, 5.8));
        p.drawLine(QPointF(4.5, 8.3), QPointF(9.5, 8.3));
    });
}

QPixmap PhoneIcon()
{
    return Paint([](QPainter& p) {
        QPainterPath handset;
        handset.moveTo(3.0, 2.5);
        handset.cubicTo(1.0, 4.5, 3.5, 10.0, 7.0, 12.5);
        handset.cubicTo(9.5, 14.5, 12.0, 15.0, 13.5, 13.0);
        handset.lineTo(11.0, 10.5);
        handset.lineTo(9.3, 11.6);
        handset.cubicTo(7.8, 10.8, 5.5, 8.5, 4.6, 6.9);
        handset.lineTo(5.8, 5.3);
        handset.closeSubpath();
        p.setPen(QPen(QColor(0x1F, 0x7A, 0x3A), 0.9));
        p.setBrush(QColor(0x35, 0xB0, 0x5A));
        p.drawPath(handset);
    });
}

QPixmap VoteIcon()
{
    return Paint([](QPainter& p) {
        p.setPen(QPen(QColor(0x8A, 0x5A, 0x12), 1.0));
        p.setBrush(QColor(0xFF, 0xF4, 0xD6));
        p.drawRoundedRect(QRectF(2.5, 1.5, 11, 13), 1.5, 1.5);
        p.setPen(QPen(QColor(0xD9, 0x8A, 0x12), 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawPolyline(QPolygonF() << QPointF(4.8, 8.0) << QPointF(7.0, 10.6) << QPointF(11.4, 4.8));
    });
}

QPixmap ChatIcon()
{
    return Paint([](QPainter& p) {
        p.setPen(QPen(QColor(0x1F, 0x86, 0x7A), 0.9));
        p.setBrush(QColor(0x4C, 0xC2, 0xB2));
        p.drawRoundedRect(QRectF(1.0, 1.5, 10, 7.5), 2.5, 2.5);
        p.setBrush(QColor(0xFF, 0xFF, 0xFF));
        p.drawRoundedRect(QRectF(5.0, 6.5, 10, 7.5), 2.5, 2.5);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0x1F, 0x86, 0x7A));
        // Three dots in the front bubble suggest a conversation.
        for (double x : {7.6, 10.0, 12.4})
            p.drawEllipse(QPointF(x, 10.3), 0.9, 0.9);
    });
}

QPixmap MeetingIcon()
{
    return Paint([](QPainter& p) {
        // Three people around a table.
        const QColor c(0x6A, 0x4F, 0xC8);
        p.setPen(Qt::NoPen);
        p.setBrush(c.lighter(130));
        // The side heads are drawn first, so the middle head overlaps them. The side bodies come
        // after the middle body and overlap it. The table is drawn last and covers the bottom of
        // all three bodies.
        p.drawEllipse(QPointF(4.0, 4.5), 2.2, 2.2);
        p.drawEllipse(QPointF(12.0, 4.5), 2.2, 2.2);
        p.setBrush(c);
        p.drawEllipse(QPointF(8.0, 3.8), 2.5, 2.5);
        p.drawRoundedRect(QRectF(4.5, 6.8, 7, 4.5), 2, 2);
        p.setBrush(c.lighter(130));
        p.drawRoundedRect(QRectF(0.8, 7.4, 5, 4), 2, 2);
        p.drawRoundedRect(QRectF(10.2, 7.4, 5, 4), 2, 2);
        p.setBrush(QColor(0xB8, 0x86, 0x4B));
        p.drawRoundedRect(QRectF(1.0, 11.0, 14, 3.2), 1.2, 1.2);
    });
}

QPixmap CustomerIcon(bool woman)
{
    const QColor body = woman ? QColor(0xD9, 0x6A, 0x3A) : QColor(0x4A, 0x9A, 0x6A);
    const QColor dark = woman ? QColor(0x7A, 0x36, 0x18) : QColor(0x24, 0x54, 0x36);
    return Paint([&](QPainter& p) {
        Person(p, body, dark, woman);
        // A small address card.
        p.setPen(QPen(QColor(0x70, 0x70, 0x70), 0.8));
        p.setBrush(Qt::white);
        p.drawRoundedRect(QRectF(9.2, 9.8, 6.2, 5.2), 0.8, 0.8);
        p.setPen(QPen(QColor(0x70, 0x70, 0x70), 0.7));
        p.drawLine(QPointF(10.4, 11.6), QPointF(14.2, 11.6));
        p.drawLine(QPointF(10.4, 13.3), QPointF(13.0, 13.3));
    });
}

QPixmap GroupIcon()
{
    return Paint([](QPainter& p) {
        p.setPen(QPen(QColor(0xB0, 0x80, 0x20), 0.9));
        p.setBrush(QColor(0xFF, 0xD3, 0x6B));
        QPainterPath folder;
        folder.moveTo(1.5, 3.5);
        folder.lineTo(6.0, 3.5);
        folder.lineTo(7.5, 5.0);
        folder.lineTo(14.5, 5.0);
        folder.lineTo(14.5, 13.5);
        folder.lineTo(1.5, 13.5);
        folder.closeSubpath();
        p.drawPath(folder);
    });
}

QPixmap Arrow(bool expanded)
{
    return Paint([&](QPainter& p) {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0x70, 0x70, 0x70));
        QPolygonF tri;
        // The expanded arrow points down and the collapsed arrow points right.
        if (expanded)
            tri << QPointF(4.0, 6.0) << QPointF(12.0, 6.0) << QPointF(8.0, 11.0);
        else
            tri << QPointF(6.0, 4.0) << QPointF(11.0, 8.0) << QPointF(6.0, 12.0);
        p.drawPolygon(tri);
    });
}

} // namespace

TDirectoryImages BuildSmallImageList()
{
    // The list starts with Count null pixmaps, so any slot not assigned below stays null until the
    // folder loop.
    QList<QPixmap> list(smallimages::Count);
    list[0] = StatusDot(QColor(0x36, 0xB3, 0x4E));
    list[1] = StatusDot(QColor(0xA0, 0xA0, 0xA0));
    list[2] = StatusDot(QColor(0xA0, 0xA0, 0xA0), true);
    list[3] = StatusDot(QColor(0xF2, 0xA3, 0x1B));
    // The man's pictures get base 4 (slots 4 to 7) and the woman's base 8 (slots 8 to 11). Each
    // set is in the order of presence codes 0, 1, 5 and 3.
    for (int woman = 0; woman < 2; ++woman) {
        const int base = 4 + woman * 4;
        list[base + 0] = Colleague(0, woman);
        list[base + 1] = Colleague(1, woman);
        list[base + 2] = Colleague(5, woman);
        list[base + 3] = Colleague(3, woman);
    }
    // With Count 24, these icons land at 12, 13, 14, 16, 17, 18 and 23.
    list[smallimages::CardLeft] = SmsIcon();
    list[smallimages::CardRight] = PhoneIcon();
    list[smallimages::Vote] = VoteIcon();
    list[smallimages::CustomerFemale] = CustomerIcon(true);
    list[smallimages::CustomerMale] = CustomerIcon(false);
    list[smallimages::Chat] = ChatIcon();
    list[smallimages::MeetingRoom] = MeetingIcon();
    // Pictures the directories do not address get a neutral folder.
    for (auto& pm : list)
        if (pm.isNull())
            pm = GroupIcon();
    // At this point slots 15 and 19 to 22 hold the folder picture.
    return TDirectoryImages(list);
}

TDirectoryImages BuildStateImageList()
{
    // Index 0 is the collapsed arrow and index 1 the expanded one.
    return TDirectoryImages({Arrow(false), Arrow(true)});
}
