/*
 * A fixed 40 by 40 button that paints itself in layers: wash, glyph, then focus ring. Its look
 * depends on the mouse, pressed and focus states that QAbstractButton tracks, and on one colour
 * whose change triggers a repaint.
 */
#include "main/round_icon_button_widget.h"

#include "widgets/focus_ring.h"
#include "widgets/lamp_action_widget.h"
#include "widgets/zelvane_pointer_widget.h"
#include "widgets/zelvane_text_widget.h"

#include <QKeyEvent>
#include <QPainter>

ZelvaneRoundIconButton::ZelvaneRoundIconButton(char16_t glyph, const QString &tooltip, QWidget *parent)
    : QAbstractButton(parent), m_glyph(glyph)
{
    setFixedSize(40, 40);
    setFocusPolicy(Qt::StrongFocus);
    setAccessibleName(tooltip);
    (void)new ZelvaneTooltip(this, tooltip);
    ZelvanePointer::apply(this, true);
}

void ZelvaneRoundIconButton::setColor(const QColor &color)
{
    if (color != m_color) {
        m_color = color;
        update();
    }
}

void ZelvaneRoundIconButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (underMouse() || isDown()) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(255, 255, 255, isDown() ? 46 : 28));
        painter.drawEllipse(QRectF(rect()).adjusted(2, 2, -2, -2));
    }
    zelvaneDrawGlyph(painter, QRectF(rect()), m_glyph, m_color, 22);
    // The ring's rectangle is 38 px wide after the inset, and 40 / 2 - 1 = 19 is half of that, so
    // the ring is a circle.
    if (hasFocus())
        zelvaneDrawFocusRing(painter, QRectF(rect()).adjusted(1, 1, -1, -1), height() / 2.0 - 1);
}

void ZelvaneRoundIconButton::keyPressEvent(QKeyEvent *event)
{
    // Space is left to the base class; animateClick shows the button pressed before it clicks.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        animateClick();
        return;
    }
    QAbstractButton::keyPressEvent(event);
}
