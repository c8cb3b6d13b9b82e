#pragma once
// An ambiance applied to one group from the group screen: what its picker
// lists, and the application itself.
//
// A palette gives each member light one of its colours, light by light; it
// counts only when the bridge confirmed every light, and the walk stops at a
// general OFF or a change of bridge. A scene ambiance recalls the scenes
// that concern the group, each confirmed by the bridge's answer; the recall
// stops, silent, when a general OFF, a change of bridge or of its stored
// address or key, or the screen moving on makes it stale.
#include "link/ambiance_item.h"
#include "link/group_item.h"
#include "link/light_item.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <functional>

// The picker's two lists, in the order of `ambiances`: the ambiances without
// a scene (personal ambiances and palettes), and the scene ambiances with a
// recall for the group (none for a group without id).
struct HueGroupAmbianceLists {
    AmbianceList personal;
    AmbianceList scenes;
};
HueGroupAmbianceLists hueGroupAmbianceLists(const AmbianceList &ambiances, const GroupItem &group,
                                            const LightList &groupLights);

struct HueGroupAmbianceRun {
    GroupItemPtr group;
    // The group's member lights, in the order of the lights list.
    LightList groupLights;
    // The screen is still shown and still on `group`.
    std::function<bool()> shown;
    // Stops what runs on the lights before a scene (disco, hybrid ambiance,
    // the shared effect).
    std::function<QCoro::Task<>(GroupItemPtr group)> prepareScene;
};

struct HueGroupAmbianceOutcome {
    // The bridge confirmed the whole ambiance.
    bool applied = false;
    // Palette: lights the bridge confirmed, out of the group's.
    int confirmed = 0;
    int total = 0;
    // What the screen says (empty: nothing, the run went stale).
    QString message;
    // Why a scene failed: "HUE_SCENE_UNAVAILABLE", "HUE_SCENE_REFUSED" or
    // the request's failure (empty otherwise).
    QString code;
};

// "Impossible d’appliquer <name>".
QString hueGroupAmbianceFailureText(const QString &ambianceName);

QCoro::Task<HueGroupAmbianceOutcome> applyAmbianceToGroup(AmbianceItemPtr ambiance, HueGroupAmbianceRun run);
