/*
 * Applies one ambiance to a group's lights in one of two ways, chosen by whether the ambiance
 * carries a scene id. Without one, each light in turn is sent a colour drawn from the palette;
 * with one, the matching scenes are recalled through the bridge's group action. Both ways record
 * the general OFF revision, the bridge selection and the bridge access before their first wait,
 * then compare them again after waiting, so a run overtaken by events ends without a message. The
 * picker's lists use the same recall lookup as the application, so a scene is listed only when it
 * has a recall for the group.
 */
#include "ambiances/group_ambiance.h"

#include "ambiances/scene_recall.h"
#include "base/errors.h"
#include "base/random.h"
#include "bridge/bridge_selection.h"
#include "bridge/hue_bridge_discovery_logic.h"
#include "lights/light_commands.h"
#include "link/hue_http.h"
#include "link/hue_json.h"
#include "link/reply_confirmations.h"
#include "link/resource_id.h"
#include "store/active_bridge.h"

#include <QSet>

namespace {

const QString kNotConnected = QStringLiteral("Bridge non connecté");

// Lights without an id are left out, so an empty id can never match in the recall lookup. The
// entries themselves must not be null.
QSet<QString> idsOf(const LightList &lights)
{
    QSet<QString> ids;
    for (const LightItemPtr &light : lights)
        if (!light->id.isEmpty())
            ids.insert(light->id);
    return ids;
}

// Both arguments are taken by value because the coroutine frame must keep the ambiance and the
// lights alive across each wait.
QCoro::Task<HueGroupAmbianceOutcome> applyPalette(AmbianceItemPtr ambiance, HueGroupAmbianceRun run)
{
    HueGroupAmbianceOutcome outcome;
    outcome.total = int(run.groupLights.size());
    const std::optional<ActiveBridgeAccess> access = zelvaneActiveBridgeAccess();
    if (!access) {
        outcome.message = kNotConnected;
        co_return outcome;
    }
    if (run.groupLights.empty()) {
        outcome.message = QStringLiteral("Aucune lampe contrôlable dans ce groupe");
        co_return outcome;
    }
    // An empty palette has to leave here: the draw below indexes `colors` with a number bounded by
    // its size.
    if (ambiance->colors.empty()) {
        outcome.message = hueGroupAmbianceFailureText(ambiance->name);
        co_return outcome;
    }
    // One OFF revision for the whole walk: every colour send takes it when
    // it starts (the pipeline refuses it once a general OFF moved it), and
    // the walk ends as soon as it moved. A change of bridge ends it too: the
    // lights' ids belong to the bridge it started on.
    const int64_t offRevision = hueOffRevision();
    const int selection = zelvaneBridgeSelectionRevision().value();
    // Capturing by reference is enough here because the lambda is called only inside this
    // coroutine, whose frame holds the recorded values.
    auto stale = [&] {
        return hueOffRevision() != offRevision || zelvaneBridgeSelectionRevision().value() != selection
               || zelvaneActiveBridgeAccess() != access;
    };
    RandomSource &random = zelvaneRandom();
    for (const LightItemPtr &light : run.groupLights) {
        if (stale())
            co_return outcome;
        // Each draw is independent, so two lights may get the same colour and some colours may go
        // unused.
        const ArgbColor color = ambiance->colors[size_t(random.bounded(int64_t(ambiance->colors.size())))];
        if (co_await zelvaneSendLightColor(light, color))
            ++outcome.confirmed;
    }
    // The last send is a wait too. Without this second test, an OFF arriving during it could still
    // be reported as a success or a failure.
    if (stale())
        co_return outcome;
    // With 5 lights and 3 confirmations, `applied` stays false and the message counts 3 out of 5.
    // An empty group has already left, so 0 out of 0 never counts as applied.
    outcome.applied = outcome.confirmed == outcome.total;
    if (outcome.confirmed == 0)
        outcome.message = hueGroupAmbianceFailureText(ambiance->name);
    else if (!outcome.applied)
        outcome.message = ambiance->name + QStringLiteral(" : ") + QString::number(outcome.confirmed)
                          + QStringLiteral(" lampe(s) sur ") + QString::number(outcome.total)
                          + QStringLiteral(" confirmée(s)");
    co_return outcome;
}

QCoro::Task<HueGroupAmbianceOutcome> applyScene(AmbianceItemPtr ambiance, HueGroupAmbianceRun run)
{
    const ActiveBridge stored = zelvaneActiveBridge();
    const std::optional<ActiveBridgeAccess> access = zelvaneActiveBridgeAccess();
    const GroupItemPtr group = run.group;
    const int selection = zelvaneBridgeSelectionRevision().value();
    const int64_t offRevision = hueOffRevision();
    auto shown = run.shown;
    // Captures copies, unlike the palette's test, because it is also handed to the HTTP request. A
    // missing `shown` counts as still shown.
    auto current = [shown, group, selection, offRevision, access] {
        return (!shown || shown()) && zelvaneBridgeSelectionRevision().value() == selection
               && hueOffRevision() == offRevision && zelvaneActiveBridgeAccess() == access;
    };
    HueGroupAmbianceOutcome outcome;
    try {
        const std::optional<QString> groupId = group ? group->id : std::nullopt;
        const std::vector<HueSceneRecall> recalls =
            group ? hueSceneRecallsForGroup(*ambiance, groupId, idsOf(run.groupLights)) : std::vector<HueSceneRecall>{};
        const QString bridgeId = hueNormalizeBridgeIdentity(stored.id.value_or(QString()));
        // The order matters: `access` and `groupId` are tested before they are dereferenced. The
        // group id must also pass the check because it becomes part of the URL path.
        if (!access || recalls.empty() || !groupId || !hueIsSafeResourceId(*groupId)
            || !hueSceneBelongsToBridge(*ambiance, bridgeId, access->address))
            throw ZelvaneError(QStringLiteral("HUE_SCENE_UNAVAILABLE"));
        // Runs only once the recall is known to be possible, so an unavailable scene does not stop
        // what is playing on the lights.
        if (run.prepareScene)
            co_await run.prepareScene(group);
        if (!current())
            co_return outcome;
        const QString url = QStringLiteral("http://") + access->address + QStringLiteral("/api/") + access->key
                            + QStringLiteral("/groups/") + *groupId + QStringLiteral("/action");
        for (const HueSceneRecall &recall : recalls) {
            HueHttpOptions put;
            put.method = QStringLiteral("PUT");
            put.sendData = hueJsonText(HueJson{{"scene", recall.sceneId.toStdString()}});
            put.requestHeaders.insert(QStringLiteral("Content-Type"), QStringLiteral("application/json"));
            put.allowV2Routing = recall.groupId && !recall.groupId->isEmpty();
            put.offRevision = offRevision;
            put.commandValid = current;
            const HueHttpResponse response = co_await hueHttpRequest(url, put);
            // Staleness comes before the confirmation test, so a refusal received after the screen
            // moved on is not reported as a failure.
            if (!current())
                co_return outcome;
            // The first unconfirmed recall ends the loop: later ones are not sent, and earlier
            // ones are not undone.
            if (!hueSceneRecallConfirmed(response.body, *groupId, recall.sceneId))
                throw ZelvaneError(QStringLiteral("HUE_SCENE_REFUSED"));
        }
        outcome.applied = current();
        co_return outcome;
    } catch (const ZelvaneError &error) {
        outcome.code = error.code();
    } catch (const ZelvaneUserError &error) {
        outcome.code = error.message();
    } catch (...) {
        outcome.code = QStringLiteral("HUE_SCENE_FAILED");
    }
    // A stale failure keeps its code but gets no message. With no bridge connected, the access is
    // empty both times and compares equal, so that failure is still shown.
    if (current())
        outcome.message = hueGroupAmbianceFailureText(ambiance->name);
    co_return outcome;
}

} // namespace

QString hueGroupAmbianceFailureText(const QString &ambianceName)
{
    return QStringLiteral("Impossible d’appliquer ") + ambianceName;
}

HueGroupAmbianceLists hueGroupAmbianceLists(const AmbianceList &ambiances, const GroupItem &group,
                                            const LightList &groupLights)
{
    HueGroupAmbianceLists lists;
    const QSet<QString> ids = idsOf(groupLights);
    for (const AmbianceItemPtr &ambiance : ambiances) {
        if (!ambiance)
            continue;
        // A scene ambiance with no recall for this group goes into neither list.
        if (!ambiance->hueSceneId)
            lists.personal.push_back(ambiance);
        else if (!hueSceneRecallsForGroup(*ambiance, group.id, ids).empty())
            lists.scenes.push_back(ambiance);
    }
    return lists;
}

QCoro::Task<HueGroupAmbianceOutcome> applyAmbianceToGroup(AmbianceItemPtr ambiance, HueGroupAmbianceRun run)
{
    // A null ambiance gives the default outcome: not applied, zero lights, no message.
    if (!ambiance)
        co_return HueGroupAmbianceOutcome{};
    if (ambiance->hueSceneId)
        co_return co_await applyScene(std::move(ambiance), std::move(run));
    co_return co_await applyPalette(std::move(ambiance), std::move(run));
}
