/*
 * Connects the main screen to its Hue bridge: it finds the bridge, reads its lights and groups
 * into the model, and then keeps them current. A reconnect tries the known addresses, then the
 * discovered ones, through one guarded read that also stores what worked. The live sync afterwards
 * reads snapshots and applies them only if nothing relevant changed meanwhile. These flows are
 * coroutines on shared state, so after a wait they check that the screen still exists and, where
 * it matters, that the same bridge is still chosen. The flags `bridgeBusy` and `liveSyncRunning`
 * keep runs from overlapping and must be released on the way out.
 */
#include "main_state/bridge_link.h"

#include "base/async.h"
#include "base/clock.h"
#include "base/problem_log.h"
#include "base/program.h"
#include "bridge/bridge_credentials.h"
#include "bridge/bridge_profiles.h"
#include "bridge/bridge_selection.h"
#include "bridge/hue_bridge_discovery.h"
#include "bridge/hue_bridge_setup_transport.h"
#include "diagnostics/notifications.h"
#include "link/color_conversions.h"
#include "link/connection_mode.h"
#include "link/hue_api_engine.h"
#include "link/hue_http.h"
#include "link/hue_json.h"
#include "link/light_capabilities.h"
#include "link/live_snapshot.h"
#include "link/resource_id.h"
#include "main_state/main_screen_state.h"
#include "net/hue_http_client.h"
#include "store/active_bridge.h"
#include "store/preferences.h"
#include "sync/sync_schedule.h"

#include <QPointer>
#include <algorithm>
#include <cmath>

namespace {
// A type of its own, because the program's shared objects are looked up by type; a bare
// RevisionNotifier could not be told from another one.
struct DisplayRevision {
    RevisionNotifier notifier;
};

// Minimum gaps in milliseconds. Through the relay, live reads are 30 s apart, or 10 s when a page
// is being entered. The full refresh is due after 180 s by relay and 30 s locally.
constexpr int64_t kRelayEnteringThrottleMs = 10000;
constexpr int64_t kRelayThrottleMs = 30000;
constexpr int64_t kRelayFullRefreshMs = 180000;
constexpr int64_t kLocalFullRefreshMs = 30000;
constexpr int64_t kRemotePageRefreshMs = 180000;
constexpr int kLocalReturnTimeoutMs = 2000;

const QString kFallbackGroupName = QStringLiteral("Toutes les lumières");
const QString kV1CompatibilityMode = QStringLiteral("v1_compatibility");

// Absent, empty and blank all become the empty text, so one isEmpty covers the three and two
// stored values can be compared directly.
QString nonEmpty(const std::optional<QString> &value) { return value.value_or(QString()).trimmed(); }

// Monotonic time: a change of the system's clock can neither stretch nor skip the gaps measured
// with it.
int64_t nowMs() { return zelvaneClock().monotonicMillis(); }

// An element of a group's "lights" as text: a string as it is, a number in
// its JSON spelling.
QString memberText(const HueJson &member)
{
    if (member.is_string())
        return QString::fromStdString(member.get<std::string>());
    return hueJsonText(member);
}

// Used with stable_sort, so names that differ only in case keep the order in which the bridge sent
// them.
bool lessByLowerName(const QString &a, const QString &b) { return a.toLower() < b.toLower(); }

// Builds a light from one entry of the v1 answer. Missing or odd members fall back to defaults
// instead of failing, so one incomplete light does not cost the whole list.
LightItemPtr parseLight(const QString &id, const HueJson &entry)
{
    auto light = std::make_shared<LightItem>();
    const HueJson *state = hueObjectMember(entry, "state");
    light->name = hueStringMember(entry, "name").value_or(QStringLiteral("Lumière Hue"));
    light->modelId = zelvaneLightModelId(entry);
    light->nominalLumens = zelvaneLightNominalLumens(entry);
    light->color = zelvaneColorFromHueLight(entry);
    if (state) {
        const HueJson *on = hueMember(*state, "on");
        // Only a JSON true switches the light on; a missing member or another type reads as off.
        light->on = on && on->is_boolean() && on->get<bool>();
        // Kept within the 1 to 254 scale: 0 becomes 1 and 300 becomes 254. Without the member
        // `bri` stays unset, and the percentage below falls back to its own value.
        if (const auto bri = hueNumberMember(*state, "bri"))
            light->bri = std::clamp(hueRoundToInt(*bri), 1, 254);
        // Both coordinates are taken or neither is; a shorter array is ignored.
        if (const HueJson *xy = hueArrayMember(*state, "xy"); xy && xy->size() >= 2) {
            light->x = hueNumber((*xy)[0]);
            light->y = hueNumber((*xy)[1]);
        }
        light->colorMode = hueStringMember(*state, "colormode");
    }
    // Converts to percent: 127 gives 50 and 254 gives 100. A light without a brightness counts as
    // 178, about 70.
    light->brightness = std::clamp(light->bri.value_or(178) / 254.0 * 100.0, 0.0, 100.0);
    light->ct = zelvaneCtFromHueLight(entry);
    light->minCt = zelvaneMinCt(entry);
    light->maxCt = zelvaneMaxCt(entry);
    // Depends on the temperature and both limits, so it comes after the three lines that set them.
    light->warmth = zelvaneWarmthFromCt(light->ct, light->minCt, light->maxCt);
    light->id = id;
    light->supportsColor = zelvaneSupportsXy(entry);
    light->supportsCt = zelvaneSupportsCt(entry);
    return light;
}

// Turns the member ids into light names through the map. An id that is not in the map is skipped,
// so the group names only lights that were read.
GroupItemPtr parseGroup(const QString &id, const HueJson &entry, const QHash<QString, QString> &namesById)
{
    auto group = std::make_shared<GroupItem>();
    group->name = hueStringMember(entry, "name").value_or(QStringLiteral("Groupe Hue"));
    if (const HueJson *members = hueArrayMember(entry, "lights"))
        for (const HueJson &member : *members) {
            const auto name = namesById.constFind(memberText(member));
            if (name != namesById.constEnd())
                group->lightNames.append(*name);
        }
    // Either flag is enough, so an answer that holds just one of them still counts.
    if (const HueJson *state = hueObjectMember(entry, "state"))
        group->anyOn = hueBoolMember(*state, "any_on").value_or(false) || hueBoolMember(*state, "all_on").value_or(false);
    group->id = id;
    return group;
}

// The answer of a light or group read: a list whose element holds "error".
bool isErrorList(const HueJson &answer)
{
    // The v1 API answers a successful read with an object keyed by id and a refusal with an array,
    // so anything but an array is no refusal.
    if (!answer.is_array())
        return false;
    return std::any_of(answer.begin(), answer.end(),
                       [](const HueJson &element) { return element.is_object() && element.contains("error"); });
}

// The parts are joined as they are, so `path` must bring its leading slash, as in "/lights".
QString v1Url(const QString &address, const QString &key, const QString &path)
{
    return QStringLiteral("http://") + address + QStringLiteral("/api/") + key + path;
}
} // namespace

// The bridge choice a reconnect or a light read started with: the selection
// revision and the stored id, address and key. A choice made meanwhile
// (another bridge, another key) wins: the flow drops its result and saves
// nothing. The flow's own address save moves the expected address along.
class BridgeChoiceGuard {
public:
    // Takes its picture of the choice when built, so it must be created before the first wait of
    // the flow it protects; a choice made earlier than that goes unnoticed.
    BridgeChoiceGuard()
        : m_revision(zelvaneBridgeSelectionRevision().value()), m_stored(zelvaneActiveBridge())
    {
    }
    bool moved() const
    {
        // The revision is tested first and is enough on its own: choosing the same bridge again
        // while the flow waits also counts as a move once the revision has changed.
        if (zelvaneBridgeSelectionRevision().value() != m_revision)
            return true;
        const ActiveBridge now = zelvaneActiveBridge();
        // Ids compare in their normal form: the identity refresh may store
        // the bridge's own spelling of the same id.
        return hueNormalizeBridgeIdentity(nonEmpty(now.id)) != hueNormalizeBridgeIdentity(nonEmpty(m_stored.id))
               || nonEmpty(now.address) != nonEmpty(m_stored.address)
               || nonEmpty(now.key) != nonEmpty(m_stored.key);
    }
    // After this flow stored `address` itself.
    void ownAddressSaved(const QString &address) { m_stored.address = address; }

private:
    // Stays fixed for the guard's whole life; only the address in `m_stored` follows the flow.
    int m_revision;
    ActiveBridge m_stored;
};

RevisionNotifier &hueBridgeDisplayRevision() { return program().get<DisplayRevision>().notifier; }

// An answer that is not an object gives an empty list. An entry that is not an object, or whose id
// fails the resource id check, is left out and the rest is kept, in the answer's order.
LightList zelvaneParseV1Lights(const nlohmann::ordered_json &answer)
{
    LightList lights;
    if (!answer.is_object())
        return lights;
    for (auto it = answer.begin(); it != answer.end(); ++it) {
        const QString id = QString::fromStdString(it.key());
        if (it.value().is_object() && hueIsSafeResourceId(id))
            lights.push_back(parseLight(id, it.value()));
    }
    return lights;
}

// Needs the lights of the same read, since members are matched by id against that list.
GroupList zelvaneParseV1Groups(const nlohmann::ordered_json &answer, const LightList &lights)
{
    GroupList groups;
    if (!answer.is_object())
        return groups;
    QHash<QString, QString> namesById;
    for (const LightItemPtr &light : lights)
        namesById.insert(light->id, light->name);
    for (auto it = answer.begin(); it != answer.end(); ++it) {
        const QString id = QString::fromStdString(it.key());
        if (!it.value().is_object() || !hueIsSafeResourceId(id))
            continue;
        GroupItemPtr group = parseGroup(id, it.value(), namesById);
        // A group without a single known light is dropped. If only light 1 was read, a group of
        // "1" and "9" stays with one name, and a group of "9" alone goes.
        if (!group->lightNames.isEmpty())
            groups.push_back(std::move(group));
    }
    return groups;
}

// Stands in when no group could be read or kept. It is on as soon as one light is on; without
// lights it has no names and is off. Its id is not set here.
GroupItemPtr zelvaneAllLightsFallbackGroup(const LightList &lights)
{
    QStringList names;
    bool anyOn = false;
    for (const LightItemPtr &light : lights) {
        names.append(light->name);
        anyOn = anyOn || light->on;
    }
    return std::make_shared<GroupItem>(kFallbackGroupName, anyOn, names);
}

MainScreenBridgeLink::MainScreenBridgeLink(MainScreenState &state) : m_state(state) {}
MainScreenBridgeLink::~MainScreenBridgeLink() = default;

bool MainScreenBridgeLink::isHueConnected() const
{
    // Looks only at what is stored and sends no request, so a bridge that is switched off still
    // counts as connected here.
    const ActiveBridge stored = zelvaneActiveBridge();
    return !stored.address.value_or(QString()).isEmpty() && !stored.key.value_or(QString()).isEmpty();
}

// Returns the addresses whose inspection verified a bridge, in discovery order and without
// duplicates. A failed discovery is treated as one that found nothing, so callers see an empty
// list and no exception from that step.
QCoro::Task<QStringList> MainScreenBridgeLink::autoDiscoverBridgeIps()
{
    QStringList discovered;
    try {
        discovered = co_await hueDiscoverBridgeIps();
    } catch (...) {
        discovered.clear();
    }
    // Every address is inspected at once (the tasks start eagerly); the
    // answers are read in discovery order.
    std::vector<QCoro::Task<std::optional<HueDiscoveredBridge>>> inspections;
    // The tasks are stored in the order of `discovered`, which is why the same index finds the
    // address of each answer below.
    inspections.reserve(discovered.size());
    for (const QString &address : std::as_const(discovered))
        inspections.push_back(zelvaneInspectLocalBridge(address));
    QStringList verified;
    for (qsizetype i = 0; i < qsizetype(inspections.size()); ++i) {
        // A task is moved into its wait because it cannot be copied. As all are already running,
        // the total wait is close to that of the slowest, not the sum.
        const std::optional<HueDiscoveredBridge> candidate = co_await std::move(inspections[size_t(i)]);
        if (candidate && candidate->verified && !verified.contains(discovered[i]))
            verified.append(discovered[i]);
    }
    co_return verified;
}

QCoro::Task<std::optional<QString>> MainScreenBridgeLink::autoDiscoverBridgeIp()
{
    const QStringList found = co_await autoDiscoverBridgeIps();
    if (found.isEmpty())
        co_return std::nullopt;
    co_return found.first();
}

// Reconnects in up to two rounds, first with the addresses derived from the stored one, then with
// those found by discovery. A choice of bridge made meanwhile cancels the result and starts a new
// run at the end.
QCoro::Task<> MainScreenBridgeLink::loadHueLightsIntoOriginalLayout()
{
    MainScreenState &state = m_state;
    // One reconnect at a time: a second call returns at once and does not queue.
    if (state.connection.bridgeBusy)
        co_return;
    // The screen can be destroyed while the coroutine is suspended, so `state` must not be touched
    // after a wait until this pointer has been tested.
    QPointer<MainScreenState> alive(&state);
    const ActiveBridge stored = zelvaneActiveBridge();
    const QString key = nonEmpty(stored.key);
    const std::optional<QString> address = stored.address;

    // Without a key no light can be read. The search then serves only to choose the message,
    // either to press the bridge's button or that no bridge was found, and nothing is saved.
    if (key.isEmpty()) {
        const std::optional<QString> found = co_await autoDiscoverBridgeIp();
        if (!alive)
            co_return;
        state.setStatusText(found && !found->isEmpty() ? QStringLiteral("Appuyez sur le bouton du Bridge")
                                                       : QStringLiteral("Bridge non trouvé"));
        co_return;
    }

    // No wait lies between reading `stored` and this line on this path, so the guard describes the
    // same choice as `key` and `address`.
    BridgeChoiceGuard guard;
    // While the bridge is said unreachable the retries keep that line.
    const bool wasUnreachable = state.connection.bridgeUnreachable;
    state.connection.update([&] { state.connection.bridgeBusy = true; });
    if (!wasUnreachable)
        state.setStatusText(QStringLiteral("Reconnexion automatique Hue..."));
    // Must run on every exit where the screen still exists; if the flag stayed set, later
    // reconnects and live reads would return at once.
    auto finish = [&state] { state.connection.update([&] { state.connection.bridgeBusy = false; }); };

    try {
        bool connected = false;
        bool dropped = false;
        // Reports through two flags. `connected` means that a candidate was read and saved,
        // `dropped` that another choice was made; with both false no candidate worked and the next
        // round may try.
        auto tryCandidates = [&](QStringList candidates) -> QCoro::Task<> {
            for (const QString &candidate : candidates) {
                const bool read = co_await readLightsWithGuard(candidate, key, guard);
                // Tested before the result of the read, because a false from a cancelled read must
                // end the loop and not lead on to the next address.
                if (!alive || guard.moved()) {
                    dropped = true;
                    co_return;
                }
                if (!read)
                    continue;
                co_await hueSaveBridgeCredentials(candidate);
                if (!alive)
                    co_return;
                // Comes before the test below, or the flow's own save would look like a choice
                // made by someone else and drop a good connection.
                guard.ownAddressSaved(candidate);
                if (guard.moved()) {
                    dropped = true;
                    co_return;
                }
                connected = true;
                co_return;
            }
        };

        // Discovery runs only when this round fails, so a bridge that kept its address is reached
        // without a search of the network.
        co_await tryCandidates(zelvaneBridgeReconnectCandidates(address));
        if (!alive)
            co_return;
        QStringList discovered;
        if (!connected && !dropped) {
            discovered = co_await autoDiscoverBridgeIps();
            if (!alive)
                co_return;
            // The choice may have changed during the search, and a new round with the old key
            // would then be pointless.
            dropped = guard.moved();
            if (!dropped)
                co_await tryCandidates(zelvaneBridgeReconnectCandidates(address, discovered));
            if (!alive)
                co_return;
        }
        // A dropped run leaves the status line alone, since it now belongs to the other choice.
        if (!dropped) {
            if (connected)
                state.setStatusText(wasUnreachable ? QStringLiteral("Bridge Hue reconnecté")
                                                   : QStringLiteral("Bridge connecté"));
            else if (state.connection.bridgeUnreachable)
                state.setStatusText(QStringLiteral("Bridge inaccessible"));
            else
                state.setStatusText(discovered.isEmpty() ? QStringLiteral("Bridge non trouvé")
                                                         : QStringLiteral("Bridge inaccessible"));
        }
        // The flag is released before the new run is spawned; tasks start at once, so otherwise
        // that run would find this one busy and return.
        finish();
        // Another bridge (or key) was chosen while this one was being
        // reached: that choice's reconnect found this one busy and did
        // nothing, so it runs now.
        if (dropped && state.mounted())
            zelvaneSpawn(loadHueLightsIntoOriginalLayout(), "reconnexion Hue");
    } catch (...) {
        // An unexpected failure still releases the flag, and is then passed on to whoever awaits
        // or spawned the task.
        if (alive)
            finish();
        throw;
    }
}

QCoro::Task<bool> MainScreenBridgeLink::readHueLightsFromIp(QString address, QString applicationKey)
{
    // The guard lives in this coroutine's frame and is handed on by reference; awaiting the read
    // here keeps it alive until the read has ended.
    BridgeChoiceGuard guard;
    co_return co_await readLightsWithGuard(address, applicationKey, guard);
}

QCoro::Task<bool> MainScreenBridgeLink::readHueLightsQuietly(QString address, QString applicationKey)
{
    // The same read, with neither status texts nor notifications from this class.
    BridgeChoiceGuard guard;
    co_return co_await readLightsWithGuard(address, applicationKey, guard, true);
}

// The one path by which lights reach the model. It proves the address if it is new, reads lights
// and groups, shows them, stores counts, key and profile, then loads scenes and remotes. It
// returns false when a step fails or the bridge choice moves. `guard` must outlive the call; the
// texts are copies, which a coroutine needs across its waits.
QCoro::Task<bool> MainScreenBridgeLink::readLightsWithGuard(QString address, QString key, BridgeChoiceGuard &guard,
                                                            bool quiet)
{
    MainScreenState &state = m_state;
    QPointer<MainScreenState> alive(&state);
    address = address.trimmed();
    try {
        // The stored address needs no inspection, and the read starts directly; only another
        // address goes through the proof of identity.
        const ActiveBridge stored = zelvaneActiveBridge();
        if (address != nonEmpty(stored.address)) {
            // A key is never tried on another bridge: the host must prove
            // it is the stored bridge, and the pipeline is told which id it
            // must prove before the key goes there.
            const std::optional<HueDiscoveredBridge> candidate = co_await zelvaneInspectLocalBridge(address);
            if (!alive || guard.moved())
                co_return false;
            if (!candidate || !hueCanReconnectDiscoveredBridge(*candidate, nonEmpty(stored.id)))
                co_return false;
            zelvaneDeclareBridgeIdentity(address, candidate->id.value_or(nonEmpty(stored.id)));
            // Stored before the lights are read, so a proven new address stays even if the read
            // below fails.
            co_await hueSaveBridgeCredentials(address);
            if (!alive)
                co_return false;
            guard.ownAddressSaved(address);
            if (guard.moved())
                co_return false;
        }

        co_await hueEnsureV2Mappings(address, key);
        if (!alive || guard.moved())
            co_return false;

        const QString lightsText = co_await hueHttpGetString(v1Url(address, key, QStringLiteral("/lights")));
        if (!alive || guard.moved())
            co_return false;
        // Decoding is one more wait, hence the same test again after it.
        const std::optional<HueJson> lightsAnswer = co_await hueDecodeJsonOffLoop(lightsText);
        if (!alive || guard.moved())
            co_return false;
        // Goes to the catch at the end, which logs the failure and, outside a quiet read, reports
        // the reconnect as impossible.
        if (!lightsAnswer)
            throw HueFormatError(QStringLiteral("Réponse Hue invalide"));
        // A refusal is an answer and not a failure of the connection: it gets its own message and
        // returns without passing through the catch.
        if (isErrorList(*lightsAnswer)) {
            if (!quiet)
                state.setStatusText(QStringLiteral("Bridge refuse la connexion"));
            co_return false;
        }
        if (!lightsAnswer->is_object())
            co_return false;

        LightList readLights = zelvaneParseV1Lights(*lightsAnswer);
        std::stable_sort(readLights.begin(), readLights.end(),
                         [](const LightItemPtr &a, const LightItemPtr &b) { return lessByLowerName(a->name, b->name); });

        // The groups: a failed read leaves them empty without a count; a
        // failed parse keeps what was parsed. Either way silently.
        GroupList readGroups;
        // Absent means "not known", which is different from 0. It counts the groups the bridge
        // sent, including those the parser drops: with five sent and one without known lights,
        // this is 5 while four are shown.
        std::optional<int> groupCount;
        try {
            const QString groupsText = co_await hueHttpGetString(v1Url(address, key, QStringLiteral("/groups")));
            if (!alive || guard.moved())
                co_return false;
            const std::optional<HueJson> groupsAnswer = co_await hueDecodeJsonOffLoop(groupsText);
            if (!alive || guard.moved())
                co_return false;
            if (groupsAnswer) {
                if (groupsAnswer->is_object() && !groupsAnswer->contains("error"))
                    groupCount = int(groupsAnswer->size());
                readGroups = zelvaneParseV1Groups(*groupsAnswer, readLights);
            }
        } catch (...) {
            if (!alive || guard.moved())
                co_return false;
            // Clears a partial result so that the fallback group below takes over; the lights
            // already read are kept and the reconnect goes on.
            readGroups.clear();
            groupCount.reset();
        }
        std::stable_sort(readGroups.begin(), readGroups.end(),
                         [](const GroupItemPtr &a, const GroupItemPtr &b) { return lessByLowerName(a->name, b->name); });
        // From here on the list has at least one group, even for a bridge without any.
        if (readGroups.empty())
            readGroups.push_back(zelvaneAllLightsFallbackGroup(readLights));

        state.noteBridgeAnswered();
        // Lights, groups and their scope change together with no wait between them, so the model
        // does not mix two reads. The scope names the bridge these records belong to, and the live
        // sync compares it before applying a snapshot. The target is brought in line before its on
        // state is worked out.
        state.update([&] {
            state.lights.assign(readLights.begin(), readLights.end());
            state.groups.assign(readGroups.begin(), readGroups.end());
            state.lightsModel.recordsScope = zelvaneCurrentBridgeStorageScope();
            state.syncLegacyHomeTargetFromCurrentState();
            state.target.anyLightOn = state.isHomeCurrentTargetOn();
        });
        const int lightCount = int(readLights.size());
        const int shownGroups = int(readGroups.size());

        HueSafeProfileCounts counts;
        counts.lights = lightCount;
        counts.groups = groupCount;
        co_await zelvaneUpdateSafeBridgeProfile(counts);
        if (!alive || guard.moved())
            co_return false;
        zelvaneScheduleSync();

        // The key is stored only now, after it has read the lights; the earlier save passed the
        // address alone.
        HueSaveCredentialsOptions withKey;
        withKey.key = key;
        const bool saved = co_await hueSaveBridgeCredentials(address, withKey);
        if (!alive || guard.moved())
            co_return false;
        // The lights stay on screen although the result is false, because the model was filled
        // before this save.
        if (!saved) {
            if (!quiet)
                state.setStatusText(QStringLiteral("Erreur sauvegarde key Hue"));
            co_return false;
        }

        // The id is read again from the store, which the steps above may have updated. Without a
        // matching profile this step is skipped, and the read still goes on.
        HueFindProfileOptions find;
        find.bridgeId = zelvaneActiveBridge().id;
        find.ip = address;
        if (const auto profile = zelvaneFindPrivateBridgeProfile(find)) {
            HueRememberProfileOptions remember;
            // Both names are handed back as they were found, next to the new light count.
            remember.name = profile->name;
            remember.customName = profile->customName;
            remember.lightCount = lightCount;
            co_await zelvaneRememberPrivateBridgeProfile(key, profile->id, address, profile->model, remember);
            if (!alive || guard.moved())
                co_return false;
        }

        if (!quiet) {
            state.setStatusText(QStringLiteral("Bridge reconnecté ? - ") + QString::number(lightCount)
                                + QStringLiteral(" lumière(s), ") + QString::number(shownGroups)
                                + QStringLiteral(" groupe(s)"));
            HueNotificationOptions success;
            success.level = QStringLiteral("success");
            addHueNotification(QStringLiteral("Bridge Hue reconnecté : ") + QString::number(lightCount)
                                   + QStringLiteral(" lumière(s)"),
                               success);
        }

        // Scenes and then remotes, one after the other. An exception from either ends in the catch
        // below, so the result can be false even though the lights were read and shown.
        co_await state.ambiancesGroup().loadHueScenesFromBridge(address, key, quiet);
        if (!alive)
            co_return false;
        co_await state.lightsGroup().loadHueDimmersFromBridge(address, key, quiet);
        co_return bool(alive);
    } catch (...) {
        // Logged in a quiet read too; `quiet` holds back only what the user sees.
        zelvaneReportWarning(QStringLiteral("Lecture des lumières Hue impossible : ")
                             + zelvaneDescribeException(std::current_exception()));
    }
    if (!alive)
        co_return false;
    // A bridge already said unreachable is not announced again at each retry.
    if (quiet || state.connection.bridgeUnreachable)
        co_return false;
    state.setStatusText(QStringLiteral("Reconnexion Hue impossible"));
    HueNotificationOptions warning;
    warning.level = QStringLiteral("warning");
    addHueNotification(QStringLiteral("Reconnexion Hue impossible"), warning);
    co_return false;
}

// One tick of the live sync: decide whether a read is due, take a snapshot, and apply it if the
// situation is unchanged. A tick that cannot run returns at once and is not queued.
QCoro::Task<> MainScreenBridgeLink::syncHueBridgeState(HueLiveSyncOptions options)
{
    MainScreenState &state = m_state;
    MainConnectionModel &link = state.connection;
    // While the bridge is said unreachable, the reconnect's retries (with
    // their back-off) take the place of the 3 s reads.
    if (link.liveSyncRunning || !state.mounted() || link.bridgeBusy || state.shell.inBackground
        || link.bridgeUnreachable)
        co_return;
    const ActiveBridge stored = zelvaneActiveBridge();
    const QString address = nonEmpty(stored.address);
    const QString key = nonEmpty(stored.key);
    if (address.isEmpty() || key.isEmpty())
        co_return;

    // These values describe the situation before the read and are compared again after it; all are
    // taken before the first wait.
    const int revision = zelvaneBridgeSelectionRevision().value();
    // A command sent while the read is under way makes its answer stale, and applying it would put
    // a light back to its earlier state on screen.
    const int64_t commandCount = hueBridgeCommandCount();
    const QString scope = zelvaneCurrentBridgeStorageScope();
    const HueConnectionMode mode = zelvaneConnectionMode();
    const bool relay = zelvaneUsesRemoteBridgeAccess(key);
    const int64_t now = nowMs();

    // Applies to the relay only, and only for the same bridge. If the last read was 12 s ago, a
    // tick on entering a page goes ahead and an ordinary one waits for the 30 s; `force` skips the
    // test.
    if (relay && !options.force && link.lastLiveSyncScope == scope && link.lastLiveSyncAt
        && now - *link.lastLiveSyncAt < (options.entering ? kRelayEnteringThrottleMs : kRelayThrottleMs))
        co_return;
    // Noted before the read, so a failed one uses up the interval as well and the relay is not
    // asked again at each tick.
    link.lastLiveSyncScope = scope;
    link.lastLiveSyncAt = now;

    // Due when this bridge has had no full refresh yet, when the last one was for another bridge,
    // or when the interval has passed.
    const bool fullRefreshDue = !(link.lastFullBridgeRefreshScope == scope && link.lastFullBridgeRefreshAt
                                  && now - *link.lastFullBridgeRefreshAt
                                         < (relay ? kRelayFullRefreshMs : kLocalFullRefreshMs));
    // Three cases read through v1 alone: a full refresh, the relay, and a bridge whose stored mode
    // asks for compatibility.
    const bool v1Only = fullRefreshDue || relay
                        || hueGetString(kHueLocalApiModeKey).value_or(QString()) == kV1CompatibilityMode;

    QPointer<MainScreenState> alive(&state);
    link.liveSyncRunning = true;
    try {
        // Holds its own copies of address and key, so the reads of this tick stay with the bridge
        // it started with.
        HueBridgeLiveSnapshot::V1Reader v1Reader = [address, key](QString path) -> QCoro::Task<QString> {
            co_return co_await hueHttpGetString(v1Url(address, key, path));
        };
        const HueApiEngine engine(address, key);
        const HueIdMap groupIds = zelvaneV1ToV2GroupIds(address);
        const HueIdMap lightIds = zelvaneV1ToV2LightIds(address);
        std::optional<HueBridgeLiveSnapshot> read;
        try {
            read = co_await HueBridgeLiveSnapshot::read(groupIds, lightIds, v1Only, v1Reader, engine.v2Reader());
        } catch (...) {
            if (!alive)
                co_return;
            // Released by hand because this return skips the last lines of the method.
            link.liveSyncRunning = false;
            // Only a failure of the bridge this read was for counts.
            if (zelvaneBridgeSelectionRevision().value() == revision && zelvaneCurrentBridgeStorageScope() == scope)
                state.noteLiveSyncFailed();
            co_return;
        }
        if (!alive)
            co_return;
        const HueBridgeLiveSnapshot &snapshot = *read;
        // An answer proves that the bridge is reachable even if the snapshot itself is thrown away
        // just below.
        if (zelvaneBridgeSelectionRevision().value() == revision && zelvaneCurrentBridgeStorageScope() == scope)
            state.noteBridgeAnswered();
        const ActiveBridge after = zelvaneActiveBridge();
        // Each condition covers something that may have changed during the wait. Records marked
        // with another bridge's scope must not be patched with this snapshot; records without a
        // mark are accepted.
        const bool stillValid = state.mounted() && !state.shell.inBackground && !link.bridgeBusy
                                && zelvaneBridgeSelectionRevision().value() == revision
                                && hueBridgeCommandCount() == commandCount
                                && zelvaneCurrentBridgeStorageScope() == scope && nonEmpty(after.address) == address
                                && nonEmpty(after.key) == key && zelvaneConnectionMode() == mode
                                && (!state.lightsModel.recordsScope || *state.lightsModel.recordsScope == scope);
        if (!stillValid) {
            link.liveSyncRunning = false;
            co_return;
        }

        // Patches the lights, the groups and the current state in place and tells whether anything
        // differed, which decides about the notifications below.
        const bool changed = snapshot.applyTo(state.lights, state.groups, state.currentState);
        double brightness = state.target.storedWholeHouseBrightness;
        const MainEffectsModel &effects = state.effects;
        // While the disco or its beat timer runs, the stored brightness is kept. Otherwise it is
        // the mean of the lit target lights: 40 and 80 with a third one off give 60. With none lit
        // the last value stays, so no division by zero occurs.
        if (!effects.discoRunning && !effects.discoBeatTimerActive) {
            double sum = 0;
            int lit = 0;
            for (const LightItemPtr &light : state.currentTargetLights())
                if (light->on) {
                    sum += light->brightness;
                    ++lit;
                }
            if (lit > 0)
                brightness = sum / lit;
        }
        // A drift of up to half a percent is not worth a redraw: from 60 to 60.4 nothing is
        // announced, to 61 it is. A changed record passes in any case.
        if (changed || std::abs(brightness - state.target.storedWholeHouseBrightness) > 0.5) {
            auto apply = [&] {
                // A real disco keeps the on state as it was; a preview does not hold it back.
                if (!(effects.discoRunning && !effects.discoPreview))
                    state.target.anyLightOn = state.isHomeCurrentTargetOn();
                state.target.storedWholeHouseBrightness = brightness;
                state.syncLegacyHomeTargetFromCurrentState();
                // Only a label already present is refreshed; an absent one stays absent.
                if (state.currentTargetLabel)
                    state.currentTargetLabel = state.currentState.lightLabel();
            };
            // The records and the target changed; the frame and the status
            // line did not.
            apply();
            Q_EMIT state.lightsModel.changed();
            Q_EMIT state.target.changed();
            hueBridgeDisplayRevision().increment();
        }

        // Not awaited, so slow page data through the relay does not prolong this tick.
        if (relay)
            zelvaneSpawn(refreshDistantPageMetadata(), "données de page à distance");
        if (fullRefreshDue && !relay) {
            // Set before the loads, so two loads that fail are not repeated until the interval has
            // passed again.
            link.lastFullBridgeRefreshScope = scope;
            link.lastFullBridgeRefreshAt = nowMs();
            // Scenes and remotes at the same time (both tasks start at once).
            QCoro::Task<> scenes = state.ambiancesGroup().loadHueScenesFromBridge(address, key, true);
            QCoro::Task<> dimmers = state.lightsGroup().loadHueDimmersFromBridge(address, key, true);
            // Each wait has its own try: if the scenes fail, the remotes are still awaited, and
            // neither failure undoes the lights already applied.
            try {
                co_await std::move(scenes);
            } catch (...) {
            }
            try {
                co_await std::move(dimmers);
            } catch (...) {
            }
        }
    } catch (...) {
        // A failed live read changes nothing; the next tick tries again.
    }
    if (alive)
        link.liveSyncRunning = false;
}

// Loads through the relay only what the open page shows: scenes on the ambiances page, remotes on
// the dimmers page. On other pages, in the background or without relay access it does nothing.
QCoro::Task<> MainScreenBridgeLink::refreshDistantPageMetadata()
{
    MainScreenState &state = m_state;
    const int page = state.shell.page;
    if (!state.mounted() || state.shell.inBackground || (page != main_pages::ambiances && page != main_pages::dimmers))
        co_return;
    const ActiveBridge stored = zelvaneActiveBridge();
    const QString address = nonEmpty(stored.address);
    const QString key = nonEmpty(stored.key);
    if (address.isEmpty() || key.isEmpty() || !zelvaneUsesRemoteBridgeAccess(key))
        co_return;
    // Bridge and page form the key, so each page of each bridge has its own interval of 180 s.
    const QString entry = zelvaneCurrentBridgeStorageScope() + QLatin1Char(':') + QString::number(page);
    const int64_t now = nowMs();
    auto &times = state.connection.remotePageRefreshTimes;
    if (const auto last = times.constFind(entry); last != times.constEnd() && now - *last < kRemotePageRefreshMs)
        co_return;
    // Noted before the load, so a tick arriving while it runs finds the entry and returns; a
    // failed load waits for the interval too.
    times.insert(entry, now);
    if (page == main_pages::ambiances)
        co_await state.ambiancesGroup().loadHueScenesFromBridge(address, key, true);
    else
        co_await state.lightsGroup().loadHueDimmersFromBridge(address, key, true);
}

// Checks whether the bridge answers on the local network again and, at the first address that
// does, goes back to local access and syncs at once. If none answers, nothing changes.
QCoro::Task<> MainScreenBridgeLink::verifyLocalBridgeReturn()
{
    // With the connection mode on remote no local address is tried.
    if (zelvaneConnectionMode() == HueConnectionMode::remote)
        co_return;
    const ActiveBridge stored = zelvaneActiveBridge();
    const QString address = nonEmpty(stored.address);
    const QString key = nonEmpty(stored.key);
    if (address.isEmpty() || key.isEmpty())
        co_return;
    QPointer<MainScreenState> alive(&m_state);
    const QUrl url(v1Url(address, key, QStringLiteral("/config")));
    for (const QUrl &candidate : zelvaneSecureLocalCandidates(url)) {
        HttpExchange probe;
        probe.url = candidate;
        // The limit is set for each candidate, so with several of them the whole check can last a
        // multiple of 2 s.
        probe.timeoutMs = kLocalReturnTimeoutMs;
        const BridgeHttpOutcome outcome = co_await zelvaneHttpClient().exchange(std::move(probe));
        if (!alive)
            co_return;
        // No answer, or a status outside 200 to 399, moves on to the next candidate: 200 is
        // accepted, 404 is not.
        if (!outcome.answered() || outcome.status < 200 || outcome.status > 399)
            continue;
        // The scheme and the preference are set before the sync is spawned, because that task
        // starts at once and reads the connection mode in its first steps.
        zelvaneRememberBridgeTransportScheme(candidate.host(), candidate.scheme());
        zelvanePreferLocal();
        zelvaneSpawn(syncHueBridgeState(), "synchronisation Hue");
        co_return;
    }
}

QCoro::Task<> MainScreenBridgeLink::refreshActiveBridgeIdentity()
{
    QPointer<MainScreenState> alive(&m_state);
    co_await zelvaneRefreshActiveBridgeIdentity();
    // Changes nothing itself; the empty update only lets the screen pick up what the refresh may
    // have stored.
    if (alive && m_state.mounted())
        m_state.update({});
}
