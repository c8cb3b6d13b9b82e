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
#include "main/material_icons.h"
#include "main/navigator_widget.h"

#include <QWidget>
#include <functional>

class MainScreenState;

// ---- The screens the shell opens --------------------------------------------

enum class ZelvaneScreenId {
    bridgeMenu,
};

struct ZelvaneScreenContext {
    // Set: the screen is embedded (a page of the main screen or a screen of
    // the wide frame's centre) and this is its home action. Unset: pushed
    // full screen.
    std::function<void()> onHome;
    // The main screen's model, when the main screen builds the screen as one
    // of its pages.
    MainScreenState *state = nullptr;
};

using ZelvaneScreenBuilder = std::function<QWidget *(const ZelvaneScreenContext &)>;

// Registers (or replaces) the builder of a screen.
void zelvaneRegisterScreen(ZelvaneScreenId id, ZelvaneScreenBuilder builder);
// A new screen from its builder; null when none is registered.
QWidget *zelvaneBuildScreen(ZelvaneScreenId id, const ZelvaneScreenContext &context);
// The model of the main screen a screen pushed full screen sits over (a
// route below it on its navigator), or null.
MainScreenState *zelvaneMainScreenStateUnder(const QWidget *screen);

// ---- The frame of a screen pushed full screen ---------------------------------

// The app header at the top of `screen`; a tap on its title runs `onTitleTap`.
QWidget *zelvaneScreenHeader(QWidget *screen, std::function<void()> onTitleTap);
// The phone bottom bar with its first item marked; a tap opens that item's
// main page.
QWidget *zelvaneScreenBottomBar(QWidget *screen);
// The navigation drawer over `screen`, opened by the header's menu button.
void zelvaneAddScreenDrawer(QWidget *screen);
