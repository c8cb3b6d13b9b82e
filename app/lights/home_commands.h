#pragma once
// The home pages' whole-house and group commands: the phone power button,
// the desktop all-lights toggle and the desktop group panels' brighter and
// darker steps. They show the new state at once and then send it through
// the light operations (light_commands.h) or, for the steps, one PUT per
// light.
#include "link/group_item.h"

#include <QCoro/QCoroTask>

class MainScreenState;

// The phone power button: ON when no loaded light is on, else OFF. The
// target becomes all lights and every light, group and `anyLightOn` shows
// the new state at once; then the whole-house command runs (the general OFF
// first for OFF).
QCoro::Task<> toggleMainboardPower(MainScreenState &state);

// The desktop all-lights toggle: OFF when lights are loaded and all are on,
// else ON. For OFF the general OFF runs first; then the state shows at once
// and, with a stored bridge, the whole-house command runs.
QCoro::Task<> desktopToggleAllLights(MainScreenState &state);

// "Plus clair" (+10) and "Plus sombre" (-10) of a group panel: the group's
// loaded lights take the stepped percent and switch on at once; with a
// stored bridge each gets a PUT {"on": true, "bri": ...} in turn. A light
// the bridge does not confirm goes back to what it showed before the step,
// and the status line says how many confirmed.
QCoro::Task<> desktopAdjustGroupBrightness(MainScreenState &state, GroupItemPtr group, int step);
