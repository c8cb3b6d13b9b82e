#pragma once
// What a light can do and how it looks, read from one CLIP v1 light object
// (the JSON object "/lights/<id>" returns). Pure functions.
#include "link/hue_json.h"
#include "link/argb_color.h"

#include <QString>
#include <optional>

// "capabilities" -> "control" when both are objects, else null.
const HueJson *zelvaneControlCapabilities(const HueJson &light);
bool zelvaneSupportsCt(const HueJson &light);
bool zelvaneSupportsXy(const HueJson &light);
std::optional<int> zelvaneLightNominalLumens(const HueJson &light);
// The trimmed "modelid" when it is a non-empty text.
std::optional<QString> zelvaneLightModelId(const HueJson &light);
int zelvaneMinCt(const HueJson &light); // 153 when unknown
int zelvaneMaxCt(const HueJson &light); // 500 when unknown
std::optional<int> zelvaneCtFromHueLight(const HueJson &light);
// Display colour: the state's colour in the order its colour mode gives,
// else white for a dimmable light and a warm white (0xFFFFDFA3) otherwise.
ArgbColor zelvaneColorFromHueLight(const HueJson &light);
