/*
 * Sends power, brightness, colour and blink commands to the bridge, one PUT per light, and brings
 * the light records in line with the outcome. A command takes the bridge access first; the walks
 * and the colour command also note the general OFF revision, and a change in it stops further
 * lighting. Power commands go through sendPower, which keeps the new value or restores the former
 * one, and the caller then recomputes the group and house flags. Screens that show a value before
 * sending it must save the former values first, as HueLightPowerBefore and m_brightnessBefore do.
 * The model can vanish during a wait, so methods holding it check a QPointer before touching it
 * again.
 */
#include "lights/light_commands.h"

#include "base/async.h"
#include "bridge/bridge_selection.h"
#include "lights/group_detail_logic.h"
#include "diagnostics/notifications.h"
#include "link/color_conversions.h"
#include "link/hue_http.h"
#include "link/hue_json.h"
#include "link/reply_confirmations.h"
#include "magic_zone/magic_zone_controller.h"
#include "main_state/bridge_link.h"
#include "main_state/main_screen_state.h"
#include "store/active_bridge.h"

#include <QPointer>
#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace {

const QString kNotConnected = QStringLiteral("Bridge non connecté");

QString stateUrl(const ActiveBridgeAccess &access, const QString &lightId)
{
    return QStringLiteral("http://") + access.address + QStringLiteral("/api/") + access.key + QStringLiteral("/lights/")
           + lightId + QStringLiteral("/state");
}

// The ordered JSON type keeps keys as written, so a brightness body goes out as
// {"on":true,"bri":127} with no spaces.
QString compact(const nlohmann::ordered_json &body) { return QString::fromStdString(body.dump()); }

// One PUT of a light's state; the answer's body.
QCoro::Task<QString> putLightState(ActiveBridgeAccess access, QString lightId, QString body,
                                   std::optional<int64_t> offRevision = std::nullopt, bool fromMagicZone = false)
{
    // The arguments are taken by value so that the coroutine owns them while it waits. The OFF
    // revision and the magic zone mark are only passed on with the request; a caller that gives no
    // revision does not tie its PUT to one.
    HueHttpOptions put;
    put.method = QStringLiteral("PUT");
    put.sendData = body;
    put.requestHeaders.insert(QStringLiteral("Content-Type"), QStringLiteral("application/json"));
    put.offRevision = offRevision;
    put.fromMagicZone = fromMagicZone;
    const HueHttpResponse response = co_await hueHttpRequest(stateUrl(access, lightId), put);
    co_return response.body;
}

// The first "error" entry's description of a CLIP v1 answer list, if any
// ("Erreur Hue" when it has none). Throws HueFormatError when the body is
// not JSON.
std::optional<QString> v1ErrorDescription(const QString &body)
{
    // A blank body, or JSON that is not a list, yields no error text, and the callers read that as
    // accepted. Only a body that cannot be decoded throws, which they report with their own
    // general message.
    if (body.trimmed().isEmpty())
        return std::nullopt;
    const std::optional<HueJson> answer = hueDecodeJson(body);
    if (!answer)
        throw HueFormatError(QStringLiteral("Réponse Hue invalide"));
    if (!answer->is_array())
        return std::nullopt;
    // The search stops at the first error entry, so success entries before it do not hide it and
    // later errors are not reported.
    for (const HueJson &element : *answer) {
        const HueJson *error = element.is_object() ? hueObjectMember(element, "error") : nullptr;
        if (element.is_object() && element.contains("error"))
            return error ? hueStringMember(*error, "description").value_or(QStringLiteral("Erreur Hue"))
                         : QStringLiteral("Erreur Hue");
    }
    return std::nullopt;
}

QString powerWord(bool on) { return on ? QStringLiteral("allumage") : QStringLiteral("extinction"); }

void notify(const QString &message, const QString &level)
{
    HueNotificationOptions options;
    // Two identical commands in a row are two separate outcomes for the user, so merging of equal
    // messages is switched off.
    options.deduplicate = false;
    options.level = level;
    addHueNotification(message, options);
}

bool anyLightOn(const LightList &lights)
{
    return std::any_of(lights.begin(), lights.end(), [](const LightItemPtr &light) { return light->on; });
}

LightList membersOf(const LightList &lights, const GroupItem &group) { return hueGroupMemberLights(lights, group); }

// One power command of a walk or of a single light: true when confirmed.
// On failure the record goes back to `previous`.
QCoro::Task<bool> sendPower(QPointer<MainScreenState> alive, ActiveBridgeAccess access, LightItemPtr light, bool on,
                            bool previous, std::optional<int64_t> offRevision)
{
    // An exception counts as not confirmed, so one unreachable light does not end a walk over the
    // others.
    bool confirmed = false;
    try {
        const QString request = compact({{"on", on}});
        const QString body = co_await putLightState(access, light->id, request, offRevision);
        confirmed = hueUserPowerConfirmed(body, light->id, on);
    } catch (...) {
        confirmed = false;
    }
    // The record is written here without publishing; the callers do that in their closing
    // state.update. If the model is gone, the record is left alone but the result is still
    // returned.
    if (alive) {
        light->on = confirmed ? on : previous;
        if (confirmed)
            alive->noteBridgeAnswered();
    }
    co_return confirmed;
}

// Each group shows on when one of its members is on.
void groupsFollowMembers(const GroupList &groups, const LightList &lights)
{
    // Membership is matched by light name over the given list. A group whose members are not
    // loaded therefore becomes off, and one lit member out of four is enough for on.
    for (const GroupItemPtr &group : groups)
        group->anyOn = std::any_of(lights.begin(), lights.end(), [&group](const LightItemPtr &light) {
            return light->on && group->lightNames.contains(light->name);
        });
}

// For a group named Salon, 2 of 3 confirmed and OFF requested, this gives "Salon : 2 lampe(s) sur
// 3 avec extinction confirmé".
QString confirmedCountText(const QString &what, int confirmed, int total, bool on)
{
    return what + QStringLiteral(" : ") + QString::number(confirmed) + QStringLiteral(" lampe(s) sur ")
           + QString::number(total) + QStringLiteral(" avec ") + powerWord(on) + QStringLiteral(" confirmé");
}

} // namespace

HueLightPowerBefore HueLightPowerBefore::of(const LightList &lights)
{
    HueLightPowerBefore before;
    // Stores the record together with its value, so a later lookup does not depend on the order or
    // length of the model's list.
    for (const LightItemPtr &light : lights)
        before.lights.emplace_back(light, light->on);
    return before;
}

bool HueLightPowerBefore::of(const LightItemPtr &light) const
{
    // Compares records, not ids. A light that was not in the list when the values were saved has
    // no former value, so its current one is returned.
    for (const auto &[record, on] : lights)
        if (record == light)
            return on;
    return light->on;
}

int hueBriFromPercent(double percent)
{
    // Maps 1 to 100 percent onto the bridge's 1 to 254 scale: 50 gives 127, 100 gives 254, and 0
    // is raised to 1 percent, which is 2.54 and rounds to 3. Zero is never produced, so dimming
    // does not act as OFF. The percent must be finite.
    return std::clamp(int(std::lround(std::clamp(percent, 1.0, 100.0) / 100.0 * 254.0)), 1, 254);
}

int hueBriFromPercentScaled(double percent)
{
    // Same range as hueBriFromPercent, but it multiplies before dividing, so floating-point
    // rounding can differ when the product lies next to a half. 75 gives 19050 / 100 = 190.5,
    // which rounds to 191.
    return std::clamp(int(std::lround(std::clamp(percent, 1.0, 100.0) * 254.0 / 100.0)), 1, 254);
}

MainScreenLightsOperations::MainScreenLightsOperations(MainScreenState &state) : MainScreenLightsGroup(state) {}

MainScreenLightsOperations &zelvaneLightOperations(MainScreenState &state)
{
    // The cast fails when the model holds another kind of lights group. Throwing makes a missing
    // installation show at the first command.
    auto *operations = dynamic_cast<MainScreenLightsOperations *>(&state.lightsGroup());
    if (!operations)
        throw std::logic_error("the light operations are not installed");
    return *operations;
}

void zelvaneInstallLightOperations()
{
    // Must have run before a model builds its lights group, because zelvaneLightOperations accepts
    // only the type made here.
    MainScreenGroupMakers makers;
    makers.lights = [](MainScreenState &state) { return std::make_unique<MainScreenLightsOperations>(state); };
    zelvaneInstallMainScreenGroups(makers);
}

QCoro::Task<bool> MainScreenLightsOperations::setHueLightState(LightItemPtr light, bool on, bool updateCurrentState)
{
    MainScreenState &state = m_state;
    const std::optional<ActiveBridgeAccess> access = zelvaneActiveBridgeAccess();
    if (!access || !light)
        co_return false;
    // A record of another bridge's read (kept by a screen across a bridge
    // change) must not send its id to the bridge piloted now.
    if (std::find(state.lights.begin(), state.lights.end(), light) == state.lights.end()) {
        state.setStatusText(QStringLiteral("Commande impossible pour ") + light->name);
        co_return false;
    }
    QPointer<MainScreenState> alive(&state);
    // Read from the record itself, so the caller must not have shown the requested value already;
    // otherwise a failed command would restore the requested value.
    const bool previous = light->on;
    const bool confirmed = co_await sendPower(alive, *access, light, on, previous, std::nullopt);
    if (!alive)
        co_return confirmed;
    if (confirmed) {
        if (updateCurrentState)
            notify(light->name + QStringLiteral(" : ") + powerWord(on) + QStringLiteral(" confirmé"),
                   QStringLiteral("success"));
        state.update([&] {
            // The flag separates a command that also moves the selection to this light, with
            // notifications, from one that only switches it. The house flag and the status line
            // follow in both cases.
            if (updateCurrentState) {
                state.currentState.selectIndividualLights({light->name});
                state.syncLegacyHomeTargetFromCurrentState();
                state.currentTargetLabel = state.currentState.lightLabel();
            }
            state.target.anyLightOn = anyLightOn(state.lights);
            state.status.statusText = light->name + QLatin1Char(' ')
                                      + (on ? QStringLiteral("allumée") : QStringLiteral("éteinte"))
                                      + QStringLiteral(" ?");
        });
        co_return true;
    }
    if (updateCurrentState)
        notify(light->name + QStringLiteral(" : commande non confirmée"), QStringLiteral("error"));
    state.update([&] { state.status.statusText = QStringLiteral("Commande impossible pour ") + light->name; });
    co_return false;
}

namespace {
// The walk of a group's members. `previous` holds each member's state before
// the screen showed the requested one; a member the bridge did not confirm
// goes back to it.
QCoro::Task<> groupWalk(MainScreenState &state, GroupItemPtr group, bool on, std::vector<bool> previous)
{
    // Runs after the caller has saved the members' values and, for toggleGroup, shown the new
    // ones. It sends one member at a time, then recomputes the group and house flags from the
    // records that sendPower left.
    QPointer<MainScreenState> alive(&state);
    const LightList members = membersOf(state.lights, *group);
    if (members.empty()) {
        state.setStatusText(group->name + QStringLiteral(" : aucune lampe contrôlable"));
        co_return;
    }
    const std::optional<ActiveBridgeAccess> access = zelvaneActiveBridgeAccess();
    if (!access) {
        state.setStatusText(kNotConnected);
        co_return;
    }
    // Values are paired with members by index, so `previous` must follow the order of membersOf.
    // The resize keeps the index valid if it is shorter; a missing value counts as off.
    previous.resize(members.size(), false);
    const int64_t revision = hueOffRevision();
    int confirmed = 0;
    bool cut = false;
    for (size_t i = 0; i < members.size(); ++i) {
        // Checked before each send, and only for ON: a general OFF contradicts an ON walk, while
        // an OFF walk wants the same result and may go on. With 4 members and an OFF seen at i =
        // 2, members 2 and 3 are restored and 0 and 1 keep what sendPower wrote.
        if (on && hueOffRevision() != revision) {
            // The general OFF came: what was not sent keeps its former state.
            for (size_t j = i; j < members.size(); ++j)
                members[j]->on = previous[j];
            cut = true;
            break;
        }
        if (co_await sendPower(alive, *access, members[i], on, previous[i], revision))
            ++confirmed;
        if (!alive)
            co_return;
    }
    const int total = int(members.size());
    state.update([&] {
        // Recomputed and not set to `on`: after a partly confirmed OFF, one member restored to on
        // must keep the group shown as on.
        group->anyOn = std::any_of(members.begin(), members.end(), [](const LightItemPtr &l) { return l->on; });
        state.currentTargetLabel = state.homeTargetLabelForPower();
        state.target.anyLightOn = anyLightOn(state.lights);
        if (cut)
            state.status.statusText = group->name + QStringLiteral(" : allumage interrompu par un OFF général, ")
                                      + QString::number(confirmed) + QStringLiteral(" lampe(s) sur ")
                                      + QString::number(total) + QStringLiteral(" allumée(s)");
        else if (confirmed == total)
            state.status.statusText = group->name + QLatin1Char(' ')
                                      + (on ? QStringLiteral("allumé") : QStringLiteral("éteint")) + QStringLiteral(" ?");
        else
            state.status.statusText = confirmedCountText(group->name, confirmed, total, on);
    });
    // The status line already tells of the interruption, so no result notification is added.
    if (cut)
        co_return;
    notify(group->name + QStringLiteral(" : ") + QString::number(confirmed) + QStringLiteral(" lampe(s) avec ")
               + powerWord(on) + QStringLiteral(" confirmé"),
           confirmed > 0 && confirmed == total ? QStringLiteral("success") : QStringLiteral("warning"));
}
} // namespace

QCoro::Task<> MainScreenLightsOperations::setHueGroupState(GroupItemPtr group, bool on,
                                                          std::optional<HueLightPowerBefore> before)
{
    if (!group)
        co_return;
    std::vector<bool> previous;
    // When the caller has already changed the screen it must pass `before`, since the members'
    // current values would then be the requested ones. Without it, the current values are taken as
    // the former ones.
    for (const LightItemPtr &member : membersOf(m_state.lights, *group))
        previous.push_back(before ? before->of(member) : member->on);
    co_await groupWalk(m_state, group, on, previous);
}

void MainScreenLightsOperations::toggleGroup(const GroupItemPtr &group)
{
    MainScreenState &state = m_state;
    // A group kept from an earlier read is no longer in the model's list and is ignored, so its
    // toggle sends nothing.
    if (!group || std::find(state.groups.begin(), state.groups.end(), group) == state.groups.end())
        return;
    if (!state.bridgeLink().isHueConnected()) {
        state.setStatusText(kNotConnected);
        return;
    }
    // Follows the group flag: with one lamp of three lit, the press switches the group off, and
    // the next one switches the three on.
    const bool on = !group->anyOn;
    std::vector<bool> previous;
    const LightList members = membersOf(state.lights, *group);
    // Must come before the update below, which overwrites these values.
    for (const LightItemPtr &member : members)
        previous.push_back(member->on);
    state.update([&] {
        group->anyOn = on;
        state.currentState.selectOnlyGroup(group->name);
        state.syncLegacyHomeTargetFromCurrentState();
        state.currentTargetLabel = state.currentState.lightLabel();
        for (const LightItemPtr &member : members)
            member->on = on;
    });
    // Starts the walk without waiting for it, so the press returns while the PUTs go on. The group
    // and the saved values are passed by value and do not depend on this call's locals.
    zelvaneSpawn(groupWalk(state, group, on, previous), "commande de groupe Hue");
}

QCoro::Task<> MainScreenLightsOperations::setAllHueLights(bool on, std::optional<HueLightPowerBefore> given)
{
    MainScreenState &state = m_state;
    QPointer<MainScreenState> alive(&state);
    // Fixed before the stop and the sends, which may both change the records. A caller that has
    // already shown the new state must supply its own values.
    const HueLightPowerBefore before = given ? std::move(*given) : HueLightPowerBefore::of(state.lights);
    // Puts back what the screen showed before, for the lights of `lights`.
    auto putBack = [&before, &state](const LightList &lights) {
        for (const LightItemPtr &light : lights)
            light->on = before.of(light);
        groupsFollowMembers(state.groups, state.lights);
        state.target.anyLightOn = anyLightOn(state.lights);
    };
    if (!on) {
        // For OFF, running light processes are stopped before the first PUT, so that they do not
        // light lamps again behind the walk.
        co_await state.stopAllRunningLightProcesses();
        if (!alive)
            co_return;
    }
    const std::optional<ActiveBridgeAccess> access = zelvaneActiveBridgeAccess();
    if (!access || !state.bridgeLink().isHueConnected()) {
        // No bridge at all: the screen's values are the only ones there are.
        state.setStatusText(kNotConnected);
        co_return;
    }
    // Read after the stop, so a revision change made during it is already included and does not
    // count as a new OFF.
    const int64_t revision = hueOffRevision();
    state.setStatusText(on ? QStringLiteral("Allumage de toutes les lumières...")
                           : QStringLiteral("Extinction de toutes les lumières..."));
    // The walk goes over the lists as they were when it started; a light
    // read meanwhile refills the model's list, not this copy.
    const LightList lights = state.lights;
    int confirmed = 0;
    size_t sent = 0;
    bool cut = false;
    for (const LightItemPtr &light : lights) {
        if (on && hueOffRevision() != revision) {
            cut = true;
            break;
        }
        // Counted before the wait, so `sent` is also the index of the first light not yet handed
        // to sendPower. If the OFF comes during the second of five PUTs, it is 2 and the last
        // three lights are restored.
        ++sent;
        if (co_await sendPower(alive, *access, light, on, before.of(light), revision))
            ++confirmed;
        if (!alive)
            co_return;
    }
    // The check in the loop runs before a send, so it misses an OFF that arrives during the last
    // one. Here `sent` equals the total, nothing is left to restore, and putBack only recomputes
    // the flags.
    if (on && hueOffRevision() != revision)
        cut = true;
    const int total = int(lights.size());
    if (cut) {
        // The general OFF came during the walk: what was not sent shows its
        // former state, and the status says what the walk left.
        state.update([&] {
            putBack(LightList(lights.begin() + qsizetype(sent), lights.end()));
            state.status.statusText = QStringLiteral("Allumage interrompu par un OFF général : ")
                                      + QString::number(confirmed) + QStringLiteral(" lampe(s) sur ")
                                      + QString::number(total) + QStringLiteral(" allumée(s)");
        });
        co_return;
    }
    state.update([&] {
        // Recomputed from the model's present lists, which may have been refilled during the walk.
        groupsFollowMembers(state.groups, state.lights);
        state.target.anyLightOn = anyLightOn(state.lights);
        state.currentState.selectAllLights();
        state.syncLegacyHomeTargetFromCurrentState();
        state.currentTargetLabel = state.currentState.lightLabel();
        if (confirmed == total)
            state.status.statusText = on ? QStringLiteral("Toutes les lumières allumées ?")
                                         : QStringLiteral("Toutes les lumières éteintes ?");
        else
            state.status.statusText = confirmedCountText(QStringLiteral("Toutes les lumières"), confirmed, total, on);
    });
    // With no lights, confirmed and total are both 0; the test for more than zero makes that a
    // warning and not a success.
    notify(QStringLiteral("Toutes les lumières : ") + QString::number(confirmed) + QStringLiteral(" lampe(s) avec ")
               + powerWord(on) + QStringLiteral(" confirmé"),
           confirmed > 0 && confirmed == total ? QStringLiteral("success") : QStringLiteral("warning"));
}

QCoro::Task<> MainScreenLightsOperations::toggleAllLightsFromGroupsHeader()
{
    MainScreenState &state = m_state;
    // OFF only when lights are loaded and all are on. An empty list, or one dark lamp among ten,
    // asks for ON.
    const bool requested = !(!state.lights.empty()
                             && std::all_of(state.lights.begin(), state.lights.end(),
                                            [](const LightItemPtr &light) { return light->on; }));
    if (!state.bridgeLink().isHueConnected()) {
        state.setStatusText(kNotConnected);
        co_return;
    }
    QPointer<MainScreenState> alive(&state);
    // Nothing has been shown yet, so no saved values are passed and the walk records the current
    // ones itself.
    co_await setAllHueLights(requested);
    if (!alive)
        co_return;
    // The lights show what the bridge confirmed (the walk put back the
    // others); the status keeps the walk's account unless all confirmed.
    const bool allConfirmed = std::all_of(state.lights.begin(), state.lights.end(),
                                          [requested](const LightItemPtr &light) { return light->on == requested; });
    state.update([&] {
        groupsFollowMembers(state.groups, state.lights);
        state.target.anyLightOn = anyLightOn(state.lights);
        state.currentState.selectAllLights();
        state.syncLegacyHomeTargetFromCurrentState();
        state.currentTargetLabel = QStringLiteral("All lights");
        if (allConfirmed)
            state.status.statusText = requested ? QStringLiteral("Toutes les lumières allumées ?")
                                                : QStringLiteral("Toutes les lumières éteintes ?");
    });
}

QCoro::Task<> MainScreenLightsOperations::setAllHueBrightness(double percent)
{
    MainScreenState &state = m_state;
    // What the bridge last confirmed, from before this gesture's preview.
    const BrightnessBefore before = m_brightnessBefore ? std::move(*m_brightnessBefore) : brightnessNow();
    // A moved-from optional still holds a value, so it must be cleared, or the next gesture would
    // find stale values and save none of its own.
    m_brightnessBefore.reset();
    // Restores brightness only, since the preview changes nothing else on a light. A record
    // missing from the saved list keeps its value.
    auto putBack = [&before](const LightItemPtr &light) {
        for (const auto &[record, brightness] : before.lights)
            if (record == light)
                light->brightness = brightness;
    };
    const std::optional<ActiveBridgeAccess> access = zelvaneActiveBridgeAccess();
    // The finite test must come before the conversion: clamp lets a NaN through, and rounding it
    // to an integer has no defined result.
    if (!access || !state.bridgeLink().isHueConnected() || !std::isfinite(percent)) {
        state.setStatusText(kNotConnected);
        co_return;
    }
    QPointer<MainScreenState> alive(&state);
    // The clamped percent is what the records and the status show, so they agree with what is
    // sent: 0.4 is shown as 1 and sent as 3.
    const double sent = std::clamp(percent, 1.0, 100.0);
    const int bri = hueBriFromPercent(percent);
    const QString shown = QString::number(std::lround(sent));
    state.setStatusText(QStringLiteral("Réglage luminosité ") + shown + QStringLiteral("%..."));
    const int64_t revision = hueOffRevision();
    const LightList lights = state.lights;
    LightList lit;
    bool cut = false;
    for (const LightItemPtr &light : lights) {
        // Unlike in the power walks, this check has no condition, because each PUT here also
        // switches the lamp on and would undo a general OFF.
        if (hueOffRevision() != revision) {
            cut = true;
            break;
        }
        bool confirmed = false;
        try {
            const QString request = compact({{"on", true}, {"bri", bri}});
            const QString body = co_await putLightState(*access, light->id, request, revision);
            confirmed = hueUserPowerConfirmed(body, light->id, true);
        } catch (...) {
            confirmed = false;
        }
        if (!alive)
            co_return;
        if (confirmed) {
            state.noteBridgeAnswered();
            light->on = true;
            light->brightness = sent;
            light->bri = bri;
            // Collects the confirmed records; the final update treats the others as unchanged,
            // whether they failed or were not reached.
            lit.push_back(light);
        }
    }
    const int total = int(lights.size());
    const int confirmedCount = int(lit.size());
    state.update([&] {
        // Lights that did not confirm, or that the general OFF kept from
        // being sent, show what they had before the preview.
        for (const LightItemPtr &light : lights)
            if (std::find(lit.begin(), lit.end(), light) == lit.end())
                putBack(light);
        // One confirmed light is enough to keep the new house value. With none, the value from
        // before the preview returns.
        state.target.storedWholeHouseBrightness = confirmedCount > 0 ? sent : before.wholeHouse;
        state.target.anyLightOn = anyLightOn(state.lights);
        // The flag is only raised here, for groups with a confirmed member, because this command
        // switches lights on and leaves the other groups as they were.
        for (const GroupItemPtr &group : state.groups)
            if (std::any_of(lit.begin(), lit.end(),
                            [&group](const LightItemPtr &light) { return group->lightNames.contains(light->name); }))
                group->anyOn = true;
        // The order of the cases matters: an interruption is told first, even if some lights
        // confirmed. With no lights loaded, 0 equals 0, so the total is tested too and the last
        // message is used.
        if (cut)
            state.status.statusText = QStringLiteral("Réglage luminosité interrompu par un OFF général : ")
                                      + QString::number(confirmedCount) + QStringLiteral(" lampe(s) sur ")
                                      + QString::number(total);
        else if (confirmedCount == total && total > 0)
            state.status.statusText = QStringLiteral("Luminosité réglée à ") + shown + QStringLiteral("% ?");
        else if (confirmedCount > 0)
            state.status.statusText = QStringLiteral("Luminosité réglée à ") + shown + QStringLiteral("% sur ")
                                      + QString::number(confirmedCount) + QStringLiteral(" lampe(s) sur ")
                                      + QString::number(total);
        else
            state.status.statusText = QStringLiteral("Luminosité non appliquée : aucune lampe n’a confirmé");
    });
}

// Saves the house value with the lights' own values, because a preview overwrites both and a
// failed command restores them separately.
MainScreenLightsOperations::BrightnessBefore MainScreenLightsOperations::brightnessNow() const
{
    BrightnessBefore before;
    before.wholeHouse = m_state.target.storedWholeHouseBrightness;
    for (const LightItemPtr &light : m_state.lights)
        before.lights.emplace_back(light, light->brightness);
    return before;
}

void MainScreenLightsOperations::previewWholeHouseBrightness(double percent)
{
    MainScreenState &state = m_state;
    if (!std::isfinite(percent))
        return;
    // Only the first preview of a gesture saves. Dragging from 40 through 55 to 70 keeps 40 as the
    // value to restore; saving each time would keep 55, which the bridge was not sent.
    if (!m_brightnessBefore)
        m_brightnessBefore = brightnessNow();
    state.update([&] {
        state.target.storedWholeHouseBrightness = percent;
        for (const LightItemPtr &light : state.lights)
            light->brightness = percent;
    });
}

QCoro::Task<> hueSendTargetBrightness(LightList lights, GroupItemPtr group, double percent)
{
    const std::optional<ActiveBridgeAccess> access = zelvaneActiveBridgeAccess();
    if (!access || !std::isfinite(percent))
        co_return;
    // Both revisions are noted before the first PUT. A general OFF or a change of selected bridge
    // then ends the walk at the next light, and lights already sent keep their new value.
    const int64_t revision = hueOffRevision();
    const int selection = zelvaneBridgeSelectionRevision().value();
    const int bri = hueBriFromPercentScaled(percent);
    ZelvaneMagicZoneController &engine = zelvaneMagicZone();
    // When the running effect covers the target, either the whole house or its own group, it
    // receives the percent as well, and the PUTs are marked as coming from it. The override is set
    // before the first PUT so that effect and lights aim at the same level.
    const bool throughEffect = engine.isRunning() && (!group || group == engine.group());
    if (throughEffect)
        engine.setBrightnessOverride(percent);
    for (const LightItemPtr &light : lights) {
        if (hueOffRevision() != revision || zelvaneBridgeSelectionRevision().value() != selection)
            co_return;
        const QString request = compact({{"on", true}, {"bri", bri}});
        // Not caught here: an exception ends the walk, leaves this record's bri unchanged and
        // reaches the caller.
        co_await putLightState(*access, light->id, request, revision, throughEffect);
        light->bri = bri;
    }
}

// Changes the record only once the bridge has answered without an error, so a refused colour needs
// no restoring. A false result comes with a message, except when a general OFF overtook the
// command.
QCoro::Task<bool> zelvaneSendLightColor(LightItemPtr light, ArgbColor color, HueLightColorOptions options)
{
    auto fail = [&options](const QString &message) {
        if (options.onError)
            options.onError(message);
    };
    const int64_t revision = hueOffRevision();
    const std::optional<ActiveBridgeAccess> access = zelvaneActiveBridgeAccess();
    if (!access || !light) {
        fail(QStringLiteral("Bridge Hue non connecté"));
        co_return false;
    }
    // A given finite percent wins: 50 sends 127. Otherwise the light keeps its last known level,
    // or 200 when none is known.
    const int bri = options.brightnessPercent && std::isfinite(*options.brightnessPercent)
                        ? hueBriFromPercent(*options.brightnessPercent)
                        : light->bri.value_or(200);
    nlohmann::ordered_json body = {{"on", true}, {"bri", bri}};
    // Colour temperature is used only for a light that supports it and not colour. A light
    // reporting neither is sent xy.
    const bool useCt = !light->supportsColor && light->supportsCt;
    int ct = 0;
    std::array<double, 2> xy{};
    if (useCt) {
        ct = options.ct.value_or(zelvaneCtFromColor(color, light->minCt, light->maxCt));
        body["ct"] = ct;
    } else {
        xy = zelvaneXyFromColor(color);
        body["xy"] = {xy[0], xy[1]};
    }
    std::optional<QString> refused;
    // Covers the decoding as well as the request, so an answer that is not JSON ends in the same
    // general message as a failed connection.
    try {
        const QString request = compact(body);
        const QString answer = co_await putLightState(*access, light->id, request, revision);
        refused = v1ErrorDescription(answer);
    } catch (...) {
        fail(QStringLiteral("Couleur Hue impossible"));
        co_return false;
    }
    if (refused) {
        fail(*refused);
        co_return false;
    }
    // A general OFF may arrive while the PUT is under way. Writing the record then would show the
    // lamp as on after the OFF, so it is left unchanged and no error is reported.
    if (hueOffRevision() != revision)
        co_return false;
    light->bri = bri;
    // Computed back from the sent value so that both fields agree: 127 gives 50, and 1 gives about
    // 0.39, which is raised to 1.
    light->brightness = std::clamp(bri / 254.0 * 100.0, 1.0, 100.0);
    light->on = true;
    if (useCt) {
        // The colour shown is derived from the temperature sent, not from the one requested,
        // because this light cannot show an arbitrary colour.
        light->color = zelvaneColorFromMired(ct);
        light->ct = ct;
        light->warmth = zelvaneWarmthFromCt(ct, light->minCt, light->maxCt);
        light->colorMode = QStringLiteral("ct");
    } else {
        light->color = color;
        light->x = xy[0];
        light->y = xy[1];
        light->colorMode = QStringLiteral("xy");
    }
    co_return true;
}

// Asks the bridge for its short "select" alert and leaves the record untouched, since the alert
// does not set a new state. No OFF revision is passed, so the blink is not tied to one.
QCoro::Task<bool> zelvaneBlinkLight(LightItemPtr light, HueErrorCallback onError)
{
    auto fail = [&onError](const QString &message) {
        if (onError)
            onError(message);
    };
    const std::optional<ActiveBridgeAccess> access = zelvaneActiveBridgeAccess();
    if (!access || !light) {
        fail(QStringLiteral("Bridge Hue non connecté"));
        co_return false;
    }
    std::optional<QString> refused;
    try {
        const QString request = compact({{"alert", "select"}});
        const QString answer = co_await putLightState(*access, light->id, request);
        refused = v1ErrorDescription(answer);
    } catch (...) {
        fail(QStringLiteral("Clignotement Hue impossible"));
        co_return false;
    }
    if (refused) {
        fail(*refused);
        co_return false;
    }
    co_return true;
}
