#pragma once
// The operations of the main screen that the group screen hands a group to
// and that another feature provides: "ZADAZ AZIVA DIV" for one group, and
// the preparation of a bridge scene (the running shows stopped). Start-up
// wiring installs them; until it does, the group screen uses the fallbacks
// below.
#include "link/group_item.h"

#include <QCoro/QCoroTask>
#include <functional>

class MainScreenState;

struct HueGroupScreenHooks {
    // Adds the group to the "ZADAZ AZIVA DIV" selection and shows its panel.
    // Unset: the group becomes the target and the ambiances page shows.
    std::function<void(MainScreenState &state, const GroupItemPtr &group)> openMultiMagicOneForGroup;
    // Completes once the disco, a running hybrid ambiance and the shared
    // effect are stopped. Unset: the same through the model's groups and the
    // engine's own stop.
    std::function<QCoro::Task<>(MainScreenState &state, GroupItemPtr group)> prepareHueGroupScene;
};

// The program's hooks (reset with the program).
HueGroupScreenHooks &hueGroupScreenHooks();

// The hooks, or their fallbacks.
void hueOpenMultiMagicOneForGroup(MainScreenState &state, const GroupItemPtr &group);
QCoro::Task<> huePrepareGroupScene(MainScreenState &state, GroupItemPtr group);
