/*
 * Keeps two lists of bridges: a private one, stored sealed, with addresses and keys, and a synced
 * one, into which no address or key is written, with names, models, counts and marks. Remembering
 * a bridge merges it into the private list and then carries its identity over to the synced list;
 * refreshed counts go straight to the synced one. A list is read, changed and set in memory
 * without a wait in between, and then flushed. The active bridge is stored apart, with a revision
 * that lets waiting flows notice a new selection.
 */
#include "store/preference_keys.h"
#include "bridge/bridge_profiles.h"
#include "bridge/bridge_migration_backups.h"

#include "bridge/bridge_json.h"
#include "bridge/hue_bridge_discovery_logic.h"
#include "base/problem_log.h"
#include "link/hue_http.h"
#include "net/hue_http_client.h"
#include "base/program.h"
#include "base/clock.h"
#include "store/credential_protection.h"
#include "store/preferences.h"
#include "sync/bridge_access_queue.h"
#include "sync/device_name.h"
#include "sync/sync_operation.h"
#include "sync/sync_schedule.h"

#include <QDateTime>

using ordered_json = nlohmann::ordered_json;

namespace {

const QString kActiveBridgeIp = zelvane_keys::kBridgeIp;
const QString kActiveBridgeId = zelvane_keys::kBridgeId;
const QString kActiveApplicationKey = zelvane_keys::kApplicationKey;

QString stored(const QString &key) { return hueGetString(key).value_or(QString()); }

// A key that works only through the service's relay.
bool isRelayOnlyKey(const QString &key) { return zelvaneIsRemoteBridgeKey(key); }

// One match is enough, by id or by address, so a bridge at the active address counts as active
// even when its id differs. The id must arrive normalised, since only the stored one is normalised
// here.
bool isActiveBridge(const QString &normalizedId, const QString &ip)
{
    const QString activeId = hueNormalizeBridgeIdentity(stored(kActiveBridgeId));
    const QString activeIp = stored(kActiveBridgeIp).trimmed();
    return (!normalizedId.isEmpty() && normalizedId == activeId) || (!activeIp.isEmpty() && ip == activeIp);
}

// Sets the private list, sealed, in the store's memory.
bool setPrivateProfiles(const QList<HuePrivateBridgeProfile> &profiles)
{
    ordered_json list = ordered_json::array();
    for (const HuePrivateBridgeProfile &profile : profiles)
        list.push_back(profile.toJson());
    if (zelvaneSetCredential(kPrivateBridgeProfilesKey, QString::fromStdString(list.dump())))
        return true;
    zelvaneReportError(QStringLiteral("Profils de Bridge non enregistrés : la protection des identifiants est indisponible."));
    return false;
}

// Awaited write of what was set in memory, then the account operation check.
QCoro::Task<> persist(SyncToken token)
{
    // The check follows the write: a cancellation stops the caller's next steps but does not take
    // back what was flushed.
    co_await zelvanePrefs().flush();
    token.check();
}

// The synced list as stored; an empty list when missing or unreadable.
ordered_json readSafeProfiles(const SyncToken &token = {})
{
    const auto decoded = bridgeJsonDecode(zelvanePrefs().getString(kSafeBridgeProfilesKey).value_or(QStringLiteral("[]")));
    // An unreadable text counts as an empty list, which the caller's next write then puts in its
    // place. The check comes first so that a cancelled operation does not get that far.
    if (!decoded) {
        token.check();
        return ordered_json::array();
    }
    return decoded->is_array() ? *decoded : ordered_json::array();
}

// Index of the first object entry whose "id" matches; -1 when none. A
// normalised id that is empty compares the exact text instead.
int findSafeEntry(const ordered_json &list, const QString &id)
{
    const QString normalized = hueNormalizeBridgeIdentity(id);
    for (size_t i = 0; i < list.size(); ++i) {
        const auto &entry = list[i];
        if (!entry.is_object())
            continue;
        const QString entryId = bridgeJsonMemberText(entry, "id");
        if (normalized.isEmpty() ? entryId == id : hueNormalizeBridgeIdentity(entryId) == normalized)
            return int(i);
    }
    return -1;
}

// Only a boolean true hides an entry; a missing member, the text "true" or the number 1 does not.
bool isHidden(const ordered_json &entry)
{
    auto it = entry.find("hidden");
    return it != entry.end() && it->is_boolean() && it->get<bool>();
}

// Callers clear the marks before setting one, which keeps at most one entry primary.
void clearPrimary(ordered_json &list)
{
    for (auto &entry : list)
        if (entry.is_object())
            entry["primary"] = false;
}

// The index must come from findSafeEntry on this same list, with no entry added or removed since;
// -1 appends.
void putSafeEntry(ordered_json &list, int index, ordered_json entry)
{
    if (index >= 0)
        list[size_t(index)] = std::move(entry);
    else
        list.push_back(std::move(entry));
}

bool isHiddenInSafeList(const QString &id)
{
    const ordered_json list = readSafeProfiles();
    const int index = findSafeEntry(list, id);
    return index >= 0 && isHidden(list[size_t(index)]);
}

} // namespace

// Microseconds are added only when they are not zero: 1234567 splits into 1234 ms and 567, and
// ends in "01.234567Z", while 5000 ends in "00.005Z". The padding turns a rest of 7 into "007".
QString zelvaneIsoUtcFromMicros(int64_t micros)
{
    const int64_t millis = micros / 1000;
    const int64_t rest = micros % 1000;
    QString text = QDateTime::fromMSecsSinceEpoch(millis, Qt::UTC).toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
    if (rest != 0)
        text += QStringLiteral("%1").arg(rest, 3, 10, QLatin1Char('0'));
    return text + QLatin1Char('Z');
}

std::optional<HuePrivateBridgeProfile> HuePrivateBridgeProfile::fromJson(const ordered_json &json)
{
    if (!json.is_object())
        return std::nullopt;
    HuePrivateBridgeProfile profile;
    profile.ip = bridgeJsonMemberText(json, "ip").trimmed();
    profile.applicationKey = bridgeJsonMemberText(json, "application_key").trimmed();
    // Without an address and a key the record cannot be used to reach a bridge, so it is refused;
    // the other fields may be empty.
    if (profile.ip.isEmpty() || profile.applicationKey.isEmpty())
        return std::nullopt;
    profile.id = bridgeJsonMemberText(json, "id").trimmed();
    profile.name = bridgeJsonMemberText(json, "name").trimmed();
    profile.model = bridgeJsonMemberText(json, "model").trimmed();
    profile.lastSeenAt = bridgeJsonMemberText(json, "last_seen_at").trimmed();
    profile.customName = bridgeJsonMemberText(json, "custom_name").trimmed();
    // Going through text accepts both 12 and "12". An absent or non-integer count becomes -1,
    // which stands for unknown.
    bool ok = false;
    const int count = bridgeJsonMemberText(json, "light_count").toInt(&ok);
    profile.lightCount = ok ? count : -1;
    // A record without the member counts as enabled when it is the active bridge, which is why id
    // and ip must be filled in before this point. A member that is present but no boolean reads as
    // false.
    auto enabled = json.find("enabled");
    if (enabled != json.end())
        profile.enabled = enabled->is_boolean() && enabled->get<bool>();
    else
        profile.enabled = isActiveBridge(profile.normalizedId(), profile.ip);
    return profile;
}

// The member names must match those that fromJson reads. "enabled" is always written, so a saved
// record no longer depends on which bridge is active.
ordered_json HuePrivateBridgeProfile::toJson() const
{
    ordered_json json = ordered_json::object();
    json["id"] = id.toStdString();
    json["ip"] = ip.toStdString();
    json["application_key"] = applicationKey.toStdString();
    json["name"] = name.toStdString();
    json["model"] = model.toStdString();
    json["last_seen_at"] = lastSeenAt.toStdString();
    json["custom_name"] = customName.toStdString();
    json["light_count"] = lightCount;
    json["enabled"] = enabled;
    return json;
}

QString HuePrivateBridgeProfile::normalizedId() const { return hueNormalizeBridgeIdentity(id); }

QString HuePrivateBridgeProfile::hubTypeLabel() const { return zelvaneHubTypeLabel(model); }

// Falls back to the hub type, not to `name`: a profile without a custom name whose model
// normalises to "V2" shows as "Hub V2".
QString HuePrivateBridgeProfile::displayName() const
{
    const QString custom = customName.trimmed();
    return custom.isEmpty() ? hubTypeLabel() : custom;
}

// A missing or unreadable list gives no profiles. Records that fromJson refuses are left out, so
// saving the returned list also drops them from the store.
QList<HuePrivateBridgeProfile> zelvaneLoadPrivateBridgeProfiles()
{
    QList<HuePrivateBridgeProfile> profiles;
    const auto text = zelvaneReadCredential(kPrivateBridgeProfilesKey);
    const auto decoded = bridgeJsonDecode(text.value_or(QStringLiteral("[]")));
    if (!decoded || !decoded->is_array())
        return profiles;
    for (const auto &element : *decoded)
        if (auto profile = HuePrivateBridgeProfile::fromJson(element))
            profiles.append(*profile);
    return profiles;
}

std::optional<HuePrivateBridgeProfile> zelvaneFindPrivateBridgeProfile(const HueFindProfileOptions &options)
{
    const QString id = hueNormalizeBridgeIdentity(options.bridgeId.value_or(QString()));
    const QString ip = options.ip.value_or(QString()).trimmed();
    if (id.isEmpty() && ip.isEmpty())
        return std::nullopt;
    for (const HuePrivateBridgeProfile &profile : zelvaneLoadPrivateBridgeProfiles()) {
        // The address is compared only when no id was given. An id that matches nothing does not
        // fall back to the address, so another bridge that now has that address is not returned.
        if (!id.isEmpty() ? profile.normalizedId() == id : profile.ip == ip)
            return profile;
    }
    return std::nullopt;
}

// Adds the bridge or merges it into its existing record, then updates its synced entry. A missing
// address or key, or unavailable protection, ends the call without a write.
QCoro::Task<> zelvaneRememberPrivateBridgeProfile(QString applicationKey, std::optional<QString> bridgeId, QString ip,
                                                  std::optional<QString> model, HueRememberProfileOptions options, SyncToken token)
{
    token.check();
    const QString address = ip.trimmed();
    const QString key = applicationKey.trimmed();
    if (address.isEmpty() || key.isEmpty())
        co_return;
    // The wait for protection comes before the list is read, because a list read earlier could be
    // out of date by the time it is written.
    if (!co_await zelvaneEnsureCredentialProtection()) {
        token.check();
        zelvaneReportError(QStringLiteral("Profil de Bridge non enregistré : la protection des identifiants est indisponible."));
        co_return;
    }
    token.check();

    // From here to the write, nothing waits: the list read is the list written.
    const QString id = bridgeId.value_or(QString()).trimmed();
    const QString matchId = hueNormalizeBridgeIdentity(id);
    QList<HuePrivateBridgeProfile> profiles = zelvaneLoadPrivateBridgeProfiles();
    qsizetype existingAt = -1;
    // The first record of the same bridge is replaced in place, so the order of the list is kept.
    for (qsizetype i = 0; i < profiles.size(); ++i) {
        if (hueSameBridge(profiles[i].id, profiles[i].ip, matchId, address)) {
            existingAt = i;
            break;
        }
    }
    // A copy, because the list element is overwritten below and the old key and address are still
    // needed to decide on queueing.
    const std::optional<HuePrivateBridgeProfile> existing =
        existingAt >= 0 ? std::optional<HuePrivateBridgeProfile>(profiles[existingAt]) : std::nullopt;

    HuePrivateBridgeProfile profile;
    profile.ip = address;
    profile.applicationKey = key;
    if (isRelayOnlyKey(key) && existing && !isRelayOnlyKey(existing->applicationKey))
        profile.applicationKey = existing->applicationKey; // a local key is never replaced by a relay-only one
    // For id, name and model, a non-empty given value wins, then the existing one: an empty model
    // given for a profile stored as "V2" leaves "V2".
    profile.id = !id.isEmpty() ? id : (existing ? existing->id : QString());
    const QString name = options.name.value_or(QString()).trimmed();
    profile.name = !name.isEmpty() ? name : (existing ? existing->name : QString());
    const QString givenModel = model.value_or(QString()).trimmed();
    profile.model = !givenModel.isEmpty() ? givenModel : (existing ? existing->model : QString());
    profile.lastSeenAt = zelvaneIsoUtcFromMicros(zelvaneClock().nowMicros());
    // Unlike the name, a custom name given as empty erases the existing one; only an absent option
    // keeps it.
    profile.customName = options.customName ? options.customName->trimmed() : (existing ? existing->customName : QString());
    // A new profile without these options starts with an unknown light count (-1) and enabled.
    profile.lightCount = options.lightCount ? *options.lightCount : (existing ? existing->lightCount : -1);
    profile.enabled = options.enabled ? *options.enabled : (existing ? existing->enabled : true);

    if (existingAt >= 0)
        profiles[existingAt] = profile;
    else
        profiles.append(profile);

    if (!setPrivateProfiles(profiles))
        co_return;
    // Access is queued only for a bridge with an id and a key that is not relay-only, when the
    // record is new or its key or address changed. Refreshing a bridge with the same values
    // therefore queues nothing.
    const bool queue = !matchId.isEmpty() && !isRelayOnlyKey(key)
                       && (!existing || existing->applicationKey != key || existing->ip != address);
    if (queue) {
        QStringList pending = zelvanePendingBridgeAccessIds();
        if (!pending.contains(matchId))
            pending.append(matchId);
        // Set before the flush, so that the profile and its pending id are written together.
        zelvanePrefs().setStringList(kPendingBridgeAccessKey, pending);
    }
    co_await persist(token);

    // Passes on the merged profile, not the arguments, so that the synced entry gets the custom
    // name and model kept from the old record.
    co_await zelvaneUpdateSafeBridgeIdentity(profile, token);
    token.check();
}

// Removes the bridge from the private list; its synced entry is not touched here. Without
// protection nothing is removed, since the shortened list could not be sealed.
QCoro::Task<> zelvaneForgetPrivateBridgeProfile(HuePrivateBridgeProfile profile, SyncToken token)
{
    if (!co_await zelvaneEnsureCredentialProtection()) {
        token.check();
        co_return;
    }
    const QString id = profile.normalizedId();
    QList<HuePrivateBridgeProfile> remaining = zelvaneLoadPrivateBridgeProfiles();
    // Removes each record with the same id, or, when the given profile has no id, each one at its
    // address.
    remaining.removeIf([&](const HuePrivateBridgeProfile &p) { return !id.isEmpty() ? p.normalizedId() == id : p.ip == profile.ip; });
    if (!setPrivateProfiles(remaining))
        co_return;
    co_await persist(token);
}

QCoro::Task<> zelvaneMigrateCurrentBridgeToPrivateProfiles(SyncToken token)
{
    const QString address = stored(kActiveBridgeIp).trimmed();
    const QString key = stored(kActiveApplicationKey).trimmed();
    if (address.isEmpty() || key.isEmpty())
        co_return;
    const std::optional<QString> id = hueGetString(kActiveBridgeId);
    const std::optional<QString> model = hueGetString(kActiveBridgeModelKey);
    // With no options set, an existing record keeps its name, custom name, light count and enabled
    // mark.
    const HueRememberProfileOptions remember{};
    co_await zelvaneRememberPrivateBridgeProfile(key, id, address, model, remember, token);
    token.check();
}

// Copies name, model and marks of a private profile into its synced entry, creating the entry if
// needed. A bridge without a usable id gets none, because entries are found by id.
QCoro::Task<> zelvaneUpdateSafeBridgeIdentity(HuePrivateBridgeProfile profile, SyncToken token)
{
    const QString id = profile.id.trimmed();
    const QString matchId = hueNormalizeBridgeIdentity(id);
    if (matchId.isEmpty() || isHiddenInSafeList(id))
        co_return;
    const QString device = co_await zelvaneEnsureDeviceName(token);
    token.check();

    ordered_json list = readSafeProfiles(token);
    const int index = findSafeEntry(list, id);
    // Starting from the stored entry keeps members that this code does not set.
    ordered_json entry = index >= 0 ? list[size_t(index)] : ordered_json::object();
    // Checked a second time because the entry may have been hidden during the wait for the device
    // name.
    if (isHidden(entry))
        co_return;
    const bool active = isActiveBridge(matchId, profile.ip);
    // Updating a bridge that is not active must leave the primary mark of the others alone.
    if (active)
        clearPrimary(list);
    entry["id"] = id.toStdString();
    entry["name"] = profile.displayName().toStdString();
    entry["model"] = hueBridgeNormalizedModel(profile.model).toStdString();
    entry["connected"] = profile.enabled ? true : active;
    entry["primary"] = active;
    // Counts are only given a first value here, with an unknown -1 stored as 0. Later values come
    // from zelvaneUpdateSafeBridgeProfile and must not be overwritten by the profile's older
    // number.
    if (!entry.contains("lights"))
        entry["lights"] = std::max(0, profile.lightCount);
    if (!entry.contains("groups"))
        entry["groups"] = 0;
    if (!entry.contains("scenes"))
        entry["scenes"] = 0;
    entry["last_seen_at"] = profile.lastSeenAt.toStdString();
    entry["private_access_device"] = device.toStdString();
    putSafeEntry(list, index, std::move(entry));
    zelvanePrefs().setString(kSafeBridgeProfilesKey, QString::fromStdString(list.dump()));
    co_await persist(token);
    // Comes after persist, so a cancelled operation leaves without scheduling a sync.
    zelvaneScheduleSync();
}

// Writes fresh counts into the active bridge's synced entry and makes it the primary one. It does
// nothing when no bridge id is stored, the entry is hidden or the selection changes during the
// wait.
QCoro::Task<> zelvaneUpdateSafeBridgeProfile(HueSafeProfileCounts counts, SyncToken token)
{
    const QString id = stored(kActiveBridgeId).trimmed();
    if (id.isEmpty() || isHiddenInSafeList(id))
        co_return;
    const int revision = zelvaneBridgeSelectionRevision().value();
    const QString device = co_await zelvaneEnsureDeviceName(token);
    token.check();
    // The counts and the primary mark belong to the bridge that was active
    // when they were read.
    if (zelvaneBridgeSelectionRevision().value() != revision || stored(kActiveBridgeId).trimmed() != id)
        co_return;

    // The same bridge is found whatever form its id was written in, so one
    // bridge never gets two entries.
    ordered_json list = readSafeProfiles(token);
    const int index = findSafeEntry(list, id);
    ordered_json entry = index >= 0 ? list[size_t(index)] : ordered_json::object();
    if (isHidden(entry))
        co_return;
    const QString entryName = bridgeJsonMemberText(entry, "name").trimmed();
    const QString entryModel = bridgeJsonMemberText(entry, "model").trimmed();
    const auto profile = zelvaneFindPrivateBridgeProfile({.bridgeId = id, .ip = hueGetString(kActiveBridgeIp)});
    clearPrimary(list);
    entry["id"] = id.toStdString();
    const QString customName = profile ? profile->customName.trimmed() : QString();
    // The custom name wins, then the name already in the entry, then a general label. The model
    // below follows the same pattern, starting from the active bridge's stored model.
    entry["name"] = (!customName.isEmpty() ? customName : !entryName.isEmpty() ? entryName : QStringLiteral("Bridge Hue"))
                        .toStdString();
    const QString activeModel = stored(kActiveBridgeModelKey).trimmed();
    entry["model"] = (!activeModel.isEmpty() ? activeModel : !entryModel.isEmpty() ? entryModel : QStringLiteral("HUE"))
                         .toStdString();
    // Without a private profile the entry still counts as connected, since it describes the active
    // bridge.
    entry["connected"] = profile ? profile->enabled : true;
    entry["primary"] = true;
    // A count that was not given leaves the stored number as it is, so a caller can update one of
    // the three alone.
    if (counts.lights)
        entry["lights"] = *counts.lights;
    if (counts.groups)
        entry["groups"] = *counts.groups;
    if (counts.scenes)
        entry["scenes"] = *counts.scenes;
    entry["last_seen_at"] = zelvaneIsoUtcFromMicros(zelvaneClock().nowMicros()).toStdString();
    entry["private_access_device"] = device.toStdString();
    putSafeEntry(list, index, std::move(entry));
    zelvanePrefs().setString(kSafeBridgeProfilesKey, QString::fromStdString(list.dump()));
    co_await persist(token);
}

std::optional<int> zelvaneSafeBridgeProfileSceneCount()
{
    const QString id = stored(kActiveBridgeId).trimmed();
    if (id.isEmpty())
        return std::nullopt;
    const ordered_json list = readSafeProfiles();
    const int index = findSafeEntry(list, id);
    if (index < 0)
        return std::nullopt;
    const auto scenes = list[size_t(index)].find("scenes");
    // A count stored as text or as a fraction reads as unknown, not as 0.
    if (scenes == list[size_t(index)].end() || !scenes->is_number_integer())
        return std::nullopt;
    return int(scenes->get<int64_t>());
}

QString zelvaneNormalizedHubModel(const std::optional<QString> &model) { return hueBridgeNormalizedModel(model.value_or(QString())); }

QString zelvaneNormalizedHubModelFromConfig(const ordered_json &config, const std::optional<QString> &fallback)
{
    // The three hints are joined into one text so that the normaliser sees them together; an
    // absent one adds only a separator.
    const QStringList parts = {bridgeJsonMemberText(config, "modelid"), bridgeJsonMemberText(config, "productname"),
                               fallback.value_or(QString())};
    return hueBridgeNormalizedModel(parts.join(QLatin1Char(' ')));
}

QString zelvaneHubTypeLabel(const std::optional<QString> &model)
{
    const QString normalized = hueBridgeNormalizedModel(model.value_or(QString()));
    if (normalized == QLatin1String("PRO"))
        return QStringLiteral("Hub Pro");
    if (normalized == QLatin1String("V2"))
        return QStringLiteral("Hub V2");
    if (normalized == QLatin1String("V1"))
        return QStringLiteral("Hub V1");
    // Any other normalised model, including that of an absent one if it is none of the three
    // above, gets the general label.
    return QStringLiteral("Hub Hue");
}

HueHubProOptions zelvaneHubProOptions()
{
    QStringList models;
    for (const HuePrivateBridgeProfile &profile : zelvaneLoadPrivateBridgeProfiles())
        models.append(hueBridgeNormalizedModel(profile.model));
    const auto decoded = bridgeJsonDecode(zelvanePrefs().getString(kSafeBridgeProfilesKey).value_or(QStringLiteral("[]")));
    if (decoded && decoded->is_array()) {
        // Synced entries count too, so a hub that has no private profile here is still found
        // unless it is hidden. Duplicates do not matter, because the list is only asked whether it
        // contains a model.
        for (const auto &entry : *decoded)
            if (entry.is_object() && !isHidden(entry))
                models.append(hueBridgeNormalizedModel(bridgeJsonMemberText(entry, "model")));
    }
    HueHubProOptions options;
    options.hasProHub = models.contains(QStringLiteral("PRO"));
    options.hasV2Hub = models.contains(QStringLiteral("V2"));
    options.v2MigrationBackupCount = int(zelvaneLoadV2MigrationBackups().size());
    return options;
}

// Selection and scope.

namespace {
// Lives with the program. Flows take the revision before they wait and compare it afterwards.
struct BridgeSelectionState {
    RevisionNotifier revision;
};
} // namespace

RevisionNotifier &zelvaneBridgeSelectionRevision() { return program().get<BridgeSelectionState>().revision; }

// Directly connected listeners run inside this call and see what the store holds at that moment,
// so the new selection must be stored first.
void zelvaneNotifyBridgeSelectionChanged() { zelvaneBridgeSelectionRevision().increment(); }

// Names the storage area of the active bridge: its id if known, else its address with dots
// replaced, so a.b.c.d gives "ip_a_b_c_d". A bridge first known by address moves to another scope
// once its id is stored.
QString zelvaneCurrentBridgeStorageScope()
{
    const QString id = hueNormalizeBridgeIdentity(stored(kActiveBridgeId));
    if (!id.isEmpty())
        return QStringLiteral("id_") + id;
    QString ip = stored(kActiveBridgeIp).trimmed();
    if (!ip.isEmpty())
        return QStringLiteral("ip_") + ip.replace(QLatin1Char('.'), QLatin1Char('_'));
    return QStringLiteral("sans_bridge");
}

// Must build the same text as zelvaneCurrentBridgeStorageScope, or data saved while the bridge was
// active would not be found through its profile.
QString zelvaneBridgeProfileScope(const HuePrivateBridgeProfile &profile)
{
    const QString id = profile.normalizedId();
    if (!id.isEmpty())
        return QStringLiteral("id_") + id;
    // replace() changes the string it is called on, hence the copy of the constant profile's
    // address.
    return QStringLiteral("ip_") + QString(profile.ip).replace(QLatin1Char('.'), QLatin1Char('_'));
}

void zelvaneRegisterSavedBridgeSource()
{
    // The function reads the private list each time it is called, so bridges saved after the
    // registration are included.
    zelvaneSetSavedBridgeSource([] {
        QList<HueSavedBridge> saved;
        for (const HuePrivateBridgeProfile &profile : zelvaneLoadPrivateBridgeProfiles())
            saved.append(HueSavedBridge{profile.id, profile.ip, profile.applicationKey});
        return saved;
    });
}
