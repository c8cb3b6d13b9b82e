/*
 * Works out which lamps each zone covers, the first colour each one gets, how a colour is retried
 * and how a copy is named. It holds no state: the lists come in as arguments, so each answer
 * reflects them at the time of the call.
 */
#include "ambiances/hybrid_run.h"

#include "base/clock.h"
#include "link/color_conversions.h"

#include <algorithm>
#include <cmath>

HybridAmbyTargets zelvaneResolvedHybridTargets(const HybridAmbyPreset &preset, const LightList &lights,
                                               const GroupList &groups)
{
    HybridAmbyTargets targets;
    for (const HybridAmbyZone &zone : preset.zones)
        targets.insert(zone.targetKey(), zelvaneResolveHybridZoneLightNames(zone, lights, groups));
    return targets;
}

LightList zelvaneHybridZoneLights(const HybridAmbyZone &zone, const LightList &lights, const GroupList &groups)
{
    const HueNameSet names = zelvaneResolveHybridZoneLightNames(zone, lights, groups);
    LightList result;
    // Follows the order of `lights`, which fixes the index that zelvaneHybridInitialColor uses to
    // place each lamp's hue.
    for (const LightItemPtr &light : lights)
        if (names.contains(light->name))
            result.push_back(light);
    return result;
}

ArgbColor zelvaneHybridInitialColor(const HybridAmbyZone &zone, int index, int count)
{
    if (zone.mode == HybridAmbyMode::fixedColor)
        return zone.color();
    const double slider = std::isfinite(zone.colorSlider) ? std::clamp(zone.colorSlider, 0.0, 1.0)
                                                          : kHybridDefaultColorSlider;
    // The slider's end wraps round: 1.0 gives 360, which becomes 0, the same hue as 0.0.
    const double base = std::fmod(slider * 360.0, 360.0);
    double offset = 0.0;
    if (count >= 2 && zone.mode != HybridAmbyMode::multiMagicOne) {
        const double spread = zone.mode == HybridAmbyMode::magicZone ? 120.0 : 18.0;
        // Spreads the lamps evenly around the base hue: three lamps in magicZone mode get -60, 0
        // and +60 degrees.
        offset = (double(index) / double(count - 1) - 0.5) * spread;
    }
    // Adding 360 keeps fmod from a negative result: base 30 with offset -60 gives 330.
    return zelvaneColorFromHsv(std::fmod(base + offset + 360.0, 360.0), 0.88, 1.0);
}

QCoro::Task<bool> zelvaneRetryHybridColor(std::function<QCoro::Task<bool>()> attempt)
{
    for (int tried = 1;; ++tried) {
        if (co_await attempt())
            co_return true;
        // Tested before the pause, so the last failure returns at once.
        if (tried >= kHybridColorAttempts)
            co_return false;
        co_await zelvaneClock().sleepFor(kHybridColorRetryMs);
    }
}

QString zelvaneHybridCopyName(const QString &name, const HybridAmbyPresetList &presets)
{
    auto taken = [&](const QString &candidate) {
        return std::any_of(presets.begin(), presets.end(),
                           [&](const HybridAmbyPresetPtr &preset) { return preset && preset->name == candidate; });
    };
    QString candidate = name + QStringLiteral(" (copie)");
    // Numbering starts at 2: "Soir (copie)", then "Soir (copie 2)".
    for (int n = 2; taken(candidate); ++n)
        candidate = name + QStringLiteral(" (copie ") + QString::number(n) + QStringLiteral(")");
    return candidate;
}
