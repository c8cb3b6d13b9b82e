#include "store/preference_keys.h"
#include "main/startup.h"

#include "link/connection_mode.h"
#include "diagnostics/notifications.h"
#include "local_sync/local_device_id.h"
#include "local_sync/local_sync_service.h"
#include "localization/published_texts.h"
#include "main_state/connection_choice.h"
#include "pimp/pimp_colors.h"
#include "base/async.h"
#include "store/credential_protection.h"
#include "store/preferences.h"
#include "sync/account_sync.h"

LocalSyncStartParameters zelvaneLocalSyncStartParameters()
{
    PreferenceStore &store = zelvanePrefs();
    LocalSyncStartParameters start;
    start.enabled = zelvaneLocalSharingWanted(hueConnectionModeFromStored(hueGetString(kHueConnectionModeKey)));
    start.deviceName =
        store.getString(zelvane_keys::kDeviceName).value_or(QStringLiteral("Appareil Zelvane"));
    // The group is the bridge that the devices share: its id, else its
    // address (read as stored, without the legacy copies).
    const std::optional<QString> bridgeId = store.getString(zelvane_keys::kBridgeId);
    const std::optional<QString> bridgeIp = store.getString(zelvane_keys::kBridgeIp);
    if (bridgeId && !bridgeId->isEmpty())
        start.groupKey = *bridgeId;
    else if (bridgeIp && !bridgeIp->isEmpty())
        start.groupKey = *bridgeIp;
    else
        start.groupKey = QStringLiteral("zelvane-local");
    return start;
}

QCoro::Task<> zelvaneMain(StartupOptions options)
{
    // A desktop window has no orientation to lock to portrait.

    if (!zelvanePrefsOpen())
        zelvaneOpenPreferences(options.preferencePath.isEmpty() ? zelvaneDefaultPreferencePath()
                                                                : options.preferencePath);

    // The journal takes over the program's problem reports, and stored error
    // and warning notifications move into it.
    co_await zelvaneStartNotifications();

    // The key that opens the stored credentials (bridge keys, account token)
    // is fetched once, before anything reads them.
    co_await zelvaneEnsureCredentialProtection();

    PublishedTexts::instance().initialize(zelvanePrefs());

    hueLoadStoredPimpOnColor();

    hueLocalSync().setCommandExecutor(&hueLocalSyncCommandExecutor);

    const QString deviceId = co_await zelvaneEnsureLocalDeviceId();

    const LocalSyncStartParameters sharing = zelvaneLocalSyncStartParameters();
    zelvaneSpawn(hueLocalSync().initialize(deviceId, sharing.deviceName, sharing.enabled, sharing.groupKey),
                 "LAN sharing start");

    if (options.prepareApp)
        co_await options.prepareApp();
    if (options.showApp)
        options.showApp();

    zelvaneStartSyncRequestPolling();
}
