#include "entry/screen_wiring.h"

#include "bridge_menu/bridge_menu_screen.h"
#include "main/screen_shell.h"
#include "wiring/feature_wiring.h"

void zelvaneWireScreens()
{
    zelvaneRegisterScreen(ZelvaneScreenId::bridgeMenu, [](const ZelvaneScreenContext &context) -> QWidget * {
        const bool embedded = bool(context.onHome);
        return new BridgeScreen(embedded, context.onHome, context.state);
    });
}

void zelvaneWireApp()
{
    zelvaneWireFeatures();
    zelvaneWireScreens();
}
