/*
 * Talks to a bridge's CLIP v2 interface and learns which v2 id belongs to which v1 id. A detection
 * reads all resources in one request, fills the program-wide tables and, on the remembering path,
 * stores which API mode the bridge supports. The lookup functions then answer from those tables
 * without a request. The tables belong to the selected bridge and are dropped when the selection
 * changes, so code that waits for an answer compares the generation before and after and discards
 * late results.
 */
#include "store/preference_keys.h"
#include "link/hue_api_engine.h"

#include "link/resource_id.h"

#include "link/reply_confirmations.h"
#include "link/hue_http.h"
#include "base/program.h"
#include "base/clock.h"
#include "base/stale_guard.h"
#include "store/preferences.h"
#include "base/json_depth.h"

#include <QRegularExpression>
#include <QSet>
#include <map>

namespace {

// Measured from the end of the failed attempt; until it has passed, hueEnsureV2Mappings does not
// try that address again.
constexpr int64_t kTransientRetryMs = 30'000;

// Program-wide CLIP v2 knowledge, by bridge address.
struct HueV2Mappings {
    std::map<QString, HueIdMap> lights;
    // The values are grouped_light ids, the resource that takes a group's state, not the ids of
    // rooms or zones.
    std::map<QString, HueIdMap> groups;
    std::map<QString, HueIdMap> scenes;
    // Addresses for which hueEnsureV2Mappings has started a detection, whatever came of it.
    QSet<QString> attempted;
    // Holds an address only while its last attempt counts as retryable; an attempted address
    // without an entry here is either still being detected or settled.
    std::map<QString, int64_t> transientFailureAtMs; // monotonic
    std::optional<QString> selection;                // active bridge the maps belong to
    uint64_t generation = 0;                          // bumped whenever the maps are dropped

    // Leaves the selection alone, since mappings() sets it afterwards. The new generation tells a
    // detection that is still waiting that its ids are no longer wanted.
    void clear()
    {
        lights.clear();
        groups.clear();
        scenes.clear();
        attempted.clear();
        transientFailureAtMs.clear();
        ++generation;
    }
};

QString activeBridgeSelection()
{
    // With the store open the result contains at least "@", so opening the store after a first use
    // counts as a change of selection.
    if (!zelvanePrefsOpen())
        return {};
    return hueGetString(zelvane_keys::kBridgeId).value_or(QString()).trimmed().toUpper()
        + QLatin1Char('@') + hueGetString(zelvane_keys::kBridgeIp).value_or(QString()).trimmed();
}

// The maps, after dropping them when another bridge has been selected since
// they were built.
HueV2Mappings &mappings()
{
    HueV2Mappings &state = program().get<HueV2Mappings>();
    const QString selection = activeBridgeSelection();
    // The check runs on each access, so a bridge change needs no separate notice. The first
    // selection is only recorded; a later different one empties everything, including the
    // attempts, so the new bridge is detected afresh. Code that has waited calls mappings() again
    // to repeat the check.
    if (state.selection != selection) {
        if (state.selection)
            state.clear();
        state.selection = selection;
    }
    return state;
}

// Moves whenever the maps are dropped (another bridge was selected).
int64_t mappingsGeneration() { return int64_t(mappings().generation); }

std::optional<QString> lookup(const std::map<QString, HueIdMap> &maps, const QString &address, const QString &v1Id)
{
    const auto bridge = maps.find(address);
    if (bridge == maps.end())
        return std::nullopt;
    const auto entry = bridge->second.find(v1Id);
    if (entry == bridge->second.end())
        return std::nullopt;
    return entry->second;
}

// Returns a copy, which stays intact if the tables are dropped while the caller waits. An unknown
// bridge gives an empty map.
HueIdMap mapOf(const std::map<QString, HueIdMap> &maps, const QString &address)
{
    const auto bridge = maps.find(address);
    return bridge == maps.end() ? HueIdMap() : bridge->second;
}

HueRequestHeaders v2Headers(const QString &key)
{
    HueRequestHeaders headers;
    headers.insert(QStringLiteral("hue-application-key"), key);
    headers.insert(QStringLiteral("Accept"), QStringLiteral("application/json"));
    return headers;
}

QString resourceUrl(const QString &host, const QString &path)
{
    // The path is appended as it stands: empty for all resources, otherwise with its leading
    // slash, as in "/light/ID".
    return QStringLiteral("https://") + host + QStringLiteral("/clip/v2/resource") + path;
}

// Whether a failed detection may be retried later: the bridge did not answer
// (time-out, refused connection, cancelled, relay) or answered with a server
// error. A bridge that answered 4xx or with an unexpected shape has spoken.
bool isTransientFailure(std::exception_ptr error)
{
    // Rethrowing lets the catch clauses sort the error by type. Status 503 gives true and 404
    // false; an unknown exception counts as transient, so the detection can be tried again.
    try {
        std::rethrow_exception(error);
    } catch (const HueRequestError &failure) {
        return failure.status() == 0 || failure.status() >= 500;
    } catch (const HueFormatError &) {
        return false;
    } catch (const HueStateError &) {
        return false;
    } catch (...) {
        return true;
    }
}

// transientFailure is set only when the request threw. An answer without a "data" array leaves it
// false, so that bridge is not asked again by hueEnsureV2Mappings.
struct DetectionOutcome {
    HueBridgeCapabilities capabilities;
    bool transientFailure = false;
};

// The id check matters most for scenes, whose pattern accepts any text after "/scenes/", further
// slashes included.
std::optional<QString> captured(const QRegularExpression &pattern, const std::optional<QString> &text)
{
    if (!text)
        return std::nullopt;
    const QRegularExpressionMatch match = pattern.match(*text);
    if (!match.hasMatch() || !hueIsSafeResourceId(match.captured(1)))
        return std::nullopt;
    return match.captured(1);
}

QCoro::Task<DetectionOutcome> detect(QString host, QString key)
{
    static const QRegularExpression groupPath(QRegularExpression::anchoredPattern(QStringLiteral("/groups/([0-9]+)")));
    static const QRegularExpression lightPath(QRegularExpression::anchoredPattern(QStringLiteral("/lights/([0-9]+)")));
    static const QRegularExpression scenePath(QRegularExpression::anchoredPattern(QStringLiteral("/scenes/(.+)")));

    DetectionOutcome outcome;
    StaleGuard guard;
    // The watch starts before the request, so a bridge change during the wait shows up in
    // guard.moved().
    guard.watch(mappingsGeneration);
    HueJson answer;
    const HueApiEngine engine(host, key);
    try {
        answer = co_await engine.getV2Resource(QString());
    } catch (...) {
        outcome.transientFailure = isTransientFailure(std::current_exception());
        co_return outcome;
    }
    const HueJson *data = hueArrayMember(answer, "data");
    if (!data)
        co_return outcome;
    if (guard.moved())
        co_return outcome; // another bridge was selected meanwhile: these ids are not wanted
    // Fetched after the wait, and no co_await follows in this function, so the filling below is
    // not interrupted by a suspension.
    HueV2Mappings &state = mappings();

    // Rooms and zones by their v2 id, for the grouped lights they own.
    std::map<QString, QString> ownerGroups;
    // A separate first pass, because a grouped_light may come before the room that owns it in the
    // answer.
    for (const HueJson &entry : *data) {
        const auto type = hueStringMember(entry, "type");
        if (type != QLatin1String("room") && type != QLatin1String("zone"))
            continue;
        const auto id = hueStringMember(entry, "id");
        const auto group = captured(groupPath, hueStringMember(entry, "id_v1"));
        if (id && group && hueIsSafeResourceId(*id))
            ownerGroups[*id] = *group;
    }
    for (const HueJson &entry : *data) {
        const auto type = hueStringMember(entry, "type");
        if (!entry.is_object() || !type || type->isEmpty())
            continue;
        auto id = hueStringMember(entry, "id");
        if (id && !hueIsSafeResourceId(*id))
            id.reset(); // it would go into a CLIP v2 path
        const auto idV1 = hueStringMember(entry, "id_v1");
        if (*type == QLatin1String("light")) {
            const auto light = captured(lightPath, idV1);
            if (light && id && !id->isEmpty())
                state.lights[host][*light] = *id;
        } else if (*type == QLatin1String("grouped_light")) {
            if (!id)
                continue;
            if (const auto group = captured(groupPath, idV1))
                state.groups[host][*group] = *id;
            // The owner gives a second way to the v1 group: a room with "/groups/5" that owns this
            // grouped_light puts its id under "5" even if the grouped_light has no "id_v1". If the
            // two ways name different groups, both entries are kept.
            if (const HueJson *owner = hueObjectMember(entry, "owner")) {
                const auto rid = hueStringMember(*owner, "rid");
                const auto room = rid ? ownerGroups.find(*rid) : ownerGroups.end();
                if (room != ownerGroups.end())
                    state.groups[host][room->second] = *id;
            }
        } else if (*type == QLatin1String("scene")) {
            const auto scene = captured(scenePath, idV1);
            if (scene && id)
                state.scenes[host][*scene] = *id;
        }
    }
    // Any answer with a "data" array counts as v2 support, even if no id could be taken from it.
    outcome.capabilities.v2Available = true;
    co_return outcome;
}

QCoro::Task<DetectionOutcome> detectAndRemember(QString address, QString key)
{
    auto &prefs = zelvanePrefs();
    if (zelvaneUsesRemoteBridgeAccess(key)) {
        // CLIP v2 is never used over the relay.
        prefs.setBool(kHueV2AvailableKey, false);
        prefs.setString(kHueLocalApiModeKey, QStringLiteral("remote_v1"));
        co_return DetectionOutcome{};
    }
    // detect() guards the tables with its own watch; this one guards the two stored preferences.
    StaleGuard guard;
    guard.watch(mappingsGeneration);
    const DetectionOutcome outcome = co_await detect(address, key);
    if (guard.moved())
        co_return outcome; // another bridge was selected meanwhile: the stored mode is not this one's
    auto &store = zelvanePrefs();
    // The two preferences are written together so that they agree. A failed request also stores
    // "v1_compatibility", which a later successful detection overwrites.
    store.setBool(kHueV2AvailableKey, outcome.capabilities.v2Available);
    store.setString(kHueLocalApiModeKey, outcome.capabilities.v2Available ? QStringLiteral("v2")
                                                                          : QStringLiteral("v1_compatibility"));
    co_return outcome;
}

} // namespace

QCoro::Task<HueJson> HueApiEngine::getV2Resource(QString path) const
{
    const QString url = resourceUrl(host, path);
    // Options are built as a named value: GCC destroys a braced temporary
    // argument of a coroutine call inside co_await twice.
    HueHttpOptions options;
    options.requestHeaders = v2Headers(applicationKey);
    const HueHttpResponse response = co_await hueHttpRequest(url, std::move(options));
    auto decoded = co_await hueDecodeJsonOffLoop(response.body);
    // An array or a bare value is refused as well. The HueFormatError counts as a final answer in
    // isTransientFailure, so it does not lead to a retry.
    if (!decoded || !decoded->is_object())
        throw HueFormatError(QStringLiteral("Réponse Hue V2 invalide"));
    co_return std::move(*decoded);
}

QCoro::Task<> HueApiEngine::putV2Resource(QString path, HueJson body, std::optional<int64_t> offRevision,
                                          std::optional<QString> expectedSceneId) const
{
    const QString url = resourceUrl(host, path);
    HueHttpOptions options;
    options.method = QStringLiteral("PUT");
    options.sendData = hueJsonText(body);
    options.requestHeaders = v2Headers(applicationKey);
    options.requestHeaders.insert(QStringLiteral("Content-Type"), QStringLiteral("application/json"));
    options.offRevision = offRevision;
    const HueHttpResponse response = co_await hueHttpRequest(url, std::move(options));
    ZelvaneJsonDecoded decoded = co_await zelvaneDecodeJsonOffLoop(response.body.toUtf8(), kZelvaneBridgeAnswerLimits);
    // Text that is not JSON reports the parser's message; a refusal for another reason leaves no
    // value and gets the general message below.
    if (decoded.refusal == ZelvaneJsonRefusal::notJson)
        throw HueFormatError(QString::fromStdString(decoded.parseError));
    if (!decoded.value)
        throw HueFormatError(QStringLiteral("Réponse Hue V2 invalide"));
    const HueJson answer = std::move(*decoded.value);
    // Runs before the error list is looked at, so an unconfirmed scene ends in HueStateError even
    // when the answer also lists errors.
    if (expectedSceneId && !hueSceneV2RecallConfirmed(answer, *expectedSceneId))
        throw HueStateError(QStringLiteral("HUE_SCENE_NOT_CONFIRMED"));
    // An answer that decodes well can still carry a refusal. Only the first error is reported: a
    // text description as it is, another type in its JSON form, and a missing or null one as the
    // general message.
    if (const HueJson *errors = hueArrayMember(answer, "errors"); errors && !errors->empty()) {
        const HueJson &first = (*errors)[0];
        const HueJson *description = first.is_object() ? hueMember(first, "description") : nullptr;
        if (description && !description->is_null())
            throw HueV2CommandRefused(description->is_string() ? QString::fromStdString(description->get<std::string>())
                                                               : hueJsonText(*description));
        throw HueV2CommandRefused(QStringLiteral("Commande Hue V2 refusée"));
    }
}

QCoro::Task<HueBridgeCapabilities> HueApiEngine::detectCapabilities() const
{
    // Fills the id tables as a side effect but leaves the stored preferences alone, unlike
    // hueDetectAndRememberBridgeCapabilities.
    const DetectionOutcome outcome = co_await detect(host, applicationKey);
    co_return outcome.capabilities;
}

HueBridgeLiveSnapshot::V2Reader HueApiEngine::v2Reader() const
{
    // The reader holds its own copy of the engine, so it works after this object is gone, as with
    // the temporary engine in hueReadBridgeLiveSnapshot.
    return [engine = *this](QString path) { return engine.getV2Resource(std::move(path)); };
}

QCoro::Task<HueBridgeCapabilities> hueDetectAndRememberBridgeCapabilities(QString address, QString applicationKey)
{
    // Neither consults nor marks the attempted addresses, so each call detects anew.
    const DetectionOutcome outcome = co_await detectAndRemember(address, applicationKey);
    co_return outcome.capabilities;
}

QCoro::Task<> hueEnsureV2Mappings(QString address, QString applicationKey)
{
    if (zelvaneUsesRemoteBridgeAccess(applicationKey))
        co_return;
    HueV2Mappings &state = mappings();
    // An address attempted before goes on only after a transient failure at least 30 seconds old:
    // after 10 seconds this returns, after 30 it erases the failure and tries again.
    if (state.attempted.contains(address)) {
        const auto failed = state.transientFailureAtMs.find(address);
        if (failed == state.transientFailureAtMs.end()
            || zelvaneClock().monotonicMillis() - failed->second < kTransientRetryMs)
            co_return;
        state.transientFailureAtMs.erase(failed);
    }
    state.attempted.insert(address); // a second call during the detection does not start another
    StaleGuard guard;
    guard.watch(mappingsGeneration);
    const DetectionOutcome outcome = co_await detectAndRemember(address, applicationKey);
    // After a bridge change the tables start afresh, and a failure from the earlier selection must
    // not be entered in them.
    if (!guard.moved() && outcome.transientFailure)
        mappings().transientFailureAtMs[address] = zelvaneClock().monotonicMillis();
}

// These accessors all go through mappings(), so a changed selection is noticed before ids are
// handed out.
HueIdMap zelvaneV1ToV2LightIds(const QString &address) { return mapOf(mappings().lights, address); }
HueIdMap zelvaneV1ToV2GroupIds(const QString &address) { return mapOf(mappings().groups, address); }
HueIdMap zelvaneV1ToV2SceneIds(const QString &address) { return mapOf(mappings().scenes, address); }

std::optional<QString> zelvaneV2LightId(const QString &address, const QString &v1LightId)
{
    return lookup(mappings().lights, address, v1LightId);
}
std::optional<QString> zelvaneV2GroupId(const QString &address, const QString &v1GroupId)
{
    return lookup(mappings().groups, address, v1GroupId);
}
std::optional<QString> zelvaneV2SceneId(const QString &address, const QString &v1SceneId)
{
    return lookup(mappings().scenes, address, v1SceneId);
}

// Already true while the detection is running, and also after a failed one, so it does not say
// that ids are known.
bool zelvaneV2DetectionAttempted(const QString &address) { return mappings().attempted.contains(address); }

// Also moves the generation, so a detection that is still waiting discards its ids when the answer
// comes.
void hueForgetV2Mappings() { mappings().clear(); }

QCoro::Task<HueBridgeLiveSnapshot> hueReadBridgeLiveSnapshot(QString address, QString applicationKey, bool v1Only)
{
    const QString base = QStringLiteral("http://") + address + QStringLiteral("/api/") + applicationKey;
    // Named values, not temporaries of the co_await expression (GCC 12).
    HueBridgeLiveSnapshot::V1Reader v1Reader = [base](QString path) { return hueHttpGetString(base + path); };
    HueBridgeLiveSnapshot::V2Reader v2Reader = HueApiEngine(address, applicationKey).v2Reader();
    // Copies taken before the read, so the snapshot works with one set of ids throughout; both are
    // empty for a bridge whose ids are not learnt.
    HueIdMap groupIds = zelvaneV1ToV2GroupIds(address);
    HueIdMap lightIds = zelvaneV1ToV2LightIds(address);
    co_return co_await HueBridgeLiveSnapshot::read(std::move(groupIds), std::move(lightIds), v1Only,
                                                   std::move(v1Reader), std::move(v2Reader));
}
