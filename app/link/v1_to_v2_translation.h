#pragma once
// The body of a CLIP v1 light or group state command in CLIP v2 form.
#include "link/hue_json.h"

#include <optional>

// Takes the members "on", "bri", "xy", "ct" and "transitiontime" (members of
// the wrong type are left out). None when the body holds any other member (an
// alert, an effect, a relative step: such commands stay on CLIP v1) or when
// nothing is left.
std::optional<HueJson> hueTranslateV1LightPayloadToV2(const HueJson &payload);
