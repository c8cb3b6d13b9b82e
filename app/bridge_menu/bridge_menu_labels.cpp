/*
 * Turns the menu's state into the French wording of its cards, keeping no state and touching no
 * widget. The connection value picks the title, the status word and the action, while the saved
 * profiles supply the counts. statusDetail() takes the hub line as an argument, so the caller
 * builds it first with hubLine() from the profile it looked up. The kind in the action card tells
 * the caller what a tap must start, so wording and behaviour come from one decision.
 */
#include "bridge_menu/bridge_menu_labels.h"

namespace bridge_menu_labels {

namespace {
// The literals carry accents and middle dots, so they are decoded as UTF-8, not Latin-1.
QString u(const char *text) { return QString::fromUtf8(text); }
// French keeps the singular for 0 and 1: 0 gives "0 actif", 2 gives "2 actifs".
QString plural(int count) { return count >= 2 ? QStringLiteral("s") : QString(); }
} // namespace

int enabledCount(const QList<HuePrivateBridgeProfile> &saved)
{
    int count = 0;
    for (const HuePrivateBridgeProfile &profile : saved)
        count += profile.enabled ? 1 : 0;
    return count;
}

QString statusTitle(BridgeMenuConnection connection)
{
    switch (connection) {
    case BridgeMenuConnection::piloted:
        return u("HUB PILOTÉ");
    case BridgeMenuConnection::unreachable:
        return u("HUB INACCESSIBLE");
    case BridgeMenuConnection::awaitingTest:
        return u("CONNEXION À VÉRIFIER");
    case BridgeMenuConnection::notConnected:
        // Leaves the switch for the final return; without a default case the compiler can warn
        // when an enumerator is added.
        break;
    }
    return u("BRIDGE NON CONNECTÉ");
}

QString hubLine(const std::optional<HuePrivateBridgeProfile> &current, const std::optional<QString> &menuModel)
{
    // A current profile decides alone: menuModel is ignored even when that profile has no model.
    if (!current)
        return zelvaneHubTypeLabel(menuModel);
    const QString label = zelvaneHubTypeLabel(current->model);
    const QString custom = current->customName.trimmed();
    return custom.isEmpty() ? label : custom + u(" · ") + label;
}

QString statusDetail(const BridgeMenuState &state, const QString &hubLine)
{
    const BridgeMenuConnection connection = state.connection();
    if (connection == BridgeMenuConnection::notConnected)
        return state.statusText;
    const QString word = connection == BridgeMenuConnection::piloted       ? u("Piloté")
                         : connection == BridgeMenuConnection::unreachable ? u("Connexion impossible")
                                                                           : u("Vérification en cours");
    // Piloted, with 5 lights and 1 of 2 saved bridges enabled, the second line reads "Piloté · 5
    // lumière(s) · 1 Hub actif".
    const int enabled = enabledCount(state.savedBridges);
    return hubLine + u("\n") + word + u(" · ") + QString::number(state.lightCount) + u(" lumière(s) · ") +
           QString::number(enabled) + u(" Hub") + plural(enabled) + u(" actif") + plural(enabled);
}

ActionCard actionCard(const BridgeMenuState &state)
{
    switch (state.connection()) {
    case BridgeMenuConnection::piloted:
        return {ActionKind::goHome, u("ALLER À L’ACCUEIL"), u("Bridge connecté et prêt à utiliser.")};
    case BridgeMenuConnection::unreachable:
        return {ActionKind::savedBridges, u("MES BRIDGES"),
                u("Hub inaccessible. Vérifie son alimentation et son câble réseau, puis lance TESTER CE HUB dans "
                  "MES BRIDGES.")};
    case BridgeMenuConnection::awaitingTest:
        return {ActionKind::savedBridges, u("MES BRIDGES"),
                u("Connexion au Hub non vérifiée. Consulte MES BRIDGES pour tester la connexion.")};
    case BridgeMenuConnection::notConnected:
        break;
    }
    // An address made of blanks counts as none; the default card has kind none, which the screen
    // hides.
    if (state.bridgeIp.value_or(QString()).trimmed().isEmpty())
        return {};
    return {ActionKind::pair, u("ASSOCIER CE BRIDGE"), u("Appuie sur le bouton central du Bridge puis touche ici.")};
}

QString savedBridgesLine(const QList<HuePrivateBridgeProfile> &saved)
{
    if (saved.isEmpty())
        return u("Aucun Hub enregistré");
    const int enabled = enabledCount(saved);
    const int count = int(saved.size());
    return QString::number(enabled) + u(" actif") + plural(enabled) + u(" · ") + QString::number(count) + u(" Hub") +
           plural(count) + u(" enregistré") + plural(count);
}

QString connectionModeLabel(HueConnectionMode mode)
{
    switch (mode) {
    case HueConnectionMode::local:
        return u("Bridge Wi-Fi uniquement");
    case HueConnectionMode::remote:
        return u("API Hue distante uniquement");
    case HueConnectionMode::automatic:
        break;
    }
    return u("Automatique conseillé");
}

std::optional<QString> hubProTitle(const HueHubProOptions &options)
{
    // A Pro hub takes precedence: with migration backups present as well, the title is still "HUB
    // PRO".
    if (options.hasProHub)
        return u("HUB PRO");
    if (options.v2MigrationBackupCount > 0)
        return u("SAUVEGARDES DE MIGRATION");
    return std::nullopt;
}

} // namespace bridge_menu_labels
