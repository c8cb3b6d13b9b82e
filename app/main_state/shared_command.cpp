#include "main_state/shared_command.h"

#include "base/json_depth.h"
#include "main_state/main_screen_state.h"

#include <QStringList>
#include <algorithm>
#include <cmath>

namespace {
struct StateChange {
    std::optional<bool> on;
    std::optional<int> bri;
};

StateChange readChange(const nlohmann::ordered_json &body)
{
    StateChange change;
    if (auto on = body.find("on"); on != body.end() && on->is_boolean())
        change.on = on->get<bool>();
    if (auto bri = body.find("bri"); bri != body.end() && bri->is_number()) {
        const double value = bri->get<double>();
        if (std::isfinite(value))
            change.bri = std::clamp(int(std::lround(value)), 1, 254);
    }
    return change;
}

bool applyToLight(LightItem &light, const StateChange &change)
{
    bool changed = false;
    if (change.on && light.on != *change.on) {
        light.on = *change.on;
        changed = true;
    }
    if (change.bri && light.bri != change.bri) {
        light.bri = change.bri;
        light.brightness = std::clamp(*change.bri / 254.0 * 100.0, 0.0, 100.0);
        changed = true;
    }
    return changed;
}
} // namespace

bool zelvaneApplySharedCommand(MainScreenState &state, const HueLocalSyncCommand &command)
{
    if (command.method != QStringLiteral("PUT") || !command.body)
        return false;
    const QStringList parts = command.resource.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    if (parts.size() != 3)
        return false;
    const bool light = parts[0] == QStringLiteral("lights") && parts[2] == QStringLiteral("state");
    const bool group = parts[0] == QStringLiteral("groups") && parts[2] == QStringLiteral("action");
    if (!light && !group)
        return false;
    const auto body = zelvaneDecodeJson(command.body->toUtf8());
    if (!body || !body->is_object())
        return false;
    const StateChange change = readChange(*body);
    bool changed = false;
    if (light) {
        for (const LightItemPtr &record : state.lights)
            if (record->id == parts[1])
                changed = applyToLight(*record, change) || changed;
    } else {
        // Group "0" is every light of the bridge.
        QStringList members;
        for (const GroupItemPtr &record : state.groups)
            if (parts[1] == QStringLiteral("0") || record->id == parts[1]) {
                members << record->lightNames;
                if (change.on && record->anyOn != *change.on) {
                    record->anyOn = *change.on;
                    changed = true;
                }
            }
        for (const LightItemPtr &record : state.lights)
            if (parts[1] == QStringLiteral("0") || members.contains(record->name))
                changed = applyToLight(*record, change) || changed;
    }
    if (changed)
        state.update([&state] {
            state.syncLegacyHomeTargetFromCurrentState();
            state.target.anyLightOn = state.isHomeCurrentTargetOn();
        });
    return changed;
}
