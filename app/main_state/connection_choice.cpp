/*
 * Applies a chosen connection mode and turns the current mode, route and stored bridge into the
 * French texts and colour of the connection card. A mode change goes first to the live route, then
 * to the status listeners, the local sharing service and the stored preferences. The text
 * functions keep no state: they read the last transport and the stored bridge at each call, so a
 * caller must ask again after a change.
 */
#include "main_state/connection_choice.h"

#include "base/program.h"
#include "bridge/bridge_profiles.h"
#include "link/hue_http.h"
#include "local_sync/local_sync_service.h"
#include "main_state/main_screen_state.h"
#include "store/preference_keys.h"
#include "store/preferences.h"

namespace {
struct ManageBridgesHookSlot {
    ZelvaneManageBridgesHook hook;
};

// Automatic sets the mode alone and leaves the route preference as it was.
void setModeAndRoute(HueConnectionMode mode)
{
    zelvaneSetConnectionMode(mode);
    if (mode == HueConnectionMode::local)
        zelvanePreferLocal();
    else if (mode == HueConnectionMode::remote)
        zelvanePreferRemote();
}
} // namespace

// The stored switch counts in local mode only, so leaving that mode stops the sharing without
// erasing the user's choice.
bool zelvaneLocalSharingWanted(HueConnectionMode mode)
{
    return mode == HueConnectionMode::local && zelvanePrefs().getBool(zelvane_keys::kLocalSyncEnabled) == true;
}

// The mode, the route and the status bump are done before the first wait, so the display need not
// wait for the sharing service or the disk. The state may be null; the change then runs without
// its update. It isn't touched after a wait, when it may be gone.
QCoro::Task<> zelvaneApplyConnectionMode(HueConnectionMode mode, QPointer<MainScreenState> state)
{
    if (state)
        state->update([mode] { setModeAndRoute(mode); });
    else
        setModeAndRoute(mode);
    // What shows the route status (the connection card) shows the mode too,
    // whichever chooser changed it.
    zelvaneConnectionStatusNotifier().bump();

    const bool sharing = zelvaneLocalSharingWanted(mode);
    co_await hueLocalSync().setEnabled(sharing);

    hueSetString(kHueConnectionModeKey, hueConnectionModeStoredWord(mode));
    co_await zelvanePrefs().flush();
}

// Replaces the hook installed before; with an empty one, requests do nothing.
void zelvaneSetManageBridgesHook(ZelvaneManageBridgesHook hook)
{
    program().get<ManageBridgesHookSlot>().hook = std::move(hook);
}

void zelvaneRequestManageBridges(MainScreenState &state, int windowWidth)
{
    // A copy: the hook may install another one while it runs.
    const ZelvaneManageBridgesHook hook = program().get<ManageBridgesHookSlot>().hook;
    if (hook)
        hook(state, windowWidth);
}

QString connectionModeTitle(HueConnectionMode mode)
{
    switch (mode) {
    case HueConnectionMode::local:
        return QStringLiteral("BRIDGE WI-FI LOCAL");
    case HueConnectionMode::remote:
        return QStringLiteral("DISTANT - API HUE");
    case HueConnectionMode::automatic:
        break;
    }
    return QStringLiteral("CONNEXION AUTOMATIQUE");
}

QString connectionModeFirstLine(HueConnectionMode mode)
{
    switch (mode) {
    case HueConnectionMode::local:
        return QStringLiteral("Commandes locales uniquement");
    case HueConnectionMode::remote:
        return QStringLiteral("Commandes Internet uniquement");
    case HueConnectionMode::automatic:
        break;
    }
    return QStringLiteral("Automatique conseillé");
}

// The label of the last transport, shortened when it is one of the two known ones and otherwise
// shown as it is. "API Hue distante" with 42 ms gives "→ API distante · 42 ms"; without a measured
// time the line ends after the route. When unreachable, any label but the remote one becomes
// "Bridge Wi-Fi", and no time is shown.
QString connectionRouteLine(bool bridgeUnreachable)
{
    const QString label = hueLastTransportLabel();
    QString route = label;
    if (label == QStringLiteral("Bridge local"))
        route = QStringLiteral("Bridge Wi-Fi");
    else if (label == QStringLiteral("API Hue distante"))
        route = QStringLiteral("API distante");
    if (bridgeUnreachable)
        return QStringLiteral("→ ") + (route == QStringLiteral("API distante") ? route : QStringLiteral("Bridge Wi-Fi"))
               + QStringLiteral(" · injoignable");
    QString line = QStringLiteral("→ ") + route;
    if (const std::optional<int64_t> ms = hueLastTransportMs())
        line += QStringLiteral(" · ") + QString::number(*ms) + QStringLiteral(" ms");
    return line;
}

QString connectionModeSubtitle(HueConnectionMode mode)
{
    return connectionModeFirstLine(mode) + QLatin1Char('\n') + connectionRouteLine();
}

// Automatic shares the local colour; only remote stands apart.
ArgbColor connectionModeColor(HueConnectionMode mode)
{
    return mode == HueConnectionMode::remote ? kConnectionOrange : kConnectionCyan;
}

// Looks up the profile by stored id and address. Without one, the label comes from the stored
// model; a blank custom name leaves the type alone.
QString connectionHubLabel()
{
    const QString address = hueGetString(zelvane_keys::kBridgeIp).value_or(QString()).trimmed();
    const std::optional<HuePrivateBridgeProfile> profile = zelvaneFindPrivateBridgeProfile(
        {.bridgeId = hueGetString(zelvane_keys::kBridgeId), .ip = address});
    if (!profile)
        return zelvaneHubTypeLabel(hueGetString(zelvane_keys::kBridgeModel));
    if (profile->customName.trimmed().isEmpty())
        return profile->hubTypeLabel();
    return profile->customName + QStringLiteral(" · ") + profile->hubTypeLabel();
}

// An address that is empty or only spaces gives no line at all.
std::optional<QString> connectionActiveHubLine(bool bridgeUnreachable)
{
    const QString address = hueGetString(zelvane_keys::kBridgeIp).value_or(QString()).trimmed();
    if (address.isEmpty())
        return std::nullopt;
    return (bridgeUnreachable ? QStringLiteral("HUB INJOIGNABLE : ") : QStringLiteral("HUB ACTIF : "))
           + connectionHubLabel() + QStringLiteral(" · ") + address;
}

// The mode is read once, so title, first line and colour agree.
ConnectionCardContent connectionCardContent(bool bridgeUnreachable)
{
    const HueConnectionMode mode = zelvaneConnectionMode();
    return {.mode = mode,
            .title = connectionModeTitle(mode),
            .firstLine = connectionModeFirstLine(mode),
            .routeLine = connectionRouteLine(bridgeUnreachable),
            .color = connectionModeColor(mode),
            .activeHubLine = connectionActiveHubLine(bridgeUnreachable),
            .bridgeUnreachable = bridgeUnreachable};
}
