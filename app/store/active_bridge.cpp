/*
 * Reads the active bridge's stored texts afresh at each call and narrows them to what a connection
 * needs.
 */
#include "store/active_bridge.h"

#include "store/preference_keys.h"
#include "store/preferences.h"

ActiveBridge zelvaneActiveBridge()
{
    return ActiveBridge{.id = hueGetString(zelvane_keys::kBridgeId),
                        .address = hueGetString(zelvane_keys::kBridgeIp),
                        .key = hueGetString(zelvane_keys::kApplicationKey)};
}

std::optional<ActiveBridgeAccess> zelvaneActiveBridgeAccess()
{
    const ActiveBridge stored = zelvaneActiveBridge();
    const QString address = stored.address.value_or(QString()).trimmed();
    const QString key = stored.key.value_or(QString()).trimmed();
    // Tested after trimming, so an address of spaces counts as missing. A missing id does not
    // matter here.
    if (address.isEmpty() || key.isEmpty())
        return std::nullopt;
    return ActiveBridgeAccess{address, key};
}
