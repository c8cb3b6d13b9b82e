/*
 * Builds the display texts for a light's model and lumens; a blank model or a lumen count below 1
 * gets the "non renseigné" wording, never an empty label.
 */
#include "link/light_item.h"

QString LightItem::modelLabel() const
{
    const QString model = modelId.value_or(QString()).trimmed();
    return model.isEmpty() ? QStringLiteral("Modèle non renseigné") : QStringLiteral("Modèle : ") + model;
}

QString LightItem::lumensLabel() const
{
    if (!nominalLumens || *nominalLumens < 1)
        return QStringLiteral("Lumens non renseignés");
    return QString::number(*nominalLumens) + QStringLiteral(" lm");
}

QString LightItem::specificationLabel() const { return modelLabel() + QStringLiteral(" · ") + lumensLabel(); }
