/*
 * Supplies the idle behaviour of the main screen's groups and keeps the makers that replace them.
 * Each base coroutine ends at once without touching the model, so awaiting one on an idle group
 * costs nothing. The makers sit in one record held by the program, which the installer merges into
 * and `MainScreenState` reads in its constructor; installing later doesn't change a model that
 * already exists.
 */
#include "main_state/main_screen_groups.h"

#include "base/program.h"
#include "main_state/bridge_link.h"

namespace {
struct GroupMakers {
    MainScreenGroupMakers makers;
};
} // namespace

QCoro::Task<> MainScreenLightsGroup::loadHueDimmersFromBridge(QString, QString, bool) { co_return; }
QCoro::Task<> MainScreenAmbiancesGroup::loadHueScenesFromBridge(QString, QString, bool) { co_return; }
QCoro::Task<> MainScreenAmbiancesGroup::randomHueAmbiance() { co_return; }
QCoro::Task<> MainScreenAmbiancesGroup::stopHybridAmby(QString, bool) { co_return; }
QCoro::Task<> MainScreenAmbiancesGroup::applyAmbiance(AmbianceItemPtr) { co_return; }
QCoro::Task<> MainScreenAmbiancesGroup::prepareHueGroupScene(GroupItemPtr) { co_return; }
QCoro::Task<> MainScreenAutomationGroup::checkAutomationRules() { co_return; }
QCoro::Task<> MainScreenAutomationGroup::handleExternalGeneralOff(QString) { co_return; }
QCoro::Task<> MainScreenDiscoGroup::toggleDiscoBpm(bool, bool) { co_return; }

void zelvaneInstallMainScreenGroups(const MainScreenGroupMakers &makers)
{
    MainScreenGroupMakers &installed = program().get<GroupMakers>().makers;
    // An empty maker means "keep what is installed": installing lights, then disco alone, leaves
    // both set.
    if (makers.bridgeLink)
        installed.bridgeLink = makers.bridgeLink;
    if (makers.lights)
        installed.lights = makers.lights;
    if (makers.ambiances)
        installed.ambiances = makers.ambiances;
    if (makers.disco)
        installed.disco = makers.disco;
    if (makers.automation)
        installed.automation = makers.automation;
    if (makers.pimp)
        installed.pimp = makers.pimp;
}

const MainScreenGroupMakers &zelvaneMainScreenGroupMakers() { return program().get<GroupMakers>().makers; }
