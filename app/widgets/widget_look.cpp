#include "widgets/widget_look.h"

#include <QScrollArea>
#include <QStyle>
#include <QVariant>
#include <QWidget>
#include <array>

namespace {
// The bridge pages' action colours and white.
constexpr std::array<ZelvaneLookTint, 6> kTints{{
    {"cyan", 0xFF00E5FF},
    {"pink", 0xFFFF4081},
    {"green", 0xFF69F0AE},
    {"violet", 0xFFB388FF},
    {"mint", 0xFF64FFDA},
    {"white", 0xFFFFFFFF},
}};
} // namespace

void zelvaneSetLook(QWidget *widget, const char *look)
{
    widget->setProperty(kZelvaneLookProperty, QString::fromLatin1(look));
}

QScrollArea *zelvaneLookScrollArea(const char *look)
{
    auto *scroll = new QScrollArea;
    zelvaneSetLook(scroll, look);
    return scroll;
}

void zelvaneSetTint(QWidget *widget, const QString &tint)
{
    if (widget->property(kZelvaneTintProperty).toString() == tint)
        return;
    widget->setProperty(kZelvaneTintProperty, tint);
    // A widget already styled keeps the rules it was styled with until it
    // is styled again; only this widget is.
    if (widget->testAttribute(Qt::WA_WState_Polished)) {
        widget->style()->unpolish(widget);
        widget->style()->polish(widget);
        widget->update();
    }
}

std::span<const ZelvaneLookTint> zelvaneLookTints() { return kTints; }

QString zelvaneLookTintName(const QColor &color)
{
    const QRgb rgb = color.rgb() | 0xFF000000;
    for (const ZelvaneLookTint &tint : kTints)
        if (tint.color == rgb)
            return QString::fromLatin1(tint.name);
    return {};
}
