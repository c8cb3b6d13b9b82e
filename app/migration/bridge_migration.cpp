/*
 * Saves a bridge's ambiances and the program's settings as a backup record, and restores such a
 * record for another bridge. Creating gathers the stored preferences and the bridge's lamp and
 * group names into one record, and puts it at the head of the stored backups. Restoring first
 * reads the target's names, then joins lists by entry, replaces single values after saving the old
 * ones, and remaps automation targets to names the target knows. Each step is flushed before the
 * next, so a failure keeps the earlier steps. One busy flag per program is held through a run
 * object, which create and restore do not take themselves.
 */
#include "migration/bridge_migration.h"

#include "base/clock.h"
#include "base/errors.h"
#include "base/json_depth.h"
#include "base/program.h"
#include "bridge/bridge_json.h"
#include "bridge/bridge_selection.h"
#include "bridge/hue_bridge_discovery_logic.h"
#include "diagnostics/notifications.h"
#include "link/hue_http.h"
#include "link/hue_json.h"
#include "magic_zone/magic_zone_controller.h"
#include "pimp/pimp_colors.h"
#include "store/preference_keys.h"
#include "store/preferences.h"
#include "sync/preference_sync.h"

#include <QHash>
#include <algorithm>
#include <cmath>
#include <set>
#include <string>

using nlohmann::ordered_json;
using namespace bridge_migration;

namespace {

// The first two keys hold documents split by bridge scope. The others are read and written here
// without a scope, so restoring them is not limited to the target bridge.
const QString kCustomAmbiancesKey = QStringLiteral("zelvane_custom_ambiances_v1");
const QString kHybridAmbiesKey = QStringLiteral("zelvane_hybrid_ambies_v1");
const QString kAutoSettingsKey = QStringLiteral("zelvane_auto_settings_v2");
const QString kPimpPresetsKey = QStringLiteral("zelvane_pimp_presets_v1");
const QString kDiscoFavoritesKey = QStringLiteral("zelvane_disco_favorites_v1");
const QString kHueOneColorKey = QStringLiteral("zelvane_magic_hue_one_color_v1");
const QString kHueOneSpeedKey = QStringLiteral("zelvane_magic_hue_one_speed_v1");

struct MigrationState {
    bool busy = false;
    // Only the lifetime of this pointer matters, not the number: a run watches it to learn whether
    // the program it started in still exists.
    std::shared_ptr<int> alive = std::make_shared<int>(0);
};
MigrationState &migrationState() { return program().get<MigrationState>(); }

std::string utf8(const QString &text) { return text.toStdString(); }
QString fromUtf8(const std::string &text) { return QString::fromStdString(text); }

// Absent, empty and undecodable text all become JSON null, so callers need only test for the array
// or object they expect.
ordered_json decodeStored(const std::optional<QString> &text)
{
    if (!text || text->isEmpty())
        return ordered_json();
    return zelvaneDecodeJson(text->toUtf8()).value_or(ordered_json());
}

// The text of a stored text preference, or JSON null when absent.
ordered_json storedTextOrNull(const QString &key)
{
    const std::optional<QString> text = zelvanePrefs().getString(key);
    return text ? ordered_json(utf8(*text)) : ordered_json();
}

// Null records that nothing was stored, which keeps it distinct from a stored zero.
ordered_json storedDoubleOrNull(const QString &key)
{
    const std::optional<double> value = hueGetDouble(key);
    return value ? ordered_json(*value) : ordered_json();
}

ordered_json storedIntOrNull(const QString &key)
{
    const std::optional<int64_t> value = zelvanePrefs().getInt(key);
    return value ? ordered_json(*value) : ordered_json();
}

// Gives a shared null when the member is absent, so lookups need no pointer test. The result
// refers into `object`: it must not outlive it, nor be kept across a change to it.
const ordered_json &member(const ordered_json &object, const char *key)
{
    static const ordered_json none;
    const ordered_json *found = hueMember(object, key);
    return found ? *found : none;
}

// Only a JSON true counts; 1 or the text "true" does not.
bool isTrue(const ordered_json &value) { return value.is_boolean() && value.get<bool>(); }

// Awaits the disk write of what was set; a failure is the operation's.
QCoro::Task<> flushOrThrow()
{
    // Throwing here ends the whole operation, so later steps are not written while those already
    // flushed stay.
    if (!co_await zelvanePrefs().flush())
        throw ZelvaneUserError(QString::fromUtf8("les réglages n’ont pas pu être enregistrés sur cet appareil."));
}

// One list of a bridge: the names of the members of the object it answers.
struct NameRead {
    // Empty when the read failed for either reason; an empty list means the bridge answered and
    // named nothing.
    std::optional<QStringList> names;
    bool refused = false; // it answered, but not with the list
};

// The arguments are taken by value because the coroutine still uses them after it has been
// suspended. Address and key must come already trimmed, as they go straight into the URL.
QCoro::Task<NameRead> readNames(QString address, QString key, QString collection)
{
    const QString url = QStringLiteral("http://") + address + QStringLiteral("/api/") + key + QLatin1Char('/') + collection;
    QString body;
    try {
        body = co_await hueHttpGetString(url);
    } catch (...) {
        // A failed request leaves `refused` false, which restore reports as a hub that does not
        // answer.
        co_return NameRead{};
    }
    const std::optional<ordered_json> decoded = hueDecodeJson(body);
    // A Hue bridge that rejects the key answers with an array holding an error, not an object, so
    // it ends up here.
    if (!decoded || !decoded->is_object())
        co_return NameRead{.refused = true};
    QStringList names;
    const bool groups = collection == QLatin1String("groups");
    for (auto it = decoded->begin(); it != decoded->end(); ++it) {
        // Group 0 is the bridge's built-in group of all lamps and is not a target a user named.
        // The test applies to groups only.
        if (!it->is_object() || (groups && it.key() == "0"))
            continue;
        const QString name = bridgeJsonMemberText(*it, "name").trimmed();
        if (!name.isEmpty())
            names.append(name);
    }
    co_return NameRead{.names = names};
}

QString profileIp(const HuePrivateBridgeProfile &profile) { return profile.ip.trimmed(); }

// The address stands in when the profile has no id: a.b.c.d gives "IP_a_b_c_d". The copy is needed
// because `replace` changes the string it is called on.
QString sourceBridgeId(const HuePrivateBridgeProfile &profile)
{
    const QString id = profile.normalizedId();
    if (!id.isEmpty())
        return id;
    return QStringLiteral("IP_") + QString(profileIp(profile)).replace(QLatin1Char('.'), QLatin1Char('_'));
}

// A list that could not be read is written as an empty array, so the record does not tell the two
// apart.
ordered_json namesJson(const std::optional<QStringList> &names)
{
    ordered_json list = ordered_json::array();
    for (const QString &name : names.value_or(QStringList()))
        list.push_back(utf8(name));
    return list;
}

// The list kept for one bridge scope. An older document that is a plain array has no scopes and is
// returned whatever `scope` is; anything else without a list for the scope gives an empty array.
ordered_json scopedList(const QString &key, const QString &scope)
{
    const ordered_json document = decodeStored(zelvanePrefs().getString(key));
    if (document.is_array())
        return document;
    if (const ordered_json *byBridge = hueObjectMember(document, "by_bridge")) {
        const ordered_json &list = member(*byBridge, utf8(scope).c_str());
        if (list.is_array())
            return list;
    }
    return ordered_json::array();
}

// The by-bridge document of `key` with the target scope's list joined with
// the backup's. An older single-list document is first kept as the active
// bridge's list, as the ambiance loaders read it.
ordered_json joinedScopedDocument(const QString &key, int version, const QString &scope, const ordered_json &added)
{
    // The whole by-bridge object is copied and only the target's entry changed, so other bridges
    // keep their lists. With a plain array stored, A active and B the target, the result holds the
    // old array under A and the backup's entries under B.
    const ordered_json document = decodeStored(zelvanePrefs().getString(key));
    ordered_json byBridge = ordered_json::object();
    if (const ordered_json *stored = hueObjectMember(document, "by_bridge"))
        byBridge = *stored;
    else if (document.is_array())
        byBridge[utf8(zelvaneCurrentBridgeStorageScope())] = document;
    const std::string scopeKey = utf8(scope);
    // Null for a scope that has no list yet, which `joinEntries` treats as an empty list.
    const ordered_json current = member(byBridge, scopeKey.c_str());
    byBridge[scopeKey] = joinEntries(current, added);
    ordered_json result = ordered_json::object();
    result["version"] = version;
    result["by_bridge"] = std::move(byBridge);
    return result;
}

// The backup's text of `field` when it is a non-empty text.
std::optional<QString> backupText(const HueBridgeMigrationBackup &backup, const char *field)
{
    // An empty text counts as absent, so it never replaces a stored value.
    const ordered_json &value = member(backup, field);
    if (!value.is_string() || value.get<std::string>().empty())
        return std::nullopt;
    return fromUtf8(value.get<std::string>());
}

// A stored list preference joined with the backup's list; nothing to write
// when the backup holds no list or adds nothing.
std::optional<QString> joinedListText(const QString &key, const std::optional<QString> &backup)
{
    const ordered_json added = decodeStored(backup);
    if (!added.is_array())
        return std::nullopt;
    const std::optional<QString> stored = zelvanePrefs().getString(key);
    const ordered_json current = decodeStored(stored);
    const ordered_json joined = joinEntries(current, added);
    // Joining only appends, so an equal size proves that nothing was added. With 3 stored entries
    // and 2 in the backup, one of them known, the result has 4 and is written; with both known it
    // has 3 and is not.
    if (current.is_array() && joined.size() == current.size())
        return std::nullopt;
    return QString::fromStdString(zelvaneJsonCompactText(joined));
}

// Works on decoded notifications rather than raw JSON, the stored ones first and the backup's
// after them. Gives nothing when the backup holds no usable notification or the text would not
// change.
std::optional<QString> joinedNotificationsText(const std::optional<QString> &backup)
{
    if (!decodeStored(backup).is_array())
        return std::nullopt;
    const QList<HueNotificationItem> added = hueDecodeNotificationArray(backup);
    if (added.isEmpty())
        return std::nullopt;
    const std::optional<QString> stored = zelvanePrefs().getString(kHueNotificationsKey);
    const QString joined = encodeHueNotifications(hueDecodeNotificationArray(stored) + added);
    // Wrapped in an optional so that an absent stored value differs from any text, and the first
    // list is written.
    if (std::optional<QString>(joined) == stored)
        return std::nullopt;
    return joined;
}

// Goes through the text form, so both a number and a text holding one are accepted. Text with a
// fraction or beyond 64 bits gives nothing.
std::optional<int64_t> parsedInteger(const ordered_json &value)
{
    bool ok = false;
    const qlonglong parsed = bridgeJsonText(value).trimmed().toLongLong(&ok);
    return ok ? std::optional<int64_t>(parsed) : std::nullopt;
}

// A decimal number; "nan", "inf" and their kin are no number here.
std::optional<double> parsedFiniteNumber(const ordered_json &value)
{
    bool ok = false;
    const double parsed = bridgeJsonText(value).trimmed().toDouble(&ok);
    return ok && std::isfinite(parsed) ? std::optional<double>(parsed) : std::nullopt;
}

// Maps the trimmed lower-case form of each name to the bridge's own spelling, so targets match
// whatever their case. When two names differ only in case, the later one wins.
QHash<QString, QString> nameMap(const QStringList &names)
{
    QHash<QString, QString> map;
    for (const QString &name : names)
        map.insert(name.trimmed().toLower(), name);
    return map;
}

// Re-targets one entry whose keys are `prefix` + "LightTargets", ... and
// `enabledKey`; true when it was enabled and has been switched off.
bool sanitizeEntry(ordered_json &entry, const std::string &lightsKey, const std::string &groupsKey,
                   const std::string &allKey, const std::string &enabledKey, const QHash<QString, QString> &lights,
                   const QHash<QString, QString> &groups, QSet<QString> &missing)
{
    // Both lists are remapped before anything is decided, so `missing` receives the lamps and the
    // groups alike. The new lists are complete before `entry` is written, because the lookups
    // refer into it.
    bool lightMissing = false, groupMissing = false;
    ordered_json lightTargets = _zelvaneRemapTargetList(member(entry, lightsKey.c_str()), lights, missing, lightMissing);
    ordered_json groupTargets = _zelvaneRemapTargetList(member(entry, groupsKey.c_str()), groups, missing, groupMissing);
    entry[lightsKey] = std::move(lightTargets);
    entry[groupsKey] = std::move(groupTargets);
    // An entry aimed at all lamps does not depend on its lists and keeps its switch, even when a
    // listed name is unknown.
    if (isTrue(member(entry, allKey.c_str())) || !(lightMissing || groupMissing))
        return false;
    // Read before the switch is cleared, so an entry that was already off is not counted. One lost
    // name is enough: with "Salon" known and "Cuisine" unknown, the entry keeps "Salon" but is
    // switched off.
    const bool wasEnabled = isTrue(member(entry, enabledKey.c_str()));
    entry[enabledKey] = false;
    return wasEnabled;
}

// Taken from the program clock, like the rest of the program's time, and written as UTC.
QString nowIso() { return zelvaneIsoUtcFromMicros(zelvaneClock().nowMicros()); }

QString unreachableReason()
{
    return QString::fromUtf8("le Hub Pro ne répond pas. Vérifie qu’il est allumé et relié au même réseau, puis "
                             "réessaie.");
}

// For a hub that answered with something other than the object of names; a request that failed
// gets the other text.
QString refusedReason()
{
    return QString::fromUtf8("le Hub Pro n’a pas donné la liste de ses lampes et groupes. Vérifie l’accès de Zelvane "
                             "dans MES BRIDGES, puis réessaie.");
}

} // namespace

// ---- One flow at a time ---------------------------------------------------------------

bool zelvaneMigrationSignedIn()
{
    // Only tests that a token is stored; the service is not asked whether it still accepts it.
    const std::optional<QString> token = hueGetString(zelvane_keys::kSyncToken);
    return token && !token->isEmpty();
}

bool zelvaneBridgeMigrationBusy() { return migrationState().busy; }

// The run that finds the flag clear takes it; one created while another holds it does not acquire
// and must not start a flow.
BridgeMigrationRun::BridgeMigrationRun()
{
    MigrationState &state = migrationState();
    m_program = state.alive;
    if (!state.busy)
        m_acquired = state.busy = true;
}

// A run that never acquired leaves the flag to its holder. The expiry test comes before
// `migrationState()`, so a run that outlives its program does not touch the state of a later one.
BridgeMigrationRun::~BridgeMigrationRun()
{
    if (m_acquired && !m_program.expired())
        migrationState().busy = false;
}

// ---- The steps ------------------------------------------------------------------------

namespace bridge_migration {

// Reads both lists independently: a failure leaves that list empty instead of throwing, so a
// backup can still be made when the source bridge no longer answers.
QCoro::Task<TargetNames> _zelvaneReadBridgeTargetNames(HuePrivateBridgeProfile profile)
{
    const QString address = profileIp(profile);
    const QString key = profile.applicationKey.trimmed();
    const NameRead lights = co_await readNames(address, key, QStringLiteral("lights"));
    const NameRead groups = co_await readNames(address, key, QStringLiteral("groups"));
    co_return TargetNames{.lights = lights.names, .groups = groups.names};
}

ordered_json _zelvaneStoredAmbiancesForScope(const QString &scope) { return scopedList(kCustomAmbiancesKey, scope); }

ordered_json _zelvaneStoredHybridAmbiesForScope(const QString &scope) { return scopedList(kHybridAmbiesKey, scope); }

// Turns stored target names into the target bridge's own spelling, keeping their order and
// dropping blanks and repeats. With "Salon" on the bridge, ["salon ", "SALON", "Cuisine"] gives
// ["Salon"] and puts "Cuisine" in `missing`. `metMissing` is only ever raised, so the caller must
// start it at false; `missing` collects over several calls.
ordered_json _zelvaneRemapTargetList(const ordered_json &value, const QHash<QString, QString> &names,
                                     QSet<QString> &missing, bool &metMissing)
{
    ordered_json result = ordered_json::array();
    if (!value.is_array())
        return result;
    QSet<QString> taken;
    for (const ordered_json &element : value) {
        const QString name = bridgeJsonText(element).trimmed();
        if (name.isEmpty())
            continue;
        auto found = names.constFind(name.toLower());
        if (found == names.constEnd()) {
            missing.insert(name);
            metMissing = true;
            continue;
        }
        if (!taken.contains(*found)) {
            taken.insert(*found);
            result.push_back(utf8(*found));
        }
    }
    return result;
}

// Fits the automation document to the lamps and groups of the target bridge. Each entry that loses
// a target is switched off, unless it addresses all lamps, so it does not run on only part of what
// was chosen. Text that is no JSON object comes back unchanged with nothing counted.
SanitizedAutomation _zelvaneSanitizeAutomationSettings(const QString &text, const QStringList &lightNames,
                                                       const QStringList &groupNames)
{
    const std::optional<ordered_json> decoded = zelvaneDecodeJson(text.toUtf8());
    if (!decoded || !decoded->is_object())
        return {.raw = text};
    ordered_json document = *decoded;
    const QHash<QString, QString> lights = nameMap(lightNames);
    const QHash<QString, QString> groups = nameMap(groupNames);
    QSet<QString> missing;
    int disabled = 0;

    // The slot name builds all the keys: "wake" gives the list "wakeTimers" and, inside each
    // timer, "wakeLightTargets", "wakeGroupTargets", "wakeAllTargets" and "wakeEnabled".
    for (const char *slot : {"autoOn", "autoOff", "wake"}) {
        const std::string prefix(slot);
        const std::string listKey = prefix + "Timers";
        // Tested first because indexing with an absent key would add it to the document.
        if (!hueArrayMember(document, listKey.c_str()))
            continue;
        for (ordered_json &entry : document[listKey]) {
            if (!entry.is_object())
                continue;
            if (sanitizeEntry(entry, prefix + "LightTargets", prefix + "GroupTargets", prefix + "AllTargets",
                              prefix + "Enabled", lights, groups, missing))
                ++disabled;
        }
    }

    if (hueObjectMember(document, "presenceSettings")) {
        // Changed as a copy and put back whole below. Its rules carry plain key names, without the
        // slot prefix the timers have.
        ordered_json presence = document["presenceSettings"];
        for (const char *rule : {"arriveOn", "arriveOff"}) {
            if (!hueObjectMember(presence, rule))
                continue;
            if (sanitizeEntry(presence[rule], "lightTargets", "groupTargets", "allTargets", "enabled", lights, groups,
                              missing))
                ++disabled;
        }
        document["presenceSettings"] = std::move(presence);
    }

    // Call alerts have one pair of target lists for two switches, so `sanitizeEntry`, which clears
    // a single switch, does not fit and the steps are written out.
    bool lightMissing = false, groupMissing = false;
    ordered_json callLights = _zelvaneRemapTargetList(member(document, "callAlertLightTargets"), lights, missing,
                                                      lightMissing);
    ordered_json callGroups = _zelvaneRemapTargetList(member(document, "callAlertGroupTargets"), groups, missing,
                                                      groupMissing);
    document["callAlertLightTargets"] = std::move(callLights);
    document["callAlertGroupTargets"] = std::move(callGroups);
    if (!isTrue(member(document, "callAlertAllTargets")) && (lightMissing || groupMissing)) {
        // Counted as one automation even when both switches were on, and tested before they are
        // cleared.
        if (isTrue(member(document, "callAlertPhoneEnabled")) || isTrue(member(document, "callAlertWhatsappEnabled")))
            ++disabled;
        document["callAlertPhoneEnabled"] = false;
        document["callAlertWhatsappEnabled"] = false;
    }

    // A hash set has no fixed order; sorting gives the same list for the same backup.
    QStringList sorted(missing.begin(), missing.end());
    std::sort(sorted.begin(), sorted.end());
    return {.raw = QString::fromStdString(zelvaneJsonCompactText(document)), .disabled = disabled, .missing = sorted};
}

// The backup keeps such lists as the stored text, so the value is a JSON string that needs
// decoding a second time before its entries can be counted.
int _zelvaneStoredListCount(const ordered_json &value)
{
    if (!value.is_string())
        return 0;
    const ordered_json decoded = decodeStored(fromUtf8(value.get<std::string>()));
    return decoded.is_array() ? int(decoded.size()) : 0;
}

// Counts the automations that are on in the backed-up text, before any target is checked. Two
// active wake timers, an enabled arrival rule and both call switches give 2 + 1 + 1 = 4.
int _zelvaneStoredAutomationCount(const ordered_json &value)
{
    if (!value.is_string())
        return 0;
    const ordered_json document = decodeStored(fromUtf8(value.get<std::string>()));
    if (!document.is_object())
        return 0;
    int count = 0;
    for (const char *slot : {"autoOnTimers", "autoOffTimers", "wakeTimers"}) {
        const ordered_json *list = hueArrayMember(document, slot);
        if (!list)
            continue;
        for (const ordered_json &entry : *list) {
            if (!entry.is_object())
                continue;
            // A timer counts as soon as one of its direct members is a JSON true, whichever key
            // holds it.
            if (std::any_of(entry.begin(), entry.end(), [](const ordered_json &v) { return isTrue(v); }))
                ++count;
        }
    }
    if (const ordered_json *presence = hueObjectMember(document, "presenceSettings"))
        for (const char *rule : {"arriveOn", "arriveOff"})
            if (const ordered_json *entry = hueObjectMember(*presence, rule); entry && isTrue(member(*entry, "enabled")))
                ++count;
    // The two call switches count once together, as they do when the document is sanitized.
    if (isTrue(member(document, "callAlertPhoneEnabled")) || isTrue(member(document, "callAlertWhatsappEnabled")))
        ++count;
    return count;
}

// Appends the entries of `added` that `current` does not hold yet. The current entries stay first
// and untouched, so the result is never shorter than `current`, a fact `joinedListText` relies on.
// Anything that is no array counts as empty.
ordered_json joinEntries(const ordered_json &current, const ordered_json &added)
{
    ordered_json result = current.is_array() ? current : ordered_json::array();
    if (!added.is_array())
        return result;
    // An entry is known by its name when it has one, otherwise by its whole text. An added entry
    // with a known name is therefore dropped even if its content differs. The prefixes keep a name
    // from matching another entry's JSON text.
    auto identity = [](const ordered_json &entry) {
        const ordered_json &name = member(entry, "name");
        if (name.is_string())
            return "name:" + name.get<std::string>();
        return "json:" + zelvaneJsonCompactText(entry);
    };
    std::set<std::string> present;
    for (const ordered_json &entry : result)
        present.insert(identity(entry));
    // `insert` also records each entry taken, so repeats inside `added` are dropped too.
    for (const ordered_json &entry : added)
        if (present.insert(identity(entry)).second)
            result.push_back(entry);
    return result;
}

} // namespace bridge_migration

// ---- Create ---------------------------------------------------------------------------

QCoro::Task<HueBridgeMigrationBackup> zelvaneCreateBridgeMigrationBackup(HuePrivateBridgeProfile profile)
{
    // Names that cannot be read do not stop the backup; they end up as empty lists in the record.
    const TargetNames names = co_await _zelvaneReadBridgeTargetNames(profile);

    const QString id = sourceBridgeId(profile);
    const QString scope = zelvaneBridgeProfileScope(profile);
    ordered_json record = ordered_json::object();
    // Built from the bridge and not from the time, so a new backup of the same bridge takes the
    // place of the earlier one.
    record["id"] = utf8(QStringLiteral("bridge_migration_") + id);
    record["version"] = 1;
    record["source_bridge_id"] = utf8(id);
    record["source_scope"] = utf8(scope);
    record["source_name"] = utf8(profile.displayName());
    record["source_model"] = utf8(hueBridgeNormalizedModel(profile.model));
    record["created_at"] = utf8(nowIso());
    record["custom_ambiances"] = _zelvaneStoredAmbiancesForScope(scope);
    record["hybrid_ambies"] = _zelvaneStoredHybridAmbiesForScope(scope);
    // These settings are kept as their raw stored text and decoded only when counted or restored;
    // the two ambiance lists above are embedded as JSON.
    record["auto_settings"] = storedTextOrNull(kAutoSettingsKey);
    record["notifications"] = storedTextOrNull(kHueNotificationsKey);
    record["pimp_presets"] = storedTextOrNull(kPimpPresetsKey);
    record["disco_favorites"] = storedTextOrNull(kDiscoFavoritesKey);
    record["pimp_on_color"] = storedIntOrNull(zelvane_keys::kPimpOnColor);
    record["magic_hue_one_color"] = storedDoubleOrNull(kHueOneColorKey);
    record["magic_hue_one_speed"] = storedDoubleOrNull(kHueOneSpeedKey);
    record["light_names"] = namesJson(names.lights);
    record["group_names"] = namesJson(names.groups);

    // The new record goes first and the older ones follow in their order, without the one that has
    // the same id. At the limit the loop stops, so the backups at the end of the list are the ones
    // dropped.
    ordered_json list = ordered_json::array();
    list.push_back(record);
    for (const HueBridgeMigrationBackup &backup : zelvaneLoadBridgeMigrationBackups()) {
        if (list.size() == size_t(kBridgeMigrationBackupLimit))
            break;
        if (member(backup, "id") != record["id"])
            list.push_back(backup);
    }
    zelvanePrefs().setString(kBridgeMigrationBackupsKey, QString::fromStdString(zelvaneJsonCompactText(list)));
    co_await flushOrThrow();

    // Comes after the flush, so a push that throws leaves the backup stored on this device.
    if (zelvaneMigrationSignedIn())
        co_await zelvanePushPreferences();
    co_return record;
}

// ---- Restore --------------------------------------------------------------------------

QCoro::Task<HueBridgeMigrationRestoreResult> zelvaneRestoreBridgeMigrationBackup(HueBridgeMigrationBackup backup,
                                                                                 HuePrivateBridgeProfile target)
{
    const QString scope = zelvaneBridgeProfileScope(target);

    // The target's names first: a hub that does not give both lists is not
    // a hub without lamps, and nothing is written.
    const QString address = profileIp(target);
    const QString key = target.applicationKey.trimmed();
    const NameRead lights = co_await readNames(address, key, QStringLiteral("lights"));
    // Lamps are checked before groups are asked for, so a hub that does not answer costs one
    // failed request and not two.
    if (!lights.names)
        throw ZelvaneUserError(lights.refused ? refusedReason() : unreachableReason());
    const NameRead groups = co_await readNames(address, key, QStringLiteral("groups"));
    if (!groups.names)
        throw ZelvaneUserError(groups.refused ? refusedReason() : unreachableReason());

    PreferenceStore &store = zelvanePrefs();
    HueBridgeMigrationRestoreResult result;
    // The counts describe what the backup holds, not how many entries turn out to be new. The
    // reference stays valid because `backup` is the coroutine's own parameter and is not changed.
    const ordered_json &ambiances = member(backup, "custom_ambiances");
    result.ambiances = ambiances.is_array() ? int(ambiances.size()) : 0;
    result.pimpPresets = _zelvaneStoredListCount(member(backup, "pimp_presets"));
    result.discoFavorites = _zelvaneStoredListCount(member(backup, "disco_favorites"));
    result.automations = _zelvaneStoredAutomationCount(member(backup, "auto_settings"));

    // Personal ambiances and hybrid presets of the target scope.
    store.setString(kCustomAmbiancesKey, QString::fromStdString(zelvaneJsonCompactText(
                                             joinedScopedDocument(kCustomAmbiancesKey, 2, scope, ambiances))));
    co_await flushOrThrow();
    store.setString(kHybridAmbiesKey, QString::fromStdString(zelvaneJsonCompactText(joinedScopedDocument(
                                          kHybridAmbiesKey, 1, scope, member(backup, "hybrid_ambies")))));
    co_await flushOrThrow();

    // What replaces a value: the automation document (only an object is
    // written), the ON colour and the Lux One values (finite numbers only).
    std::optional<QString> automation;
    // Everything that may replace a value is prepared before the first replacement, so the
    // comparison below sees both old and new. Text that is no object leaves `automation` empty and
    // the stored document as it is.
    if (const std::optional<QString> text = backupText(backup, "auto_settings")) {
        const std::optional<ordered_json> decoded = zelvaneDecodeJson(text->toUtf8());
        if (decoded && decoded->is_object()) {
            const SanitizedAutomation sanitized = _zelvaneSanitizeAutomationSettings(*text, *lights.names, *groups.names);
            automation = sanitized.raw;
            result.disabledAutomations = sanitized.disabled;
            result.missingTargets = sanitized.missing;
        }
    }
    const std::optional<int64_t> onColor = parsedInteger(member(backup, "pimp_on_color"));
    const std::optional<double> hueOneColor = parsedFiniteNumber(member(backup, "magic_hue_one_color"));
    const std::optional<double> hueOneSpeed = parsedFiniteNumber(member(backup, "magic_hue_one_speed"));

    // Must be read before the writes below, or the saved copy would hold the new values.
    const std::optional<QString> automationBefore = store.getString(kAutoSettingsKey);
    const std::optional<int64_t> onColorBefore = store.getInt(zelvane_keys::kPimpOnColor);
    const std::optional<double> hueOneColorBefore = hueGetDouble(kHueOneColorKey);
    const std::optional<double> hueOneSpeedBefore = hueGetDouble(kHueOneSpeedKey);
    // A value counts only when the backup has it and it differs from the stored one. Automation is
    // compared after sanitizing, so a lost target alone can make it differ.
    const bool replaces = (automation && automation != automationBefore) || (onColor && onColor != onColorBefore) ||
                          (hueOneColor && hueOneColor != hueOneColorBefore) ||
                          (hueOneSpeed && hueOneSpeed != hueOneSpeedBefore);
    if (replaces) {
        // All four old values are saved even when only one changes, with null for those that were
        // absent. There is a single slot: the next restore that replaces something overwrites it.
        ordered_json previous = ordered_json::object();
        previous["saved_at"] = utf8(nowIso());
        previous["auto_settings"] = automationBefore ? ordered_json(utf8(*automationBefore)) : ordered_json();
        previous["pimp_on_color"] = onColorBefore ? ordered_json(*onColorBefore) : ordered_json();
        previous["magic_hue_one_color"] = hueOneColorBefore ? ordered_json(*hueOneColorBefore) : ordered_json();
        previous["magic_hue_one_speed"] = hueOneSpeedBefore ? ordered_json(*hueOneSpeedBefore) : ordered_json();
        store.setString(kBridgeMigrationPreviousKey, QString::fromStdString(zelvaneJsonCompactText(previous)));
        // The old values must be on disk before the first one is overwritten, so that a failure in
        // between does not lose them.
        co_await flushOrThrow();
    }

    if (automation) {
        store.setString(kAutoSettingsKey, *automation);
        co_await flushOrThrow();
    }

    // Notifications, PIMP presets, disco favourites: joined.
    if (const std::optional<QString> joined = joinedNotificationsText(backupText(backup, "notifications"))) {
        store.setString(kHueNotificationsKey, *joined);
        co_await flushOrThrow();
        // Raised only when the list really changed, and after it was saved, so whoever follows the
        // revision reads the new list.
        hueNotificationsRevision().increment();
    }
    for (const auto &[key, field] : {std::pair{kPimpPresetsKey, "pimp_presets"},
                                     std::pair{kDiscoFavoritesKey, "disco_favorites"}}) {
        // Each list is flushed on its own and skipped when the backup adds nothing to it.
        if (const std::optional<QString> joined = joinedListText(key, backupText(backup, field))) {
            store.setString(key, *joined);
            co_await flushOrThrow();
        }
    }

    if (onColor) {
        store.setInt(zelvane_keys::kPimpOnColor, *onColor);
        co_await flushOrThrow();
        // Brings the colour in use into line with the one just stored.
        hueSetPimpOnColor(hueColorFromStoredInt(*onColor));
    }
    if (hueOneColor)
        store.setDouble(kHueOneColorKey, *hueOneColor);
    if (hueOneSpeed)
        store.setDouble(kHueOneSpeedKey, *hueOneSpeed);
    if (hueOneColor || hueOneSpeed)
        co_await flushOrThrow();
    // Called in either case; a value the backup lacks is passed as an empty optional.
    zelvaneMagicZone().configureHueOne(hueOneColor, hueOneSpeed);

    // The main screen reloads what was written even when the push fails.
    std::exception_ptr pushFailure;
    if (zelvaneMigrationSignedIn()) {
        try {
            co_await zelvanePushPreferences();
        } catch (...) {
            // Kept instead of thrown on, because the notification below must still go out.
            pushFailure = std::current_exception();
        }
    }
    zelvaneNotifyBridgeSelectionChanged();
    // The caller then gets the push error and no counts, although everything has been written on
    // this device.
    if (pushFailure)
        std::rethrow_exception(pushFailure);
    co_return result;
}
