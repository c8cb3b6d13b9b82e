// "MES BRIDGES": the saved bridges' actions on the bridge menu, the texts of
// their cards, and the device's list of forgotten bridges.
#include "bridge_menu/saved_bridges.h"

#include "bridge/bridge_selection.h"
#include "bridge/hue_bridge_discovery_logic.h"
#include "bridge/saved_bridge_diagnostics.h"
#include "bridge_menu/bridge_menu_controller.h"
#include "bridge_menu/bridge_menu_flow_support.h"
#include "store/preference_keys.h"
#include "store/preferences.h"

#include <algorithm>

using namespace bridge_menu_support;

// ---- The forgotten bridges ----------------------------------------------------

QStringList zelvaneForgottenBridgeIds()
{
    // The list is cleaned at each read: entries that normalise to nothing are skipped, and two
    // spellings of one id give a single entry. The functions below can therefore compare
    // normalised ids directly.
    QStringList ids;
    for (const QString &stored : zelvanePrefs().getStringList(kForgottenBridgesKey).value_or(QStringList())) {
        const QString id = hueNormalizeBridgeIdentity(stored);
        if (!id.isEmpty() && !ids.contains(id))
            ids << id;
    }
    return ids;
}

bool zelvaneIsForgottenBridge(const QString &bridgeId)
{
    const QString id = hueNormalizeBridgeIdentity(bridgeId);
    return !id.isEmpty() && zelvaneForgottenBridgeIds().contains(id);
}

void zelvaneRememberForgottenBridge(const QString &bridgeId)
{
    const QString id = hueNormalizeBridgeIdentity(bridgeId);
    if (id.isEmpty())
        return;
    QStringList ids = zelvaneForgottenBridgeIds();
    if (!ids.contains(id))
        ids << id;
    // Written even when the id was already there, which also stores the list back in its cleaned
    // form.
    zelvanePrefs().setStringList(kForgottenBridgesKey, ids);
}

void zelvaneDropForgottenBridge(const QString &bridgeId)
{
    const QString id = hueNormalizeBridgeIdentity(bridgeId);
    QStringList ids = zelvaneForgottenBridgeIds();
    // removeAll() returns how many entries went. Zero means that this id was not in the list, and
    // the preferences stay untouched.
    if (id.isEmpty() || !ids.removeAll(id))
        return;
    // The key goes with its last id; a missing key reads as an empty list.
    if (ids.isEmpty())
        zelvanePrefs().remove(kForgottenBridgesKey);
    else
        zelvanePrefs().setStringList(kForgottenBridgesKey, ids);
}

// ---- The card's texts -----------------------------------------------------------

QString hueSavedBridgeLightCountText(int lightCount)
{
    if (lightCount < 0)
        return QStringLiteral("Nombre de lumières indisponible");
    // 0 and 1 take the singular, as in "1 lumière connectée"; 2 gives "2 lumières connectées".
    const QString plural = lightCount >= 2 ? QStringLiteral("s") : QString();
    return QString::number(lightCount) + QStringLiteral(" lumière") + plural + QStringLiteral(" connectée") + plural;
}

std::optional<QString> hueSavedBridgeBadge(bool active, bool enabled)
{
    // Tested first, since an active bridge that is also enabled must read "PILOTÉ" and not
    // "ACTIF".
    if (active)
        return QStringLiteral("PILOTÉ");
    if (enabled)
        return QStringLiteral("ACTIF");
    return std::nullopt;
}

bool hueSavedBridgeIsPro(const HuePrivateBridgeProfile &profile)
{
    // The answer rests on the label's exact text, so changing that wording would also change the
    // sub-line and the card's icon colour.
    return profile.hubTypeLabel() == QLatin1String("Hub Pro");
}

QString hueSavedBridgeSubLine(const HuePrivateBridgeProfile &profile)
{
    // A custom name made of blanks counts as none.
    if (!profile.customName.trimmed().isEmpty())
        return profile.hubTypeLabel();
    return hueSavedBridgeIsPro(profile) ? QStringLiteral("NOUVEAU MODÈLE PRO") : QStringLiteral("MODÈLE V2");
}

// The remainder keeps the sign of a negative position, hence the second step: -1 gives -1, then 4,
// then 4. Position 7 gives 2, 7, 2. The result stays within 0 to 4.
int hueSavedBridgeAccentIndex(int position) { return ((position % 5) + 5) % 5; }

const QStringList &hueActiveBridgePreferenceKeys()
{
    static const QStringList keys{zelvane_keys::kBridgeIp,     QStringLiteral("bridge_ip"),
                                  zelvane_keys::kBridgeId,     zelvane_keys::kBridgeModel,
                                  zelvane_keys::kApplicationKey, zelvane_keys::kLegacyApplicationKey};
    return keys;
}

// ---- The menu's actions -------------------------------------------------------------

bool BridgeMenuController::isSavedBridgeActive(const HuePrivateBridgeProfile &profile) const
{
    // A bridge the menu took to pair it does not make the piloted one
    // disposable: the stored bridge stays the active one until replaced.
    const StoredChoice stored = storedChoice();
    if (!stored.address.isEmpty())
        return hueSameBridge(profile.id, profile.ip, stored.id, stored.address);
    // With no stored address, the bridge held in the menu's state decides; missing values are
    // compared as empty strings.
    return hueSameBridge(profile.id, profile.ip, m_state.bridgeId.value_or(QString()),
                         m_state.bridgeIp.value_or(QString()));
}

bool BridgeMenuController::isSavedBridgeEnabled(const HuePrivateBridgeProfile &profile) const
{
    // The active bridge counts as enabled even when its own flag says otherwise.
    return profile.enabled || isSavedBridgeActive(profile);
}

QCoro::Task<> BridgeMenuController::setSavedBridgeEnabled(HuePrivateBridgeProfile profile, bool enabled)
{
    const Self self(this);
    // Only switching off the active bridge is refused; nothing has been saved at this point.
    if (!enabled && isSavedBridgeActive(profile)) {
        setStatus(QStringLiteral("Le Hub piloté doit rester actif. Pilote d’abord un autre Hub."));
        co_return;
    }
    // The name, custom name and light count go along as they were, so that the enabled flag is the
    // one change.
    HueRememberProfileOptions remember{.name = profile.name,
                                       .customName = profile.customName,
                                       .enabled = enabled,
                                       .lightCount = profile.lightCount};
    co_await zelvaneRememberPrivateBridgeProfile(profile.applicationKey, nonEmptyOrNull(profile.id), profile.ip,
                                                 nonEmptyOrNull(profile.model), remember);
    // The menu may have closed during the save. The new flag is kept, but there is no list or
    // status left to update.
    if (!open(self))
        co_return;
    co_await reloadSavedBridges();
    setStatus(profile.displayName()
              + (enabled ? QStringLiteral(" est maintenant actif") : QStringLiteral(" est maintenant inactif")));
}

QCoro::Task<bool> BridgeMenuController::renameSavedBridge(HuePrivateBridgeProfile profile)
{
    const Self self(this);
    if (!hooks.askBridgeName)
        co_return false;
    const std::optional<QString> typed = co_await hooks.askBridgeName(profile);
    // No value means that the prompt was cancelled. An empty text is a real answer: it takes the
    // custom name away.
    if (!typed)
        co_return false;
    const QString name = typed->trimmed();
    HueRememberProfileOptions remember{.name = profile.name, .customName = name, .lightCount = profile.lightCount};
    co_await zelvaneRememberPrivateBridgeProfile(profile.applicationKey, nonEmptyOrNull(profile.id), profile.ip,
                                                 nonEmptyOrNull(profile.model), remember);
    // The name is saved by now, so the method returns true even when the menu has closed
    // meanwhile.
    if (open(self)) {
        co_await reloadSavedBridges();
        setStatus(name.isEmpty() ? QStringLiteral("Nom personnalisé retiré")
                                 : QStringLiteral("Bridge renommé « ") + name + QStringLiteral(" »"));
    }
    co_return true;
}

QCoro::Task<bool> BridgeMenuController::confirmForgetSavedBridge(HuePrivateBridgeProfile profile)
{
    // Without a way to ask, the answer is no and the bridge is kept.
    if (!hooks.confirmForgetBridge)
        co_return false;
    co_return co_await hooks.confirmForgetBridge(profile);
}

QCoro::Task<bool> BridgeMenuController::forgetSavedBridge(HuePrivateBridgeProfile profile)
{
    const Self self(this);
    const bool confirmed = co_await confirmForgetSavedBridge(profile);
    if (!confirmed || !open(self))
        co_return false;
    // Read before anything is removed: the comparison needs the stored choice, which the steps
    // below erase.
    const bool wasActive = isSavedBridgeActive(profile);
    // Kept on this device so that the account's bridge access does not bring
    // it back.
    zelvaneRememberForgottenBridge(profile.id);
    co_await zelvaneForgetPrivateBridgeProfile(profile);
    const QList<HuePrivateBridgeProfile> remaining = zelvaneLoadPrivateBridgeProfiles();

    if (wasActive) {
        // The entries go before the notification, so that a listener reading the preferences finds
        // no active bridge.
        for (const QString &key : hueActiveBridgePreferenceKeys())
            zelvanePrefs().remove(key);
        co_await zelvanePrefs().flush();
        // The program has no bridge now: what ran on the forgotten one
        // (lights, per-bridge documents, effects) stops, even when no other
        // bridge takes its place.
        zelvaneNotifyBridgeSelectionChanged();
    }
    // The stored side is finished here and what follows concerns the menu alone, so false at this
    // point does not mean that the bridge was kept.
    if (!open(self))
        co_return false;
    const QString status = profile.displayName() + QStringLiteral(" oublié");
    // Another bridge is piloted, so its address, key and test result stay as they are; the list
    // and the status change.
    if (!wasActive) {
        updateDiagnosticState([&](BridgeMenuState &s) {
            s.savedBridges = remaining;
            s.statusText = status;
        });
        co_return true;
    }
    // The connection fields and the list change in one update, so the state does not keep the
    // address or key of a bridge that has left the list.
    updateDiagnosticState([&](BridgeMenuState &s) {
        s.bridgeIp.reset();
        s.bridgeId.reset();
        s.bridgeName.reset();
        s.bridgeModel.reset();
        s.applicationKey.reset();
        s.savedBridges = remaining;
        s.addressText.clear();
        s.lightCount = 0;
        s.lastTestOk.reset();
        s.statusText = status;
        s.diagnosticText = QStringLiteral("Non testé");
    });
    // The first enabled bridge takes over, else the first of the list. With A disabled and B and C
    // enabled, B is chosen; with all three disabled, A is.
    if (!remaining.isEmpty()) {
        auto successor = std::find_if(remaining.begin(), remaining.end(),
                                      [](const HuePrivateBridgeProfile &p) { return p.enabled; });
        const HuePrivateBridgeProfile next = successor != remaining.end() ? *successor : remaining.first();
        co_await activateSavedBridge(next);
    }
    co_return true;
}

QCoro::Task<QString> BridgeMenuController::testSavedBridge(HuePrivateBridgeProfile profile)
{
    const Self self(this);
    const QString text = co_await hueTestSavedBridgeProfile(profile);
    // The test takes time and the user may have piloted another bridge meanwhile. The result
    // enters the state only if it still concerns the current bridge at the same address; the
    // caller gets the text in any case.
    if (open(self) && isSavedBridgeActive(profile) && m_state.bridgeIp == profile.ip)
        updateDiagnosticState([&](BridgeMenuState &s) {
            // Success is read from the start of the text, so a successful test's wording must keep
            // its "OK" prefix.
            s.lastTestOk = text.startsWith(QStringLiteral("OK"));
            s.diagnosticText = text;
        });
    co_return text;
}

QCoro::Task<QString> BridgeMenuController::synchronizeSavedBridgeLights()
{
    const Self self(this);
    // Reset first, so that the text of an earlier test cannot be returned as the result of this
    // reading.
    updateDiagnosticState([](BridgeMenuState &s) { s.diagnosticText = QStringLiteral("Non testé"); });
    co_await readLightCount();
    // The result is read from a member, which is impossible once the controller is gone; a fixed
    // text stands in for it.
    if (!self)
        co_return hueDiagnosticUnfinishedText();
    co_return m_state.diagnosticText;
}
