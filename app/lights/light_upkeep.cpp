#include "lights/light_upkeep.h"

#include "main_state/main_screen_state.h"

QCoro::Task<HueBridgeEditResult> renameZelvaneLightOnBridge(LightItemPtr, QString)
{
    co_return HueBridgeEditResult{false, QStringLiteral("Renommage impossible")};
}

QCoro::Task<HueBridgeEditResult> deleteZelvaneLightOnBridge(LightItemPtr)
{
    co_return HueBridgeEditResult{false, QStringLiteral("Suppression impossible")};
}

QCoro::Task<bool> renameLightFromMain(MainScreenState &, LightItemPtr, QString) { co_return false; }

QCoro::Task<bool> deleteLightFromMain(MainScreenState &, LightItemPtr, HueConfirmLightDelete) { co_return false; }

QCoro::Task<bool> renameHueGroup(MainScreenState &, GroupItemPtr, QString) { co_return false; }

GroupItemPtr createHueGroup(MainScreenState &, QString) { return {}; }

QCoro::Task<> searchHueNewLight(MainScreenState &) { co_return; }
