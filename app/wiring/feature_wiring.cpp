#include "wiring/feature_wiring.h"

#include "bridge/bridge_profiles.h"
#include "lights/light_commands.h"
#include "local_sync/local_sync_service.h"
#include "magic_zone/magic_zone_controller.h"
#include "sync/sync_schedule.h"

void zelvaneWireFeatures()
{
    hueAddLocalSyncInterceptor();
    zelvaneAddMagicZoneCommandObserver();
    zelvaneScheduleSyncOnSyncedWrites();
    zelvaneRegisterSavedBridgeSource();
    zelvaneInstallLightOperations();
}
