#pragma once
// Proof from a bridge's answer that a command did what was asked. None of
// these throws: anything unexpected (not JSON, another shape) is "not
// confirmed".
#include "link/hue_json.h"

#include <QString>

// The v1 answer holds no error entry and a success entry whose
// "/lights/<id>/state/on" is exactly `on`; or it is the CLIP v2 routed marker
// [{"success":{"v2":true}}].
bool hueUserPowerConfirmed(const QString &answer, const QString &lightId, bool on);
// The v1 form only (the routed marker does not count).
bool restDiscoResponseConfirmed(const QString &answer, const QString &lightId, bool on);
// No error entry, and a success entry that names the scene for
// "/groups/<group>/action/scene" or is the routed marker.
bool hueSceneRecallConfirmed(const QString &answer, const QString &groupId, const QString &sceneId);
// A CLIP v2 PUT answer without errors whose data names the scene.
bool hueSceneV2RecallConfirmed(const HueJson &answer, const QString &v2SceneId);
