#include "wiring/feature_wiring.h"

#include "bridge/bridge_profiles.h"
#include "disco/disco_operations.h"
#include "lights/light_commands.h"
#include "local_sync/local_sync_service.h"
#include "magic_zone/magic_zone_controller.h"
#include "main_state/main_screen_groups.h"
#include "pimp/pimp_operations.h"
#include "sync/sync_schedule.h"

void zelvaneWireFeatures()
{
    hueAddLocalSyncInterceptor();
    zelvaneAddMagicZoneCommandObserver();
    zelvaneScheduleSyncOnSyncedWrites();
    zelvaneRegisterSavedBridgeSource();
    zelvaneInstallLightOperations();
    zelvaneInstallDiscoOperations();
    zelvaneInstallMainScreenGroups({
        .pimp = [](MainScreenState &state) -> std::unique_ptr<MainScreenPimpGroup> {
            return std::make_unique<MainScreenPimpOperations>(state);
        },
    });
}
