#pragma once
// What the bridge menu's cards read from the menu's state: the status card's
// title and lines, the action card, the saved-bridges line and the
// connection mode's label. Pure functions; the screen shows them.
#include "bridge/bridge_profiles.h"
#include "bridge_menu/bridge_menu_controller.h"
#include "link/connection_mode.h"

#include <QList>
#include <QString>
#include <optional>

namespace bridge_menu_labels {

// How many saved bridges are enabled.
int enabledCount(const QList<HuePrivateBridgeProfile> &saved);

// "HUB PILOTÉ", "HUB INACCESSIBLE", "CONNEXION À VÉRIFIER", "BRIDGE NON CONNECTÉ".
QString statusTitle(BridgeMenuConnection connection);

// The hub line: the hub type label of the current profile's model (else of
// the menu's model), after the profile's custom name and " · " when it has one.
QString hubLine(const std::optional<HuePrivateBridgeProfile> &current, const std::optional<QString> &menuModel);

// The status card's second line: when paired, the hub line, a line break,
// the connection word, the light count and the active hubs; else the status.
QString statusDetail(const BridgeMenuState &state, const QString &hubLine);

enum class ActionKind { none, goHome, savedBridges, pair };
struct ActionCard {
    ActionKind kind = ActionKind::none;
    QString title;
    QString line;
};
// The accent card under the status, when paired or when an address is known.
ActionCard actionCard(const BridgeMenuState &state);

// "Aucun Hub enregistré" or "2 actifs · 3 Hubs enregistrés".
QString savedBridgesLine(const QList<HuePrivateBridgeProfile> &saved);

// "Automatique conseillé", "Bridge Wi-Fi uniquement", "API Hue distante uniquement".
QString connectionModeLabel(HueConnectionMode mode);

// The Hub Pro card's title, or nothing when the card is not shown.
std::optional<QString> hubProTitle(const HueHubProOptions &options);

} // namespace bridge_menu_labels
