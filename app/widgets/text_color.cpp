/*
 * Keeps a text colour on each widget as a dynamic property and writes it into the palette, where
 * restyling may undo it. The first call for a widget installs a shared event filter. On each later
 * style or polish event, the filter reads the property and applies the colour again.
 */
#include "widgets/text_color.h"

#include <QEvent>
#include <QPalette>

namespace {
constexpr char kTextColorProperty[] = "zelvaneTextColor";

void applyTextColor(QWidget *widget, const QColor &color)
{
    QPalette palette = widget->palette();
    // color(role) reads the current colour group only, so the disabled group is compared
    // separately; setColor(role, color) below writes every group.
    if (palette.color(QPalette::WindowText) == color && palette.color(QPalette::Text) == color
        && palette.color(QPalette::ButtonText) == color
        && palette.color(QPalette::Disabled, QPalette::WindowText) == color)
        return;
    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        palette.setColor(role, color);
    widget->setPalette(palette);
}

// Sets the kept colour again once the style has restyled the widget.
class TextColorKeeper : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::StyleChange || event->type() == QEvent::Polish) {
            auto *widget = static_cast<QWidget *>(watched);
            const QVariant color = widget->property(kTextColorProperty);
            if (color.isValid())
                applyTextColor(widget, color.value<QColor>());
        }
        return false;
    }
};

TextColorKeeper *keeper()
{
    // The keeper has no state of its own, so one instance serves all widgets. It is never deleted.
    static TextColorKeeper *instance = new TextColorKeeper;
    return instance;
}
} // namespace

void zelvaneSetTextColor(QWidget *widget, const QColor &color)
{
    const QVariant kept = widget->property(kTextColorProperty);
    // A valid property also marks that the filter is installed, so it is installed once. An equal
    // colour still goes on when the palette has lost it.
    if (!kept.isValid())
        widget->installEventFilter(keeper());
    else if (kept.value<QColor>() == color && widget->palette().color(QPalette::WindowText) == color)
        return;
    widget->setProperty(kTextColorProperty, color);
    applyTextColor(widget, color);
}
