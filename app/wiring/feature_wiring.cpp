#include "wiring/feature_wiring.h"

#include "ambiances/ambiance_operations.h"
#include "base/held_secrets.h"
#include "bridge/bridge_profiles.h"
#include "auto/auto_timers.h"
#include "disco/disco_operations.h"
#include "lights/light_commands.h"
#include "local_sync/local_sync_service.h"
#include "magic_zone/magic_zone_controller.h"
#include "main_state/main_screen_groups.h"
#include "pimp/pimp_operations.h"
#include "diagnostics/notifications.h"
#include "pimp/pimp_colors.h"
#include "net/hue_http_client.h"
#include "store/credential_protection.h"
#include "store/preference_keys.h"
#include "store/preferences.h"
#include "sync/preference_sync.h"
#include "sync/sync_schedule.h"

namespace {
// What the account sync reloads after it wrote received values.
QCoro::Task<> afterSyncedValuesApplied(bool notifications)
{
    if (notifications) {
        co_await normalizeHueNotificationHistory();
        hueNotificationsRevision().increment();
    }
    hueLoadStoredPimpOnColor();
    zelvaneMagicZone().configureHueOne(hueGetDouble(QStringLiteral("zelvane_magic_hue_one_color_v1")),
                                       hueGetDouble(QStringLiteral("zelvane_magic_hue_one_speed_v1")));
    if (const std::optional<double> speed = hueGetDouble(QStringLiteral("zelvane_magic_zone_speed_v1")))
        zelvaneMagicZone().setSpeedFromSlider(*speed);
}
// The secrets the program keeps in its store: the active bridge's key (and
// its older copy), every saved bridge's key and the account token. A LAN
// group secret, once sharing has one, is added here as well.
QStringList storedSecrets()
{
    QStringList secrets;
    if (!zelvanePrefsOpen())
        return secrets;
    // Before the credential protection is ready only plain values can be
    // read: asking for a sealed one would start the key lookup from here
    // (the journal's writes ask for this list).
    const bool ready = zelvaneCredentialProtectionReady();
    for (const QString &key : {zelvane_keys::kApplicationKey, zelvane_keys::kLegacyApplicationKey, zelvane_keys::kSyncToken}) {
        const std::optional<QString> stored = zelvanePrefs().getString(key);
        if (!stored || (!ready && zelvaneIsSealedCredential(*stored)))
            continue;
        if (std::optional<QString> value = zelvaneReadCredential(key))
            secrets.append(*value);
    }
    if (ready)
        for (const HueSavedBridge &bridge : zelvaneSavedBridges())
            secrets.append(bridge.applicationKey);
    return secrets;
}
} // namespace

void zelvaneWireFeatures()
{
    zelvaneAddSecretSource(storedSecrets);
    hueAddLocalSyncInterceptor();
    zelvaneAddMagicZoneCommandObserver();
    zelvaneScheduleSyncOnSyncedWrites();
    zelvaneInstallPreferenceSync();
    zelvanePreferenceSyncHooks() = {
        .afterApply = afterSyncedValuesApplied,
        .refreshInventory = [](SyncToken token) { return zelvaneRefreshBridgeInventory(token); },
    };
    zelvaneRegisterSavedBridgeSource();
    zelvaneInstallLightOperations();
    zelvaneInstallDiscoOperations();
    zelvaneInstallAutoTimers();
    zelvaneInstallAmbianceOperations();
    zelvaneInstallMainScreenGroups({
        .pimp = [](MainScreenState &state) -> std::unique_ptr<MainScreenPimpGroup> {
            return std::make_unique<MainScreenPimpOperations>(state);
        },
    });
}
