#pragma once
// Mirrors a command the LAN controller ran on the main screen's records at
// once, before the lights are read again.
#include "local_sync/local_sync_service.h"

class MainScreenState;

// The reason given to the general OFF that another device's OFF of every
// light starts here.
inline const QString kSharedGeneralOffReason = QStringLiteral("OFF général reçu du contrôle partagé");

// "/lights/<id>/state" and "/groups/<id>/action" with "on" (a boolean) and
// "bri" (a number) in a JSON object body; group "0" is mirrored like any
// group, except that an OFF of it while an effect or show runs starts this
// device's general OFF instead. True when a record matched (the status line
// then says so). Anything else (another resource, a body that is no JSON
// object) changes nothing.
bool zelvaneApplySharedCommand(MainScreenState &state, const HueLocalSyncCommand &command);

// True while something runs on the lights besides plain commands (an
// ambiance or effect, the disco, the shared effect engine, the colour
// animation).
