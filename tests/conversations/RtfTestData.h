#pragma once
// Small pictures for the message content tests, made in memory.
#include <QBuffer>
#include <QByteArray>
#include <QColor>
#include <QImage>

namespace rtftest {

// A 1x1 GIF with two frames (red, then blue): an animation Qt can play but not write.
inline QByteArray AnimatedGif()
{
    static const unsigned char bytes[] = {
        'G',  'I',  'F',  '8',  '9',  'a',  0x01, 0x00, 0x01, 0x00, 0x80, 0x00, 0x00, 0xff, 0x00, 0x00, 0x00,
        0x00, 0xff, 0x21, 0xff, 0x0b, 'N',  'E',  'T',  'S',  'C',  'A',  'P',  'E',  '2',  '.',  '0',  0x03,
        0x01, 0x00, 0x00, 0x00, 0x21, 0xf9, 0x04, 0x00, 0x0a, 0x00, 0x00, 0x00, 0x2c, 0x00, 0x00, 0x00, 0x00,
        0x01, 0x00, 0x01, 0x00, 0x00, 0x02, 0x02, 0x44, 0x01, 0x00, 0x21, 0xf9, 0x04, 0x00, 0x0a, 0x00, 0x00,
        0x00, 0x2c, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x01, 0x00, 0x00, 0x02, 0x02, 0x4c, 0x01, 0x00, 0x3b};
    return QByteArray(reinterpret_cast<const char*>(bytes), sizeof(bytes));
}

inline QByteArray Encoded(const QColor& colour, const char* format, int size = 4)
{
    QImage image(size, size, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return out;
}

inline QByteArray Png(const QColor& colour = Qt::green, int size = 4)
{
    return Encoded(colour, "PNG", size);
}

inline QByteArray Jpeg(const QColor& colour = Qt::yellow)
{
    return Encoded(colour, "JPEG");
}

} // namespace rtftest
