/*
 * Brings the saved bridges of this device and the account's vault into step by a download followed
 * by an upload. runOnce drives both: restoreFromVault merges the vault's entries into the saved
 * list and collects the ids it saw, and uploadMissing uses those ids to decide what to send.
 * Failures end as text in the program-wide BridgeAccessState, while a cancellation passes through
 * to the caller. The functions after the entry points decide from their arguments alone and touch
 * no stored preference, so both halves of a run can apply the same rules.
 */
#include "account/bridge_access_vault.h"

#include "base/async.h"
#include "base/program.h"
#include "base/shared_result.h"
#include "bridge/bridge_credentials.h"
#include "bridge/bridge_json.h"
#include "bridge/bridge_selection.h"
#include "bridge/hue_bridge_discovery_logic.h"
#include "link/hue_http.h"
#include "link/hue_json.h"
#include "store/credential_protection.h"
#include "store/preference_keys.h"
#include "store/preferences.h"
#include "sync/account_request.h"
#include "sync/bridge_access_queue.h"

#include <QHostAddress>
#include <QMap>
#include <QRegularExpression>
#include <QSet>

using ordered_json = nlohmann::ordered_json;

namespace {
constexpr int kVaultRequestMs = 8000;
const QString kVaultPath = QStringLiteral("/api/hue/bridge_access.php");

// One instance for the whole program, reached through state(). Both entry points write `error`, so
// it tells of whichever run started or failed last.
struct BridgeAccessState {
    std::optional<SharedResult<bool>> run; // the run shared outside operations
    std::optional<QString> error;
};

BridgeAccessState &state() { return program().get<BridgeAccessState>(); }

// A missing value reads as an empty string, so callers need only one test for "nothing stored".
QString stored(const QString &key) { return hueGetString(key).value_or(QString()); }

bool isRelayKey(const QString &key) { return zelvaneIsRemoteBridgeKey(key); }

// A failure whose message says what the vault answered.
class VaultFailure : public HueDiscoveryException {
public:
    using HueDiscoveryException::HueDiscoveryException;
};

QString entryText(const ordered_json &entry, const char *key) { return bridgeJsonMemberText(entry, key).trimmed(); }

// Accepts an integer or a text holding one: 12 and " 12 " both give 12. Anything else, such as
// 3.5, "many" or a missing member, gives -1, which is also the default in VaultEntry.
int entryLightCount(const ordered_json &entry)
{
    const HueJson *count = hueMember(entry, "light_count");
    if (!count)
        return -1;
    if (count->is_number_integer())
        return count->get<int>();
    if (count->is_string()) {
        bool ok = false;
        const int value = QString::fromStdString(count->get<std::string>()).trimmed().toInt(&ok);
        return ok ? value : -1;
    }
    return -1;
}

// One entry of the vault that may be restored.
struct VaultEntry {
    QString id;         // trimmed, as the vault gave it
    QString normalized;
    QString address;
    QString key;        // trimmed
    QString name;
    QString model;
    QString updatedAt;
    QString customName;
    int lightCount = -1;
    bool enabled = true;
};

// An entry must be marked ready, have an id that survives normalisation and have a local address;
// otherwise it is dropped whole. The key is not judged here: an entry with an unusable key is
// still returned, and restoreFromVault still counts its id as known to the vault.
std::optional<VaultEntry> readEntry(const ordered_json &entry)
{
    const HueJson *ready = hueMember(entry, "remote_ready");
    // Only a boolean true counts as ready; a text "true" or the number 1 does not.
    if (!ready || !ready->is_boolean() || !ready->get<bool>())
        return std::nullopt;
    VaultEntry read;
    read.id = entryText(entry, "id");
    read.normalized = hueNormalizeBridgeIdentity(read.id);
    read.address = entryText(entry, "ip");
    if (read.normalized.isEmpty() || read.address.isEmpty())
        return std::nullopt;
    // The key is sent to this address in clear: only a host of the local
    // network may receive it.
    if (!zelvaneIsLanBridgeAddress(read.address))
        return std::nullopt;
    read.key = entryText(entry, "application_key");
    read.name = entryText(entry, "name");
    read.model = entryText(entry, "model");
    read.updatedAt = entryText(entry, "updated_at");
    read.customName = entryText(entry, "custom_name");
    read.lightCount = entryLightCount(entry);
    const HueJson *enabled = hueMember(entry, "enabled");
    // Only an explicit boolean false disables the bridge. A missing member or another type leaves
    // it enabled.
    read.enabled = !(enabled && enabled->is_boolean() && !enabled->get<bool>());
    return read;
}

// The stored saved bridges keyed by normalised id, in stored order (a later
// one with the same id takes the earlier one's place).
QList<HuePrivateBridgeProfile> profilesById(const QList<HuePrivateBridgeProfile> &profiles)
{
    QList<HuePrivateBridgeProfile> byId;
    for (const HuePrivateBridgeProfile &profile : profiles) {
        const QString id = profile.normalizedId();
        // Saved bridges without an id cannot be matched to an entry, so they are left out here.
        // restoreFromVault puts them back from the stored list when it writes.
        if (id.isEmpty())
            continue;
        // Replacing in place keeps the order: A, B and a second A give the second A, then B.
        auto same = std::find_if(byId.begin(), byId.end(), [&id](const HuePrivateBridgeProfile &p) { return p.normalizedId() == id; });
        if (same != byId.end())
            *same = profile;
        else
            byId.append(profile);
    }
    return byId;
}

// Expects an id that is already normalised and returns -1 when no bridge has it, so callers must
// test the result before indexing.
qsizetype indexOfId(const QList<HuePrivateBridgeProfile> &byId, const QString &normalized)
{
    for (qsizetype i = 0; i < byId.size(); ++i)
        if (byId[i].normalizedId() == normalized)
            return i;
    return -1;
}

// Whether the bridge at `address` accepts `key`: true when it answers its
// lights, false when it refuses the key (error 1), none when that is not
// known (no answer, another answer). Local network only.
QCoro::Task<std::optional<bool>> bridgeAcceptsKey(QString address, QString key, SyncToken token)
{
    try {
        HueHttpOptions options{.localOnly = true, .localSyncBypass = true, .allowV2Routing = false};
        const QString url = QStringLiteral("http://") + address + QStringLiteral("/api/") + key + QStringLiteral("/lights");
        const HueHttpResponse answer = co_await hueHttpRequest(url, options);
        // The wait may have ended after a cancellation; checking first keeps an answer from being
        // used for an operation that is over.
        token.check();
        const std::optional<HueJson> decoded = hueDecodeJson(answer.body);
        if (!decoded)
            co_return std::nullopt;
        // The lights come as an object keyed by light, so an empty object still means that the key
        // was accepted.
        if (decoded->is_object() && !decoded->contains("error"))
            co_return true;
        // A refusal is an array such as [{"error":{"type":1}}]. Another error type falls through
        // to "not known", so it can never cost the device its local key.
        if (decoded->is_array() && !decoded->empty()) {
            const HueJson *error = hueObjectMember(decoded->front(), "error");
            const HueJson *type = error ? hueMember(*error, "type") : nullptr;
            if (type && type->is_number_integer() && type->get<int>() == 1)
                co_return false;
        }
        co_return std::nullopt;
    } catch (const SyncOperationCancelled &) {
        throw;
    } catch (...) {
        // A request aborted by the cancellation may surface as an ordinary exception. This check
        // turns it back into a cancellation instead of reporting "not known".
        token.check();
        co_return std::nullopt;
    }
}

// What the vault may put in place of a different working local key: allowed
// only once the bridge refused the local key and accepted the vault's.
struct KeyReplacement {
    // The permission is tied to the exact pair of keys. If the local key changes after the bridge
    // was asked, the pair no longer matches and the new local key stays.
    QString localKey;
    QString vaultKey;
};

// Takes the first entry flagged primary and looks no further, even if its id is unusable. A
// missing or unreadable list gives an empty id, which zelvaneRestoredBridgeSelection treats as no
// primary.
QString primaryIdOfSyncedList()
{
    const std::optional<HueJson> list = hueDecodeJson(zelvanePrefs().getString(zelvane_keys::kBridgeProfiles).value_or(QString()));
    if (!list || !list->is_array())
        return QString();
    for (const HueJson &entry : *list) {
        const HueJson *primary = hueMember(entry, "primary");
        if (primary && primary->is_boolean() && primary->get<bool>())
            return hueNormalizeBridgeIdentity(bridgeJsonMemberText(entry, "id"));
    }
    return QString();
}

// Restores the vault's ready entries into the saved bridges and may make one
// of them the current bridge; the ids the vault knows are added to `vaultIds`.
QCoro::Task<> restoreFromVault(SyncToken token, QStringList &vaultIds)
{
    HttpExchange get{.url = zelvaneAccountUrl(kVaultPath), .headers = zelvaneAccountHeaders(false), .timeoutMs = kVaultRequestMs};
    const HttpOutcome outcome = co_await zelvaneAccountExchange(std::move(get), token);
    // No answer is thrown as a plain error, for which runOnce stores its general message.
    // VaultFailure is kept for cases where the vault did answer, and its own message is stored.
    if (!outcome.answered())
        throw ZelvaneError(QStringLiteral("vault unreachable"));
    if (outcome.status != 200)
        throw VaultFailure(QStringLiteral("Coffre des accès indisponible (HTTP %1). La connexion locale est conservée.").arg(outcome.status));
    const std::optional<HueJson> decoded = hueDecodeJson(outcome.body);
    const HueJson *bridges = decoded ? hueArrayMember(*decoded, "bridges") : nullptr;
    // An answer without the list must not pass for an empty vault: no id would be known, and
    // uploadMissing would send every saved bridge that has an id and a local key.
    if (!bridges)
        throw VaultFailure(QStringLiteral("Réponse du coffre invalide."));

    // An entry refused by readEntry also stays out of `vaultIds`, so a saved bridge with the same
    // id counts as missing from the vault when uploadMissing chooses.
    QList<VaultEntry> entries;
    for (const HueJson &raw : *bridges)
        if (auto entry = readEntry(raw))
            entries.append(*entry);

    // The bridges that would get the vault's key in place of a different
    // local key: ask them first (this waits, so nothing is read for the
    // rewrite before it ends).
    QList<KeyReplacement> allowed;
    {
        const QList<HuePrivateBridgeProfile> before = profilesById(zelvaneLoadPrivateBridgeProfiles());
        const QStringList pending = zelvanePendingBridgeAccessIds();
        for (const VaultEntry &entry : entries) {
            const qsizetype at = indexOfId(before, entry.normalized);
            if (at < 0)
                continue;
            const HuePrivateBridgeProfile local = before[at];
            const QString localKey = local.applicationKey.trimmed();
            // The same function picks the key in the rewrite below, so the pair tested here is the
            // pair that would be written, provided nothing changed meanwhile.
            const QString key = zelvaneRestoredApplicationKey(localKey, pending.contains(entry.normalized), entry.key);
            // The bridge is asked only if a local key could be lost. With no local key, a relay
            // key, an equal key or no usable vault key, there is nothing to ask. A bridge waiting
            // for upload gets its own local key back from the call above and so stops here too.
            if (localKey.isEmpty() || isRelayKey(localKey) || key == localKey || key.isEmpty() || isRelayKey(key))
                continue;
            // Both questions go to the address of the saved profile, not the vault's, so that the
            // two answers come from the same place.
            const std::optional<bool> localWorks = co_await bridgeAcceptsKey(local.ip, localKey, token);
            token.check();
            // No answer is not a refusal: a bridge that is switched off gives none here and keeps
            // its local key.
            if (localWorks != std::optional<bool>(false))
                continue;
            const std::optional<bool> vaultWorks = co_await bridgeAcceptsKey(local.ip, key, token);
            token.check();
            // The vault's key must be accepted as well. If both keys are refused, nothing is
            // gained by the exchange and the local key stays.
            if (vaultWorks == std::optional<bool>(true))
                allowed.append({localKey, key});
        }
    }

    // From here to the write nothing waits: the list read is the list written.
    const QList<HuePrivateBridgeProfile> storedProfiles = zelvaneLoadPrivateBridgeProfiles();
    QList<HuePrivateBridgeProfile> byId = profilesById(storedProfiles);
    // Read again because ids may have been queued while the bridges were being asked.
    const QStringList pending = zelvanePendingBridgeAccessIds();
    for (const VaultEntry &entry : entries) {
        // Recorded before the key is examined: an entry whose key cannot be used still counts as
        // known, and its bridge is then uploaded only if it waits for upload.
        vaultIds.append(entry.normalized);
        const qsizetype at = indexOfId(byId, entry.normalized);
        const std::optional<HuePrivateBridgeProfile> local = at >= 0 ? std::optional(byId[at]) : std::nullopt;
        const bool waiting = pending.contains(entry.normalized);
        const QString localKey = local ? local->applicationKey.trimmed() : QString();
        const QString key = zelvaneRestoredApplicationKey(localKey, waiting, entry.key);
        // Neither side offers a local key for this bridge, so its saved profile, if there is one,
        // stays untouched.
        if (key.isEmpty() || isRelayKey(key))
            continue;
        // A working local key stays, with its profile as it is.
        if (!localKey.isEmpty() && !isRelayKey(localKey) && key != localKey) {
            // With local key K1 and vault key K2, the replacement goes ahead only if the pair (K1,
            // K2) was allowed above. A bridge first saved during the waits has no pair and keeps
            // its key.
            const bool refusedHere = std::any_of(allowed.begin(), allowed.end(), [&](const KeyReplacement &r) {
                return r.localKey == localKey && r.vaultKey == key;
            });
            if (!refusedHere)
                continue;
        }
        HuePrivateBridgeProfile restored;
        restored.id = entry.id;
        // A bridge waiting for upload has local data the vault has not confirmed, so its local
        // address wins along with its local key. The other fields come from the vault in either
        // case.
        restored.ip = waiting && local ? local->ip : entry.address;
        restored.applicationKey = key;
        restored.name = entry.name;
        restored.model = entry.model;
        restored.lastSeenAt = entry.updatedAt;
        restored.customName = entry.customName;
        restored.lightCount = entry.lightCount;
        restored.enabled = entry.enabled;
        if (at >= 0)
            byId[at] = restored;
        else
            byId.append(restored);
    }
    // Neither the vault nor the device has a bridge with an id, so there is nothing to write or
    // select. Saved bridges without an id stay stored as they are.
    if (byId.isEmpty())
        co_return;

    // The rewrite keeps the saved bridges without an id where they were: the
    // vault knows nothing of them, and their keys are this device's.
    QList<HuePrivateBridgeProfile> rewritten;
    // Each id is written once, at its first stored position. Stored A, one without id, B, A again,
    // plus a new C from the vault, become A, the one without id, B, C.
    QSet<QString> placed;
    for (const HuePrivateBridgeProfile &profile : storedProfiles) {
        const QString id = profile.normalizedId();
        if (id.isEmpty()) {
            rewritten.append(profile);
        } else if (!placed.contains(id)) {
            placed.insert(id);
            rewritten.append(byId[indexOfId(byId, id)]);
        }
    }
    for (const HuePrivateBridgeProfile &profile : byId)
        if (!placed.contains(profile.normalizedId()))
            rewritten.append(profile);

    ordered_json list = ordered_json::array();
    for (const HuePrivateBridgeProfile &profile : rewritten)
        list.push_back(profile.toJson());
    // A refused write ends the restoration here, before the current bridge could be switched to a
    // profile that was not kept.
    if (!zelvaneSetCredential(zelvane_keys::kPrivateBridgeProfiles, QString::fromStdString(list.dump())))
        throw ZelvaneError(QStringLiteral("saved bridges not sealed"));
    co_await zelvanePrefs().flush();
    token.check();

    // Read only after the flush above, so the choice rests on what the device holds now and not on
    // values from before the waits.
    const HueStoredBridge current{.id = stored(zelvane_keys::kBridgeId),
                                  .address = stored(zelvane_keys::kBridgeIp),
                                  .key = stored(zelvane_keys::kApplicationKey)};
    const std::optional<HuePrivateBridgeProfile> chosen = zelvaneRestoredBridgeSelection(byId, current, primaryIdOfSyncedList());
    if (!chosen)
        co_return;
    // Compared with the values read before the save below; afterwards the stored ones could no
    // longer show a difference.
    const bool changed = zelvaneDidBridgeSelectionChange(current.key, current.id, current.address, *chosen);
    const HueSaveCredentialsOptions save{.key = chosen->applicationKey, .bridgeId = chosen->id};
    co_await hueSaveBridgeCredentials(chosen->ip, save, token);
    token.check();
    // An entry without a model leaves the stored model alone rather than blanking it.
    if (!chosen->model.isEmpty()) {
        zelvanePrefs().setString(zelvane_keys::kBridgeModel, chosen->model);
        co_await zelvanePrefs().flush();
        token.check();
    }
    // Comes last, so that whoever reacts to the change does so after the new credentials and model
    // have been saved.
    if (changed)
        zelvaneNotifyBridgeSelectionChanged();
}

// Works in three steps: gives the current bridge a saved profile with an id, sends the missing or
// waiting profiles, then takes the confirmed ones off the queue. `pending` is the copy runOnce
// took before the download, and `vaultIds` is what that download found.
QCoro::Task<> uploadMissing(SyncToken token, QStringList pending, QStringList vaultIds)
{
    const QString address = stored(zelvane_keys::kBridgeIp).trimmed();
    const QString key = stored(zelvane_keys::kApplicationKey).trimmed();
    std::optional<HuePrivateBridgeProfile> current =
        zelvaneFindPrivateBridgeProfile({.bridgeId = stored(zelvane_keys::kBridgeId), .ip = address});
    // The device holds a local key for its current bridge, but the saved list has no profile for
    // it or only one with a relay key. Without this step the selection below would skip that
    // bridge.
    if (!address.isEmpty() && !key.isEmpty() && !isRelayKey(key) && (!current || isRelayKey(current->applicationKey))) {
        co_await zelvaneMigrateCurrentBridgeToPrivateProfiles(token);
        token.check();
        current = zelvaneFindPrivateBridgeProfile({.ip = address});
    }
    // A profile without an id is never uploaded, so the identity is refreshed before the list is
    // read for the choice.
    if (current && current->normalizedId().isEmpty()) {
        co_await zelvaneRefreshActiveBridgeIdentity(token);
        token.check();
    }
    // The saved list is loaded only now, so that changes made by the two steps above are taken
    // into account.
    const QList<HuePrivateBridgeProfile> upload =
        zelvaneBridgeAccessProfilesToUpload(zelvaneLoadPrivateBridgeProfiles(), pending, vaultIds);
    if (upload.isEmpty())
        co_return;

    ordered_json entries = ordered_json::array();
    for (const HuePrivateBridgeProfile &profile : upload)
        entries.push_back(profile.toJson());
    ordered_json body = ordered_json::object();
    body["bridges"] = entries;
    HttpExchange put{.url = zelvaneAccountUrl(kVaultPath),
                     .method = "PUT",
                     .headers = zelvaneAccountHeaders(true),
                     .body = QByteArray::fromStdString(body.dump()),
                     .timeoutMs = kVaultRequestMs};
    const HttpOutcome outcome = co_await zelvaneAccountExchange(std::move(put), token);
    if (!outcome.answered())
        throw ZelvaneError(QStringLiteral("vault unreachable"));
    if (outcome.status != 200)
        throw VaultFailure(
            QStringLiteral("Enregistrement des accès non confirmé (HTTP %1). Réessaie la synchronisation.").arg(outcome.status));
    const std::optional<HueJson> reply = hueDecodeJson(outcome.body);
    const HueJson *saved = reply ? hueMember(*reply, "saved") : nullptr;
    // The count must match exactly: with three bridges sent, a reply of 2 is a failure. The throw
    // comes before the queue is touched, so all waiting ids remain for a later run.
    if (!saved || !saved->is_number_integer() || saved->get<int64_t>() != int64_t(upload.size()))
        throw VaultFailure(QStringLiteral("Le coffre n’a pas confirmé tous les accès envoyés."));

    // Ids queued during the upload stay, and so does a bridge whose key or
    // address changed meanwhile.
    QStringList waiting = zelvanePendingBridgeAccessIds();
    for (const HuePrivateBridgeProfile &sent : upload) {
        const std::optional<HuePrivateBridgeProfile> now = zelvaneFindPrivateBridgeProfile({.bridgeId = sent.id});
        // A bridge that is no longer found in the saved list keeps its queued id too, since there
        // is nothing left to compare with what was sent.
        if (now && now->applicationKey == sent.applicationKey && now->ip == sent.ip)
            waiting.removeAll(sent.normalizedId());
    }
    // No wait lies between reading the queue and this write; one placed there could let a newly
    // queued id be overwritten.
    zelvanePrefs().setStringList(kPendingBridgeAccessKey, waiting);
    co_await zelvanePrefs().flush();
    token.check();
}

// Turns every failure inside the try block into stored text and lets only the cancellation out.
// Both entry points go through here, one with its operation's token and one with a token of its
// own.
QCoro::Task<> runOnce(SyncToken token)
{
    // Cleared at the start, so a run that is cancelled or ends early for lack of an account token
    // leaves no old message behind.
    state().error.reset();
    const QString accountToken = zelvaneReadCredential(zelvane_keys::kSyncToken).value_or(QString());
    try {
        co_await zelvaneMigrateCurrentBridgeToPrivateProfiles(token);
        token.check();
        // Taken before the download. An id queued later is not in this copy, but it stays in the
        // stored queue unless its bridge is sent and found unchanged.
        const QStringList pending = zelvanePendingBridgeAccessIds();
        QStringList vaultIds;
        // Without an account token the run ends here: the current bridge has been recorded as a
        // saved one and no request goes to the vault.
        if (accountToken.isEmpty())
            co_return;
        co_await restoreFromVault(token, vaultIds);
        token.check();
        co_await uploadMissing(token, pending, vaultIds);
        token.check();
    } catch (const SyncOperationCancelled &) {
        throw;
    } catch (const VaultFailure &failure) {
        // Cancellation takes precedence: a failure noticed after it is not recorded as the run's
        // error.
        token.check();
        state().error = failure.message();
    } catch (...) {
        token.check();
        state().error = QStringLiteral("Synchronisation des accès non confirmée. La connexion locale est conservée.");
    }
}

// Completes `done` however the run ended. The value true carries no verdict; waiters learn of a
// failure through zelvaneBridgeAccessError.
QCoro::Task<> runShared(SharedResult<bool> done)
{
    try {
        const SyncToken outside;
        co_await runOnce(outside);
    } catch (...) {
        // Outside an operation nothing is cancelled; nothing else leaves a run.
    }
    // The field is cleared before `done` completes, so a waiter that asks for another sync on
    // waking starts a new run instead of joining the finished one. The comparison keeps this run
    // from clearing a field that holds a different one.
    if (state().run && state().run->sameAs(done))
        state().run.reset();
    done.complete(true);
}
} // namespace

QCoro::Task<> zelvaneSyncBridgeAccessIn(SyncToken token)
{
    // An operation that is already cancelled leaves here, before runOnce clears the stored error.
    token.check();
    co_await runOnce(token);
}

QCoro::Task<> zelvaneSyncBridgeAccess()
{
    if (state().run) {
        // A copy: the field is cleared when the run ends.
        const SharedResult<bool> running = *state().run;
        co_await running;
        co_return;
    }
    // The run may end before the spawn returns (and clear the field).
    const SharedResult<bool> done;
    // Must precede the spawn. Set afterwards, it could put an already finished run back into the
    // cleared field, and later callers would join that one and never start another.
    state().run = done;
    zelvaneSpawn(runShared(done), "coffre des accès Bridge");
    co_await done;
}

std::optional<QString> zelvaneBridgeAccessError() { return state().error; }

// With A known to the vault, B known but waiting, and C unknown, the result is B and C. Both id
// lists are normalised here, so callers may pass them in any spelling.
QList<HuePrivateBridgeProfile> zelvaneBridgeAccessProfilesToUpload(const QList<HuePrivateBridgeProfile> &profiles,
                                                                  const QStringList &pendingIds, const QStringList &vaultIds)
{
    QSet<QString> pending;
    for (const QString &id : pendingIds)
        pending.insert(hueNormalizeBridgeIdentity(id));
    QSet<QString> known;
    for (const QString &id : vaultIds)
        if (const QString normalized = hueNormalizeBridgeIdentity(id); !normalized.isEmpty())
            known.insert(normalized);
    QList<HuePrivateBridgeProfile> upload;
    for (const HuePrivateBridgeProfile &profile : profiles) {
        const QString id = profile.normalizedId();
        const QString key = profile.applicationKey.trimmed();
        // A relay key is not a key of the bridge itself, so such a profile is skipped even when
        // its id is waiting.
        if (id.isEmpty() || key.isEmpty() || isRelayKey(key))
            continue;
        if (!known.contains(id) || pending.contains(id))
            upload.append(profile);
    }
    return upload;
}

QString zelvaneRestoredApplicationKey(const QString &localKey, bool waiting, const QString &vaultKey)
{
    // A relay key does not count as a local key to protect: with one, even a waiting bridge takes
    // a usable vault key.
    if (!localKey.isEmpty() && !isRelayKey(localKey) && waiting)
        return localKey;
    // The whole text must match, so "abc" (too short) and "abcd/1234" (a slash) are both refused.
    // bridgeAcceptsKey puts the key into a URL path unescaped, which relies on this limited set of
    // characters.
    static const QRegularExpression keyPattern(QRegularExpression::anchoredPattern(QStringLiteral("[A-Za-z0-9_-]{8,128}")));
    if (keyPattern.match(vaultKey).hasMatch() && !isRelayKey(vaultKey))
        return vaultKey;
    return localKey;
}

std::optional<HuePrivateBridgeProfile> zelvaneRestoredBridgeSelection(const QList<HuePrivateBridgeProfile> &byId,
                                                                     const HueStoredBridge &current, const QString &primaryId)
{
    const QString currentId = hueNormalizeBridgeIdentity(current.id);
    const QString address = current.address.trimmed();
    auto withId = [&byId](const QString &id) -> std::optional<HuePrivateBridgeProfile> {
        if (id.isEmpty())
            return std::nullopt;
        const qsizetype at = indexOfId(byId, id);
        return at >= 0 ? std::optional(byId[at]) : std::nullopt;
    };
    // A match by id wins over everything else, even if the stored address or key differs from the
    // profile's.
    if (auto profile = withId(currentId))
        return profile;
    // With neither an address nor a key stored, there is no connection to lose, so any restored
    // bridge may be taken. If either one is present, this branch is skipped.
    if (address.isEmpty() && current.key.trimmed().isEmpty()) {
        if (auto primary = withId(hueNormalizeBridgeIdentity(primaryId)))
            return primary;
        if (!byId.isEmpty())
            return byId.first();
        return std::nullopt;
    }
    // The device drives a bridge: it stays on it. Without a stored id its
    // restored profile is found by address, and only when it carries the
    // working key (or the device has no local key to lose).
    const QString key = current.key.trimmed();
    const bool keyToKeep = !key.isEmpty() && !isRelayKey(key);
    if (currentId.isEmpty() && !address.isEmpty())
        for (const HuePrivateBridgeProfile &profile : byId)
            if (profile.ip.trimmed() == address && (!keyToKeep || profile.applicationKey.trimmed() == key))
                return profile;
    return std::nullopt;
}

// Blanks around the address and key, and different spellings of the same id, do not count as a
// change, so they cause no notification.
bool zelvaneDidBridgeSelectionChange(const QString &currentKey, const QString &currentId, const QString &currentAddress,
                                     const HuePrivateBridgeProfile &profile)
{
    if (currentAddress.trimmed() != profile.ip.trimmed() || currentKey.trimmed() != profile.applicationKey.trimmed())
        return true;
    return hueNormalizeBridgeIdentity(currentId) != profile.normalizedId();
}

bool zelvaneIsLanBridgeAddress(const QString &address)
{
    if (address.isEmpty())
        return false;
    for (const QChar c : address)
        if (c.isSpace() || c == QLatin1Char('@') || c == QLatin1Char('/') || c == QLatin1Char('\\') || c == QLatin1Char('?')
            || c == QLatin1Char('#'))
            return false;
    // At most five digits reach toInt, so it cannot overflow. "8080" passes; "0", "65536" and an
    // empty text do not.
    auto validPort = [](const QString &text) {
        static const QRegularExpression digits(QRegularExpression::anchoredPattern(QStringLiteral("[0-9]{1,5}")));
        return digits.match(text).hasMatch() && text.toInt() >= 1 && text.toInt() <= 65535;
    };
    // setAddress also reads IPv4 text, hence the protocol test. The loopback address ::1 is
    // neither link-local nor unique-local and is refused.
    auto lanIpv6 = [](const QString &text) {
        QHostAddress host;
        if (!host.setAddress(text) || host.protocol() != QAbstractSocket::IPv6Protocol)
            return false;
        return host.isLinkLocal() || host.isUniqueLocalUnicast();
    };
    // For "[fe80::1]:80" the closing bracket is at index 8: the rest ":80" must be a colon and a
    // valid port, and the 7 characters from index 1 are the address. "[fe80::1]80" and
    // "[fe80::1]:" are refused.
    if (address.startsWith(QLatin1Char('['))) {
        const qsizetype close = address.indexOf(QLatin1Char(']'));
        if (close < 0)
            return false;
        const QString rest = address.mid(close + 1);
        if (!rest.isEmpty() && !(rest.startsWith(QLatin1Char(':')) && validPort(rest.mid(1))))
            return false;
        return lanIpv6(address.mid(1, close - 1));
    }
    // Several colons without brackets can only be a bare IPv6 address; a port cannot be told apart
    // from it in this form.
    if (address.count(QLatin1Char(':')) > 1)
        return lanIpv6(address);
    QString host = address;
    if (const qsizetype colon = address.indexOf(QLatin1Char(':')); colon >= 0) {
        if (!validPort(address.mid(colon + 1)))
            return false;
        host = address.left(colon);
    }
    if (hueIsPrivateIpv4(host))
        return true;
    // At least one label must precede "local", each of 1 to 63 characters with no hyphen at either
    // end. "bridge.local" and "my-bridge.home.LOCAL" pass; "local" alone does not.
    static const QRegularExpression localName(
        QRegularExpression::anchoredPattern(QStringLiteral("(?:[A-Za-z0-9](?:[A-Za-z0-9-]{0,61}[A-Za-z0-9])?\\.)+local")),
        QRegularExpression::CaseInsensitiveOption);
    return localName.match(host).hasMatch();
}
