/*
 * Opens the effects page for a group and clears running effects before a bridge scene, each
 * through a replaceable hook held by the program, with a built-in course when none is set.
 */
#include "lights/group_screen_hooks.h"

#include "base/program.h"
#include "magic_zone/magic_zone_controller.h"
#include "main_state/main_screen_state.h"

#include <QPointer>

HueGroupScreenHooks &hueGroupScreenHooks() { return program().get<HueGroupScreenHooks>(); }

void hueOpenMultiMagicOneForGroup(MainScreenState &state, const GroupItemPtr &group)
{
    if (const auto &open = hueGroupScreenHooks().openMultiMagicOneForGroup) {
        open(state, group);
        return;
    }
    if (group)
        state.selectGroupTarget(group);
    state.setPage(main_pages::ambiances);
}

QCoro::Task<> huePrepareGroupScene(MainScreenState &state, GroupItemPtr group)
{
    // Copied, not referenced, so the callable outlives the wait even if the hook is replaced
    // meanwhile.
    if (const auto prepare = hueGroupScreenHooks().prepareHueGroupScene) {
        co_await prepare(state, std::move(group));
        co_return;
    }
    state.discoGroup().stopDiscoBpm();
    QPointer<MainScreenState> alive(&state);
    co_await state.ambiancesGroup().stopHybridAmby(QStringLiteral("scène Philips Hue"), true);
    // The state may have been destroyed during the wait.
    if (!alive)
        co_return;
    co_await zelvaneMagicZone().stopAndWait(QStringLiteral("scène Philips Hue"));
}
