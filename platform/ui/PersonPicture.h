#pragma once
// Pictures of people shared by the windows: the default picture of someone who has none,
// and the grey copy shown while that person is offline or hidden.
#include <QImage>
#include <QPixmap>

// A head and shoulders on a light ground, 40 by 40.
QPixmap DefaultPersonPicture();
// Every pixel's red, green and blue become round(0.3 red + 0.59 green + 0.11 blue), as
// 24-bit colour.
QImage GreyPicture(const QImage& picture);
