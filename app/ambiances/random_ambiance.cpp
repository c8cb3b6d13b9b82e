// "Random Hue": a fresh colour for every light, sent one light at a time and
// counted only when the bridge confirmed it.
#include "ambiances/ambiance_catalogue.h"
#include "ambiances/ambiance_operations.h"
#include "ambiances/random_palette.h"
#include "base/random.h"
#include "bridge/bridge_selection.h"
#include "lights/light_commands.h"
#include "link/hue_http.h"
#include "main_state/bridge_link.h"
#include "main_state/main_screen_state.h"
#include "store/active_bridge.h"

#include <QPointer>
#include <map>

namespace {
bool takesWhitesOnly(const LightItem &light) { return light.supportsCt && !light.supportsColor; }
} // namespace

QCoro::Task<> MainScreenAmbianceOperations::randomHueAmbiance()
{
    const int64_t offRevision = hueOffRevision();
    const int64_t selection = zelvaneBridgeSelectionRevision().value();
    const uint64_t run = ++m_randomRun;
    if (!zelvaneActiveBridgeAccess()) {
        // Nothing can reach the lamps: no ambiance is shown as running.
        sayBridgeNotConnected();
        co_return;
    }
    stopDiscoForAmbiance();
    QPointer<QObject> alive(&model);
    // A newer run, a general OFF or another bridge ends this one: the rest
    // of the lights belong to the newer run or to another bridge.
    auto current = [&] {
        return alive && m_randomRun == run && hueOffRevision() == offRevision
            && zelvaneBridgeSelectionRevision().value() == selection;
    };

    const LightList lights = m_state.lights; // a copy: the list may be refilled meanwhile
    RandomSource &random = zelvaneRandom();
    std::vector<ArgbColor> nowShown;
    for (const LightItemPtr &light : lights)
        if (!takesWhitesOnly(*light))
            nowShown.push_back(light->color);
    const std::vector<ArgbColor> palette = randomLampPalette(nowShown, random);
    std::map<const LightItem *, ArgbColor> paletteOf;
    size_t next = 0;
    for (const LightItemPtr &light : lights)
        if (!takesWhitesOnly(*light))
            paletteOf[light.get()] = palette[next++];

    std::vector<ArgbColor> confirmedColors;
    for (const LightItemPtr &light : lights) {
        if (!current())
            co_return;
        HueLightColorOptions options;
        options.brightnessPercent = 72.0 + 28.0 * random.unit();
        options.onError = [](const QString &) {};
        ArgbColor color;
        if (takesWhitesOnly(*light)) {
            const RandomWhite white = randomLampWhite(light->minCt, light->maxCt, random);
            color = white.color;
            options.ct = white.mired;
        } else {
            color = paletteOf.at(light.get());
        }
        bool confirmed = false;
        try {
            confirmed = co_await zelvaneSendLightColor(light, color, options);
        } catch (...) {
        }
        if (confirmed)
            confirmedColors.push_back(color);
    }
    if (!current())
        co_return;
    try {
        co_await m_state.bridgeLink().loadHueLightsIntoOriginalLayout();
    } catch (...) {
        co_return;
    }
    // Lights were sent and none took its colour: nothing runs.
    if (!current() || !m_state.mounted() || (!lights.empty() && confirmedColors.empty()))
        co_return;
    auto ambiance = std::make_shared<AmbianceItem>(QStringLiteral("Random Hue"), zelvaneAmbianceIconGlyph("casino"), confirmedColors,
                                                   AmbianceOptions{.custom = true});
    repaint([&] {
        m_state.currentState.selectAllLights();
        m_state.currentState.modeLabel = QStringLiteral("Random Hue");
        m_state.syncLegacyHomeTargetFromCurrentState();
        m_state.effects.activeAmbiance = ambiance;
        m_state.target.anyLightOn = true;
    });
}
