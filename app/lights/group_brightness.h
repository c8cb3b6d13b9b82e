#pragma once
// The brightness bar of one group, or of all lights, as the main screen's
// model sees it: what it shows, its local preview while dragged, and its
// commit coalescer, kept per group (by bridge id, or name for a local group)
// across the refreshes that replace the group records.
#include "lights/brightness_coalescer.h"
#include "link/group_item.h"
#include "link/light_item.h"

#include <QString>

class MainScreenState;

inline const QString kHueAllLightsBrightnessKey = QStringLiteral("all-lights-brightness");

struct HueGroupBrightnessFigures {
    // The bar's lights: all lights, or the group's members in the order of
    // the lights list.
    LightList lights;
    // Their mean brightness, lit or not; 1 without lights.
    double value = 1;
    bool enabled = false;
    bool isGlobal = false;
};
HueGroupBrightnessFigures hueGroupBrightnessFigures(const MainScreenState &state, const GroupItemPtr &group);

// The key a bar keeps its state under.
QString hueGroupBrightnessKey(const GroupItemPtr &group);

// A drag's preview, in one state update: the bar's lights at `percent` and
// on, the groups' and the house's "some light on", the target moved to the
// bar's group (or all lights, with the whole-house value); then the running
// effect on that group takes the brightness too.
void previewGroupBrightness(MainScreenState &state, const GroupItemPtr &group, double percent);

// The bar's coalescer for `group` (none: all lights), made at first use with
// the preview above and the brightness command as its commit; a failed
// commit says "Erreur de connexion Hue" on the status line. The group is
// looked up again at each change and commit, so a refresh that replaced its
// record is followed.
HueBrightnessCoalescer &hueGroupBrightnessCoalescer(MainScreenState &state, const GroupItemPtr &group);
