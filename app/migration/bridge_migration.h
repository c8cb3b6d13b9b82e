#pragma once
// Migration backups: a snapshot of the user's settings taken on one bridge
// (in practice a Hue Bridge V2) and put back once the lights have moved to a
// Pro hub. A backup holds the personal ambiances and hybrid presets of the
// source bridge's storage scope, the automation document, the notification
// history, the PIMP presets and ON colour, the disco favourites, the Lux One
// colour and speed, and the names of the source bridge's lights and groups.
//
// A restore never drops what the device holds: list documents are joined
// (what the device has first, then the backup's entries it lacks), the
// automation document, ON colour and Lux One values it replaces are kept
// under a local key first, and it never runs against a hub whose lights and
// groups it cannot read. Automations are re-targeted by name; one that names
// a light or group the target hub lacks is switched off.
//
// Store writes go directly to the store and are awaited one by one; the
// account push (when signed in) is the only sync they cause.
#include "bridge/bridge_migration_backups.h"
#include "bridge/bridge_profiles.h"

#include <QCoro/QCoroTask>
#include <QSet>
#include <QStringList>
#include <nlohmann/json.hpp>
#include <optional>

// Local only (never synced): what the last restore replaced, as
// {"saved_at", "auto_settings", "pimp_on_color", "magic_hue_one_color",
// "magic_hue_one_speed"}; written only when a restore changes one of them.
inline const QString kBridgeMigrationPreviousKey = QStringLiteral("zelvane_migration_restore_previous_v1");

struct HueBridgeMigrationRestoreResult {
    int ambiances = 0;
    int pimpPresets = 0;
    int discoFavorites = 0;
    int automations = 0;
    int disabledAutomations = 0;
    QStringList missingTargets; // sorted
    bool operator==(const HueBridgeMigrationRestoreResult &) const = default;
};

// Makes the backup of `profile`'s bridge, stores it first in the list (it
// replaces an older backup of the same bridge; the eleventh is dropped) and
// pushes it when signed in. Unreadable names of the source bridge give empty
// lists. Throws ZelvaneUserError when the store write or the push fails (the
// backup stays stored after a failed push).
QCoro::Task<HueBridgeMigrationBackup> zelvaneCreateBridgeMigrationBackup(HuePrivateBridgeProfile profile);

// Restores `backup` onto `target`'s bridge. Throws ZelvaneUserError, whose
// message is the French reason, when the target's lights or groups cannot be
// read (nothing written then), or when a store write or the push fails (the
// writes done before stay).
QCoro::Task<HueBridgeMigrationRestoreResult> zelvaneRestoreBridgeMigrationBackup(HueBridgeMigrationBackup backup,
                                                                                 HuePrivateBridgeProfile target);

// Whether the account is signed in on this device (its token is kept).
bool zelvaneMigrationSignedIn();

// Whether a backup or restore flow is running; the pages start one at a time.
bool zelvaneBridgeMigrationBusy();
// Marks a flow as running while it lives; `acquired()` is false when another
// one was running already (this one then must do nothing).
class BridgeMigrationRun {
public:
    BridgeMigrationRun();
    ~BridgeMigrationRun();
    BridgeMigrationRun(const BridgeMigrationRun &) = delete;
    BridgeMigrationRun &operator=(const BridgeMigrationRun &) = delete;
    bool acquired() const { return m_acquired; }

private:
    bool m_acquired = false;
    std::weak_ptr<int> m_program;
};

// The steps of create and restore, open for their tests.
namespace bridge_migration {

// Names of a bridge's lights and groups (trimmed, non-empty, in the
// bridge's order; the group "0" skipped). A list whose read failed
// (network, HTTP, an answer that is no object such as a v1 error list) is
// absent.
struct TargetNames {
    std::optional<QStringList> lights;
    std::optional<QStringList> groups;
};
QCoro::Task<TargetNames> _zelvaneReadBridgeTargetNames(HuePrivateBridgeProfile profile);

// The list of one storage scope in a stored ambiance or hybrid-preset
// document: the whole older single list, else by_bridge[scope], else empty.
nlohmann::ordered_json _zelvaneStoredAmbiancesForScope(const QString &scope);
nlohmann::ordered_json _zelvaneStoredHybridAmbiesForScope(const QString &scope);

struct SanitizedAutomation {
    QString raw;
    int disabled = 0;
    QStringList missing; // sorted
};
// Re-targets an automation document by the target's names; a text that is
// no JSON object comes back unchanged.
SanitizedAutomation _zelvaneSanitizeAutomationSettings(const QString &text, const QStringList &lightNames,
                                                       const QStringList &groupNames);

// The remap of one stored target list (see the .cpp); `metMissing` tells
// whether a name was not found.
nlohmann::ordered_json _zelvaneRemapTargetList(const nlohmann::ordered_json &value,
                                               const QHash<QString, QString> &names, QSet<QString> &missing,
                                               bool &metMissing);

int _zelvaneStoredAutomationCount(const nlohmann::ordered_json &value);
int _zelvaneStoredListCount(const nlohmann::ordered_json &value);

// `current` (when a list) followed by each entry of `added` (when a list)
// whose "name" (else its JSON text) is not there yet.
nlohmann::ordered_json joinEntries(const nlohmann::ordered_json &current, const nlohmann::ordered_json &added);

} // namespace bridge_migration
