/*
 * Checks the member names before it converts anything, so one unknown name stops the command with
 * no body built; each known member then becomes its own v2 object.
 */
#include "link/v1_to_v2_translation.h"

#include <algorithm>

std::optional<HueJson> hueTranslateV1LightPayloadToV2(const HueJson &payload)
{
    if (!payload.is_object())
        return std::nullopt;
    static const char *const allowed[] = {"on", "bri", "xy", "ct", "transitiontime"};
    for (const auto &member : payload.items()) {
        if (std::none_of(std::begin(allowed), std::end(allowed),
                         [&](const char *name) { return member.key() == name; }))
            return std::nullopt;
    }

    HueJson body = HueJson::object();
    if (const auto on = hueBoolMember(payload, "on"))
        body["on"] = {{"on", *on}};
    // From a scale of 254 to percent: 127 gives 127 / 254 * 100 = 50, and 300 is clamped to 254
    // and gives 100.
    if (const auto bri = hueNumberMember(payload, "bri"))
        body["dimming"] = {{"brightness", std::clamp(*bri, 0.0, 254.0) / 254.0 * 100.0}};
    // Both coordinates must be numbers or no colour is sent; elements after the second are
    // ignored.
    if (const HueJson *xy = hueArrayMember(payload, "xy"); xy && xy->size() >= 2) {
        const auto x = hueNumber((*xy)[0]);
        const auto y = hueNumber((*xy)[1]);
        if (x && y)
            body["color"] = {{"xy", {{"x", *x}, {"y", *y}}}};
    }
    if (const auto ct = hueNumberMember(payload, "ct"))
        body["color_temperature"] = {{"mirek", hueRoundToInt(*ct)}};
    // Tenths of a second become milliseconds: 4 gives 400.
    if (const auto tenths = hueNumberMember(payload, "transitiontime"))
        body["dynamics"] = {{"duration", hueRoundToInt(*tenths * 100.0)}};
    if (body.empty())
        return std::nullopt;
    return body;
}
