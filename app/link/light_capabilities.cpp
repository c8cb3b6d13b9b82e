/*
 * Works out a light's abilities, limits and display colour from its CLIP v1 object. Explicit data
 * from the "control" capabilities or the "state" is looked at first, then the type and model
 * texts, then a fixed default or none. A member of the wrong JSON type counts as absent, so a
 * sparse object still gets an answer.
 */
#include "link/light_capabilities.h"

#include "link/color_conversions.h"

#include <array>
#include <cmath>

namespace {

QString lowerText(const HueJson &light, const char *key)
{
    return hueStringMember(light, key).value_or(QString()).toLower();
}

const HueJson *controlCtRange(const HueJson &light)
{
    const HueJson *control = zelvaneControlCapabilities(light);
    return control ? hueObjectMember(*control, "ct") : nullptr;
}

} // namespace

const HueJson *zelvaneControlCapabilities(const HueJson &light)
{
    const HueJson *capabilities = hueObjectMember(light, "capabilities");
    return capabilities ? hueObjectMember(*capabilities, "control") : nullptr;
}

// One sign is enough: a numeric "ct" in the state, a "ct" range, the type text or the model text.
// An "extended color light" has no matching type word, so it passes only through one of the other
// three.
bool zelvaneSupportsCt(const HueJson &light)
{
    const HueJson *state = hueObjectMember(light, "state");
    if (state && hueNumberMember(*state, "ct"))
        return true;
    if (controlCtRange(light))
        return true;
    const QString type = lowerText(light, "type");
    if (type.contains(QLatin1String("temperature")) || type.contains(QLatin1String("white ambiance")))
        return true;
    const QString model = lowerText(light, "modelid");
    return model.contains(QLatin1String("ltw")) || model.contains(QLatin1String("lct"));
}

bool zelvaneSupportsXy(const HueJson &light)
{
    if (const HueJson *control = zelvaneControlCapabilities(light)) {
        // The mere presence of "colorgamuttype" counts, whatever its value, while "colorgamut" has
        // to be an array.
        if (hueArrayMember(*control, "colorgamut") || hueMember(*control, "colorgamuttype"))
            return true;
    }
    if (const HueJson *state = hueObjectMember(light, "state")) {
        if (hueArrayMember(*state, "xy") || (hueNumberMember(*state, "hue") && hueNumberMember(*state, "sat")))
            return true;
    }
    // The types without colour are ruled out before the model is looked at, so a "dimmable" type
    // gives false even if the model text contains "lct".
    const QString type = lowerText(light, "type");
    if (type.contains(QLatin1String("color temperature")) || type.contains(QLatin1String("white ambiance"))
        || type.contains(QLatin1String("dimmable")))
        return false;
    if (type.contains(QLatin1String("extended color")) || type == QLatin1String("color light"))
        return true;
    const QString model = lowerText(light, "modelid");
    return model.contains(QLatin1String("lct")) || model.contains(QLatin1String("llc"));
}

std::optional<int> zelvaneLightNominalLumens(const HueJson &light)
{
    if (const HueJson *control = zelvaneControlCapabilities(light)) {
        const auto lumens = hueNumberMember(*control, "maxlumen");
        // Zero, fractions and values above the int range are refused before the cast, which would
        // be undefined for a double that does not fit. A "maxlumen" of 806.5 is ignored and the
        // model table below decides.
        if (lumens && *lumens > 0 && std::floor(*lumens) == *lumens && *lumens <= 2147483647.0)
            return int(*lumens);
    }
    // The model table holds only for these two maker names, so the same model id under another
    // maker gives none.
    const QString maker = hueStringMember(light, "manufacturername").value_or(QString()).trimmed().toLower();
    if (maker != QLatin1String("philips") && maker != QLatin1String("signify netherlands b.v."))
        return std::nullopt;
    const QString model = zelvaneLightModelId(light).value_or(QString()).toUpper();
    if (model == QLatin1String("LTA001") || model == QLatin1String("LCA001") || model == QLatin1String("LWA001"))
        return 806;
    return std::nullopt;
}

std::optional<QString> zelvaneLightModelId(const HueJson &light)
{
    const auto model = hueStringMember(light, "modelid");
    if (!model)
        return std::nullopt;
    const QString trimmed = model->trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    return trimmed;
}

// The bridge's limit is rounded but neither clamped nor compared with the maximum.
int zelvaneMinCt(const HueJson &light)
{
    const HueJson *range = controlCtRange(light);
    const auto value = range ? hueNumberMember(*range, "min") : std::nullopt;
    return value ? hueRoundToInt(*value) : 153;
}

int zelvaneMaxCt(const HueJson &light)
{
    const HueJson *range = controlCtRange(light);
    const auto value = range ? hueNumberMember(*range, "max") : std::nullopt;
    return value ? hueRoundToInt(*value) : 500;
}

std::optional<int> zelvaneCtFromHueLight(const HueJson &light)
{
    const HueJson *state = hueObjectMember(light, "state");
    const auto ct = state ? hueNumberMember(*state, "ct") : std::nullopt;
    if (!ct)
        return std::nullopt;
    return hueRoundToInt(*ct);
}

ArgbColor zelvaneColorFromHueLight(const HueJson &light)
{
    if (const HueJson *state = hueObjectMember(light, "state")) {
        const QString mode = hueStringMember(*state, "colormode").value_or(QString()).trimmed().toLower();
        using Candidate = std::optional<ArgbColor> (*)(const HueJson &);
        // This order serves "xy" as well as a missing or unknown mode. The mode only picks who
        // goes first: in "ct" mode without a usable ct, xy and then hue/saturation are still
        // tried.
        std::array<Candidate, 3> order{zelvaneColorFromXyState, zelvaneColorFromHueSaturationState,
                                       zelvaneColorFromCtState};
        if (mode == QLatin1String("hs"))
            order = {zelvaneColorFromHueSaturationState, zelvaneColorFromXyState, zelvaneColorFromCtState};
        else if (mode == QLatin1String("ct"))
            order = {zelvaneColorFromCtState, zelvaneColorFromXyState, zelvaneColorFromHueSaturationState};
        for (Candidate candidate : order) {
            if (const auto color = candidate(*state))
                return *color;
        }
    }
    // Reached when there is no state object or when none of the three conversions gave a colour.
    return lowerText(light, "type").contains(QLatin1String("dimmable")) ? kArgbWhite : ArgbColor(0xFFFFDFA3u);
}
