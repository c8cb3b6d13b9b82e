#pragma once
// One line of a light's model and lumens ("Modèle : LCT015 · 806 lm"), in
// small faint white, wrapping; centred on the light screen, aligned to the
// start in the lights tab. Shown as written.
#include "link/light_item.h"

#include <QLabel>

class ZelvaneLightSpecifications : public QLabel {
    Q_OBJECT
public:
    ZelvaneLightSpecifications(const LightItem &light, bool centred, QWidget *parent = nullptr);
    void setLight(const LightItem &light);
};
