#pragma once
// The disco's light choice: the taps of its chips and tabs and what its
// header reads. A chip tap changes the disco's own selection and, in the same
// state update, the main screen's one current target (with its older mirror
// and its label), so that the home page names the same target. A tap neither
// starts, stops nor restarts a show: a running show reads its targets at its
// next beat.
#include "link/hue_current_state.h"

#include <QString>

class MainScreenState;

// A group's chip: adds the group to the targeted groups (single lights are
// dropped), or removes it; removing the last one targets all lights again.
void selectDiscoGroupChip(MainScreenState &state, const QString &group);
// A light's chip: the same with single lights (targeted groups are dropped).
void selectDiscoLightChip(MainScreenState &state, const QString &light);
// "ALL LIGHTS": all lights, both name sets emptied; it never toggles off.
void selectDiscoAllLightsChip(MainScreenState &state);
// The LAMPES (true) or GROUPES tab; the selection is not changed.
void showDiscoTargetTab(MainScreenState &state, bool lights);

// The header's right side: "ALL" while all lights are targeted, else the
// number of names targeted on the shown tab, "/" and the number of lights or
// groups listed (a name no longer listed is still counted).
QString discoGroupSelectorCount(bool allLights, const HueNameSet &shownNames, qsizetype listed);
