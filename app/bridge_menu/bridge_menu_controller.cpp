/*
 * Holds the state of the bridge menu and runs its asynchronous flows: loading the stored bridge,
 * reconnecting to it, testing it and switching to another saved one. Opening goes from
 * initialize() through loadSavedBridge() and reconnectSavedBridge() to readLightCount(), which is
 * also the last stage of activateSavedBridge(). These flows change the state through
 * updateDiagnosticState(), which compares it before and after and emits the matching signals. The
 * menu can close or move to another bridge during any wait, so the flows check open(self), and the
 * test also the bridge and key, before they write to the state.
 */
#include "bridge_menu/bridge_menu_controller.h"

#include "bridge/saved_bridge_diagnostics.h"
#include "bridge_menu/bridge_menu_flow_support.h"

#include "bridge/bridge_json.h"
#include "bridge/bridge_selection.h"
#include "link/hue_api_engine.h"
#include "link/hue_http.h"
#include "link/hue_json.h"
#include "link/remote_relay.h"
#include "local_sync/local_device_id.h"
#include "local_sync/local_sync_service.h"
#include "store/preference_keys.h"
#include "store/preferences.h"
#include "sync/account_sync.h"
#include "sync/device_name.h"

#include <QPointer>
#include <QTimer>
#include <algorithm>
#include <utility>

using namespace bridge_menu_support;

namespace {
const QString kRelayRouteLabel = QStringLiteral("API Hue distante");

// The text of a failure for the local diagnostic.
bool isErrorList(const nlohmann::ordered_json &answer)
{
    // The Hue V1 API reports failures as an array of objects, so [{"error": {...}}] counts as a
    // refusal while an empty array or a null "error" does not.
    return answer.is_array() && std::any_of(answer.begin(), answer.end(), [](const nlohmann::ordered_json &element) {
               if (!element.is_object())
                   return false;
               const auto error = element.find("error");
               return error != element.end() && !error->is_null();
           });
}

QString v1Url(const QString &address, const QString &key, const QString &path)
{
    // The key is a path segment in the V1 API and `path` follows it directly, so `path` must begin
    // with a slash.
    return QStringLiteral("http://") + address + QStringLiteral("/api/") + key + path;
}
} // namespace

// Picks the most specific text there is: the message carried by a relay exception, then the last
// remote diagnostic recorded, then the general connection failure. A null pointer throws nothing
// and goes straight to the last two.
QString remoteDiagnosticFailure(std::exception_ptr error)
{
    try {
        if (error)
            std::rethrow_exception(error);
    } catch (const HueRemoteDiagnosticException &relay) {
        return relay.message();
    } catch (...) {
    }
    if (const auto last = hueLastRemoteDiagnostic(); last && !last->isEmpty())
        return *last;
    return zelvaneRemoteConnectionFailure(false);
}

bool BridgeMenuState::paired() const
{
    return !applicationKey.value_or(QString()).isEmpty() && !bridgeIp.value_or(QString()).isEmpty();
}

BridgeMenuConnection BridgeMenuState::connection() const
{
    if (!paired())
        return BridgeMenuConnection::notConnected;
    // No value means that no test has finished for this state, which is kept apart from a test
    // that failed.
    if (!lastTestOk)
        return BridgeMenuConnection::awaitingTest;
    return *lastTestOk ? BridgeMenuConnection::piloted : BridgeMenuConnection::unreachable;
}

BridgeMenuController::BridgeMenuController(BridgeMenuOptions options, QObject *parent)
    : QObject(parent), m_options(options)
{
}

BridgeMenuController::~BridgeMenuController() = default;

// Running coroutines are not cancelled. They go on to their next check, and
// updateDiagnosticState() ignores whatever they still try to change.
void BridgeMenuController::close() { m_mounted = false; }

// Applies a whole change before emitting, so a slot sees the fields set together. One change can
// emit several signals, and a change that leaves the values equal emits none.
void BridgeMenuController::updateDiagnosticState(const std::function<void(BridgeMenuState &)> &change)
{
    if (!m_mounted || !change)
        return;
    const BridgeMenuState before = m_state;
    change(m_state);
    // Clamped before the comparison, so going from 0 to -3 lights ends at 0 and emits nothing.
    m_state.lightCount = std::max(0, m_state.lightCount);
    // A reference to the live state: if a slot changes the state during one signal, the
    // comparisons that follow see the new values.
    const BridgeMenuState &now = m_state;
    if (before.statusText != now.statusText || before.diagnosticText != now.diagnosticText
        || before.lastTestOk != now.lastTestOk || before.lightCount != now.lightCount)
        Q_EMIT statusChanged();
    if (before.bridgeIp != now.bridgeIp || before.bridgeId != now.bridgeId || before.bridgeName != now.bridgeName
        || before.bridgeModel != now.bridgeModel || before.applicationKey != now.applicationKey
        || before.addressText != now.addressText)
        Q_EMIT bridgeChanged();
    if (before.searching != now.searching || before.pairing != now.pairing
        || before.pairingSecondsLeft != now.pairingSecondsLeft)
        Q_EMIT activityChanged();
    if (before.savedBridges != now.savedBridges)
        Q_EMIT savedBridgesChanged();
}

void BridgeMenuController::setStatus(const QString &text)
{
    updateDiagnosticState([&](BridgeMenuState &s) { s.statusText = text; });
}

void BridgeMenuController::setAddressText(const QString &text)
{
    updateDiagnosticState([&](BridgeMenuState &s) { s.addressText = text; });
}

void BridgeMenuController::followBridgeLink(BridgeLinkReport link)
{
    // What was said of the link to another bridge says nothing of this one.
    const int revision = zelvaneBridgeSelectionRevision().value();
    // Both exchanges come before the early returns, so the next report is compared with this one
    // even when this one is not used.
    const BridgeLinkReport before = std::exchange(m_link, link);
    const bool sameBridge = std::exchange(m_linkRevision, revision) == revision;
    if (!m_mounted || !m_state.paired())
        return;
    // The link is the program's: it says nothing of a bridge the menu is
    // pairing or testing besides it.
    const StoredChoice stored = storedChoice();
    if (!hueSameBridge(m_state.bridgeId.value_or(QString()), m_state.bridgeIp.value_or(QString()), stored.id,
                       stored.address))
        return;
    // Failed reads alone mark the link as failing but do not change the test result; only an
    // unreachable link does. After a report with 2 failed reads, one with none counts as a
    // recovery.
    const bool failing = link.unreachable || link.failedReads > 0;
    const bool wasFailing = sameBridge && (before.unreachable || before.failedReads > 0);
    // An unset result also differs from false, so an unreachable link turns "awaiting test" into
    // "unreachable". The recovery below needs an explicit false and so leaves a pending test
    // alone.
    if (link.unreachable && m_state.lastTestOk != false)
        updateDiagnosticState([](BridgeMenuState &s) { s.lastTestOk = false; });
    else if (!failing && wasFailing && m_state.lastTestOk == false)
        updateDiagnosticState([](BridgeMenuState &s) { s.lastTestOk = true; });
}

// ---- Opening ---------------------------------------------------------------

QCoro::Task<> BridgeMenuController::initialize()
{
    const Self self(this);
    // When the menu opens on the saved bridges and there are some already, they are shown without
    // waiting for the access sync, and loadSavedBridge() leaves out the migration too.
    const bool skipVault = m_options.openSavedBridges && !zelvaneLoadPrivateBridgeProfiles().isEmpty();
    if (!skipVault) {
        co_await zelvaneSyncBridgeAccess();
        if (!open(self))
            co_return;
    }
    // Opening straight on another page only loads the stored bridge; the automatic connection test
    // belongs to the plain menu.
    const bool reconnect = !m_options.openHubPro && !m_options.openSavedBridges;
    co_await loadSavedBridge(!skipVault, reconnect);
    if (!open(self) || (!m_options.openHubPro && !m_options.openSavedBridges))
        co_return;
    // After the first frame, while the menu is still open.
    QTimer::singleShot(0, this, [this] {
        if (!m_mounted)
            return;
        // The hook is read when the timer fires, so one set after initialize() began still counts.
        // The copy keeps the function alive while it runs.
        const auto opener = m_options.openHubPro ? hooks.openHubPro : hooks.openSavedBridges;
        if (opener)
            opener();
    });
}

QCoro::Task<> BridgeMenuController::loadSavedBridge(bool migrate, bool reconnect)
{
    const Self self(this);
    const QString address = trimmed(hueGetString(zelvane_keys::kBridgeIp));
    const QString key = trimmed(hueGetString(zelvane_keys::kApplicationKey));
    const std::optional<QString> id = hueGetString(zelvane_keys::kBridgeId);
    if (migrate && !address.isEmpty() && !key.isEmpty()) {
        co_await zelvaneMigrateCurrentBridgeToPrivateProfiles();
        if (!open(self))
            co_return;
    }
    // Read after the migration, so that a profile it has just created is in the list and can be
    // found as the current one.
    const QList<HuePrivateBridgeProfile> profiles = zelvaneLoadPrivateBridgeProfiles();
    const auto current = zelvaneFindPrivateBridgeProfile({.bridgeId = id, .ip = address});
    updateDiagnosticState([&](BridgeMenuState &s) {
        s.savedBridges = profiles;
        s.bridgeName = current ? nonEmptyOrNull(current->name) : std::nullopt;
        s.bridgeModel = current ? nonEmptyOrNull(current->model) : std::nullopt;
        s.lightCount = current ? std::max(0, current->lightCount) : 0;
        // Three cases: no address clears the bridge, an address with a key is a usable bridge, and
        // an address alone asks for the button press that pairing needs.
        if (address.isEmpty()) {
            s.bridgeIp.reset();
            s.addressText.clear();
            s.statusText = QStringLiteral("Aucun Bridge associé. Lance la détection automatique.");
        } else if (!key.isEmpty()) {
            s.bridgeIp = address;
            s.bridgeId = id;
            s.applicationKey = key;
            s.addressText = address;
            s.statusText = reconnect ? QStringLiteral("Reconnexion automatique Hue...") : QStringLiteral("Hub enregistré");
        } else {
            s.bridgeIp = address;
            s.bridgeId = id;
            s.addressText = address;
            s.statusText = QStringLiteral("Appuyez sur le bouton du Bridge");
        }
    });
    if (reconnect && !address.isEmpty() && !key.isEmpty())
        co_await reconnectSavedBridge(address);
}

QCoro::Task<bool> BridgeMenuController::reconnectSavedBridge(QString ip)
{
    const Self self(this);
    // Checked before the state is touched, so an empty address leaves the bridge shown as it was.
    if (ip.isEmpty()) {
        setStatus(QStringLiteral("Entrez l’adresse IP de votre Bridge Hue."));
        co_return false;
    }
    if (!m_mounted)
        co_return false;
    updateDiagnosticState([&](BridgeMenuState &s) {
        s.bridgeIp = ip;
        s.addressText = ip;
        s.statusText = QStringLiteral("Reconnexion automatique Hue...");
    });
    const bool ok = co_await readLightCount();
    if (!open(self))
        co_return false;
    // The bridge may have received another address, so a failed test starts a detection that
    // reuses the saved key and does not prompt for pairing.
    if (!ok) {
        setStatus(QStringLiteral("Adresse du Bridge modifiée. Nouvelle détection automatique…"));
        HueDiscoverBridgeOptions again{.promptForPairing = false, .reconnectWithSavedKey = true};
        co_await discoverBridge(again);
        if (!open(self))
            co_return false;
    }
    // The detection may have changed the state since the first test, so success is read from the
    // status text. The prefix matches both "Bridge connecté - 5 lumière(s) trouvée(s)" and "Bridge
    // connecté via API distante - ...".
    co_return !m_state.applicationKey.value_or(QString()).isEmpty()
        && m_state.statusText.startsWith(QStringLiteral("Bridge connecté"));
}

// ---- The connection test ----------------------------------------------------

QCoro::Task<bool> BridgeMenuController::readLightCount()
{
    const Self self(this);
    // Copied before the wait, to tell afterwards whether the result still belongs to the bridge in
    // the state.
    const auto ip = m_state.bridgeIp;
    const auto key = m_state.applicationKey;
    // Clearing the result puts a paired bridge back to "awaiting test" while the request runs.
    updateDiagnosticState([](BridgeMenuState &s) {
        s.lastTestOk.reset();
        s.diagnosticText = QStringLiteral("Test en cours...");
    });
    const std::optional<bool> ok = co_await readLightCountOnce();
    // A test whose bridge was replaced meanwhile leaves the result to the newer flow.
    if (ok && open(self) && m_state.bridgeIp == ip && m_state.applicationKey == key)
        updateDiagnosticState([&](BridgeMenuState &s) { s.lastTestOk = *ok; });
    // A test given up because the selection moved counts as false for the caller, though it
    // records no failure in the state.
    co_return ok.value_or(false);
}

// Gives true when the bridge answered with its lights, false when it failed or refused, and
// nothing when another bridge was chosen during the test. Identity comes first because the record
// it completes is what gets stored after a successful light request.
QCoro::Task<std::optional<bool>> BridgeMenuController::readLightCountOnce()
{
    const Self self(this);
    if (!m_state.bridgeIp || !m_state.applicationKey)
        co_return false;
    // The test works on its own copies of record, address and key, so it can finish and store its
    // outcome even if the state changes during a wait.
    BridgeRecord record = recordOf(m_state);
    const QString address = *m_state.bridgeIp;
    const QString key = *m_state.applicationKey;
    const SelectionGuard selection;
    // Still showing the bridge and key under test.
    auto showing = [&] { return open(self) && m_state.bridgeIp == address && m_state.applicationKey == key; };
    auto selectionMoved = [&] { return selection.moved(); };

    // Identity; its failure is ignored.
    try {
        const QString configUrl = v1Url(address, key, QStringLiteral("/config"));
        const QString body = co_await hueHttpGetString(configUrl);
        if (const auto config = hueDecodeJson(body); config && config->is_object()) {
            // Fields missing from the answer keep the values taken from the state.
            if (const auto id = bridgeJsonOptionalText(*config, "bridgeid"))
                record.id = id->trimmed();
            if (const auto name = bridgeJsonOptionalText(*config, "name"))
                record.name = name->trimmed();
            record.model = zelvaneNormalizedHubModelFromConfig(*config, record.model);
            if (showing())
                updateDiagnosticState([&](BridgeMenuState &s) {
                    s.bridgeId = record.id;
                    s.bridgeName = record.name;
                    s.bridgeModel = record.model;
                });
        }
    } catch (...) {
    }

    // Kept beyond the handler so that the code below can rethrow it to tell a relay failure from a
    // local one.
    std::exception_ptr failure;
    try {
        const QString lightsUrl = v1Url(address, key, QStringLiteral("/lights"));
        const QString body = co_await hueHttpGetString(lightsUrl);
        if (selectionMoved())
            co_return std::nullopt; // another bridge was chosen meanwhile: its choice wins
        // Decoding is another wait, so the selection is checked again after it.
        const auto lights = co_await hueDecodeJsonOffLoop(body);
        if (selectionMoved())
            co_return std::nullopt;
        // Tested before the general shape check, which would also reject an array but with a less
        // precise text.
        if (lights && isErrorList(*lights)) {
            if (showing())
                updateDiagnosticState([](BridgeMenuState &s) {
                    s.statusText = QStringLiteral("Bridge refuse la connexion");
                    s.diagnosticText = zelvaneLocalDiagnosticFailure(HueLocalFailureKind::authorization);
                });
            co_return false;
        }
        // An empty object passes this check and means a bridge with 0 lights; an array without
        // errors ends here.
        if (!lights || !lights->is_object() || lights->contains("error")) {
            if (showing())
                updateDiagnosticState([](BridgeMenuState &s) {
                    s.statusText = QStringLiteral("Réponse du Hub inattendue");
                    s.diagnosticText = QStringLiteral("Erreur : réponse Bridge inattendue");
                });
            co_return false;
        }
        // The V1 answer maps light ids to lights, so {"1": {...}, "4": {...}} counts 2, whatever
        // the ids are.
        const int count = int(lights->size());
        const bool relayed = hueLastTransportLabel() == kRelayRouteLabel;
        bool v2 = false;
        // Over the relay the capabilities are not queried; the text below then names the remote
        // route and does not look at `v2`.
        if (!relayed) {
            // Has its own handler because a failed detection only means V1; in the outer handler
            // it would turn a working bridge into a failed test.
            try {
                v2 = (co_await hueDetectAndRememberBridgeCapabilities(address, key)).v2Available;
            } catch (...) {
                v2 = false;
            }
        }
        const QString n = QString::number(count);
        if (showing())
            updateDiagnosticState([&](BridgeMenuState &s) {
                s.diagnosticText = relayed ? QStringLiteral("OK - API distante (") + n + QStringLiteral(" lumière(s))")
                                   : v2    ? QStringLiteral("API Hue V2 disponible - moteur hybride actif")
                                           : QStringLiteral("API Hue V1 compatible - API Hue V2 non détectée");
                s.lightCount = count;
                // reconnectSavedBridge() recognises success by how this text starts, so a new
                // wording must be carried over there.
                s.statusText = (relayed ? QStringLiteral("Bridge connecté via API distante - ")
                                        : QStringLiteral("Bridge connecté - "))
                               + n + QStringLiteral(" lumière(s) trouvée(s)");
            });
        // The store follows the test even when the menu closed meanwhile,
        // unless another bridge was chosen.
        if (selectionMoved())
            co_return true;
        // The bridge has answered by now, so a storage error does not change the result. The two
        // writes are caught separately, so that a failure of the first does not prevent the
        // second.
        try {
            co_await storeBridge(record);
        } catch (...) {
        }
        try {
            HueRememberProfileOptions counted{.name = record.name, .lightCount = count};
            co_await zelvaneRememberPrivateBridgeProfile(key, record.id, address, record.model, counted);
        } catch (...) {
        }
        if (open(self))
            co_await reloadSavedBridges();
        co_return true;
    } catch (...) {
        failure = std::current_exception();
    }
    // From here on only texts are set, and they would describe a bridge the menu no longer shows.
    if (!showing())
        co_return false;
    // Either sign is enough: a key that uses remote access makes even a plain network error a
    // relay failure, and a relay exception does so whatever the key.
    bool relayFailure = zelvaneUsesRemoteBridgeAccess(key);
    try {
        std::rethrow_exception(failure);
    } catch (const HueRemoteDiagnosticException &) {
        relayFailure = true;
    } catch (...) {
    }
    if (relayFailure) {
        const QString text = remoteDiagnosticFailure(failure);
        updateDiagnosticState([&](BridgeMenuState &s) {
            s.statusText = text;
            s.diagnosticText = text;
        });
    } else {
        const QString text = zelvaneLocalDiagnosticFailure(failure);
        updateDiagnosticState([&](BridgeMenuState &s) {
            s.statusText = QStringLiteral("Bridge inaccessible");
            s.diagnosticText = text;
        });
    }
    co_return false;
}

// Stores the bridge currently in the state. The result tells whether the store accepted it, even
// if the menu closed meanwhile; the list is read again only after a success.
QCoro::Task<bool> BridgeMenuController::saveBridge()
{
    const Self self(this);
    const bool saved = co_await storeBridge(recordOf(m_state));
    if (saved && open(self))
        co_await reloadSavedBridges();
    co_return saved;
}

// Contains no wait of its own. savedBridgesChanged() follows only when the list read differs from
// the one in the state.
QCoro::Task<> BridgeMenuController::reloadSavedBridges()
{
    const QList<HuePrivateBridgeProfile> profiles = zelvaneLoadPrivateBridgeProfiles();
    updateDiagnosticState([&](BridgeMenuState &s) { s.savedBridges = profiles; });
    co_return;
}

QCoro::Task<> BridgeMenuController::activateSavedBridge(HuePrivateBridgeProfile profile)
{
    const Self self(this);
    if (!m_mounted)
        co_return;
    // The state takes the new bridge before anything is stored, so the menu shows it at once and
    // the test at the end, which reads address and key from the state, runs against it.
    updateDiagnosticState([&](BridgeMenuState &s) {
        s.bridgeIp = profile.ip;
        s.bridgeId = nonEmptyOrNull(profile.id);
        s.bridgeName = nonEmptyOrNull(profile.name);
        s.bridgeModel = nonEmptyOrNull(profile.model);
        s.applicationKey = profile.applicationKey;
        s.lightCount = std::max(0, profile.lightCount);
        s.addressText = profile.ip;
        s.statusText = QStringLiteral("Connexion à ") + profile.displayName() + QStringLiteral("...");
        s.diagnosticText = QStringLiteral("Test en cours...");
    });
    const bool saved = co_await saveCredentialsAndAnnounce(profile.ip, profile.applicationKey, nonEmptyOrNull(profile.id));
    // A failed save ends the switch before the stored model, the profile and the LAN sharing are
    // touched. If the menu merely closed, it ends without a message.
    if (!saved || !open(self)) {
        if (!saved && open(self))
            setStatus(QStringLiteral("Impossible d’activer ce Bridge"));
        co_return;
    }
    co_await storeActiveBridgeModel(profile.model);
    // The custom name and light count are passed on from the profile, while `enabled` is set
    // whatever it was before.
    HueRememberProfileOptions remember{.name = profile.name,
                                       .customName = profile.customName,
                                       .enabled = true,
                                       .lightCount = profile.lightCount};
    co_await zelvaneRememberPrivateBridgeProfile(profile.applicationKey, nonEmptyOrNull(profile.id), profile.ip,
                                                 nonEmptyOrNull(profile.model), remember);
    // The LAN sharing follows the new bridge without being switched on or off.
    const QString deviceId = trimmed(zelvanePrefs().getString(kZelvaneLocalDeviceIdKey));
    // Without a stored device id the sharing is left as it is.
    if (!deviceId.isEmpty()) {
        const QString name = co_await zelvaneEnsureDeviceName();
        // The bridge id names the group; a profile with an empty id uses its IP address instead.
        const QString group = profile.id.isEmpty() ? profile.ip : profile.id;
        co_await hueLocalSync().initialize(deviceId, name, hueLocalSync().enabled(), group);
    }
    // Checked only here, so a menu that closes during the steps above still leaves model, profile
    // and sharing on the new bridge; just the test is dropped.
    if (!open(self))
        co_return;
    co_await readLightCount();
    // The test reloads the list only when it succeeds, so this also shows the remembered profile
    // after a failed one.
    if (open(self))
        co_await reloadSavedBridges();
}

