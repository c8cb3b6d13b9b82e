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
    if (m_radius > 0) {
        const QRectF r(rect());
        const qreal radius = std::min<qreal>(m_radius, std::min(r.width(), r.height()) / 2);
        QPainterPath path;
        path.moveTo(r.x() + radius, r.y());
        path.lineTo(r.right() - radius, r.y());
        path.arcTo(r.right() - 2 * radius, r.y(), 2 * radius, 2 * radius, 90, -90);
        path.lineTo(r.right(), r.bottom() - radius);
        path.arcTo(r.right() - 2 * radius, r.bottom() - 2 * radius, 2 * radius, 2 * radius, 0, -90);
        path.lineTo(r.x() + radius, r.bottom());
        path.arcTo(r.x(), r.bottom() - 2 * radius, 2 * radius, 2 * radius, 270, -90);
        path.lineTo(r.x(), r.y() + radius);
        path.arcTo(r.x(), r.y(), 2 * radius, 2 * radius, 180, -90);
        path.closeSubpath();
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setClipPath(path);
    }
    painter.fillRect(rect(), m_fill);
}

void zelvaneClearScrollBackground(QAbstractScrollArea *area)
{
    QPalette palette = area->palette();
    for (QPalette::ColorRole role : {QPalette::Base, QPalette::Button, QPalette::Window, area->backgroundRole()})
        palette.setBrush(role, Qt::transparent);
    area->setPalette(palette);
}
