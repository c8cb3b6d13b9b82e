#pragma once
// The shell as the screens see it, in one header: the registry through which
// the main screen and its menus open the screens, the navigation between
// screens and main pages, the frame of a screen pushed full screen (app
// header, navigation drawer, bottom bar), and the shared pieces a screen
// shows (icons, the connection card, the connection-mode chooser, dialogs).
// A screen includes nothing else of app/main, and app/main includes no
// screen: the screens are registered at start-up (app/entry).
#include "main/connection_card_widget.h"
#include "main/connection_mode_dialog.h"
#include "main/main_routes.h"
#include "main/model_refresh.h"
#include "main/material_icons.h"
#include "main/navigator_widget.h"
#include "link/argb_color.h"
#include "link/group_item.h"
#include "link/hue_current_state.h"
#include "link/light_item.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

class MainScreenState;

// ---- The screens the shell opens --------------------------------------------

enum class ZelvaneScreenId {
    bridgeMenu,
    // A light's colour, white and intensity (a light screen).
    colorPicker,
    // Main pages built by the features: page 1 (lights and groups) and
    // page 4 (the remotes).
    lightsAndGroupsPage,
    dimmersPage,
    // Page 3 (the automation).
    automationPage,
    // The screen of one group (over the main screen's model).
    groupDetail,
    // The recent notifications (pushed, or in the wide frame's centre).
    notifications,
    // Page 5, the disco, and its variant for the wide home's ambiance pane
    // (built with the main screen's model).
    discoPage,
    discoInlinePanel,
    // Page 2, the ambiances.
    ambiancesPage,
    // The wide home's ambiance views (built with the main screen's model):
    // the "AMBIANCE ACTIVE" panel's content, the row of the effect and
    // scene pickers, and the details of what runs.
    desktopAmbiancePanel,
    desktopAmbianceSelectors,
    desktopAmbianceDetails,
    // Page 8, the LAN sharing, and page 9, the account sync (embedded with
    // `onHome`, else pushed full screen).
    localSyncPage,
    accountSyncPage,
};

// What a light screen is opened on: the light (the caller's own record,
// changed in place), the colour it shows first, and the main screen's
// rename and delete operations when the opener has them.
struct ZelvaneLightScreenArguments {
    LightItemPtr light;
    ArgbColor initialColor;
    std::function<QCoro::Task<>(LightItemPtr light, QString newName)> renameLight;
    std::function<QCoro::Task<bool>(LightItemPtr light)> deleteLight;
};

// What a light screen closed with: the colour the user confirmed (the lamp
// took it), the light deleted, or nothing (closed, "RETOUR", a navigation).
struct ZelvaneLightScreenResult {
    std::optional<ArgbColor> color;
    std::optional<ZelvaneLampActionResult> action;
};

// What a group screen is opened on: the group (the model's own record), and
// who hears of the group it deleted before it closes.
struct ZelvaneGroupScreenArguments {
    GroupItemPtr group;
    std::function<void(GroupItemPtr deleted)> onDeleted;
};

struct ZelvaneScreenContext {
    // Set: the screen is embedded (a page of the main screen or a screen of
    // the wide frame's centre) and this is its home action. Unset: pushed
    // full screen.
    std::function<void()> onHome;
    // The main screen's model, when the main screen builds the screen as one
    // of its pages.
    MainScreenState *state = nullptr;
    // A light screen's light and operations.
    std::optional<ZelvaneLightScreenArguments> light;
    // A group screen's group.
    std::optional<ZelvaneGroupScreenArguments> group;
    // The bridge menu opens its Hub Pro page once loaded.
    bool openHubPro = false;
    // A light screen reports here what it closes with, once, before it goes.
    std::function<void(const ZelvaneLightScreenResult &)> onLightScreenResult;
};

using ZelvaneScreenBuilder = std::function<QWidget *(const ZelvaneScreenContext &)>;

// Registers (or replaces) the builder of a screen.
void zelvaneRegisterScreen(ZelvaneScreenId id, ZelvaneScreenBuilder builder);
// A new screen from its builder; null when none is registered.
QWidget *zelvaneBuildScreen(ZelvaneScreenId id, const ZelvaneScreenContext &context);
// The model of the main screen a screen pushed full screen sits over (a
// route below it on its navigator), or null.
MainScreenState *zelvaneMainScreenStateUnder(const QWidget *screen);
// The window that shows the main screen of `state` (a dialog's parent for
// the model's own operations), or null when no window shows it.
QWidget *zelvaneMainScreenWindow(const MainScreenState &state);

// Pushes the light screen `id` full screen over `context` and completes when
// it has gone, with what it closed with (nothing when no screen is
// registered or there is no route stack).
QCoro::Task<ZelvaneLightScreenResult> zelvaneOpenLightScreen(QPointer<QWidget> context, ZelvaneScreenId id,
                                                             ZelvaneLightScreenArguments arguments);
// Closes the page that shows `screen` on its navigator (a screen closing
// itself); false when it is no route of one.
bool zelvaneCloseScreen(QWidget *screen);

// ---- The frame of a screen pushed full screen ---------------------------------

// The app header at the top of `screen`; a tap on its title runs `onTitleTap`.
QWidget *zelvaneScreenHeader(QWidget *screen, std::function<void()> onTitleTap);
// The phone bottom bar with item `current` marked (0: home, 1: lights, ...);
// a tap opens that item's main page.
QWidget *zelvaneScreenBottomBar(QWidget *screen, int current = 0);
// The navigation drawer over `screen`, opened by the header's menu button.
void zelvaneAddScreenDrawer(QWidget *screen);
