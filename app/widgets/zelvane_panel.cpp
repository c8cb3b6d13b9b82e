/*
 * Paints flat backgrounds directly, with rounded corners made by clipping a plain fill to a path.
 * The panel's paint event hands its rectangle, radius and colour to the shared fill function,
 * which other painting code can call too. Scroll areas instead get transparent palette brushes.
 */
#include "widgets/zelvane_panel.h"

#include <QAbstractScrollArea>
#include <QPainter>
#include <QPainterPath>

ZelvanePanel::ZelvanePanel(const QColor &fill, int radius, QWidget *parent)
    : QWidget(parent), m_fill(fill), m_radius(radius)
{
}

void ZelvanePanel::setFill(const QColor &fill)
{
    if (fill == m_fill)
        return;
    m_fill = fill;
    update();
}

void ZelvanePanel::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    zelvaneFillRounded(painter, rect(), m_radius, m_fill);
}

void zelvaneFillRounded(QPainter &painter, const QRect &rect, int radius, const QColor &fill)
{
    painter.save();
    if (radius > 0) {
        const QRectF r(rect);
        // The radius is limited to half the shorter side so that opposite corners cannot overlap:
        // 16 on a 40 by 20 rectangle becomes 10.
        const qreal rr = std::min<qreal>(radius, std::min(r.width(), r.height()) / 2);
        QPainterPath path;
        path.moveTo(r.x() + rr, r.y());
        path.lineTo(r.right() - rr, r.y());
        // Each arc starts where the preceding line ends and sweeps 90 degrees clockwise, which Qt
        // writes as a negative angle. The path therefore runs clockwise from the top edge.
        path.arcTo(r.right() - 2 * rr, r.y(), 2 * rr, 2 * rr, 90, -90);
        path.lineTo(r.right(), r.bottom() - rr);
        path.arcTo(r.right() - 2 * rr, r.bottom() - 2 * rr, 2 * rr, 2 * rr, 0, -90);
        path.lineTo(r.x() + rr, r.bottom());
        path.arcTo(r.x(), r.bottom() - 2 * rr, 2 * rr, 2 * rr, 270, -90);
        path.lineTo(r.x(), r.y() + rr);
        path.arcTo(r.x(), r.y(), 2 * rr, 2 * rr, 180, -90);
        path.closeSubpath();
        painter.setRenderHint(QPainter::Antialiasing);
        // Intersecting keeps any clip the caller had set; restore() below brings that clip back
        // alone.
        painter.setClipPath(path, Qt::IntersectClip);
    }
    painter.fillRect(rect, fill);
    painter.restore();
}

void zelvaneClearScrollBackground(QAbstractScrollArea *area)
{
    QPalette palette = area->palette();
    for (QPalette::ColorRole role : {QPalette::Base, QPalette::Button, QPalette::Window, area->backgroundRole()})
        palette.setBrush(role, Qt::transparent);
    area->setPalette(palette);
}
