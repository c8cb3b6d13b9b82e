// The bridge menu's cards as they read the menu's state.
#include "bridge_menu/bridge_menu_labels.h"

#include <gtest/gtest.h>

namespace {
// Checks the texts and action kinds that bridge_menu_labels derives from a BridgeMenuState or from
// saved profiles, by calling its functions directly and comparing return values. The two builders
// below supply profiles and states with fixed values, so a table row varies just the input that
// decides its expected French text. Expected literals pass through this UTF-8 conversion so that
// accents and typographic apostrophes compare exactly with the QString results.
QString q(const char *text) { return QString::fromUtf8(text); }

// Profiles built here share one address and key and differ by `enabled` alone, so the counts
// tested below go by list entries and not by distinct addresses.
HuePrivateBridgeProfile profile(bool enabled)
{
    HuePrivateBridgeProfile p;
    p.ip = q("192.168.77.50");
    p.applicationKey = q("k");
    p.enabled = enabled;
    return p;
}

// With address and key both set, `lastTestOk` alone picks the derived state: true gives piloted,
// false unreachable, and nullopt a connection still to be checked. The saved list stays empty,
// hence "0 Hub actif" in the details.
BridgeMenuState paired(std::optional<bool> lastTestOk)
{
    BridgeMenuState state;
    state.bridgeIp = q("192.168.77.50");
    state.applicationKey = q("key");
    state.lastTestOk = lastTestOk;
    state.lightCount = 3;
    return state;
}

TEST(BridgeMenuLabels, StatusAndActionByDerivedState)
{
    BridgeMenuState none;
    none.statusText = q("Appuie sur le bouton central du Bridge (12 s)…");
    // No status text is set here, so the detail falls back to "Non connecté"; the address without
    // a key is what turns the action into pairing.
    BridgeMenuState addressOnly;
    addressOnly.bridgeIp = q("192.168.77.50");
    const struct {
        const char *name;
        BridgeMenuState state;
        const char *title;
        const char *detail;
        bridge_menu_labels::ActionKind action;
        const char *actionTitle;
    } cases[] = {
        {"piloted", paired(true), "HUB PILOTÉ", "Hue V2\nPiloté · 3 lumière(s) · 0 Hub actif",
         bridge_menu_labels::ActionKind::goHome, "ALLER À L’ACCUEIL"},
        {"unreachable", paired(false), "HUB INACCESSIBLE", "Hue V2\nConnexion impossible · 3 lumière(s) · 0 Hub actif",
         bridge_menu_labels::ActionKind::savedBridges, "MES BRIDGES"},
        {"awaiting", paired(std::nullopt), "CONNEXION À VÉRIFIER",
         "Hue V2\nVérification en cours · 3 lumière(s) · 0 Hub actif", bridge_menu_labels::ActionKind::savedBridges,
         "MES BRIDGES"},
        {"not connected, the status shown", none, "BRIDGE NON CONNECTÉ",
         "Appuie sur le bouton central du Bridge (12 s)…", bridge_menu_labels::ActionKind::none, ""},
        {"an address, no key", addressOnly, "BRIDGE NON CONNECTÉ", "Non connecté",
         bridge_menu_labels::ActionKind::pair, "ASSOCIER CE BRIDGE"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(bridge_menu_labels::statusTitle(c.state.connection()), q(c.title));
        EXPECT_EQ(bridge_menu_labels::statusDetail(c.state, q("Hue V2")), q(c.detail));
        const auto action = bridge_menu_labels::actionCard(c.state);
        EXPECT_EQ(action.kind, c.action);
        EXPECT_EQ(action.title, q(c.actionTitle));
    }
}

TEST(BridgeMenuLabels, PluralsFollowTheCounts)
{
    const struct {
        QList<HuePrivateBridgeProfile> saved;
        const char *savedLine;
        const char *activeHubs;
    } cases[] = {
        {{}, "Aucun Hub enregistré", "0 Hub actif"},
        {{profile(true)}, "1 actif · 1 Hub enregistré", "1 Hub actif"},
        {{profile(true), profile(false)}, "1 actif · 2 Hubs enregistrés", "1 Hub actif"},
        {{profile(true), profile(true), profile(false)}, "2 actifs · 3 Hubs enregistrés", "2 Hubs actifs"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(bridge_menu_labels::savedBridgesLine(c.saved), q(c.savedLine));
        // Active and total counts take their plurals separately, and zero counts as singular: one
        // enabled profile out of two gives "1 actif · 2 Hubs enregistrés" but "1 Hub actif" in the
        // status detail.
        BridgeMenuState state = paired(true);
        state.savedBridges = c.saved;
        EXPECT_TRUE(bridge_menu_labels::statusDetail(state, q("Hub")).endsWith(q(c.activeHubs)))
            << bridge_menu_labels::statusDetail(state, q("Hub")).toStdString();
    }
}

TEST(BridgeMenuLabels, HubLineModeLabelAndHubProTitle)
{
    HuePrivateBridgeProfile named = profile(true);
    named.model = q("V2");
    // The blanks must be trimmed from the custom name, and the profile's own model V2 wins over
    // the "PRO" argument, which serves when there is no profile.
    named.customName = q("  Salon  ");
    EXPECT_EQ(bridge_menu_labels::hubLine(named, q("PRO")), q("Salon · ") + zelvaneHubTypeLabel(q("V2")));
    named.customName.clear();
    EXPECT_EQ(bridge_menu_labels::hubLine(named, q("PRO")), zelvaneHubTypeLabel(q("V2")));
    EXPECT_EQ(bridge_menu_labels::hubLine(std::nullopt, q("PRO")), zelvaneHubTypeLabel(q("PRO")));

    EXPECT_EQ(bridge_menu_labels::connectionModeLabel(HueConnectionMode::automatic), q("Automatique conseillé"));
    EXPECT_EQ(bridge_menu_labels::connectionModeLabel(HueConnectionMode::local), q("Bridge Wi-Fi uniquement"));
    EXPECT_EQ(bridge_menu_labels::connectionModeLabel(HueConnectionMode::remote), q("API Hue distante uniquement"));

    EXPECT_FALSE(bridge_menu_labels::hubProTitle({}).has_value());
    // A Pro hub takes precedence over migration backups, so two backups do not change this title.
    EXPECT_EQ(bridge_menu_labels::hubProTitle({.hasProHub = true, .v2MigrationBackupCount = 2}), q("HUB PRO"));
    EXPECT_EQ(bridge_menu_labels::hubProTitle({.v2MigrationBackupCount = 1}), q("SAUVEGARDES DE MIGRATION"));
}

} // namespace
