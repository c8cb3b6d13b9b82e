/*
 * Paints a rounded fill and outline beneath a widget's own content by means of one event filter
 * shared by the widgets that were given a look. zelvaneSetBoxLook stores the look in a dynamic
 * property, and the filter reads it back at each event, so a later look takes effect without a
 * second filter. The filter lets events through, so the widget then paints itself on top of the
 * box.
 */
#include "widgets/box_look.h"

#include "widgets/zelvane_panel.h"

#include <QEvent>
#include <QPainter>
#include <QPalette>
#include <QWidget>
#include <algorithm>

void zelvaneDrawBox(QPainter &painter, const QRect &rect, int radius, const QColor &fill, const QColor &border,
                    int borderWidth)
{
    if (fill.alpha() > 0)
        zelvaneFillRounded(painter, rect, radius, fill);
    if (borderWidth <= 0 || !border.isValid() || border.alpha() == 0)
        return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF outer(rect);
    const double half = borderWidth / 2.0;
    // The pen is centred on its path, so the path moves in by half the border and its radius
    // shrinks as much: radius 12 with a 2 px border gives 11, which puts the outer edge back at
    // 12. A radius above half the shorter side is cut to that half first.
    const double r = std::max(0.0, std::min({double(radius), outer.width() / 2, outer.height() / 2}) - half);
    painter.setPen(QPen(border, borderWidth));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(outer.adjusted(half, half, -half, -half), r, r);
    painter.restore();
}

namespace {
constexpr char kBoxLookProperty[] = "zelvaneBoxLook";

// Paints the box of the widgets that have one, before their own painting.
class BoxPainter : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        auto *widget = static_cast<QWidget *>(watched);
        const QVariant value = widget->property(kBoxLookProperty);
        if (!value.isValid())
            return false;
        const auto look = value.value<ZelvaneBoxLook>();
        if ((event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut) && look.focusBorder.isValid()) {
            widget->update();
        } else if (event->type() == QEvent::Paint) {
            const bool focused = look.focusBorder.isValid() && widget->hasFocus();
            const QColor border = focused ? look.focusBorder : look.border;
            // This painter ends with its block, before the widget's paintEvent opens one of its
            // own; a widget takes only one active painter at a time.
            QPainter painter(widget);
            // A style sheet's background reaches under the inner half of its border.
            const int inset =
                look.fillInsideBorder && border.isValid() && border.alpha() > 0 ? (look.borderWidth + 1) / 2 : 0;
            // Rounded up, so a 3 px border insets the fill by 2 px and a 12 px radius becomes 10.
            if (inset > 0) {
                const QRect inside = widget->rect().adjusted(inset, inset, -inset, -inset);
                zelvaneDrawBox(painter, inside, std::max(0, look.radius - inset), look.fill, QColor(), 0);
                zelvaneDrawBox(painter, widget->rect(), look.radius, Qt::transparent, border, look.borderWidth);
            } else {
                zelvaneDrawBox(painter, widget->rect(), look.radius, look.fill, border, look.borderWidth);
            }
        }
        return false;
    }
};
} // namespace

void zelvaneSetBoxLook(QWidget *widget, const ZelvaneBoxLook &look)
{
    static BoxPainter *painter = new BoxPainter;
    // A valid property means an earlier call already installed the filter, so this test must come
    // before the property is set below.
    if (!widget->property(kBoxLookProperty).isValid())
        widget->installEventFilter(painter);
    if (widget->isWindow()) {
        // A window fills its whole rectangle first: the corners outside the
        // rounded box take the box's colour.
        QPalette palette = widget->palette();
        palette.setColor(QPalette::Window, look.fill);
        widget->setPalette(palette);
    }
    widget->setProperty(kBoxLookProperty, QVariant::fromValue(look));
    widget->update();
}
