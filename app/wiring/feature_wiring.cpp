#include "wiring/feature_wiring.h"

#include "ambiances/ambiance_operations.h"
#include "bridge/bridge_profiles.h"
#include "disco/disco_operations.h"
#include "lights/light_commands.h"
#include "local_sync/local_sync_service.h"
#include "magic_zone/magic_zone_controller.h"
#include "main_state/main_screen_groups.h"
#include "pimp/pimp_operations.h"
#include "diagnostics/notifications.h"
#include "pimp/pimp_colors.h"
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
} // namespace

void zelvaneWireFeatures()
{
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
    zelvaneInstallAmbianceOperations();
    zelvaneInstallMainScreenGroups({
        .pimp = [](MainScreenState &state) -> std::unique_ptr<MainScreenPimpGroup> {
            return std::make_unique<MainScreenPimpOperations>(state);
        },
    });
}
