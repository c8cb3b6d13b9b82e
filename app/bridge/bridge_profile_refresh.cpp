// Refreshing what the program knows of the active bridge from the bridge
// itself: its identity (id, name, model) and its inventory counts.
#include "store/preference_keys.h"
#include "bridge/bridge_profiles.h"

#include "bridge/bridge_json.h"
#include "bridge/hue_bridge_discovery_logic.h"
#include "base/problem_log.h"
#include "link/hue_http.h"
#include "link/hue_json.h"
#include "base/program.h"
#include "store/preferences.h"
#include "sync/sync_operation.h"

using ordered_json = nlohmann::ordered_json;

namespace {
const QString kActiveBridgeIp = zelvane_keys::kBridgeIp;
const QString kActiveBridgeId = zelvane_keys::kBridgeId;
const QString kActiveApplicationKey = zelvane_keys::kApplicationKey;

// Kept with the program; holds the latest mismatch until another one replaces it.
struct IdentityMismatchState {
    std::optional<HueBridgeIdentityMismatch> last;
};

QString stored(const QString &key) { return hueGetString(key).value_or(QString()); }

// The number of entries of a CLIP v1 collection, or nothing when the answer
// is no such collection.
std::optional<int> collectionSize(const std::optional<HueJson> &decoded)
{
    // An object such as {"error": {...}} would otherwise pass as a collection of one entry,
    // because its value is an object too.
    if (!decoded || !decoded->is_object() || decoded->contains("error"))
        return std::nullopt;
    // Entries are objects keyed by their id, so {"1": {...}, "2": {...}} counts 2 and an empty
    // object counts 0. One value of another type rejects the whole answer.
    for (const auto &[key, value] : decoded->items())
        if (!value.is_object())
            return std::nullopt;
    return int(decoded->size());
}
} // namespace

std::optional<HueBridgeIdentityMismatch> zelvaneLastBridgeIdentityMismatch()
{
    return program().get<IdentityMismatchState>().last;
}

// Reads the three collections one after another and saves their sizes together at the end, so a
// failure halfway leaves the earlier counts in place. False means that the address, key or id is
// missing, an answer was unusable, or the selection changed meanwhile.
QCoro::Task<bool> zelvaneRefreshBridgeInventory(SyncToken token)
{
    const QString address = stored(kActiveBridgeIp);
    const QString key = stored(kActiveApplicationKey);
    const QString id = stored(kActiveBridgeId);
    const int revision = zelvaneBridgeSelectionRevision().value();
    if (address.isEmpty() || key.isEmpty() || id.isEmpty())
        co_return false;
    try {
        QList<int> counts;
        for (const char *resource : {"lights", "groups", "scenes"}) {
            const QString url = QStringLiteral("http://") + address + QStringLiteral("/api/") + key + QLatin1Char('/')
                                + QLatin1String(resource);
            const QString body = co_await hueHttpGetString(url);
            token.check();
            const std::optional<HueJson> decoded = co_await hueDecodeJsonOffLoop(body);
            token.check();
            const auto size = collectionSize(decoded);
            if (!size)
                co_return false;
            counts.append(*size);
        }
        // The requests took time. Both the revision and the stored values are compared, so a
        // change that shows in just one of them still discards the counts.
        if (zelvaneBridgeSelectionRevision().value() != revision || stored(kActiveBridgeId) != id
            || stored(kActiveBridgeIp) != address || stored(kActiveApplicationKey) != key)
            co_return false;
        // The indexes follow the order of the resource names in the loop above; reordering those
        // names would mix up the counts.
        const HueSafeProfileCounts fresh{.lights = counts[0], .groups = counts[1], .scenes = counts[2]};
        co_await zelvaneUpdateSafeBridgeProfile(fresh, token);
        token.check();
        co_return true;
    } catch (const SyncOperationCancelled &) {
        // Rethrown here because the handler below would turn a cancellation into a plain false.
        throw;
    } catch (...) {
        // If the operation was cancelled while the request failed, the caller gets the
        // cancellation, not an ordinary failure.
        token.check();
        co_return false;
    }
}

// Asks the bridge for its public config and files the answer in the private profile, the synced
// list and the active model and id. When the bridge cannot be read, another one answers or the
// selection changes, the caller gets the profile known beforehand, which may be none.
QCoro::Task<std::optional<HuePrivateBridgeProfile>> zelvaneRefreshActiveBridgeIdentity(SyncToken token)
{
    const QString address = stored(kActiveBridgeIp).trimmed();
    const QString key = stored(kActiveApplicationKey).trimmed();
    if (address.isEmpty() || key.isEmpty())
        co_return std::nullopt;
    const QString storedId = stored(kActiveBridgeId);
    const int revision = zelvaneBridgeSelectionRevision().value();
    const std::optional<HuePrivateBridgeProfile> known = zelvaneFindPrivateBridgeProfile({.bridgeId = storedId, .ip = address});
    // Another bridge became the active one while this one was read: what it
    // answered must not land beside the new bridge's address and key.
    auto switched = [revision, address, key, storedId] {
        // Trims just as the capture did; otherwise an address stored with spaces around it would
        // look like a switch.
        return zelvaneBridgeSelectionRevision().value() != revision || stored(kActiveBridgeIp).trimmed() != address
               || stored(kActiveApplicationKey).trimmed() != key || stored(kActiveBridgeId) != storedId;
    };
    try {
        const QString url = QStringLiteral("http://") + address + QStringLiteral("/api/config");
        const QString body = co_await hueHttpGetString(url);
        token.check();
        if (switched())
            co_return known;
        const auto config = bridgeKeylessAnswerDecode(body);
        if (!config || !config->is_object())
            co_return known;

        const QString answeredId = bridgeJsonMemberText(*config, "bridgeid").trimmed();
        // May end up empty when neither the answer nor a known profile has an id; the stored id is
        // then left alone further down.
        const QString id = !answeredId.isEmpty() ? answeredId : (known ? known->id.trimmed() : QString());
        // Another bridge answers at the stored address: keep the stored
        // identity and key (never file this key under another bridge's id)
        // and let the caller look for the bridge again.
        const QString storedKey = hueNormalizeBridgeIdentity(storedId);
        // A mismatch needs an id on both sides. With either one missing there is nothing to
        // compare, and the refresh goes on.
        if (!storedKey.isEmpty() && !hueNormalizeBridgeIdentity(answeredId).isEmpty()
            && hueNormalizeBridgeIdentity(answeredId) != storedKey) {
            program().get<IdentityMismatchState>().last = HueBridgeIdentityMismatch{address, storedId.trimmed(), answeredId};
            zelvaneReportWarning(QStringLiteral("Un autre Bridge (") + answeredId + QStringLiteral(") répond à l’adresse ")
                                 + address + QStringLiteral(" du Bridge ") + storedId.trimmed()
                                 + QStringLiteral(" : son identité et sa clé sont conservées, il faut le retrouver sur le réseau."));
            co_return known;
        }

        QString name = bridgeJsonMemberText(*config, "name");
        // The known name stands in only when the member is absent; one that is present but empty
        // is passed on as empty.
        if (!config->contains("name") && known)
            name = known->name;
        name = name.trimmed();
        const QString model = zelvaneNormalizedHubModelFromConfig(
            *config, known ? std::optional<QString>(known->model) : std::nullopt);

        // `enabled` stays unset, so a stored profile keeps its own mark and a new one starts
        // enabled.
        HueRememberProfileOptions options{.name = name};
        if (known) {
            options.customName = known->customName;
            options.lightCount = known->lightCount;
        }
        co_await zelvaneRememberPrivateBridgeProfile(key, id, address, model, options, token);
        token.check();
        // Saving the profile waited again, so the selection is checked once more before the active
        // bridge's values are written.
        if (switched())
            co_return known;
        // Nothing waits between the check above and these two writes, so model and id go to the
        // bridge that answered.
        zelvanePrefs().setString(kActiveBridgeModelKey, model);
        if (!id.isEmpty())
            zelvanePrefs().setString(kActiveBridgeId, id);
        co_await zelvanePrefs().flush();
        token.check();
        // Read again from the store to return the merged record, including fields that the config
        // does not carry.
        co_return zelvaneFindPrivateBridgeProfile({.bridgeId = id, .ip = address});
    } catch (const SyncOperationCancelled &) {
        throw;
    } catch (...) {
        token.check();
        co_return known;
    }
}
