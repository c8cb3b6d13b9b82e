/*
 * Sets up a wrapping plain-text label with its colour and size in a style sheet, then fills it
 * through setLight, which later calls can use to replace the text.
 */
#include "lights/light_specifications_widget.h"

ZelvaneLightSpecifications::ZelvaneLightSpecifications(const LightItem &light, bool centred, QWidget *parent)
    : QLabel(parent)
{
    setObjectName(QStringLiteral("lightSpecifications"));
    setTextFormat(Qt::PlainText);
    setWordWrap(true);
    setAlignment((centred ? Qt::AlignHCenter : Qt::AlignLeading) | Qt::AlignVCenter);
    setStyleSheet(QStringLiteral("color: rgba(255,255,255,0.55); font-size: 11px;"));
    setLight(light);
}

void ZelvaneLightSpecifications::setLight(const LightItem &light) { setText(light.specificationLabel()); }
