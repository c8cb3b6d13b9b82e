#pragma once
// The colour theme's pure rules: the stored form of the presets, the target
// cycle and the animation's speed-to-period table.
#include "main_state/pimp_preset.h"

#include <QColor>
#include <QString>
#include <nlohmann/json.hpp>
#include <optional>

// The name a new preset takes: "Mon PIMP " and its position counted from 1.
QString pimpDefaultPresetName(int position);

// A new preset with `name` holding the program-wide colours and use flags.
PimpPresetPtr currentPimpPreset(const QString &name);

// One preset as its stored element: the seven keys, always in this order.
nlohmann::ordered_json pimpPresetToMap(const PimpPreset &preset);
// One stored element at `position` (from 1). Bad fields fall back to the
// defaults; an element that is not an object holds the current theme.
PimpPresetPtr pimpPresetFromMap(const nlohmann::ordered_json &element, int position);

// An integer value as a colour; anything else gives `fallback`.
QColor colorFromValue(const nlohmann::ordered_json &value, QRgb fallback);

// The stored text of a list of presets (a JSON array, in order).
QString pimpPresetsToText(const PimpPresetList &presets);
// The presets of a stored text; nothing when the text is empty, no JSON or
// not an array (the caller then keeps its list).
std::optional<PimpPresetList> pimpPresetsFromText(const QString &text);

// The target `step` (-1 or +1) places away in the cycle "zelvane", "top",
// "down"; an unknown target counts as "zelvane".
QString pimpTargetAfterStep(const QString &target, int step);
// The panel's title for a target.
QString pimpTargetTitle(const QString &target);

// Seconds between two animation frames for a speed slider position: 0.2 s
// at 1 or more, else round(8 - 7 x speed) clamped to 1..8.
double pimpAnimPeriodForSpeed(double speed);
// The animation timer's interval in milliseconds.
int64_t pimpAnimIntervalMs(double periodSeconds);
