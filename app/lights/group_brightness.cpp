/*
 * Computes the mean brightness of one group or the whole house, previews a new one in the model
 * and sends it to the lamps, with a null group meaning the whole house throughout. A bar's
 * coalescer, kept in the state's light operations under a text key, drives both paths: its change
 * hook writes the preview into the light records, its commit hook passes lights and group to the
 * brightness command. Both hooks resolve the key first, so they do nothing once the state or the
 * group is gone.
 */
#include "lights/group_brightness.h"

#include "lights/light_commands.h"
#include "magic_zone/magic_zone_controller.h"
#include "main_state/main_screen_state.h"

#include <QPointer>
#include <algorithm>
#include <numeric>

namespace {

LightList lightsOf(const MainScreenState &state, const GroupItemPtr &group)
{
    // Null returns the full list; a group whose names match no light returns an empty one, which
    // disables its bar.
    if (!group)
        return state.lights;
    LightList members;
    for (const LightItemPtr &light : state.lights)
        if (group->lightNames.contains(light->name))
            members.push_back(light);
    return members;
}

// The group a key names now, in the model's list; none when it is gone.
GroupItemPtr groupFor(const MainScreenState &state, const QString &key)
{
    for (const GroupItemPtr &group : state.groups)
        if (hueGroupBrightnessKey(group) == key)
            return group;
    return {};
}

} // namespace

QString hueGroupBrightnessKey(const GroupItemPtr &group)
{
    if (!group)
        return kHueAllLightsBrightnessKey;
    // The prefixes keep the two kinds apart: a local group named "5" gets "local:5", a bridge
    // group with id "5" gets "group:5".
    return group->id ? QStringLiteral("group:") + *group->id : QStringLiteral("local:") + group->name;
}

HueGroupBrightnessFigures hueGroupBrightnessFigures(const MainScreenState &state, const GroupItemPtr &group)
{
    HueGroupBrightnessFigures figures;
    figures.lights = lightsOf(state, group);
    figures.enabled = !figures.lights.empty();
    figures.isGlobal = !group;
    if (!figures.lights.empty()) {
        const double sum = std::accumulate(figures.lights.begin(), figures.lights.end(), 0.0,
                                           [](double total, const LightItemPtr &light) { return total + light->brightness; });
        // Lights at 40 and 80 give 60, even if one of them is off.
        figures.value = sum / double(figures.lights.size());
    }
    return figures;
}

void previewGroupBrightness(MainScreenState &state, const GroupItemPtr &group, double percent)
{
    const LightList lights = lightsOf(state, group);
    state.update([&] {
        for (const LightItemPtr &light : lights) {
            light->brightness = percent;
            light->on = true;
        }
        // Runs after the loop above because it reads the fresh `on` flags; a group that shares
        // only one light with the dragged one also turns to "some light on".
        for (const GroupItemPtr &other : state.groups)
            other->anyOn = std::any_of(state.lights.begin(), state.lights.end(), [&other](const LightItemPtr &light) {
                return light->on && other->lightNames.contains(light->name);
            });
        if (!group) {
            state.target.storedWholeHouseBrightness = percent;
            state.currentState.selectAllLights();
        } else {
            state.currentState.selectOnlyGroup(group->name);
        }
        state.syncLegacyHomeTargetFromCurrentState();
        state.currentTargetLabel = state.currentState.lightLabel();
        state.target.anyLightOn = std::any_of(state.lights.begin(), state.lights.end(),
                                              [](const LightItemPtr &light) { return light->on; });
    });
    ZelvaneMagicZoneController &effect = zelvaneMagicZone();
    if (effect.isRunning() && (!group || effect.group() == group))
        effect.setBrightnessOverride(percent);
}

HueBrightnessCoalescer &hueGroupBrightnessCoalescer(MainScreenState &state, const GroupItemPtr &group)
{
    auto &bars = zelvaneLightOperations(state).brightnessBars;
    const QString key = hueGroupBrightnessKey(group);
    std::unique_ptr<HueBrightnessCoalescer> &bar = bars[key];
    if (bar)
        return *bar;
    const bool allLights = !group;
    QPointer<MainScreenState> alive(&state);
    // Two kinds of "none" must stay distinct: nullopt means the state or group is gone, while an
    // optional holding a null pointer means all lights.
    auto current = [alive, key, allLights]() -> std::optional<GroupItemPtr> {
        if (!alive)
            return std::nullopt;
        if (allLights)
            return GroupItemPtr();
        GroupItemPtr now = groupFor(*alive, key);
        if (!now)
            return std::nullopt;
        return now;
    };
    HueBrightnessCoalescer::Hooks hooks;
    hooks.onChanged = [alive, current](double percent) {
        if (const auto group = current())
            previewGroupBrightness(*alive, *group, percent);
    };
    hooks.onCommit = [alive, current](double percent) -> QCoro::Task<> {
        const auto group = current();
        if (!group)
            return []() -> QCoro::Task<> { co_return; }();
        return hueSendTargetBrightness(lightsOf(*alive, *group), *group, percent);
    };
    hooks.onCommitFailed = [alive](const QString &message) {
        if (alive && alive->mounted())
            alive->setStatusText(message);
    };
    bar = std::make_unique<HueBrightnessCoalescer>(std::move(hooks));
    return *bar;
}
