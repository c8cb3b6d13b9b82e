#include "lights/home_commands.h"

#include "link/hue_http.h"
#include "lights/light_commands.h"
#include "main_state/home_labels.h"
#include "main_state/main_screen_state.h"
#include "store/active_bridge.h"

#include <QPointer>
#include <algorithm>

namespace {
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
    const bool on = std::none_of(state.lights.begin(), state.lights.end(),
                                 [](const LightItemPtr &light) { return light->on; });
    state.update([&] {
        // The label of the all-lights target, taken after selecting it.
        HueCurrentState all = state.currentState;
        all.selectAllLights();
        showAllLights(state, on, all.lightLabel());
    });
    co_await zelvaneLightOperations(state).setAllHueLights(on);
}

QCoro::Task<> desktopToggleAllLights(MainScreenState &state)
{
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
    state.update([&] { showAllLights(state, on, QStringLiteral("All lights")); });
    if (!hasConfiguredHueHub())
        co_return;
    co_await zelvaneLightOperations(state).setAllHueLights(on);
}

QCoro::Task<> desktopAdjustGroupBrightness(MainScreenState &state, GroupItemPtr group, int step)
{
    if (!group)
        co_return;
    const LightList members = desktopGroupLights(state.lights, *group);
    if (members.empty())
        co_return;
    state.update([&] {
        for (const LightItemPtr &light : members) {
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
    // The percents as they were set above, sent in order.
    std::vector<std::pair<QString, int>> sends;
    for (const LightItemPtr &light : members)
        sends.emplace_back(light->id, hueBriFromPercent(light->brightness));
    for (const auto &[id, bri] : sends) {
        const QString url =
            QStringLiteral("http://") + address + QStringLiteral("/api/") + key + QStringLiteral("/lights/") + id
            + QStringLiteral("/state");
        HueHttpOptions put;
        put.method = QStringLiteral("PUT");
        put.sendData = QStringLiteral("{\"on\":true,\"bri\":") + QString::number(bri) + QStringLiteral("}");
        put.requestHeaders.insert(QStringLiteral("Content-Type"), QStringLiteral("application/json"));
        try {
            co_await hueHttpRequest(url, put);
        } catch (...) {
            // One light that fails does not stop the others; the next live
            // sync shows its real state.
        }
    }
}
