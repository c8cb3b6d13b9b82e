/*
 * Turns a bridge search, a typed address or a button pairing into the bridge shown by the menu.
 * Search results and typed addresses pass through an inspection step that keeps the ones that
 * answered as bridges, then through discoverBridge, which reconnects with a saved key, activates a
 * saved profile or leads to pairing. Pairing polls the bridge until its button is pressed, then
 * saves and tests the new key. These coroutines share the menu state, so they look again after a
 * wait whether the controller is still open, and a pairing run also carries a number that
 * cancelling makes stale.
 */
#include "bridge_menu/bridge_menu_controller.h"
#include "bridge_menu/bridge_menu_flow_support.h"

#include "base/clock.h"
#include "bridge/bridge_credentials.h"
#include "bridge/bridge_json.h"
#include "bridge/hue_bridge_discovery.h"
#include "bridge/hue_bridge_setup_transport.h"
#include "link/hue_http.h"
#include "net/hue_http_client.h"

#include <QPointer>

using namespace bridge_menu_support;

namespace {
// Twenty attempts have nineteen pauses between them, so a run where nobody presses the button
// lasts at least 19 seconds, plus the time of the requests.
constexpr int kPairingAttempts = 20;
constexpr int64_t kPairingPauseMs = 1000;
} // namespace

QCoro::Task<> BridgeMenuController::showNetworkBridgeDiscovery()
{
    const Self self(this);
    if (m_state.searching || !m_mounted)
        co_return;
    // A local copy keeps the hook alive while its page waits, even if the controller that owns the
    // hooks is destroyed meanwhile.
    const auto show = hooks.showDiscoveryPage;
    if (!show)
        co_return;
    // The page may start the search after the controller is gone, so the operation holds the
    // guarded pointer rather than `this` and then answers with an empty list.
    HueBridgeSearchOperation search = [self]() -> QCoro::Task<QList<HueDiscoveredBridge>> {
        if (!self)
            co_return QList<HueDiscoveredBridge>{};
        co_return co_await self->findBridgeCandidates();
    };
    const auto chosen = co_await show(search);
    if (chosen && open(self))
        co_await offerVerifiedCandidates(*chosen);
}

// Candidates are inspected one after the other. If none passes, the notice is shown and the state
// stays as it was; an empty list instead goes on to discoverBridge, which reports that no bridge
// was found.
QCoro::Task<> BridgeMenuController::offerVerifiedCandidates(QList<HueDiscoveredBridge> candidates)
{
    const Self self(this);
    QList<HueDiscoveredBridge> verified;
    for (const HueDiscoveredBridge &candidate : candidates) {
        if (candidate.verified) {
            verified << candidate;
            continue;
        }
        std::optional<HueDiscoveredBridge> inspected;
        try {
            inspected = co_await zelvaneInspectLocalBridge(candidate.ip);
        } catch (...) {
            inspected.reset(); // any failure counts as no bridge
        }
        if (!open(self))
            co_return;
        // The inspected answer replaces the typed candidate, so the id, name and model used later
        // come from the bridge itself.
        if (inspected && inspected->verified)
            verified << *inspected;
    }
    if (verified.isEmpty() && !candidates.isEmpty()) {
        const auto notice = hooks.showNotice;
        const QString title = QStringLiteral("BRIDGE NON VÉRIFIÉ");
        const QString noticeText = QStringLiteral("Cette adresse ne permet pas de joindre un Bridge. Dans le navigateur, "
                                                  "utilise la connexion Philips Hue ou vérifie l’accès au réseau local.");
        if (notice)
            co_await notice(title, noticeText);
        co_return;
    }
    // The list is set even when empty, which keeps discoverBridge from starting a second network
    // search.
    HueDiscoverBridgeOptions prepared{.preparedCandidates = verified};
    co_await discoverBridge(prepared);
}

QCoro::Task<QList<HueDiscoveredBridge>> BridgeMenuController::findBridgeCandidates()
{
    // Addresses already known are handed to the search beside the discovered ones. The menu's own
    // address is added too, since it may belong to a bridge that has no saved profile yet.
    QStringList known;
    for (const HuePrivateBridgeProfile &profile : zelvaneLoadPrivateBridgeProfiles())
        known << profile.ip;
    if (m_state.bridgeIp)
        known << *m_state.bridgeIp;
    HueDiscoverOperation discover = []() -> QCoro::Task<QStringList> {
        HueDiscoverOptions reporting{.reportFailure = true};
        co_return co_await hueDiscoverBridgeIps(reporting);
    };
    HueInspectOperation inspect = [](QString address) { return zelvaneInspectLocalBridge(std::move(address)); };
    const QStringList noQrAddress; // no camera scan on this platform
    co_return co_await hueFindBridgeCandidates(discover, inspect, known, noQrAddress);
}

// Takes one of three paths: no candidate, reconnect with the saved key, or let the user choose.
// `searching` stays true through the prompt and pairing awaited here, so
// showNetworkBridgeDiscovery refuses to open during that time. The early returns skip the reset
// because a closed controller takes no more state changes.
QCoro::Task<> BridgeMenuController::discoverBridge(HueDiscoverBridgeOptions options)
{
    const Self self(this);
    // Created before the first wait, so that a selection made during the search can be noticed
    // before anything is stored.
    SelectionGuard selection;
    updateDiagnosticState([](BridgeMenuState &s) {
        s.searching = true;
        s.statusText = QStringLiteral("Recherche automatique des Bridges Hue...");
    });
    try {
        QList<HueDiscoveredBridge> candidates;
        if (options.preparedCandidates) {
            // Nothing that did not answer as a bridge is offered or replaces one.
            candidates = *options.preparedCandidates;
            // Callers may prepare a list themselves, so the filter is applied here whatever they
            // checked before.
            candidates.removeIf([](const HueDiscoveredBridge &bridge) { return !bridge.verified; });
        } else {
            candidates = co_await findBridgeCandidates();
            if (!open(self))
                co_return;
        }
        if (candidates.isEmpty()) {
            // This branch comes first, so an empty result leaves the shown bridge and its key
            // untouched.
            setStatus(QStringLiteral("Aucun Bridge trouvé. Vérifie que le téléphone et le Bridge utilisent le même "
                                     "réseau Wi-Fi."));
        } else if (options.reconnectWithSavedKey && !m_state.applicationKey.value_or(QString()).isEmpty()) {
            // A saved key is only tried on the bridge it belongs to.
            const QString savedId = hueNormalizeBridgeIdentity(m_state.bridgeId.value_or(QString()));
            bool reconnected = false;
            for (const HueDiscoveredBridge &candidate : candidates) {
                // Candidates that do not match the saved identity are skipped before their address
                // reaches the state or the store.
                if (!hueCanReconnectDiscoveredBridge(candidate, savedId))
                    continue;
                if (selection.moved())
                    break; // another bridge was chosen while this one was looked for
                const auto profile = zelvaneFindPrivateBridgeProfile({.bridgeId = candidate.id, .ip = candidate.ip});
                // What the candidate reports wins, then the saved profile, then what the menu
                // already showed. If the candidate has no name and the profile says "Salon", the
                // menu shows "Salon". The key changes only when the profile holds one.
                updateDiagnosticState([&](BridgeMenuState &s) {
                    s.bridgeIp = candidate.ip;
                    s.bridgeId = candidate.id ? candidate.id : s.bridgeId;
                    s.bridgeName = candidate.name ? candidate.name
                                   : profile    ? nonEmptyOrNull(profile->name)
                                                : s.bridgeName;
                    s.bridgeModel = candidate.model ? candidate.model
                                    : profile       ? nonEmptyOrNull(profile->model)
                                                    : s.bridgeModel;
                    if (profile && !profile->applicationKey.isEmpty())
                        s.applicationKey = profile->applicationKey;
                    s.addressText = candidate.ip;
                    s.statusText = QStringLiteral("Bridge trouvé");
                });
                // Taken after the update above, so the record pairs the new address with the key
                // just chosen. Being a copy, it does not change during the wait.
                const BridgeRecord record = recordOf(m_state);
                // The new address is stored before the test.
                co_await saveCredentialsAndAnnounce(record.address, record.key, record.id);
                if (!open(self))
                    co_return;
                // The save just made can itself change the stored selection. Without the rebase, a
                // failed test would make the next matching candidate look like a change made
                // elsewhere and end the loop.
                selection.rebase();
                if (co_await readLightCount()) {
                    reconnected = true;
                    break;
                }
                if (!open(self))
                    co_return;
            }
            if (!reconnected)
                setStatus(QStringLiteral("Le Bridge enregistré n’a pas pu être reconnecté. Aucune clé n’a été essayée "
                                         "sur un autre Bridge."));
        } else {
            const auto chosen = co_await chooseBridgeCandidate(candidates);
            if (chosen && open(self)) {
                const auto profile = zelvaneFindPrivateBridgeProfile({.bridgeId = chosen->id, .ip = chosen->ip});
                // A bridge with a saved profile is activated without a new pairing. A profile
                // whose key counts as remote does not qualify and goes through pairing like an
                // unknown bridge.
                if (profile && !zelvaneIsRemoteBridgeKey(profile->applicationKey)) {
                    HuePrivateBridgeProfile target = *profile;
                    // The address just found replaces the saved one, while id, name and model are
                    // replaced only by text that is not blank. A bridge that reports no name
                    // therefore keeps its saved one.
                    target.ip = chosen->ip;
                    if (!trimmed(chosen->id).isEmpty())
                        target.id = *chosen->id;
                    if (!trimmed(chosen->name).isEmpty())
                        target.name = *chosen->name;
                    if (!trimmed(chosen->model).isEmpty())
                        target.model = *chosen->model;
                    target.enabled = true;
                    co_await activateSavedBridge(target);
                } else {
                    updateDiagnosticState([&](BridgeMenuState &s) {
                        s.bridgeIp = chosen->ip;
                        s.bridgeId = chosen->id;
                        s.bridgeName = chosen->name;
                        s.bridgeModel = chosen->model;
                        // The key in the state belongs to the bridge shown before. Keeping it
                        // would present the new bridge as already paired.
                        s.applicationKey.reset();
                        s.addressText = chosen->ip;
                        s.statusText = QStringLiteral("Bridge Hue trouvé. Association nécessaire.");
                    });
                    if (options.promptForPairing)
                        co_await showPairBridgePrompt(*chosen);
                }
            }
        }
    } catch (...) {
        if (open(self))
            setStatus(QStringLiteral("Détection impossible. Vérifie le Wi-Fi et l’autorisation Réseau local."));
    }
    if (open(self))
        updateDiagnosticState([](BridgeMenuState &s) { s.searching = false; });
}

QCoro::Task<std::optional<HueDiscoveredBridge>>
BridgeMenuController::chooseBridgeCandidate(QList<HueDiscoveredBridge> candidates)
{
    if (candidates.isEmpty())
        co_return std::nullopt;
    // A single candidate is taken without asking, so the choice page appears from two candidates
    // on.
    if (candidates.size() == 1)
        co_return candidates.first();
    const auto choose = hooks.chooseCandidate;
    if (!choose)
        co_return std::nullopt;
    co_return co_await choose(candidates);
}

QCoro::Task<> BridgeMenuController::showPairBridgePrompt(HueDiscoveredBridge bridge)
{
    const Self self(this);
    const auto confirm = hooks.confirmPairing;
    if (!confirm)
        co_return;
    const bool accepted = co_await confirm(bridge);
    if (accepted && open(self))
        co_await connectBridge();
}

// Reads the bridge's identity first, then asks for a key once per attempt until the button is
// pressed, another error comes back or the attempts run out. A new key goes into the state, is
// saved through saveBridge and is then tested with readLightCount.
QCoro::Task<> BridgeMenuController::connectBridge()
{
    const Self self(this);
    if (m_state.pairing)
        co_return; // one pairing run at a time
    // The address field is used only when no bridge address is set.
    const QString address = m_state.bridgeIp ? m_state.bridgeIp->trimmed() : m_state.addressText.trimmed();
    if (address.isEmpty()) {
        setStatus(QStringLiteral("Entrer l’adresse IP du Bridge manuellement"));
        co_return;
    }
    updateDiagnosticState([&](BridgeMenuState &s) {
        s.pairing = true;
        s.pairingSecondsLeft.reset();
        s.bridgeIp = address;
        s.statusText = QStringLiteral("Vérification du Bridge...");
    });
    // Cancelling raises the counter. If this run is number 3, cancelPairing makes it 4, and run 3
    // stops at its next check even if run 5 has started by then.
    const uint64_t run = ++m_pairingRun;
    auto stillRunning = [&] { return open(self) && m_pairingRun == run; };
    try {
        const HueBridgeSetupAnswer identity = co_await hueBridgeSetupExchange(zelvaneHttpClient(), address);
        if (!stillRunning())
            co_return; // closed, or cancelled (which reset the run's state)
        const auto config = bridgeKeylessAnswerDecode(identity.body);
        const QString bridgeId = config ? bridgeJsonMemberText(*config, "bridgeid") : QString();
        // The answer must be an object with a bridge id, because the pairing requests below are
        // made for that id.
        if (!config || !config->is_object() || bridgeId.isEmpty()) {
            updateDiagnosticState([](BridgeMenuState &s) {
                s.statusText = QStringLiteral("Bridge inaccessible");
                s.pairing = false;
            });
            co_return;
        }
        // The model is stored only with the credentials of a pairing that
        // succeeded; until then the menu alone knows it.
        updateDiagnosticState([&](BridgeMenuState &s) {
            s.bridgeId = bridgeId;
            const auto name = bridgeJsonOptionalText(*config, "name");
            s.bridgeName = name ? std::optional<QString>(name->trimmed()) : std::nullopt;
            s.bridgeModel = zelvaneNormalizedHubModelFromConfig(*config);
            s.statusText = QStringLiteral("Appuie sur le bouton central du Bridge. Association en attente…");
        });

        // This text remains when every attempt finds the button not pressed; the other endings
        // replace or clear it.
        QString outcome = QStringLiteral("Association expirée. Appuie sur le bouton du Bridge puis réessaie.");
        for (int attempt = 0; attempt < kPairingAttempts; ++attempt) {
            // If the identity answer came over https, the key is requested over https only.
            HueBridgeSetupOptions pair{.pair = true, .bridgeId = bridgeId, .httpsOnly = identity.scheme == QLatin1String("https")};
            const QString body = co_await hueBridgeSetupRequest(zelvaneHttpClient(), address, pair);
            if (!stillRunning())
                co_return;
            const auto answer = bridgeKeylessAnswerDecode(body);
            if (!answer || !answer->is_array() || answer->empty() || !(*answer)[0].is_object()) {
                outcome = QStringLiteral("Réponse inattendue du Bridge Hue");
                break;
            }
            const HuePairingAnswer parsed = hueParsePairingAnswer(body);
            if (parsed.kind == HuePairingAnswer::Kind::ApplicationKey) {
                // saveBridge takes no arguments, so the address and key must be in the state
                // before it is called.
                updateDiagnosticState([&](BridgeMenuState &s) {
                    s.bridgeIp = address;
                    s.applicationKey = parsed.applicationKey;
                    s.pairingSecondsLeft.reset();
                    s.statusText = QStringLiteral("Sauvegarde sécurisée de l’accès Hue…");
                });
                const bool saved = co_await saveBridge();
                if (!open(self))
                    co_return;
                if (saved) {
                    const bool connected = co_await readLightCount();
                    if (connected && open(self))
                        setStatus(QStringLiteral("Bridge connecté. ALLER À L’ACCUEIL"));
                } else {
                    setStatus(QStringLiteral("Erreur sauvegarde key Hue"));
                }
                // Cleared so that the expiry text does not overwrite the status set by the save
                // and the test.
                outcome.clear();
                break;
            }
            // Only an unpressed button is worth another attempt; any other error ends the run with
            // its description.
            if (parsed.kind != HuePairingAnswer::Kind::LinkButtonNotPressed) {
                const QString description =
                    parsed.description.isEmpty() ? QStringLiteral("Erreur inconnue") : parsed.description;
                outcome = QStringLiteral("Erreur : ") + description;
                break;
            }
            // The first attempt shows 19 and the twentieth shows 0, after which there is no pause
            // because no attempt follows.
            const int left = kPairingAttempts - 1 - attempt;
            updateDiagnosticState([&](BridgeMenuState &s) {
                s.pairingSecondsLeft = left;
                s.statusText = QStringLiteral("Appuie sur le bouton central du Bridge (") + QString::number(left)
                               + QStringLiteral(" s)…");
            });
            if (left > 0) {
                co_await zelvaneClock().sleepFor(kPairingPauseMs);
                if (!stillRunning())
                    co_return;
            }
        }
        if (!outcome.isEmpty())
            setStatus(outcome);
    } catch (...) {
        // A failure that arrives after a cancel is dropped, so it cannot replace the text
        // cancelPairing has set.
        if (!stillRunning())
            co_return;
        setStatus(QStringLiteral("Bridge inaccessible"));
    }
    // A cancelled run must not clear the flags here, as they may already belong to a newer run.
    if (!stillRunning())
        co_return;
    updateDiagnosticState([](BridgeMenuState &s) {
        s.pairing = false;
        s.pairingSecondsLeft.reset();
    });
}

void BridgeMenuController::cancelPairing()
{
    if (!m_state.pairing)
        return;
    // The pending request or pause is not interrupted; the new number makes the run leave when it
    // resumes. The flags are reset here because that run will no longer do it.
    ++m_pairingRun;
    updateDiagnosticState([](BridgeMenuState &s) {
        s.pairing = false;
        s.pairingSecondsLeft.reset();
        s.statusText = QStringLiteral("Appuyez sur le bouton du Bridge");
    });
}

// ---- Adding a bridge --------------------------------------------------------

QCoro::Task<> BridgeMenuController::showAddBridgeOptions()
{
    const Self self(this);
    // The options come back after each finished action, until the user closes the page or the
    // controller closes. An unknown choice just shows them again.
    while (open(self)) {
        const auto choose = hooks.chooseAddOption;
        if (!choose)
            co_return;
        const std::optional<QString> choice = co_await choose();
        if (!choice || !open(self))
            co_return;
        if (*choice == QLatin1String("qr"))
            co_await scanBridgeQrAndDiscover();
        else if (*choice == QLatin1String("discover"))
            co_await showNetworkBridgeDiscovery();
        else if (*choice == QLatin1String("ip"))
            co_await showManualBridgeAddress();
    }
}

QCoro::Task<> BridgeMenuController::scanBridgeQrAndDiscover()
{
    if (m_mounted && hooks.showMessage)
        hooks.showMessage(QStringLiteral("Sur cet appareil, ouvre Zelvane dans le navigateur pour utiliser la webcam."),
                          4000);
    co_return;
}

QCoro::Task<> BridgeMenuController::showManualBridgeAddress()
{
    const Self self(this);
    const auto ask = hooks.askBridgeAddress;
    if (!ask)
        co_return;
    const std::optional<QString> typed = co_await ask();
    const QString text = trimmed(typed);
    if (!open(self) || text.isEmpty())
        co_return;
    // The address carries no proof that a bridge is there, so it goes through inspection before it
    // can replace the shown one.
    HueDiscoveredBridge typedAddress;
    typedAddress.ip = text;
    const QList<HueDiscoveredBridge> candidates{typedAddress};
    co_await offerVerifiedCandidates(candidates);
}
