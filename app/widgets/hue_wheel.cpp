/*
 * Holds the geometry of a colour wheel on which hue is the clockwise angle from 3 o'clock and
 * saturation the distance from the centre, both for painting the sweep and for moving a pick by
 * key.
 */
#include "widgets/hue_wheel.h"

#include <QConicalGradient>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <numbers>

void zelvanePaintHueSweep(QPainter &painter, const QRectF &disc, const QList<QColor> &stops)
{
    // Qt's conical gradient turns counter-clockwise from 3 o'clock; the wheel
    // turns clockwise, so each stop sits at the mirrored position.
    QConicalGradient sweep(disc.center(), 0);
    const qsizetype last = stops.size() - 1;
    // With seven stops, stop 1 goes to 1 - 1/6, which is 300° counter-clockwise and so 60°
    // clockwise. Fewer than two stops set no colour, which also avoids dividing by zero.
    for (qsizetype i = 0; i <= last && last > 0; ++i)
        sweep.setColorAt(1.0 - double(i) / double(last), stops[i]);
    painter.setPen(Qt::NoPen);
    painter.setBrush(sweep);
    painter.drawEllipse(disc);
}

std::optional<QPointF> zelvaneWheelKeyPoint(const QColor &current, int key, double radius)
{
    float h = 0, s = 0, v = 0;
    current.getHsvF(&h, &s, &v);
    // Qt reports a negative hue for greys, which have none; they start from 0°.
    double hue = h < 0 ? 0 : h * 360.0;
    double saturation = s;
    switch (key) {
    case Qt::Key_Left:
        hue -= 10;
        break;
    case Qt::Key_Right:
        hue += 10;
        break;
    case Qt::Key_Up:
        saturation = std::min(1.0, saturation + 0.1);
        break;
    case Qt::Key_Down:
        saturation = std::max(0.0, saturation - 0.1);
        break;
    default:
        return std::nullopt;
    }
    // The hue needs no wrapping, since cosine and sine repeat every 360°. Widget y grows
    // downwards, so a larger angle turns clockwise. The factor 0.999 keeps a full-saturation pick
    // just inside the rim: radius 100 at 10° gives about (198.4, 117.3).
    const double angle = hue * std::numbers::pi / 180.0;
    return QPointF(radius + std::cos(angle) * saturation * radius * 0.999,
                   radius + std::sin(angle) * saturation * radius * 0.999);
}
