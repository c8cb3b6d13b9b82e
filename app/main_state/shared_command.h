#pragma once
// Applies a LAN shared command (a CLIP v1 light or group state change) to the
// main screen's records at once, before the lights are read again.
#include "local_sync/local_sync_service.h"

class MainScreenState;

// "/lights/<id>/state" and "/groups/<id>/action" PUTs with "on" and "bri";
// true when a record changed. Anything else (another resource, a body that is
// no JSON object) changes nothing.
bool zelvaneApplySharedCommand(MainScreenState &state, const HueLocalSyncCommand &command);
