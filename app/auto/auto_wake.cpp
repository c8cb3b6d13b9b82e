// The wake ramps: the progressive one raises the slot's lamps level by level,
// one level a minute; the speed one blinks them for a while and leaves them
// bright in a neutral white.
#include "ambiances/ambiance_catalogue.h"
#include "auto/auto_timers.h"
#include "base/async.h"
#include "base/clock.h"
#include "bridge/bridge_selection.h"
#include "diagnostics/notifications.h"
#include "link/color_conversions.h"
#include "link/hue_http.h"
#include "link/reply_confirmations.h"
#include "magic_zone/magic_zone_controller.h"
#include "main_state/bridge_link.h"
#include "main_state/main_screen_state.h"

#include <QPointer>
#include <algorithm>
#include <cmath>

namespace {

constexpr int64_t kWakeLevelMs = 60'000;
constexpr int64_t kSpeedFrameMs = 1000;
// Time left after the blinking for the last bright round. A 30 s blink lets commands through until
// 40 s after the start.
constexpr int64_t kSpeedGraceMs = 10'000;

// Deduplication is off, so a message with the same text as an earlier one is still added.
void notify(const QString &message, const QString &level)
{
    HueNotificationOptions options{.deduplicate = false, .level = level};
    addHueNotification(message, options);
}

// Marks the slot's ramp as running for as long as it lives.
struct WakeRunning {
    // Held in the coroutine's frame, it clears the flag on every way out, whether a `co_return` or
    // an exception. It shares the slot, which therefore still exists when the destructor runs.
    // Copying is forbidden because the first copy destroyed would clear the flag while the ramp
    // goes on.
    explicit WakeRunning(AutomationTimerPtr ramped) : slot(std::move(ramped)) { slot->wakeRunning = true; }
    ~WakeRunning() { slot->wakeRunning = false; }
    WakeRunning(const WakeRunning &) = delete;
    WakeRunning &operator=(const WakeRunning &) = delete;
    AutomationTimerPtr slot;
};

void notifyNoWakeLamp(const AutomationTimerConfig &slot)
{
    notify(QStringLiteral("AUTO · ") + slot.name + QStringLiteral(" : aucune lampe pour le réveil"),
           QStringLiteral("warning"));
}

} // namespace

bool automationIsPalette(const AmbianceItemPtr &ambiance)
{
    // A bridge scene, single or listed, rules out a palette even when the ambiance also has
    // colours.
    if (!ambiance || ambiance->colors.empty() || ambiance->hueSceneId || !ambiance->hueSceneIds.isEmpty())
        return false;
    // The comparison is by name: an ambiance that shares its name with an entry of the catalogue
    // is treated as an effect, whatever its colours.
    for (const AmbianceItemPtr &effect : zelvaneAmbiances())
        if (effect->name == ambiance->name)
            return false;
    return true;
}

AutomationBridgeAtStart::AutomationBridgeAtStart()
    : access(zelvaneActiveBridgeAccess()), revision(zelvaneBridgeSelectionRevision().value())
{
}

bool AutomationBridgeAtStart::moved() const
{
    // Both parts are compared, so a new selection revision counts as a move even when the address
    // and the key are equal.
    return zelvaneActiveBridgeAccess() != access || zelvaneBridgeSelectionRevision().value() != revision;
}

QString AutomationBridgeAtStart::stateUrl(const QString &lightId) const
{
    // Dereferences `access` without a test, so callers must first make sure that a bridge was
    // selected.
    return QStringLiteral("http://") + access->address + QStringLiteral("/api/") + access->key
           + QStringLiteral("/lights/") + lightId + QStringLiteral("/state");
}

// Takes a snapshot of the slot's text, the automation generation and the bridge, and returns a
// test to repeat before each command. Editing the slot, disabling its wake, removing it from the
// list, reloading for another bridge or selecting another one makes the test fail.
std::function<bool()> MainScreenAutoTimers::wakeValidity(const AutomationTimerPtr &slot) const
{
    QPointer<MainScreenState> alive(&m_state);
    const int64_t generation = m_state.effects.automationGeneration;
    const QString text = automationTimerText(*slot);
    const AutomationBridgeAtStart bridge;
    return [this, alive, generation, slot, text, bridge] {
        // The order matters: `alive` comes first, so that nothing of the state or the model is
        // read once the screen is gone.
        return alive && alive->mounted() && m_state.effects.automationGeneration == generation && slot->wakeEnabled
               && model.wakeTimers.contains(slot) && automationTimerText(*slot) == text && !bridge.moved();
    };
}

// Sends one command and changes the light item only once the reply confirms it. Failures of any
// kind come back as false, never as an exception. Nothing of this object is used after the await,
// so callers test for themselves whether the screen still exists.
QCoro::Task<bool> MainScreenAutoTimers::setHueLightBrightnessPercent(LightItemPtr light, double percent,
                                                                    std::optional<ArgbColor> color)
{
    const double limited = std::clamp(percent, 1.0, 100.0);
    // Maps percent to the bridge's 1 to 254 scale: 1 gives 3 (2.54 rounded), 50 gives 127 and 100
    // gives 254.
    const int bri = std::clamp(int(std::lround(limited / 100.0 * 254.0)), 1, 254);
    const AutomationBridgeAtStart bridge;
    if (!bridge.access)
        co_return false;
    HueJson body = HueJson::object();
    body["on"] = true;
    body["bri"] = bri;
    // A lamp without colour still gets its brightness; the colour is just left out of the command.
    if (color && light->supportsColor) {
        const std::array<double, 2> xy = zelvaneXyFromColor(*color);
        body["xy"] = {xy[0], xy[1]};
    }
    bool proved = false;
    try {
        HueHttpOptions put;
        put.method = QStringLiteral("PUT");
        put.sendData = hueJsonText(body);
        put.requestHeaders.insert(QStringLiteral("Content-Type"), QStringLiteral("application/json"));
        // Lets the request be dropped if the selection moves before it is sent.
        put.commandValid = [bridge] { return !bridge.moved(); };
        const QString url = bridge.stateUrl(light->id);
        const HueHttpResponse response = co_await hueHttpRequest(url, put);
        proved = hueUserPowerConfirmed(response.body, light->id, true);
    } catch (...) {
        proved = false;
    }
    // The selection may have moved while the reply was on its way. An answer from the former
    // bridge must not alter the item, even if it confirms the command.
    if (!proved || bridge.moved())
        co_return false;
    light->on = true;
    // The item keeps both forms: `brightness` in percent and `bri` on the bridge's scale.
    light->brightness = limited;
    light->bri = bri;
    co_return true;
}

QCoro::Task<> MainScreenAutoTimers::runWakeProgressive(AutomationTimerPtr slot)
{
    if (slot->wakeMode == QLatin1String("speed")) {
        co_await runWakeSpeed(slot);
        co_return;
    }
    // A second start while the slot is still ramping ends here, so two ramps never compete for its
    // lamps.
    if (slot->wakeRunning)
        co_return;
    const std::function<bool()> valid = wakeValidity(slot);
    if (!valid())
        co_return;
    // The screen can be closed during any await, so `alive` is tested after each one in this
    // method before the state is touched again.
    QPointer<MainScreenState> alive(&m_state);
    MainScreenState &state = m_state;
    const WakeRunning running(slot);
    // The targets are resolved once: a lamp added to a group later does not join a ramp already
    // under way.
    const LightList targets = automationTargetLights(slot->wakeAllTargets, slot->wakeLightTargets, slot->wakeGroupTargets);
    if (targets.empty()) {
        notifyNoWakeLamp(*slot);
        co_return;
    }
    const AmbianceItemPtr ambiance = automationAmbianceByName(slot->wakeAmbianceTarget);
    const int steps = std::clamp(slot->wakeDuration, 1, 60);
    // A palette colours the slot's lamps in their first level; scenes and
    // effects go through the ambiance operations.
    const bool palette = automationIsPalette(ambiance);
    // The ambiance is applied before the first level, so the 1 % that follows overrides the
    // brightness it may have set.
    if (ambiance && !palette) {
        co_await state.ambiancesGroup().applyAmbiance(ambiance);
        if (!alive)
            co_return;
    }
    // Both ends are included, so there are `steps` + 1 levels with `steps` waits between them. A
    // duration of 30 sends 1 %, 4.3 % and so on up to 100 %, while a duration of 1 goes straight
    // from 1 % to 100 %.
    for (int i = 0; i <= steps; ++i) {
        if (!valid())
            co_return;
        const double percent = std::clamp(1.0 + i * 99.0 / steps, 1.0, 100.0);
        for (size_t index = 0; index < targets.size(); ++index) {
            if (!valid())
                co_return;
            std::optional<ArgbColor> color;
            // Colours are dealt out in target order and start again when they run out: with three
            // colours the fourth lamp gets the first one. Later levels send brightness alone, so a
            // colour changed by hand during the ramp stays.
            if (palette && i == 0)
                color = ambiance->colors[index % ambiance->colors.size()];
            const bool confirmed = co_await setHueLightBrightnessPercent(targets[index], percent, color);
            if (!alive)
                co_return;
            if (!confirmed) {
                // A ramp that was cancelled also yields an unconfirmed command. That case ends
                // silently; the error is for a lamp that failed while the wake was still wanted.
                if (!valid())
                    co_return;
                notify(QStringLiteral("AUTO · ") + slot->name
                           + QStringLiteral(" : réveil interrompu · commande de luminosité non confirmée"),
                       QStringLiteral("error"));
                co_return;
            }
        }
        if (!valid())
            co_return;
        // Reached only when every target confirmed this level, which is why `anyLightOn` can be
        // set outright. Each group is recomputed from the lamps it names, and all of it goes into
        // one state update.
        hueDiscoSetState([&] {
            state.target.anyLightOn = true;
            for (const GroupItemPtr &group : state.groups)
                group->anyOn = std::any_of(state.lights.begin(), state.lights.end(), [&group](const LightItemPtr &l) {
                    return l->on && group->lightNames.contains(l->name);
                });
            state.status.statusText = QStringLiteral("Réveil progressif : ")
                                      + QString::number(std::lround(percent)) + QLatin1Char('%');
        });
        // No wait follows the last level, so the end is announced as soon as 100 % is confirmed.
        if (i < steps) {
            co_await zelvaneClock().sleepFor(kWakeLevelMs);
            if (!alive)
                co_return;
        }
    }
    if (!valid())
        co_return;
    state.setStatusText(slot->name + QStringLiteral(" : réveil terminé ?"));
    notify(slot->name + QStringLiteral(" : réveil progressif terminé"), QStringLiteral("success"));
    // Awaited while `running` is still in scope, so the slot stays marked as running until this
    // call returns. The same validity test is passed on, so what ends a ramp ends the effect too.
    co_await runAutomationDynamicEffect(slot->wakeEffectMode, slot->wakeAllTargets, slot->wakeLightTargets,
                                        slot->wakeGroupTargets, QStringLiteral("AUTO : réveil ") + slot->name, valid);
}

// Blinks the targets in rounds of one command per lamp, with a pause of a second between rounds,
// then sends a last bright round. An unconfirmed command or a thrown error leads to a single
// warning, whereas a wake that is no longer valid just stops.
QCoro::Task<> MainScreenAutoTimers::runWakeSpeed(AutomationTimerPtr slot)
{
    if (slot->wakeRunning)
        co_return;
    const std::function<bool()> slotValid = wakeValidity(slot);
    const int64_t offRevision = hueOffRevision();
    // The monotonic clock keeps the length right when the local time is changed during the wake.
    const int64_t started = zelvaneClock().monotonicMillis();
    const int64_t blinkMs = int64_t(std::clamp(slot->wakeBlinkSeconds, 15, 60)) * 1000;
    // Adds two limits to the slot's own test: the OFF revision must be the one seen at the start,
    // and the blinking time plus its margin must not have run out. The second one also bounds the
    // loop when replies are slow.
    const std::function<bool()> valid = [slotValid, offRevision, started, blinkMs] {
        return slotValid() && hueOffRevision() == offRevision
               && zelvaneClock().monotonicMillis() - started <= blinkMs + kSpeedGraceMs;
    };
    const AutomationBridgeAtStart bridge;
    if (!valid() || !bridge.access)
        co_return;
    const LightList targets = automationTargetLights(slot->wakeAllTargets, slot->wakeLightTargets, slot->wakeGroupTargets);
    if (targets.empty()) {
        notifyNoWakeLamp(*slot);
        co_return;
    }
    QPointer<MainScreenState> alive(&m_state);
    MainScreenState &state = m_state;
    const WakeRunning running(slot);
    try {
        // Running effects are stopped, and the zone is waited for, before the first blink, so that
        // their commands do not mix with these.
        state.ambiancesGroup().stopDiscoForAmbiance();
        co_await zelvaneMagicZone().stopAndWait(QStringLiteral("réveil speed"));
        if (!alive)
            co_return;
        while (valid()) {
            // Decided once at the start of a round, so the last round is bright for every lamp and
            // none is left dimmed.
            const bool final = zelvaneClock().monotonicMillis() - started >= blinkMs;
            for (const LightItemPtr &light : targets) {
                if (!valid())
                    co_return;
                const int64_t elapsed = zelvaneClock().monotonicMillis() - started;
                // The phase follows the time elapsed, not a count of rounds: 2400 ms falls in an
                // even second and is bright, 3100 ms is dim. Slow replies can therefore put two
                // lamps of the same round in different phases.
                const bool bright = final || elapsed >= blinkMs || (elapsed / 1000) % 2 == 0;
                const bool dimmable = light->bri.has_value() || light->supportsColor || light->supportsCt;
                HueJson body = HueJson::object();
                // A dimmable lamp stays on and drops to a low level in the dark phase; a lamp that
                // can only switch is really turned off.
                body["on"] = bright ? true : dimmable;
                if (dimmable) {
                    body["bri"] = bright ? 254 : 13;
                    // Without a zero transition the bridge would fade between levels and soften
                    // the blink.
                    body["transitiontime"] = 0;
                }
                // The inner max keeps the bounds in order, which `std::clamp` requires. A range of
                // 153 to 500 keeps 250, and one of 153 to 220 gives 220. Lamps with colour but no
                // colour temperature get a fixed white point instead.
                if (light->supportsCt)
                    body["ct"] = std::clamp(250, light->minCt, std::max(light->minCt, light->maxCt));
                else if (light->supportsColor)
                    body["xy"] = {0.3127, 0.329};
                HueHttpOptions put;
                put.method = QStringLiteral("PUT");
                put.sendData = hueJsonText(body);
                put.requestHeaders.insert(QStringLiteral("Content-Type"), QStringLiteral("application/json"));
                put.commandValid = valid;
                put.offRevision = offRevision;
                const QString url = bridge.stateUrl(light->id);
                const HueHttpResponse response = co_await hueHttpRequest(url, put);
                if (!alive)
                    co_return;
                // The expected state is read back from the body, because a lamp that cannot dim is
                // sent an off in the dark phase. The exception reaches the handler below, which
                // gives the warning.
                if (!hueUserPowerConfirmed(response.body, light->id, body["on"].get<bool>()))
                    throw std::runtime_error("Wake command not confirmed");
                if (!valid())
                    co_return;
            }
            // Leaves before the pause, so the wake ends with the bright round just confirmed.
            if (final)
                break;
            co_await zelvaneClock().sleepFor(kSpeedFrameMs);
            if (!alive)
                co_return;
        }
        if (valid()) {
            // The blinks went straight to the bridge without updating the light items, so a forced
            // sync brings the model back to what the lamps now show.
            HueLiveSyncOptions force{.force = true};
            co_await state.bridgeLink().syncHueBridgeState(force);
            if (!alive)
                co_return;
            notify(QStringLiteral("AUTO · ") + slot->name + QStringLiteral(" : réveil SPEED terminé"),
                   QStringLiteral("success"));
        }
    } catch (...) {
        // Uses the slot and a free function only, so it needs no test of `alive` after a failed
        // await.
        notify(QStringLiteral("AUTO · ") + slot->name
                   + QStringLiteral(" : réveil SPEED interrompu ou commande non confirmée"),
               QStringLiteral("warning"));
    }
}
