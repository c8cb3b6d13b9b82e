#pragma once
// The one keyboard-focus mark of the program: a solid white ring (90 %),
// 2 px, drawn over the control's own shape.
#include <QPainter>
#include <QRectF>

inline QPen zelvaneFocusPen() { return QPen(QColor(0xFF, 0xFF, 0xFF, 0xE6), 2.0); }

// Around a rounded rectangle (inset by 1 px so it stays inside the widget).
inline void zelvaneDrawFocusRing(QPainter &painter, const QRectF &rect, double radius)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(zelvaneFocusPen());
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(rect.adjusted(1, 1, -1, -1), radius, radius);
    painter.restore();
}

// Around a circle.
inline void zelvaneDrawFocusCircle(QPainter &painter, const QPointF &centre, double radius)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(zelvaneFocusPen());
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(centre, radius, radius);
    painter.restore();
}
