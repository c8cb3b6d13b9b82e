/*
 * Fills the shell's registry with functions, keyed by screen id, that build a screen or panel from
 * the context they are given. No widget is made while wiring: a lambda does its work when it is
 * called with a context. Where a screen takes a dereferenced state, light or group, its lambda
 * tests for that first and returns null if it is missing. Two editors and a name prompt go through
 * setters of their own instead of a screen id.
 */
#include "entry/screen_wiring.h"

#include "ambiance_screens/ambiances_page.h"
#include "ambiance_screens/create_ambiance_screen.h"
#include "ambiance_screens/desktop_ambiance_panel.h"
#include "ambiance_screens/hybrid_editor_screen.h"
#include "ambiances/ambiance_operations.h"
#include "auto/auto_page.h"
#include "bridge_menu/bridge_menu_screen.h"
#include "disco/disco_favorite_dialog.h"
#include "disco/disco_operations.h"
#include "disco/disco_page.h"
#include "light_screens/color_picker_screen.h"
#include "light_screens/dimmer_page.h"
#include "light_screens/group_detail_screen.h"
#include "light_screens/lights_groups_page.h"
#include "main/screen_shell.h"
#include "main_state/main_screen_state.h"
#include "notification_screens/notifications_screen.h"
#include "sync_screens/local_sync_screen.h"
#include "sync_screens/sync_screen.h"
#include "wiring/feature_wiring.h"

void zelvaneWireScreens()
{
    zelvaneRegisterScreen(ZelvaneScreenId::bridgeMenu, [](const ZelvaneScreenContext &context) -> QWidget * {
        // The home callback doubles as the layout flag: a context with onHome set gives embedded =
        // true, one with an empty onHome gives false.
        const bool embedded = bool(context.onHome);
        const BridgeMenuOptions options{.openHubPro = context.openHubPro};
        // The state is passed on without a test or a dereference, so a context that has none still
        // gets this screen, built with null.
        return new BridgeScreen(embedded, context.onHome, context.state, nullptr, options);
    });
    zelvaneRegisterScreen(ZelvaneScreenId::notifications, [](const ZelvaneScreenContext &context) -> QWidget * {
        const bool inDesktopPane = bool(context.onHome);
        return new NotificationsScreen(inDesktopPane, context.onHome);
    });
    // The return type has to be spelled out: the lambda returns nullptr on one path and a
    // ColorPickerScreen pointer on the other, from which no single type can be deduced.
    zelvaneRegisterScreen(ZelvaneScreenId::colorPicker, [](const ZelvaneScreenContext &context) -> QWidget * {
        // Both levels are tested, outer first, because the entry can be present while the light
        // inside it is null.
        if (!context.light || !context.light->light)
            return nullptr;
        return new ColorPickerScreen(*context.light, context.onLightScreenResult);
    });
    zelvaneRegisterScreen(ZelvaneScreenId::lightsAndGroupsPage, [](const ZelvaneScreenContext &context) -> QWidget * {
        if (!context.state)
            return nullptr;
        return new LightsGroupsPage(*context.state, context.onHome);
    });
    zelvaneRegisterScreen(ZelvaneScreenId::groupDetail, [](const ZelvaneScreenContext &context) -> QWidget * {
        // The order matters: context.group must be known to exist before its inner group is read.
        if (!context.state || !context.group || !context.group->group)
            return nullptr;
        GroupDetailOptions options;
        options.embedded = bool(context.onHome);
        options.onHome = context.onHome;
        options.onDeleted = context.group->onDeleted;
        // The options are a local used for the last time here, so their callbacks are moved
        // instead of copied.
        return new GroupDetailScreen(*context.state, context.group->group, std::move(options));
    });
    zelvaneRegisterScreen(ZelvaneScreenId::dimmersPage, [](const ZelvaneScreenContext &context) -> QWidget * {
        if (!context.state)
            return nullptr;
        return new DimmerPage(*context.state, context.onHome);
    });
    zelvaneInstallHybridAmbyEditor(zelvaneOpenHybridAmbyEditor);
    // The request arrives by value and is moved on, so the opener owns it; the state stays a
    // reference to the caller's object.
    zelvaneSetAmbianceEditorOpener([](MainScreenState &state, AmbianceEditorRequest request) {
        return openCreateAmbianceScreen(state, std::move(request));
    });
    // The page stands on the program's ambiance operations (a model with
    // another ambiances group gets the page's plain frame).
    zelvaneRegisterScreen(ZelvaneScreenId::ambiancesPage, [](const ZelvaneScreenContext &context) -> QWidget * {
        // The pointer form of dynamic_cast yields null for another type instead of throwing. The
        // state is tested first since ambiancesGroup() is called on it. The cast is only a test:
        // the page still receives the whole state.
        if (!context.state || !dynamic_cast<MainScreenAmbianceOperations *>(&context.state->ambiancesGroup()))
            return nullptr;
        return new AmbiancesPage(*context.state, context.onHome);
    });
    // The same test as for the page above, shared by the three desktop panels. They capture it by
    // value because this local ends with the function while the registered lambdas live on. A null
    // state gives false before ambiancesGroup() is reached.
    const auto withAmbiances = [](const ZelvaneScreenContext &context) {
        return context.state && dynamic_cast<MainScreenAmbianceOperations *>(&context.state->ambiancesGroup());
    };
    zelvaneRegisterScreen(ZelvaneScreenId::desktopAmbiancePanel,
                          [withAmbiances](const ZelvaneScreenContext &context) -> QWidget * {
                              return withAmbiances(context) ? new DesktopActiveAmbiancePanel(*context.state) : nullptr;
                          });
    zelvaneRegisterScreen(ZelvaneScreenId::desktopAmbianceSelectors,
                          [withAmbiances](const ZelvaneScreenContext &context) -> QWidget * {
                              return withAmbiances(context) ? new DesktopWebAmbianceSelectors(*context.state) : nullptr;
                          });
    zelvaneRegisterScreen(ZelvaneScreenId::desktopAmbianceDetails,
                          [withAmbiances](const ZelvaneScreenContext &context) -> QWidget * {
                              return withAmbiances(context) ? new DesktopCurrentAmbianceDetails(*context.state)
                                                            : nullptr;
                          });
    zelvaneRegisterScreen(ZelvaneScreenId::automationPage, [](const ZelvaneScreenContext &context) -> QWidget * {
        if (!context.state)
            return nullptr;
        return new AutoPage(*context.state, context.onHome);
    });
    // The disco's views stand on the program's disco operations (a model
    // whose disco group is another one gets the page's plain frame).
    const auto withDisco = [](const ZelvaneScreenContext &context) {
        // Testing the state first keeps discoGroup() from being called through null; a group of
        // another type makes the cast null and the result false.
        return context.state && dynamic_cast<MainScreenDiscoOperations *>(&context.state->discoGroup());
    };
    zelvaneRegisterScreen(ZelvaneScreenId::discoPage, [withDisco](const ZelvaneScreenContext &context) -> QWidget * {
        return withDisco(context) ? new DiscoPage(*context.state) : nullptr;
    });
    zelvaneRegisterScreen(ZelvaneScreenId::discoInlinePanel,
                          [withDisco](const ZelvaneScreenContext &context) -> QWidget * {
                              return withDisco(context) ? new DiscoInlinePanel(*context.state) : nullptr;
                          });
    // This screen and the account one below take nothing but the home callback, so they are built
    // even from a context without a state.
    zelvaneRegisterScreen(ZelvaneScreenId::localSyncPage, [](const ZelvaneScreenContext &context) -> QWidget * {
        return new HueLocalSyncScreen(context.onHome);
    });
    zelvaneRegisterScreen(ZelvaneScreenId::accountSyncPage, [](const ZelvaneScreenContext &context) -> QWidget * {
        return new ZelvaneSyncScreen(context.onHome);
    });
    // The state is used only to find the window handed to the dialog; the name is moved into it.
    zelvaneSetDiscoFavoriteNamePrompt([](MainScreenState &state, QString name) {
        return showDiscoFavoriteRenameDialog(zelvaneMainScreenWindow(state), std::move(name));
    });
}

// ZelvaneEngineCreate installs this before it queues zelvaneMain, and shutdown replaces it with
// null before Program::reset, so nothing may count on being wired again after that.
void zelvaneWireApp()
{
    zelvaneWireFeatures();
    zelvaneWireScreens();
}
