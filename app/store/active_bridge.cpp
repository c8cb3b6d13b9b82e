#include "store/active_bridge.h"

#include "store/preference_keys.h"
#include "store/preferences.h"

ActiveBridge zelvaneActiveBridge()
{
    return ActiveBridge{.id = hueGetString(zelvane_keys::kBridgeId),
                        .address = hueGetString(zelvane_keys::kBridgeIp),
                        .key = hueGetString(zelvane_keys::kApplicationKey)};
}
