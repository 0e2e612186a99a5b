#pragma once
// Gradient fills of the directory's highlighting.
#include <QColor>
#include <QRect>

class QPainter;

enum TGradientLayout { glVertical = 0 };

// Fills the rectangle with a gradient from the top colour to the bottom colour, built
// from the bottom row upwards in 16.16 fixed point, in bands of at least the minimum
// number of rows the band step gives (step 1: one row). Nothing for an empty rectangle.
void DrawGradient(QPainter& painter, const QRect& rect, TGradientLayout layout, const QColor& top,
                  const QColor& bottom, int step = 1);
