// The guard on Hue remotes and the OFF decided outside the program: a remote
// that reported an OFF (by the bridge's own rules or by its model), or the
// bridge reporting every lamp off while an effect runs, stops every show of
// the program and switches group 0 off.
#include "ambiances/ambiance_operations.h"
#include "auto/auto_timers.h"
#include "auto/remote_off_guard_logic.h"
#include "base/async.h"
#include "base/clock.h"
#include "bridge/bridge_selection.h"
#include "diagnostics/notifications.h"
#include "link/hue_http.h"
#include "magic_zone/magic_zone_controller.h"
#include "main_state/bridge_link.h"
#include "main_state/main_screen_state.h"
#include "pimp/pimp_colors.h"
#include "store/active_bridge.h"

#include <QPointer>

namespace {

// Shortest times between two sensor reads. The guard can be polled more often;
// runRemoteOffGuardPass drops the calls that come too soon.
constexpr int64_t kGuardIdleMs = 3000;
constexpr int64_t kGuardRunningMs = 600;
constexpr int64_t kGuardRelayMs = 30'000;
constexpr int64_t kRulesEveryMs = 300'000;
constexpr int64_t kGroupZeroDelayMs = 120;

// The path has to begin with a slash. The access key becomes part of the result, so the text is as
// confidential as the key.
QString apiUrl(const ActiveBridgeAccess &access, const char *path)
{
    return QStringLiteral("http://") + access.address + QStringLiteral("/api/") + access.key + QLatin1String(path);
}

// The model's flag, set for as long as it lives (cleared at every end).
struct FlagWhile {
    // The flag is held by reference and `alive` stands in for its lifetime, so the flag must
    // belong to something that lives as long as the screen state.
    FlagWhile(QPointer<MainScreenState> alive, bool &flag) : m_alive(std::move(alive)), m_flag(flag) { m_flag = true; }
    ~FlagWhile()
    {
        // A coroutine holding this object can end after the screen is gone, when the reference
        // would dangle.
        if (m_alive)
            m_flag = false;
    }
    // A copy would clear the flag at its own end while the original still counts on it.
    FlagWhile(const FlagWhile &) = delete;
    FlagWhile &operator=(const FlagWhile &) = delete;

private:
    QPointer<MainScreenState> m_alive;
    bool &m_flag;
};

// The bridge accepted the group-0 OFF: a v1 list of successes, no error.
bool groupZeroOffAccepted(const QString &answer)
{
    const std::optional<HueJson> decoded = hueDecodeJson(answer);
    if (!decoded || !decoded->is_array() || decoded->empty())
        return false;
    // One error outweighs any number of successes, and a list with neither is not an acceptance
    // either.
    bool success = false;
    for (const HueJson &entry : *decoded) {
        if (hueMember(entry, "error"))
            return false;
        success = success || hueObjectMember(entry, "success") != nullptr;
    }
    return success;
}

// Gives null when the ambiance group is not a MainScreenAmbianceOperations, as well as when no
// hybrid preset is active.
HybridAmbyPresetPtr activeHybridPreset(MainScreenState &state)
{
    auto *ambiances = dynamic_cast<MainScreenAmbianceOperations *>(&state.ambiancesGroup());
    return ambiances ? ambiances->model.activeHybridPreset : nullptr;
}

} // namespace

void MainScreenAutoTimers::hueDiscoSetState(const std::function<void()> &change) { m_state.update(change); }

// Forgets what was learnt from one bridge, so that the next sensor read only records a new
// baseline. The last poll time stays, so a reset does not bring the next read forward.
void MainScreenAutoTimers::resetHueRemoteOffGuard()
{
    model.remoteOffGuardBaselineReady = false;
    model.remoteOffGuardKey.clear();
    model.remoteOffGuardLastEvents.clear();
    model.remoteOffGuardRuleEvents = {};
    model.remoteOffGuardRulesReadAt.reset();
}

void MainScreenAutoTimers::pollHueRemoteOffGuard() { zelvaneSpawn(runRemoteOffGuardPass(), "garde OFF des télécommandes"); }

QCoro::Task<> MainScreenAutoTimers::runRemoteOffGuardPass()
{
    MainScreenState &state = m_state;
    // A pass already under way, or an OFF being handled, makes this call end at once; calls are
    // not queued.
    if (model.remoteOffGuardBusy || !state.mounted() || model.externalGeneralOffRunning)
        co_return;
    // An unreachable bridge has no remote to read: the link's back-off alone
    // knocks on it until it answers, and the guard resumes after that.
    if (state.connection.bridgeUnreachable)
        co_return;
    const std::optional<ActiveBridgeAccess> access = zelvaneActiveBridgeAccess();
    if (!access || access->address.isEmpty() || access->key.isEmpty())
        co_return;
    // Whether something animated when the pass began: a remote's OFF matched
    // by its model alone is a general OFF only then.
    const bool processRunning = state.hasRunningLightProcess();
    const bool remote = zelvaneUsesRemoteBridgeAccess(access->key);
    // Through the relay, the guard reads only while the program is in the foreground and something
    // animates.
    if (remote && (state.shell.inBackground || !processRunning))
        co_return;
    Clock &clock = zelvaneClock();
    const int64_t interval = remote ? kGuardRelayMs : processRunning ? kGuardRunningMs : kGuardIdleMs;
    const int64_t now = clock.monotonicMillis();
    // With an effect running and the last read at 10000, a call at 10400 is dropped and one at
    // 10600 goes through.
    if (model.remoteOffGuardLastPollAt && now - *model.remoteOffGuardLastPollAt < interval)
        co_return;
    // Stamped before the request, so a failed read waits out the interval too.
    model.remoteOffGuardLastPollAt = now;

    QPointer<MainScreenState> alive(&state);
    const int revision = zelvaneBridgeSelectionRevision().value();
    // Asked again after each wait in this pass, because the screen may have closed or another
    // bridge been selected meanwhile. `alive` comes first since the other tests need the screen to
    // exist.
    const std::function<bool()> sameBridge = [alive, revision, access] {
        return alive && alive->mounted() && zelvaneBridgeSelectionRevision().value() == revision
               && zelvaneActiveBridgeAccess() == access;
    };
    // Readings from different bridges must not be compared. The reset also clears the time of the
    // last rules read, so the new bridge's rules are fetched in this same pass.
    const QString guardKey = access->address + QLatin1Char('|') + zelvaneActiveBridge().id.value_or(QString());
    if (guardKey != model.remoteOffGuardKey) {
        resetHueRemoteOffGuard();
        model.remoteOffGuardKey = guardKey;
    }

    // What animates now, to tell afterwards whether it still does.
    ZelvaneMagicZoneController &engine = zelvaneMagicZone();
    // An effect counts only once it has touched a lamp; before that, all lamps being off says
    // nothing about it.
    const bool effectLit = engine.isRunning() && !engine.touchedLightIds().isEmpty();
    const GroupItemPtr effectGroup = engine.group();
    const HybridAmbyPresetPtr hybridPreset = activeHybridPreset(state);
    const bool hybridLit = state.ambiancesGroup().hybridZoneEnginesRunning(true);

    // There is no co_await between the test of this flag at the top and this line, so two passes
    // cannot both get through.
    const FlagWhile busy(alive, model.remoteOffGuardBusy);
    try {
        if (!model.remoteOffGuardRulesReadAt || now - *model.remoteOffGuardRulesReadAt > kRulesEveryMs) {
            std::optional<HueJson> rules;
            // Has its own try, so that a failed rules read does not cost the pass its sensor read.
            try {
                const QString body = co_await hueHttpGetString(apiUrl(*access, "/rules"));
                rules = hueDecodeJson(body);
            } catch (...) {
            }
            if (!sameBridge())
                co_return;
            // An answer that is not a rule list (an error, no answer) keeps
            // the rules read before.
            if (rules && rules->is_object())
                model.remoteOffGuardRuleEvents = zelvaneGlobalOffRuleEventsFromV1(*rules);
            // Stamped after a failed read as well, so the rules are asked for again only once five
            // minutes have passed.
            model.remoteOffGuardRulesReadAt = now;
        }

        const QString sensorsText = co_await hueHttpGetString(apiUrl(*access, "/sensors"));
        if (!sameBridge())
            co_return;
        const std::optional<HueJson> sensors = hueDecodeJson(sensorsText);
        if (!sensors || !sensors->is_object())
            co_return;
        const QList<HueRemoteButtonEvent> events = zelvaneRemoteButtonEventsFromV1(*sensors);
        // The time is part of the reading because pressing the same button twice gives the same
        // code; only the time then differs.
        const auto reading = [](const HueRemoteButtonEvent &event) {
            return event.lastUpdated + QLatin1Char('|') + QString::number(event.buttonEvent);
        };
        // The first list is only recorded. The bridge still reports each sensor's last press, and
        // an old OFF would otherwise pass for a new one.
        if (!model.remoteOffGuardBaselineReady) {
            model.remoteOffGuardLastEvents.clear();
            for (const HueRemoteButtonEvent &event : events)
                model.remoteOffGuardLastEvents.insert(event.sensorId, reading(event));
            model.remoteOffGuardBaselineReady = true;
            co_return;
        }
        QList<HueRemoteButtonEvent> changed;
        for (const HueRemoteButtonEvent &event : events) {
            const auto previous = model.remoteOffGuardLastEvents.constFind(event.sensorId);
            // A sensor seen for the first time is recorded but is not a change. The comparison
            // comes before the insert, which overwrites the old reading; storing it at once means
            // a press is reported a single time.
            const bool differs = previous != model.remoteOffGuardLastEvents.cend() && *previous != reading(event);
            model.remoteOffGuardLastEvents.insert(event.sensorId, reading(event));
            if (differs)
                changed.append(event);
        }

        // The effect must be the one noted before the reads: same group or same preset, still
        // running. One that was stopped or replaced meanwhile could itself explain dark lamps.
        const bool effectStillRuns =
            (effectLit && engine.isRunning() && engine.group() == effectGroup)
            || (hybridLit && activeHybridPreset(state) == hybridPreset && state.ambiancesGroup().hybridZoneEnginesRunning());
        if (changed.isEmpty() && !effectStillRuns)
            co_return;

        for (const HueRemoteButtonEvent &event : changed) {
            // The key is the sensor id and the button code: sensor 12 with code 4002 looks up
            // "12|4002".
            const bool byRule =
                model.remoteOffGuardRuleEvents.contains(event.sensorId + QLatin1Char('|') + QString::number(event.buttonEvent));
            const QString modelId = event.modelId.toLower();
            // The model is compared in lower case. Code 4002 passes and 3002 does not.
            const bool byModel = (modelId == QLatin1String("rwl020") || modelId == QLatin1String("rwl021"))
                                 && event.buttonEvent >= 4000 && event.buttonEvent <= 4999;
            // A room remote's OFF with nothing animating is the bridge's own
            // business: it switches its room, the live sync shows it.
            if (byRule || (byModel && processRunning)) {
                // One OFF stops everything, so the remaining changes need no look.
                co_await handleExternalGeneralOff(QStringLiteral("OFF général détecté sur ") + event.name);
                co_return;
            }
        }

        // Reached while an effect still runs, or after a button change that matched neither test
        // above. Group 0 then tells whether all lamps went off some other way.
        co_await clock.sleepFor(kGroupZeroDelayMs);
        if (!sameBridge())
            co_return;
        const QString groupText = co_await hueHttpGetString(apiUrl(*access, "/groups/0"));
        if (!sameBridge())
            co_return;
        const std::optional<HueJson> groupZero = hueDecodeJson(groupText);
        if (groupZero && zelvaneGroupZeroReportsOff(*groupZero))
            co_await handleExternalGeneralOff(QStringLiteral("OFF général lu sur le Bridge"));
    } catch (...) {
        // A failed read ends the pass; the next one tries again.
    }
}

// Stops the shows, sends the group 0 OFF, then brings the screen's state into line with the
// outcome. The steps are separated by waits, so bridge and screen are checked again along the way.
QCoro::Task<> MainScreenAutoTimers::handleExternalGeneralOff(QString reason)
{
    if (model.externalGeneralOffRunning)
        co_return;
    MainScreenState &state = m_state;
    QPointer<MainScreenState> alive(&state);
    const FlagWhile running(alive, model.externalGeneralOffRunning);
    const std::optional<ActiveBridgeAccess> access = zelvaneActiveBridgeAccess();
    const int revision = zelvaneBridgeSelectionRevision().value();

    HueGeneralOffOptions off;
    off.reason = reason;
    // The shows stop before the OFF goes out, as one still sending could light lamps again after
    // it.
    co_await state.stopAllRunningLightProcesses(off);
    // If the bridge changed during the stop, the OFF must not reach the newly selected one.
    if (!alive || !state.mounted() || zelvaneBridgeSelectionRevision().value() != revision
        || zelvaneActiveBridgeAccess() != access)
        co_return;

    bool accepted = false;
    if (access) {
        try {
            HueHttpOptions put;
            put.method = QStringLiteral("PUT");
            put.sendData = QStringLiteral("{\"on\":false}");
            put.requestHeaders.insert(QStringLiteral("Content-Type"), QStringLiteral("application/json"));
            // The answer is checked as a v1 list by groupZeroOffAccepted, so the request has to
            // stay on the v1 route.
            put.allowV2Routing = false;
            put.localSyncBypass = true;
            const HueHttpResponse response = co_await hueHttpRequest(apiUrl(*access, "/groups/0/action"), put);
            accepted = groupZeroOffAccepted(response.body);
        } catch (...) {
            // A failed request is treated like a refusal and leads to the forced sync below.
            accepted = false;
        }
        if (!alive)
            co_return;
    }
    // Also reached when there was no bridge access and nothing was sent.
    if (!accepted) {
        // The lamps show what the bridge says, not what was asked.
        HueLiveSyncOptions force{.force = true};
        co_await state.bridgeLink().syncHueBridgeState(force);
        if (!alive)
            co_return;
    }
    if (!state.mounted())
        co_return;
    hueDiscoSetState([&] {
        // After an accepted OFF the lamps are marked off here without another read. Otherwise
        // their state is left as the sync set it.
        if (accepted) {
            for (const LightItemPtr &light : state.lights)
                light->on = false;
            for (const GroupItemPtr &group : state.groups)
                group->anyOn = false;
            state.target.anyLightOn = false;
            hueSetHomeTargetOn(false);
        }
        // The selection has to change first, because the next call derives the home target from
        // it.
        state.currentState.selectAllLights();
        state.syncLegacyHomeTargetFromCurrentState();
        state.currentTargetLabel = QStringLiteral("All lights");
        state.status.statusText = QStringLiteral("Animations arrêtées par OFF général");
    });
    HueNotificationOptions info{.deduplicate = true, .level = QStringLiteral("info")};
    addHueNotification(QStringLiteral("Animations arrêtées : OFF prioritaire"), info);
}
