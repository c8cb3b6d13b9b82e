/*
 * Computes the requested power or brightness from the loaded lights, writes it into the shared
 * MainScreenState, then has the bridge carry it out. The two whole-house commands save the former
 * power values, let showAllLights overwrite them, and hand the saved ones to setAllHueLights,
 * which restores the lights that were not confirmed. The group step sends its own PUTs and does
 * its own restoring from a local list. In all three, the former values must be read before the
 * update that shows the new ones. After a wait, a QPointer tells whether the model still exists.
 */
#include "lights/home_commands.h"

#include "link/hue_http.h"
#include "link/reply_confirmations.h"
#include "lights/light_commands.h"
#include "main_state/home_labels.h"
#include "main_state/main_screen_state.h"
#include "store/active_bridge.h"

#include <QPointer>
#include <algorithm>

namespace {
// Writes the model without publishing it, so both callers run it inside state.update. The label
// comes last because it must replace whatever the selection and its sync left there.
void showAllLights(MainScreenState &state, bool on, const QString &label)
{
    for (const LightItemPtr &light : state.lights)
        light->on = on;
    for (const GroupItemPtr &group : state.groups)
        group->anyOn = on;
    state.target.anyLightOn = on;
    state.currentState.selectAllLights();
    state.syncLegacyHomeTargetFromCurrentState();
    state.currentTargetLabel = label;
}
} // namespace

QCoro::Task<> toggleMainboardPower(MainScreenState &state)
{
    // With no lights loaded, none_of is true and the command is ON. One lit light out of five is
    // enough to make it OFF.
    const bool on = std::none_of(state.lights.begin(), state.lights.end(),
                                 [](const LightItemPtr &light) { return light->on; });
    HueLightPowerBefore before = HueLightPowerBefore::of(state.lights);
    state.update([&] {
        // The label of the all-lights target, taken after selecting it.
        HueCurrentState all = state.currentState;
        // Works on a copy, because the label is needed as an argument before showAllLights changes
        // the real selection.
        all.selectAllLights();
        showAllLights(state, on, all.lightLabel());
    });
    co_await zelvaneLightOperations(state).setAllHueLights(on, std::move(before));
}

QCoro::Task<> desktopToggleAllLights(MainScreenState &state)
{
    // The empty test is needed because all_of is true for an empty list, which would turn a press
    // with nothing loaded into OFF.
    const bool allOn = !state.lights.empty()
                       && std::all_of(state.lights.begin(), state.lights.end(),
                                      [](const LightItemPtr &light) { return light->on; });
    const bool on = !allOn;
    QPointer<MainScreenState> alive(&state);
    if (!on) {
        co_await state.stopAllRunningLightProcesses();
        if (!alive)
            co_return;
    }
    // Taken after the stop and before the screen changes: earlier it would miss what the stop
    // altered, later it would hold the requested values.
    HueLightPowerBefore before = HueLightPowerBefore::of(state.lights);
    state.update([&] { showAllLights(state, on, QStringLiteral("All lights")); });
    if (!hasConfiguredHueHub())
        co_return;
    co_await zelvaneLightOperations(state).setAllHueLights(on, std::move(before));
}

QCoro::Task<> desktopAdjustGroupBrightness(MainScreenState &state, GroupItemPtr group, int step)
{
    if (!group)
        co_return;
    const LightList members = desktopGroupLights(state.lights, *group);
    if (members.empty())
        co_return;
    // What each member showed before the step, put back when the bridge
    // does not confirm it.
    struct Before {
        LightItemPtr light;
        double brightness;
        bool on;
    };
    std::vector<Before> before;
    for (const LightItemPtr &light : members)
        before.push_back({light, light->brightness, light->on});
    state.update([&] {
        for (const LightItemPtr &light : members) {
            // The light's own brightness is the base, so members at different levels are stepped
            // one by one and not set to a common value.
            light->brightness = desktopSteppedBrightness(light->brightness, step);
            light->on = true;
        }
        group->anyOn = true;
        state.target.anyLightOn = true;
    });
    const ActiveBridge stored = zelvaneActiveBridge();
    const QString address = stored.address.value_or(QString());
    const QString key = stored.key.value_or(QString());
    if (address.isEmpty() || key.isEmpty())
        co_return;
    QPointer<MainScreenState> alive(&state);
    // The percents as they were set above, sent in order.
    std::vector<std::pair<QString, int>> sends;
    // Fixes the values before the first wait, so a second step made meanwhile does not alter this
    // series. A light at 50 percent is sent as 127. Index i is the same light in sends, members
    // and before.
    for (const LightItemPtr &light : members)
        sends.emplace_back(light->id, hueBriFromPercent(light->brightness));
    int confirmed = 0;
    for (size_t i = 0; i < sends.size(); ++i) {
        const auto &[id, bri] = sends[i];
        const QString url =
            QStringLiteral("http://") + address + QStringLiteral("/api/") + key + QStringLiteral("/lights/") + id
            + QStringLiteral("/state");
        HueHttpOptions put;
        put.method = QStringLiteral("PUT");
        put.sendData = QStringLiteral("{\"on\":true,\"bri\":") + QString::number(bri) + QStringLiteral("}");
        put.requestHeaders.insert(QStringLiteral("Content-Type"), QStringLiteral("application/json"));
        bool ok = false;
        try {
            // One light that fails does not stop the others.
            const HueHttpResponse answer = co_await hueHttpRequest(url, put);
            ok = hueUserPowerConfirmed(answer.body, id, true);
        } catch (...) {
            ok = false;
        }
        if (!alive)
            co_return;
        if (ok) {
            ++confirmed;
            state.noteBridgeAnswered();
            members[i]->bri = bri;
        } else {
            members[i]->brightness = before[i].brightness;
            members[i]->on = before[i].on;
        }
    }
    const int total = int(members.size());
    // With every member confirmed, the state shown at the start is already right. Otherwise the
    // flags must be worked out again, since members put back to off may leave the group or the
    // house dark.
    if (confirmed == total)
        co_return;
    state.update([&] {
        auto lit = [](const LightItemPtr &light) { return light->on; };
        group->anyOn = std::any_of(members.begin(), members.end(), lit);
        state.target.anyLightOn = std::any_of(state.lights.begin(), state.lights.end(), lit);
        state.status.statusText = group->name + QStringLiteral(" : luminosité confirmée pour ")
                                  + QString::number(confirmed) + QStringLiteral(" lampe(s) sur ")
                                  + QString::number(total);
    });
}
