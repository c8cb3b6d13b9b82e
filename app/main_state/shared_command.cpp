/*
 * Decodes one shared bridge command and copies its effect onto the loaded light and group records.
 * The body is reduced to an optional on and an optional brightness, and the resource path selects
 * the records. These are changed first; the whole-house values and the status line then follow in
 * one state update, which is what tells the observers. An OFF of group 0 while something animates
 * the lights leaves the records alone and starts the general OFF.
 */
#include "main_state/shared_command.h"

#include "base/async.h"
#include "base/json_depth.h"
#include "magic_zone/magic_zone_controller.h"
#include "main_state/main_screen_state.h"

#include <QRegularExpression>
#include <QSet>
#include <algorithm>
#include <cmath>

namespace {
struct StateChange {
    std::optional<bool> on;
    std::optional<int> bri;
    // Unrounded and unclamped, for the whole-house percent only; set together with `bri`.
    std::optional<double> rawBri;
};

// A member that is absent or of the wrong type stays empty, which later means "leave as it is". A
// `bri` of 126.5 gives 127, and 0 or 300 give 1 or 254.
StateChange readChange(const nlohmann::ordered_json &body)
{
    StateChange change;
    if (auto on = body.find("on"); on != body.end() && on->is_boolean())
        change.on = on->get<bool>();
    if (auto bri = body.find("bri"); bri != body.end() && bri->is_number()) {
        const double value = bri->get<double>();
        if (std::isfinite(value)) {
            change.rawBri = value;
            // Halves away from zero, then the bridge's range.
            change.bri = int(std::clamp(std::round(value), 1.0, 254.0));
        }
    }
    return change;
}

void applyToLight(LightItem &light, const StateChange &change)
{
    if (change.on)
        light.on = *change.on;
    if (change.bri) {
        light.bri = change.bri;
        // 127 gives 50 %; 1 would give 0.39 % and is raised to 1 %.
        light.brightness = std::clamp(*change.bri / 254.0 * 100.0, 1.0, 100.0);
    }
}
} // namespace

bool zelvaneApplySharedCommand(MainScreenState &state, const HueLocalSyncCommand &command)
{
    if (!state.mounted() || !command.body || command.body->isEmpty())
        return false;
    const auto body = zelvaneDecodeJson(command.body->toUtf8(), kZelvaneBridgeAnswerLimits);
    if (!body || !body->is_object())
        return false;
    static const QRegularExpression lightPath(QStringLiteral("^/lights/([^/]+)/state$"));
    static const QRegularExpression groupPath(QStringLiteral("^/groups/([^/]+)/action$"));
    const QRegularExpressionMatch lightMatch = lightPath.match(command.resource);
    const QRegularExpressionMatch groupMatch = groupPath.match(command.resource);
    const StateChange change = readChange(*body);

    // An empty `on` does not equal false, so a body with only a brightness is never taken for an
    // OFF.
    if (groupMatch.hasMatch() && groupMatch.captured(1) == QStringLiteral("0") && change.on == false
        && state.hasRunningLightProcess()) {
        zelvaneSpawn(state.automationGroup().handleExternalGeneralOff(kSharedGeneralOffReason),
            "OFF général partagé");
        return false;
    }

    bool matched = false;
    if (lightMatch.hasMatch()) {
        const QString id = lightMatch.captured(1);
        for (const LightItemPtr &light : state.lights)
            if (light->id == id) {
                applyToLight(*light, change);
                matched = true;
            }
    } else if (groupMatch.hasMatch()) {
        const QString id = groupMatch.captured(1);
        for (const GroupItemPtr &group : state.groups) {
            if (group->id != id)
                continue;
            matched = true;
            if (change.on)
                group->anyOn = *change.on;
            // Groups refer to their lamps by name, not by id, so lamps sharing a name all change.
            const QSet<QString> names(group->lightNames.begin(), group->lightNames.end());
            for (const LightItemPtr &light : state.lights)
                if (names.contains(light->name))
                    applyToLight(*light, change);
        }
    }
    if (!matched)
        return false;
    state.update([&state, &change] {
        if (change.rawBri) {
            state.target.storedWholeHouseBrightness = std::clamp(*change.rawBri / 254.0 * 100.0, 1.0, 100.0);
        } else {
            // Without a brightness in the command, the mean over the lit lamps is taken: 40 and 80
            // give 60. With none lit the stored value stays, which also avoids dividing by zero.
            double sum = 0;
            int on = 0;
            for (const LightItemPtr &light : state.lights)
                if (light->on) {
                    sum += light->brightness;
                    ++on;
                }
            if (on > 0)
                state.target.storedWholeHouseBrightness = sum / on;
        }
        state.target.anyLightOn = std::any_of(state.lights.begin(), state.lights.end(),
                                              [](const LightItemPtr &light) { return light->on; });
        state.status.statusText = QStringLiteral("BOARD synchronisé depuis le contrôleur principal");
    });
    return true;
}
