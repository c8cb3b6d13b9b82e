// The engine: every 5 s a pass looks at the local minutes since the previous
// pass and fires each enabled slot once at its minute.
#include "ambiances/ambiance_catalogue.h"
#include "auto/auto_timers.h"
#include "base/async.h"
#include "base/clock.h"
#include "bridge/bridge_selection.h"
#include "diagnostics/notifications.h"
#include "link/hue_http.h"
#include "link/reply_confirmations.h"
#include "lights/light_commands.h"
#include "main_state/board_figures.h"
#include "magic_zone/magic_zone_controller.h"
#include "main_state/main_screen_state.h"

#include <QPointer>
#include <algorithm>
#include <ctime>

namespace {

// About twelve passes fall into one minute; the run keys keep a slot from firing at each of them.
constexpr int64_t kEngineTickMs = 5000;
constexpr int64_t kFirstCheckMs = 2000;
// Bounds the catch-up after a pause: slots missed by more than this many minutes don't fire late.
constexpr int64_t kMostMinutesPerPass = 10;

int64_t epochMinuteNow() { return zelvaneClock().nowMicros() / 60'000'000; }

bool anyOn(const LightList &lights)
{
    return std::any_of(lights.begin(), lights.end(), [](const LightItemPtr &light) { return light->on; });
}

} // namespace

// Uses the system's local time zone. Weekdays run from 1 for Monday to 7 for Sunday, while tm_wday
// has 0 for Sunday.
AutomationLocalMinute automationLocalMinute(int64_t epochMinute)
{
    const time_t seconds = time_t(epochMinute * 60);
    std::tm local{};
    localtime_r(&seconds, &local);
    return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min,
            local.tm_wday == 0 ? 7 : local.tm_wday};
}

// Identifies one planned run: the date comes from the minute found due, the time from the slot.
// Whichever minute of a window matched, the same day gives the same key, and moving a slot to
// another time gives a new one.
QString automationRunKey(const QString &name, const char *kind, const AutomationLocalMinute &date, AutomationTime time)
{
    // The arg calls bind to the literal alone, before the additions, so a "%1" inside a slot name
    // is left as it is.
    return name + QLatin1Char('-') + QLatin1String(kind) + QStringLiteral("-%1-%2-%3-%4-%5")
                                                               .arg(date.year)
                                                               .arg(date.month)
                                                               .arg(date.day)
                                                               .arg(time.hour)
                                                               .arg(time.minute);
}

// A time is due at its own minute, or at the first minute after the local clock jumped over it.
// When clocks go from 01:59 to 03:00, a slot at 02:30 is due at 03:00, since 119 < 150 < 180. When
// an hour repeats, the time is due twice, and the equal run key stops the second firing.
bool automationDueAt(AutomationTime time, int64_t epochMinute)
{
    const AutomationLocalMinute now = automationLocalMinute(epochMinute);
    const int wanted = time.hour * 60 + time.minute;
    if (now.minuteOfDay() == wanted)
        return true;
    const AutomationLocalMinute before = automationLocalMinute(epochMinute - 1);
    return before.sameDate(now) && before.minuteOfDay() < wanted && wanted < now.minuteOfDay();
}

// Gives the minutes after the previous pass up to now, oldest first. Previous 100 and now 103 give
// 101, 102, 103; previous 100 and now 160 give 151 to 160. Without a previous pass, within the
// same minute or after the clock went back, only the current minute is given, so the list is never
// empty.
QList<int64_t> automationPassMinutes(std::optional<int64_t> previousMinute, int64_t nowMinute)
{
    int64_t first = nowMinute;
    if (previousMinute && *previousMinute < nowMinute)
        first = std::max(*previousMinute + 1, nowMinute - kMostMinutesPerPass + 1);
    QList<int64_t> minutes;
    for (int64_t minute = first; minute <= nowMinute; ++minute)
        minutes.append(minute);
    return minutes;
}

// Reads the last pass without moving it, so noteManualGeneralOff can look at the window without
// taking minutes from the next pass.
QList<int64_t> MainScreenAutoTimers::windowMinutes() const { return automationPassMinutes(lastPassMinute, epochMinuteNow()); }

void MainScreenAutoTimers::startAutomationEngine()
{
    // Drops the handles of an earlier start before new timers are made.
    cancelEngineTimer();
    const auto check = [this] { zelvaneSpawn(checkAutomationRules(), "automatisations"); };
    m_engineTimer = zelvaneClock().startTimer(kEngineTickMs, check, true);
    m_firstCheck = zelvaneClock().startTimer(kFirstCheckMs, check);
}

void MainScreenAutoTimers::cancelEngineTimer()
{
    m_engineTimer.reset();
    m_firstCheck.reset();
}

// Lets one pass run at a time. A pass waits for the bridge and can outlast the 5 s tick, so a tick
// that finds the flag set does nothing; the next pass covers the minutes in between, up to the
// window's limit.
QCoro::Task<> MainScreenAutoTimers::checkAutomationRules()
{
    if (!m_state.mounted() || model.automationRunning)
        co_return;
    // The screen state can be destroyed while the pass is suspended; it must be tested after the
    // wait, before the model is touched.
    QPointer<MainScreenState> alive(&m_state);
    model.automationRunning = true;
    try {
        co_await runAutomationRules();
    } catch (...) {
        // Without this reset one exception would leave the flag set, and later ticks would stop at
        // the test above.
        if (alive)
            model.automationRunning = false;
        throw;
    }
    if (alive)
        model.automationRunning = false;
}

QCoro::Task<> MainScreenAutoTimers::runAutomationRules()
{
    QPointer<MainScreenState> alive(&m_state);
    const QList<int64_t> minutes = windowMinutes();
    // Moved before anything fires, so an exception further down doesn't bring the earlier minutes
    // back. last() is valid because the window holds at least the current minute.
    lastPassMinute = minutes.last();

    // The first minute of the window at which the slot's kind is due, with
    // its run key; none when it is not due in the window.
    const auto dueKey = [&minutes](const AutomationTimerConfig &slot, const char *kind, bool enabled,
                                   AutomationTime time, const AutomationDays &days) -> std::optional<QString> {
        if (!enabled)
            return std::nullopt;
        for (int64_t minute : minutes) {
            const AutomationLocalMinute local = automationLocalMinute(minute);
            // The weekday is that of the minute examined, not of the pass, which matters when a
            // window crosses midnight. Index 0 is Monday.
            if (days[size_t(local.weekday - 1)] && automationDueAt(time, minute))
                return automationRunKey(slot.name, kind, local, time);
        }
        return std::nullopt;
    };

    // A copy, because the list can change while a slot is awaited; the shared pointers also keep
    // removed slots alive until the loop ends.
    const AutomationTimerList onSlots = model.autoOnTimers;
    for (const AutomationTimerPtr &slot : onSlots) {
        const std::optional<QString> key = dueKey(*slot, "on", slot->autoOnEnabled, slot->autoOnTime, slot->autoOnDays);
        // An equal key means this run was already started, or was cancelled by
        // noteManualGeneralOff.
        if (!key || key == slot->lastAutoOnRunKey)
            continue;
        // Stored before the wait: a run that fails or is refused isn't tried again at the next
        // tick.
        slot->lastAutoOnRunKey = key;
        co_await fireOn(slot);
        if (!alive)
            co_return;
    }
    // OFF slots come after the ON slots have finished, so when both fall in one window the OFF
    // commands are sent last.
    const AutomationTimerList offSlots = model.autoOffTimers;
    for (const AutomationTimerPtr &slot : offSlots) {
        const std::optional<QString> key =
            dueKey(*slot, "off", slot->autoOffEnabled, slot->autoOffTime, slot->autoOffDays);
        if (!key || key == slot->lastAutoOffRunKey)
            continue;
        slot->lastAutoOffRunKey = key;
        const QString label =
            QStringLiteral("AUTO · ") + slot->name + QStringLiteral(" · OFF prévu à ") + formatTime(slot->autoOffTime);
        // No validity test is passed, so editing the slot during the walk doesn't interrupt its
        // OFF.
        co_await setAutomationTargetsPower(false, slot->autoOffAllTargets, slot->autoOffLightTargets,
                                           slot->autoOffGroupTargets, label);
        if (!alive)
            co_return;
    }
    const AutomationTimerList wakeSlots = model.wakeTimers;
    for (const AutomationTimerPtr &slot : wakeSlots) {
        const std::optional<QString> key = dueKey(*slot, "wake", slot->wakeEnabled, slot->wakeTime, slot->wakeDays);
        if (!key || key == slot->lastWakeRunKey)
            continue;
        slot->lastWakeRunKey = key;
        HueNotificationOptions info{.deduplicate = false, .level = QStringLiteral("info")};
        addHueNotification(slot->name + QStringLiteral(" : réveil lancé à ") + formatTime(slot->wakeTime), info);
        // Started without waiting, unlike ON and OFF, so a slow wake-up doesn't hold the pass and
        // block later ticks.
        zelvaneSpawn(runWakeProgressive(slot), "réveil");
    }
}

// Runs an ON slot in three steps: power, then the ambiance, then the effect. Each step waits for
// the bridge, and the slot is checked again before the next one.
QCoro::Task<> MainScreenAutoTimers::fireOn(AutomationTimerPtr slot)
{
    QPointer<MainScreenState> alive(&m_state);
    const int64_t generation = m_state.effects.automationGeneration;
    const QString text = automationTimerText(*slot);
    // Fails once the screen is gone, the automation generation has changed, or the slot was
    // disabled, removed or edited since the start. `alive` is tested first, because m_state can't
    // be read after its destruction.
    const std::function<bool()> valid = [this, alive, generation, slot, text] {
        return alive && alive->mounted() && m_state.effects.automationGeneration == generation && slot->autoOnEnabled
               && model.autoOnTimers.contains(slot) && automationTimerText(*slot) == text;
    };
    const QString label =
        QStringLiteral("AUTO · ") + slot->name + QStringLiteral(" · ON prévu à ") + formatTime(slot->autoOnTime);
    const bool confirmed = co_await setAutomationTargetsPower(true, slot->autoOnAllTargets, slot->autoOnLightTargets,
                                                              slot->autoOnGroupTargets, label, valid);
    // One unconfirmed lamp is enough to leave out both the ambiance and the effect.
    if (!valid() || !confirmed)
        co_return;
    // A palette colours the slot's lamps only; scenes and effects go through
    // the ambiance operations.
    if (AmbianceItemPtr ambiance = automationAmbianceByName(slot->autoOnAmbianceTarget)) {
        if (automationIsPalette(ambiance)) {
            const LightList targets =
                automationTargetLights(slot->autoOnAllTargets, slot->autoOnLightTargets, slot->autoOnGroupTargets);
            co_await sendPaletteToTargets(ambiance, targets, valid);
        } else {
            co_await m_state.ambiancesGroup().applyAmbiance(ambiance);
        }
        if (!valid())
            co_return;
    }
    // Reached without an ambiance too. For an effect other than "normal" the path goes through
    // runPresenceRuleAction, which powers the same targets on again before starting it.
    co_await runAutomationDynamicEffect(slot->autoOnEffectMode, slot->autoOnAllTargets, slot->autoOnLightTargets,
                                        slot->autoOnGroupTargets, QStringLiteral("AUTO : horaire ") + slot->name, valid);
}

// Hands out the palette's colours in turn: three colours over five lamps give 0, 1, 2, 0, 1. A
// lamp that fails is passed over and the walk goes on; nothing is reported to the caller.
QCoro::Task<> MainScreenAutoTimers::sendPaletteToTargets(AmbianceItemPtr palette, LightList targets,
                                                         std::function<bool()> stillValid)
{
    const AutomationBridgeAtStart bridge;
    const int64_t offRevision = hueOffRevision();
    for (size_t index = 0; index < targets.size(); ++index) {
        // Tested before each lamp, since every send is a wait during which the slot, the bridge or
        // a general OFF can change.
        if (!stillValid() || bridge.moved() || hueOffRevision() != offRevision)
            co_return;
        HueLightColorOptions options;
        options.onError = [](const QString &) {};
        try {
            co_await zelvaneSendLightColor(targets[index], palette->colors[index % palette->colors.size()], options);
        } catch (...) {
        }
    }
}

void MainScreenAutoTimers::readBoardTimerSlots(BoardModelValues &values) const
{
    // One reader serves the three lists; the member pointers select which enabled flag and time of
    // the slot it copies.
    const auto read = [](const AutomationTimerList &slots, bool AutomationTimerConfig::*enabled,
                         AutomationTime AutomationTimerConfig::*time) {
        QList<BoardTimerSlot> result;
        for (const AutomationTimerPtr &slot : slots)
            result.append({slot->name, (*slot).*enabled, ((*slot).*time).hour, ((*slot).*time).minute});
        return result;
    };
    values.autoOnTimers = read(model.autoOnTimers, &AutomationTimerConfig::autoOnEnabled,
                               &AutomationTimerConfig::autoOnTime);
    values.autoOffTimers = read(model.autoOffTimers, &AutomationTimerConfig::autoOffEnabled,
                                &AutomationTimerConfig::autoOffTime);
    values.wakeTimers = read(model.wakeTimers, &AutomationTimerConfig::wakeEnabled, &AutomationTimerConfig::wakeTime);
}

// Keeps a general OFF by hand from being undone at once. ON and wake slots due in the current
// window are marked as already run: if a slot is set for 07:30 and the OFF comes seconds before
// the pass of that minute, the pass finds its key and skips it. OFF slots aren't marked.
void MainScreenAutoTimers::noteManualGeneralOff()
{
    model.bridgeArrivalTracker.markManualOff();
    model.geographicArrivalTracker.markManualOff();
    for (int64_t minute : windowMinutes()) {
        const AutomationLocalMinute local = automationLocalMinute(minute);
        for (const AutomationTimerPtr &slot : model.autoOnTimers)
            if (automationDueAt(slot->autoOnTime, minute))
                slot->lastAutoOnRunKey = automationRunKey(slot->name, "on", local, slot->autoOnTime);
        for (const AutomationTimerPtr &slot : model.wakeTimers)
            if (automationDueAt(slot->wakeTime, minute))
                slot->lastWakeRunKey = automationRunKey(slot->name, "wake", local, slot->wakeTime);
    }
}

// Selects the targets on the home screen, switches them one by one and counts only what the bridge
// confirms. Gives true when there was at least one lamp and all were confirmed. An empty
// `stillValid` means no extra condition. Arguments are taken by value because the coroutine
// outlives the call that started it.
QCoro::Task<bool> MainScreenAutoTimers::setAutomationTargetsPower(bool on, bool allTargets, QStringList lightNames,
                                                                 QStringList groupNames, QString label,
                                                                 std::function<bool()> stillValid)
{
    if (stillValid && !stillValid())
        co_return false;
    MainScreenState &state = m_state;
    QPointer<MainScreenState> alive(&state);
    const LightList targets = automationTargetLights(allTargets, lightNames, groupNames);
    state.update([&] {
        if (allTargets)
            state.currentState.selectAllLights();
        else if (!groupNames.isEmpty() && lightNames.isEmpty()) {
            // Only a target made of groups alone stays a group selection; a mix of groups and
            // lamps becomes the individual lamps it covers.
            state.currentState.kind = HueLightTargetKind::groups;
            state.currentState.groupNames = HueNameSet(groupNames);
        } else {
            QStringList names;
            for (const LightItemPtr &light : targets)
                names.append(light->name);
            state.currentState.selectIndividualLights(names);
        }
        state.syncLegacyHomeTargetFromCurrentState();
        state.currentTargetLabel = state.currentState.lightLabel();
    });

    // Every command of the walk goes to the bridge it began with, or not at all.
    const AutomationBridgeAtStart bridge;
    int confirmed = 0;
    int errors = 0;
    for (const LightItemPtr &light : targets) {
        // Leaving here skips the status text and the notification below; lamps confirmed so far
        // keep their new state.
        if ((stillValid && !stillValid()) || !alive || bridge.moved())
            co_return false;
        // Without access each lamp counts as an error, so four targets are reported as 0/4.
        if (!bridge.access) {
            ++errors; // nothing was sent: the lamp keeps what it shows
            continue;
        }
        bool proved = false;
        try {
            HueHttpOptions put;
            put.method = QStringLiteral("PUT");
            put.sendData = on ? QStringLiteral("{\"on\":true}") : QStringLiteral("{\"on\":false}");
            put.requestHeaders.insert(QStringLiteral("Content-Type"), QStringLiteral("application/json"));
            // The request carries its own copy of the bridge check, in addition to the tests
            // around the wait.
            put.commandValid = [bridge] { return !bridge.moved(); };
            const QString url = bridge.stateUrl(light->id);
            const HueHttpResponse response = co_await hueHttpRequest(url, put);
            // The reply's body has to confirm this lamp and this state; an answer alone isn't
            // enough.
            proved = hueUserPowerConfirmed(response.body, light->id, on);
        } catch (...) {
            proved = false;
        }
        if (!alive)
            co_return false;
        if (!proved) {
            ++errors;
            continue;
        }
        // The reply came, but the bridge or the rule changed during the wait, so the result isn't
        // written into the model.
        if ((stillValid && !stillValid()) || bridge.moved())
            co_return false;
        light->on = on;
        ++confirmed;
    }

    if (alive && state.mounted()) {
        state.update([&] {
            // Recomputed from all lamps, not just the targets: switching one room off leaves this
            // true while another room is lit.
            state.target.anyLightOn = anyOn(state.lights);
            for (const GroupItemPtr &group : state.groups)
                group->anyOn = std::any_of(state.lights.begin(), state.lights.end(), [&group](const LightItemPtr &l) {
                    return l->on && group->lightNames.contains(l->name);
                });
            // Three confirmed lamps out of four read "Auto : 3 OK / 1 erreur Bridge".
            state.status.statusText = errors > 0 ? QStringLiteral("Auto : ") + QString::number(confirmed)
                                                       + QStringLiteral(" OK / ") + QString::number(errors)
                                                       + QStringLiteral(" erreur Bridge")
                                      : on       ? QStringLiteral("Auto : lumières allumées")
                                                 : QStringLiteral("Auto : lumières éteintes");
        });
    }
    // No target at all isn't a success: it gives a warning with 0/0 and stops the steps that
    // callers run afterwards.
    const bool success = !targets.empty() && errors == 0 && confirmed == int(targets.size());
    HueNotificationOptions options{.deduplicate = false,
                                   .level = success ? QStringLiteral("success") : QStringLiteral("warning")};
    addHueNotification(label + QStringLiteral(" : ") + (on ? QStringLiteral("allumage") : QStringLiteral("extinction"))
                           + QStringLiteral(" · ") + QString::number(confirmed) + QLatin1Char('/')
                           + QString::number(targets.size()) + QStringLiteral(" lampe(s) confirmée(s)"),
                       options);
    co_return success;
}

// Merges the named lamps with those of the named groups. A lamp named twice appears once, the
// order is that of the light list, and names without a lamp are ignored. `allTargets` overrides
// both lists.
LightList MainScreenAutoTimers::automationTargetLights(bool allTargets, const QStringList &lightNames,
                                                       const QStringList &groupNames) const
{
    if (allTargets)
        return m_state.lights;
    HueNameSet names(lightNames);
    for (const GroupItemPtr &group : m_state.groups)
        if (groupNames.contains(group->name))
            for (const QString &name : group->lightNames)
                names.insert(name);
    LightList result;
    for (const LightItemPtr &light : m_state.lights)
        if (names.contains(light->name))
            result.push_back(light);
    return result;
}

// Compares names exactly, case included. The built-in catalogue is searched first, so it wins over
// a model ambiance of the same name.
AmbianceItemPtr MainScreenAutoTimers::automationAmbianceByName(const std::optional<QString> &name) const
{
    if (!name || name->isEmpty())
        return nullptr;
    for (const AmbianceItemPtr &ambiance : zelvaneAmbiances())
        if (ambiance->name == *name)
            return ambiance;
    for (const AmbianceItemPtr &ambiance : m_state.lightsModel.ambiances)
        if (ambiance->name == *name)
            return ambiance;
    return nullptr;
}

// Wraps the slot's targets and effect in a presence rule to share its path. `stillValid` must hold
// a function here, as it is called without a test for empty.
QCoro::Task<> MainScreenAutoTimers::runAutomationDynamicEffect(QString effectMode, bool allTargets,
                                                               QStringList lightNames, QStringList groupNames,
                                                               QString label, std::function<bool()> stillValid)
{
    if (!stillValid() || effectMode == QLatin1String("normal"))
        co_return;
    PresenceRuleConfig rule;
    rule.allTargets = allTargets;
    rule.lightTargets = lightNames;
    rule.groupTargets = groupNames;
    rule.effectMode = effectMode;
    co_await runPresenceRuleAction(true, rule, label, stillValid);
}

// Powers the targets, then applies the ambiance, then starts the effect, each only while the rule
// is still valid. An OFF ends after the power step, and so does an ON that isn't fully confirmed.
QCoro::Task<> MainScreenAutoTimers::runPresenceRuleAction(bool on, PresenceRuleConfig rule, QString label,
                                                          std::function<bool()> outerValid)
{
    QPointer<MainScreenState> alive(&m_state);
    const int64_t generation = m_state.effects.automationGeneration;
    const QString text = hueJsonText(presenceRuleToMap(rule));
    // Refers to this coroutine's own `rule`, so it mustn't be kept after the coroutine ends.
    const std::function<bool()> valid = [this, alive, generation, outerValid, text, &rule] {
        return alive && alive->mounted() && m_state.effects.automationGeneration == generation
               && (!outerValid || outerValid()) && hueJsonText(presenceRuleToMap(rule)) == text;
    };
    if (!valid())
        co_return;
    const bool confirmed =
        co_await setAutomationTargetsPower(on, rule.allTargets, rule.lightTargets, rule.groupTargets, label, valid);
    if (!valid() || !on || !confirmed)
        co_return;
    if (AmbianceItemPtr ambiance = automationAmbianceByName(rule.ambianceName)) {
        co_await m_state.ambiancesGroup().applyAmbiance(ambiance);
    }
    if (!valid() || rule.effectMode == QLatin1String("normal"))
        co_return;
    // Effects aren't started over the remote path. The lamps and the ambiance set above stay as
    // they are, and a notification tells that the effect waits for the local Wi-Fi.
    if (zelvaneRemotePreferred()) {
        HueNotificationOptions warning{.deduplicate = true, .level = QStringLiteral("warning")};
        addHueNotification((rule.effectMode == QLatin1String("magic") ? QStringLiteral("Magic Zone")
                                                                       : QStringLiteral("Zelvane DISCO"))
                               + QStringLiteral(" attend le Wi-Fi local"),
                           warning);
        co_return;
    }
    MainScreenState &state = m_state;
    if (rule.effectMode == QLatin1String("magic")) {
        state.ambiancesGroup().stopDiscoForAmbiance();
        const LightList lights = automationTargetLights(rule.allTargets, rule.lightTargets, rule.groupTargets);
        GroupItemPtr group;
        // The real group is used only when it is the sole target; anything else gets a temporary
        // group holding the resolved lamps.
        if (!rule.allTargets && rule.groupTargets.size() == 1 && rule.lightTargets.isEmpty())
            for (const GroupItemPtr &candidate : state.groups)
                if (candidate->name == rule.groupTargets.first())
                    group = candidate;
        if (!group) {
            group = std::make_shared<GroupItem>();
            // The label describes the targets because the power step above has just selected them.
            group->name = state.currentState.lightLabel();
            group->anyOn = true;
            for (const LightItemPtr &light : lights)
                group->lightNames.append(light->name);
        }
        // Leaving before the update keeps the active ambiance in place; the disco has already been
        // asked to stop by then.
        if (!zelvaneMagicZone().canStart(group, state.lights))
            co_return;
        state.update([&] {
            state.effects.activeAmbiance.reset();
            zelvaneMagicZone().start(group, ZelvaneEffectLights(state.lights), label);
            state.currentState.modeLabel = QStringLiteral("MAGIC ZONE");
            state.currentTargetLabel = state.currentState.lightLabel();
        });
    } else if (rule.effectMode == QLatin1String("disco")) {
        // A disco already running is left alone, so the toggle below isn't called on it.
        if (state.effects.discoRunning)
            co_return;
        // Must precede the toggle: the power step has set the home target, and this passes it on
        // to the disco.
        state.discoGroup().syncDiscoTargetFromHomeTarget();
        co_await state.discoGroup().toggleDiscoBpm(false, false);
    }
}
