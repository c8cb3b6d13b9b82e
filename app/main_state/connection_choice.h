#pragma once
// Choosing the connection mode, and what the main screen's connection card
// shows of it (texts and colours as data; the card and the dialogs are
// screens in main/).
//
// Both choosers apply a mode the same way (`zelvaneApplyConnectionMode`):
// the mode in force, the route preference, LAN sharing and the stored word.
#include "link/argb_color.h"
#include "link/connection_mode.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QString>
#include <functional>
#include <optional>

class MainScreenState;

// LAN sharing runs only in the local mode and only while the user's sharing
// switch ("zelvane_local_sync_enabled_v1", absent: off) is on.
bool zelvaneLocalSharingWanted(HueConnectionMode mode);

// Applies a chosen mode:
// 1. sets `zelvaneConnectionMode` and the route preference (`local`: the
//    relay is no longer tried first; `remote`: the relay first for a while;
//    `automatic`: unchanged), inside one update of `state` when one is given,
//    and tells the route status's observers;
// 2. switches LAN sharing to `zelvaneLocalSharingWanted(mode)` (the stored
//    switch itself is left as it is), so that leaving the local mode never
//    leaves sharing on with an executor that refuses every command;
// 3. stores the mode's word under "hue_connection_mode" and waits until it
//    is on disk.
QCoro::Task<> zelvaneApplyConnectionMode(HueConnectionMode mode, QPointer<MainScreenState> state = {});

// "GÉRER MES BRIDGES" of the main screen's chooser: opens the bridge menu
// (page 7 in a wide window, the bridge screen otherwise). Installed by the
// wiring of the bridge menu; until then the request does nothing.
using ZelvaneManageBridgesHook = std::function<void(MainScreenState &state, int windowWidth)>;
void zelvaneSetManageBridgesHook(ZelvaneManageBridgesHook hook);
void zelvaneRequestManageBridges(MainScreenState &state, int windowWidth);

// The card's texts for each mode.
QString connectionModeTitle(HueConnectionMode mode);
QString connectionModeFirstLine(HueConnectionMode mode);
// "→ " and the route that answered last ("Bridge Wi-Fi", "API distante", or
// the pipeline's label as it is, "Aucune commande" at start), with " · " and
// its milliseconds when known.
// While the bridge is said unreachable: "→ Bridge Wi-Fi · injoignable" (or
// "→ API distante · injoignable" when the relay answered last), never a
// latency measured before.
QString connectionRouteLine(bool bridgeUnreachable = false);
// The two lines joined by a line break.
QString connectionModeSubtitle(HueConnectionMode mode);
// Orange in the remote mode, cyan otherwise.
ArgbColor connectionModeColor(HueConnectionMode mode);

inline constexpr ArgbColor kConnectionCyan{0xFF18FFFFu};
inline constexpr ArgbColor kConnectionOrange{0xFFFFAB40u};
inline constexpr ArgbColor kConnectionHubGreen{0xFF69F0AEu};
inline constexpr ArgbColor kConnectionBoardBackground{0xFF111218u};

// The active hub: its saved profile's hub type, or the type of the stored
// model without a profile; a custom name goes first ("Salon · Hub V2").
QString connectionHubLabel();
// "HUB ACTIF : " + hub label + " · " + address, while an address is stored
// ("HUB INJOIGNABLE : " while the bridge does not answer).
std::optional<QString> connectionActiveHubLine(bool bridgeUnreachable = false);

// Everything the card shows, for the mode in force.
struct ConnectionCardContent {
    HueConnectionMode mode = HueConnectionMode::automatic;
    QString title;
    QString firstLine;
    QString routeLine;
    ArgbColor color;
    std::optional<QString> activeHubLine;
    bool bridgeUnreachable = false;
};
ConnectionCardContent connectionCardContent(bool bridgeUnreachable = false);
