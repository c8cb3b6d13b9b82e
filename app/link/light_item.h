#pragma once
// A light of the active bridge. Lights are shared records: every list, screen
// and engine that holds one holds the same object and changes it in place.
// They are named by `name` in targets, timers and rules, and addressed by
// `id` (the CLIP v1 light id) in requests.
#include "link/argb_color.h"

#include <QString>
#include <memory>
#include <optional>
#include <vector>

struct LightItem {
    QString name = QStringLiteral("Lumière Hue");
    std::optional<QString> modelId;
    std::optional<int> nominalLumens;
    ArgbColor color = kArgbWhite;        // display colour
    bool on = false;
    double brightness = 0.0;             // percent, 0..100
    double warmth = 55.0;                // percent: position of `ct` between minCt and maxCt
    QString id;                          // CLIP v1 light id (digits)
    std::optional<double> x;             // CIE chromaticity of the "xy" state
    std::optional<double> y;
    std::optional<int> bri;              // CLIP v1 brightness 1..254; absent when the bridge gives none
    std::optional<QString> colorMode;    // CLIP v1 "colormode": "xy", "ct", "hs", ...
    bool supportsColor = false;
    bool supportsCt = false;
    std::optional<int> ct;               // mired
    int minCt = 153;
    int maxCt = 500;

    // The model line's texts, shown as written: "Modèle : <id>" or
    // "Modèle non renseigné"; "<n> lm" or "Lumens non renseignés"; both
    // joined by " · ".
    QString modelLabel() const;
    QString lumensLabel() const;
    QString specificationLabel() const;
};

using LightItemPtr = std::shared_ptr<LightItem>;
using LightList = std::vector<LightItemPtr>;
