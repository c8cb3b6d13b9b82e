#pragma once
// What the colour wheels share: the hue sweep they paint and the point an
// arrow key moves the pick to.
#include <QColor>
#include <QList>
#include <QPointF>
#include <QRectF>
#include <optional>

class QPainter;

// Fills `disc` with a sweep through `stops`, clockwise from 3 o'clock.
void zelvanePaintHueSweep(QPainter &painter, const QRectF &disc, const QList<QColor> &stops);

// On a wheel of `radius` (centre radius, radius), the point an arrow key
// moves the pick of `current` to: Left and Right turn its hue by 10°, Up and
// Down its saturation by 0.1. None for another key.
std::optional<QPointF> zelvaneWheelKeyPoint(const QColor &current, int key, double radius);
