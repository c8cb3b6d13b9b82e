#pragma once
// The bridges this device has paired with: the private profiles (with their
// application keys, sealed in "zelvane_private_bridge_credentials_v1") and
// the synced key-less list "zelvane_bridge_profiles_v1" that the account
// carries to the user's other devices.
//
// Every list update reads the list from the store's memory, changes it and
// sets it back with no wait in between, so two writers running at the same
// time cannot overwrite each other's change; the disk write is awaited
// afterwards and followed by the account operation check.
#include "store/preference_keys.h"
#include "bridge/bridge_selection.h"
#include "sync/sync_operation.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <nlohmann/json.hpp>
#include <optional>

inline const QString kPrivateBridgeProfilesKey = zelvane_keys::kPrivateBridgeProfiles;
inline const QString kSafeBridgeProfilesKey = zelvane_keys::kBridgeProfiles;
inline const QString kActiveBridgeModelKey = zelvane_keys::kBridgeModel;

struct HuePrivateBridgeProfile {
    QString id;
    QString ip;
    QString applicationKey;
    QString name;
    QString model;
    QString lastSeenAt;
    QString customName;
    int lightCount = -1;
    bool enabled = true;

    // Reads one stored entry; nothing when it is no object or lacks an
    // address or a key. A missing "enabled" reads true only for the active bridge.
    static std::optional<HuePrivateBridgeProfile> fromJson(const nlohmann::ordered_json &json);
    nlohmann::ordered_json toJson() const;

    QString normalizedId() const;
    QString hubTypeLabel() const;
    QString displayName() const;
    bool operator==(const HuePrivateBridgeProfile &) const = default;
};

struct HueHubProOptions {
    bool hasProHub = false;
    bool hasV2Hub = false;
    int v2MigrationBackupCount = 0;
};

struct HueFindProfileOptions {
    std::optional<QString> bridgeId;
    std::optional<QString> ip;
};

struct HueRememberProfileOptions {
    std::optional<QString> name;
    std::optional<QString> customName; // an empty text clears the custom name
    std::optional<bool> enabled;
    std::optional<int> lightCount;
};

struct HueSafeProfileCounts {
    std::optional<int> lights;
    std::optional<int> groups;
    std::optional<int> scenes;
};

QList<HuePrivateBridgeProfile> zelvaneLoadPrivateBridgeProfiles();
// Start-up wiring: the bridge client and the relay read the saved bridges
// from the profiles (`zelvaneSavedBridges`).
void zelvaneRegisterSavedBridgeSource();
std::optional<HuePrivateBridgeProfile> zelvaneFindPrivateBridgeProfile(const HueFindProfileOptions &options);

QCoro::Task<> zelvaneRememberPrivateBridgeProfile(QString applicationKey, std::optional<QString> bridgeId, QString ip,
                                                  std::optional<QString> model, HueRememberProfileOptions options = {},
                                                  SyncToken token = {});
QCoro::Task<> zelvaneForgetPrivateBridgeProfile(HuePrivateBridgeProfile profile, SyncToken token = {});
QCoro::Task<> zelvaneMigrateCurrentBridgeToPrivateProfiles(SyncToken token = {});

// The synced entry of the active bridge with fresh counts (marked primary).
QCoro::Task<> zelvaneUpdateSafeBridgeProfile(HueSafeProfileCounts counts = {}, SyncToken token = {});
// The scene count the active bridge's synced entry holds; none without an
// entry or a count.
std::optional<int> zelvaneSafeBridgeProfileSceneCount();
// The synced entry of one private profile.
QCoro::Task<> zelvaneUpdateSafeBridgeIdentity(HuePrivateBridgeProfile profile, SyncToken token = {});

// Counts of lights, groups and scenes of the active bridge into its synced
// entry; false when a read fails, answers no collection, or the active
// bridge changed meanwhile.
QCoro::Task<bool> zelvaneRefreshBridgeInventory(SyncToken token = {});

// Reads the active bridge's public config and refreshes its profile, model
// and stored id. When the bridge that answers at the stored address names
// another id than the stored one, nothing is changed: the mismatch is
// journalled and kept (zelvaneLastBridgeIdentityMismatch) so that the caller
// can look for the bridge again. Any failure gives the profile known before.
QCoro::Task<std::optional<HuePrivateBridgeProfile>> zelvaneRefreshActiveBridgeIdentity(SyncToken token = {});

struct HueBridgeIdentityMismatch {
    QString address;
    QString storedId;
    QString answeredId;
};
std::optional<HueBridgeIdentityMismatch> zelvaneLastBridgeIdentityMismatch();

QString zelvaneNormalizedHubModel(const std::optional<QString> &model);
QString zelvaneNormalizedHubModelFromConfig(const nlohmann::ordered_json &config,
                                            const std::optional<QString> &fallback = std::nullopt);
QString zelvaneHubTypeLabel(const std::optional<QString> &model);

HueHubProOptions zelvaneHubProOptions();

// "2026-12-16T12:00:00.000Z": UTC, milliseconds, and microseconds when any.
QString zelvaneIsoUtcFromMicros(int64_t micros);
