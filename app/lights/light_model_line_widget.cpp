/*
 * Builds a wrapping label for a light's specification text: the constructor sets the look once and
 * then calls setLight, which can be called again later to replace the text without touching the
 * look.
 */
#include "lights/light_model_line_widget.h"

#include "widgets/text_color.h"

ZelvaneLightSpecifications::ZelvaneLightSpecifications(const LightItem &light, bool centred, QWidget *parent)
    : QLabel(parent)
{
    setObjectName(QStringLiteral("lightSpecifications"));
    setTextFormat(Qt::PlainText);
    setWordWrap(true);
    setAlignment((centred ? Qt::AlignHCenter : Qt::AlignLeading) | Qt::AlignVCenter);
    // Only the size: the family is the page's.
    QFont small;
    small.setPixelSize(11);
    setFont(small);
    zelvaneSetTextColor(this, QColor(255, 255, 255, 140));
    setLight(light);
}

void ZelvaneLightSpecifications::setLight(const LightItem &light) { setText(light.specificationLabel()); }
