#include "bridge_menu/bridge_menu_controller.h"

#include "base/clock.h"
#include "bridge/bridge_credentials.h"
#include "bridge/bridge_json.h"
#include "bridge/bridge_selection.h"
#include "bridge/hue_bridge_discovery.h"
#include "bridge/hue_bridge_setup_transport.h"
#include "link/hue_api_engine.h"
#include "link/hue_http.h"
#include "link/remote_relay.h"
#include "local_sync/local_device_id.h"
#include "local_sync/local_sync_service.h"
#include "net/hue_http_client.h"
#include "store/active_bridge.h"
#include "store/preference_keys.h"
#include "store/preferences.h"
#include "sync/account_sync.h"
#include "sync/device_name.h"

#include <QPointer>
#include <QTimer>
#include <algorithm>

namespace {
using Self = QPointer<BridgeMenuController>;

const QString kRelayRouteLabel = QStringLiteral("API Hue distante");
constexpr int kPairingAttempts = 20;
constexpr int64_t kPairingPauseMs = 1000;

QString trimmed(const std::optional<QString> &value) { return value.value_or(QString()).trimmed(); }
std::optional<QString> nonEmptyOrNull(const QString &value)
{
    return value.isEmpty() ? std::nullopt : std::optional<QString>(value);
}

bool open(const Self &self) { return self && self->mounted(); }

// The stored active bridge as the menu compares it: trimmed, the id normalised.
struct StoredChoice {
    QString id;
    QString address;
    QString key;
    bool operator==(const StoredChoice &) const = default;
};
StoredChoice storedChoice()
{
    const ActiveBridge stored = zelvaneActiveBridge();
    return {hueNormalizeBridgeIdentity(trimmed(stored.id)), trimmed(stored.address), trimmed(stored.key)};
}

// The bridge choice a flow started from: the selection revision and the
// stored bridge. A choice made elsewhere meanwhile wins; the flow then writes
// nothing over it. The flow's own saves move the expected choice along.
class SelectionGuard {
public:
    SelectionGuard() { rebase(); }
    bool moved() const
    {
        return zelvaneBridgeSelectionRevision().value() != m_revision || storedChoice() != m_stored;
    }
    void rebase()
    {
        m_revision = zelvaneBridgeSelectionRevision().value();
        m_stored = storedChoice();
    }

private:
    int m_revision = 0;
    StoredChoice m_stored;
};

// Saves the active bridge's credentials; the selection change is announced
// only when the stored bridge (id, address, key) is not what it was, so a
// connection test of the bridge already piloted does not stop what runs on it.
QCoro::Task<bool> saveCredentialsAndAnnounce(QString address, QString key, std::optional<QString> bridgeId)
{
    const StoredChoice before = storedChoice();
    HueSaveCredentialsOptions options{.key = nonEmptyOrNull(key), .bridgeId = bridgeId};
    const bool saved = co_await hueSaveBridgeCredentials(address, options);
    if (storedChoice() != before)
        zelvaneNotifyBridgeSelectionChanged();
    co_return saved;
}

// The hub model goes to the store with the credentials it belongs to.
QCoro::Task<> storeActiveBridgeModel(QString model)
{
    if (model.isEmpty())
        co_return;
    zelvanePrefs().setString(kActiveBridgeModelKey, model);
    co_await zelvanePrefs().flush();
}

// What the menu stores for one bridge, taken before a wait so that the store
// writes finish even when the menu closes meanwhile.
struct BridgeRecord {
    QString address;
    QString key;
    std::optional<QString> id;
    std::optional<QString> name;
    std::optional<QString> model;
};

BridgeRecord recordOf(const BridgeMenuState &state)
{
    return {trimmed(state.bridgeIp), trimmed(state.applicationKey), state.bridgeId, state.bridgeName, state.bridgeModel};
}

// Credentials, model, private profile and the account's bridge access.
QCoro::Task<bool> storeBridge(BridgeRecord record)
{
    const bool saved = co_await saveCredentialsAndAnnounce(record.address, record.key, record.id);
    if (!saved || record.address.isEmpty() || record.key.isEmpty())
        co_return saved;
    QString model = trimmed(record.model);
    if (model.isEmpty())
        model = trimmed(zelvanePrefs().getString(kActiveBridgeModelKey));
    co_await storeActiveBridgeModel(model);
    HueRememberProfileOptions remember{.name = record.name};
    co_await zelvaneRememberPrivateBridgeProfile(record.key, record.id, record.address, nonEmptyOrNull(model), remember);
    co_await zelvaneSyncBridgeAccess();
    co_return saved;
}

// The text of a failure for the local diagnostic.
QString failureText(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const HueRequestError &failure) {
        return failure.status() > 0 ? QStringLiteral("HTTP ") + QString::number(failure.status()) + QLatin1Char(' ')
                                          + failure.message()
                                    : failure.message();
    } catch (const ZelvaneUserError &failure) {
        return failure.message();
    } catch (const std::exception &failure) {
        return QString::fromUtf8(failure.what());
    } catch (...) {
    }
    return QString();
}

bool isErrorList(const nlohmann::ordered_json &answer)
{
    return answer.is_array() && std::any_of(answer.begin(), answer.end(), [](const nlohmann::ordered_json &element) {
               if (!element.is_object())
                   return false;
               const auto error = element.find("error");
               return error != element.end() && !error->is_null();
           });
}

QString v1Url(const QString &address, const QString &key, const QString &path)
{
    return QStringLiteral("http://") + address + QStringLiteral("/api/") + key + path;
}
} // namespace

QString zelvaneLocalDiagnosticFailure(const QString &errorText)
{
    if (errorText.contains(QLatin1String("HTTP 401")) || errorText.contains(QLatin1String("HTTP 403")))
        return QStringLiteral("Le Bridge refuse l’accès local.\n\nQue faire ? Vérifie que tu es sur le même réseau que le "
                              "Bridge, puis renouvelle son association dans AJOUTER UN BRIDGE en utilisant le bouton du "
                              "Bridge.\n\nCode de diagnostic : BRIDGE_LOCAL_AUTH");
    const QString advice = QStringLiteral(
        "\n\nQue faire ? Vérifie l’alimentation et le câble réseau du Bridge, puis connecte cet appareil au même "
        "réseau. Si tu es à distance, choisis le mode Automatique ou Distant et vérifie ton compte Philips Hue dans MON "
        "ESPACE.\n\nCode de diagnostic : ");
    if (errorText.contains(QLatin1String("TimeoutException")))
        return QStringLiteral("Le Bridge local ne répond pas dans le délai prévu.") + advice
               + QStringLiteral("BRIDGE_LOCAL_TIMEOUT");
    return QStringLiteral("Connexion locale au Bridge impossible ; la cause exacte n’a pas pu être déterminée.") + advice
           + QStringLiteral("BRIDGE_LOCAL_CONNECTION");
}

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
    if (!lastTestOk)
        return BridgeMenuConnection::awaitingTest;
    return *lastTestOk ? BridgeMenuConnection::piloted : BridgeMenuConnection::unreachable;
}

BridgeMenuController::BridgeMenuController(BridgeMenuOptions options, QObject *parent)
    : QObject(parent), m_options(options)
{
}

BridgeMenuController::~BridgeMenuController() = default;

void BridgeMenuController::close() { m_mounted = false; }

void BridgeMenuController::updateDiagnosticState(const std::function<void(BridgeMenuState &)> &change)
{
    if (!m_mounted || !change)
        return;
    const BridgeMenuState before = m_state;
    change(m_state);
    m_state.lightCount = std::max(0, m_state.lightCount);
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

// ---- Opening ---------------------------------------------------------------

QCoro::Task<> BridgeMenuController::initialize()
{
    const Self self(this);
    const bool skipVault = m_options.openSavedBridges && !zelvaneLoadPrivateBridgeProfiles().isEmpty();
    if (!skipVault) {
        co_await zelvaneSyncBridgeAccess();
        if (!open(self))
            co_return;
    }
    const bool reconnect = !m_options.openHubPro && !m_options.openSavedBridges;
    co_await loadSavedBridge(!skipVault, reconnect);
    if (!open(self) || (!m_options.openHubPro && !m_options.openSavedBridges))
        co_return;
    // After the first frame, while the menu is still open.
    QTimer::singleShot(0, this, [this] {
        if (!m_mounted)
            return;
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
    const QList<HuePrivateBridgeProfile> profiles = zelvaneLoadPrivateBridgeProfiles();
    const auto current = zelvaneFindPrivateBridgeProfile({.bridgeId = id, .ip = address});
    updateDiagnosticState([&](BridgeMenuState &s) {
        s.savedBridges = profiles;
        s.bridgeName = current ? nonEmptyOrNull(current->name) : std::nullopt;
        s.bridgeModel = current ? nonEmptyOrNull(current->model) : std::nullopt;
        s.lightCount = current ? std::max(0, current->lightCount) : 0;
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
    if (!ok) {
        setStatus(QStringLiteral("Adresse du Bridge modifiée. Nouvelle détection automatique…"));
        HueDiscoverBridgeOptions again{.promptForPairing = false, .reconnectWithSavedKey = true};
        co_await discoverBridge(again);
        if (!open(self))
            co_return false;
    }
    co_return !m_state.applicationKey.value_or(QString()).isEmpty()
        && m_state.statusText.startsWith(QStringLiteral("Bridge connecté"));
}

// ---- The connection test ----------------------------------------------------

QCoro::Task<bool> BridgeMenuController::readLightCount()
{
    const Self self(this);
    const auto ip = m_state.bridgeIp;
    const auto key = m_state.applicationKey;
    updateDiagnosticState([](BridgeMenuState &s) {
        s.lastTestOk.reset();
        s.diagnosticText = QStringLiteral("Test en cours...");
    });
    const std::optional<bool> ok = co_await readLightCountOnce();
    // A test whose bridge was replaced meanwhile leaves the result to the newer flow.
    if (ok && open(self) && m_state.bridgeIp == ip && m_state.applicationKey == key)
        updateDiagnosticState([&](BridgeMenuState &s) { s.lastTestOk = *ok; });
    co_return ok.value_or(false);
}

QCoro::Task<std::optional<bool>> BridgeMenuController::readLightCountOnce()
{
    const Self self(this);
    if (!m_state.bridgeIp || !m_state.applicationKey)
        co_return false;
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
        if (const auto config = bridgeJsonDecode(body); config && config->is_object()) {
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

    std::exception_ptr failure;
    try {
        const QString lightsUrl = v1Url(address, key, QStringLiteral("/lights"));
        const QString body = co_await hueHttpGetString(lightsUrl);
        if (selectionMoved())
            co_return std::nullopt; // another bridge was chosen meanwhile: its choice wins
        const auto lights = bridgeJsonDecode(body);
        if (lights && isErrorList(*lights)) {
            if (showing())
                updateDiagnosticState([](BridgeMenuState &s) {
                    s.statusText = QStringLiteral("Bridge refuse la connexion");
                    s.diagnosticText = zelvaneLocalDiagnosticFailure(QStringLiteral("HTTP 401"));
                });
            co_return false;
        }
        if (!lights || !lights->is_object() || lights->contains("error")) {
            if (showing())
                updateDiagnosticState([](BridgeMenuState &s) {
                    s.statusText = QStringLiteral("Réponse du Hub inattendue");
                    s.diagnosticText = QStringLiteral("Erreur : réponse Bridge inattendue");
                });
            co_return false;
        }
        const int count = int(lights->size());
        const bool relayed = hueLastTransportLabel() == kRelayRouteLabel;
        bool v2 = false;
        if (!relayed) {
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
                s.statusText = (relayed ? QStringLiteral("Bridge connecté via API distante - ")
                                        : QStringLiteral("Bridge connecté - "))
                               + n + QStringLiteral(" lumière(s) trouvée(s)");
            });
        // The store follows the test even when the menu closed meanwhile,
        // unless another bridge was chosen.
        if (selectionMoved())
            co_return true;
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
    if (!showing())
        co_return false;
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
        const QString text = zelvaneLocalDiagnosticFailure(failureText(failure));
        updateDiagnosticState([&](BridgeMenuState &s) {
            s.statusText = QStringLiteral("Bridge inaccessible");
            s.diagnosticText = text;
        });
    }
    co_return false;
}

QCoro::Task<bool> BridgeMenuController::saveBridge()
{
    const Self self(this);
    const bool saved = co_await storeBridge(recordOf(m_state));
    if (saved && open(self))
        co_await reloadSavedBridges();
    co_return saved;
}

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
    if (!saved || !open(self)) {
        if (!saved && open(self))
            setStatus(QStringLiteral("Impossible d’activer ce Bridge"));
        co_return;
    }
    co_await storeActiveBridgeModel(profile.model);
    HueRememberProfileOptions remember{.name = profile.name,
                                       .customName = profile.customName,
                                       .enabled = true,
                                       .lightCount = profile.lightCount};
    co_await zelvaneRememberPrivateBridgeProfile(profile.applicationKey, nonEmptyOrNull(profile.id), profile.ip,
                                                 nonEmptyOrNull(profile.model), remember);
    // The LAN sharing follows the new bridge without being switched on or off.
    const QString deviceId = trimmed(zelvanePrefs().getString(kZelvaneLocalDeviceIdKey));
    if (!deviceId.isEmpty()) {
        const QString name = co_await zelvaneEnsureDeviceName();
        const QString group = profile.id.isEmpty() ? profile.ip : profile.id;
        co_await hueLocalSync().initialize(deviceId, name, hueLocalSync().enabled(), group);
    }
    if (!open(self))
        co_return;
    co_await readLightCount();
    if (open(self))
        co_await reloadSavedBridges();
}

// ---- Detection and pairing --------------------------------------------------

QCoro::Task<> BridgeMenuController::showNetworkBridgeDiscovery()
{
    const Self self(this);
    if (m_state.searching || !m_mounted)
        co_return;
    const auto show = hooks.showDiscoveryPage;
    if (!show)
        co_return;
    HueBridgeSearchOperation search = [self]() -> QCoro::Task<QList<HueDiscoveredBridge>> {
        if (!self)
            co_return QList<HueDiscoveredBridge>{};
        co_return co_await self->findBridgeCandidates();
    };
    const auto chosen = co_await show(search);
    if (chosen && open(self)) {
        HueDiscoverBridgeOptions prepared{.preparedCandidates = *chosen};
        co_await discoverBridge(prepared);
    }
}

QCoro::Task<QList<HueDiscoveredBridge>> BridgeMenuController::findBridgeCandidates()
{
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

QCoro::Task<> BridgeMenuController::discoverBridge(HueDiscoverBridgeOptions options)
{
    const Self self(this);
    SelectionGuard selection;
    updateDiagnosticState([](BridgeMenuState &s) {
        s.searching = true;
        s.statusText = QStringLiteral("Recherche automatique des Bridges Hue...");
    });
    try {
        QList<HueDiscoveredBridge> candidates;
        if (options.preparedCandidates) {
            candidates = *options.preparedCandidates;
        } else {
            candidates = co_await findBridgeCandidates();
            if (!open(self))
                co_return;
        }
        if (candidates.isEmpty()) {
            setStatus(QStringLiteral("Aucun Bridge trouvé. Vérifie que le téléphone et le Bridge utilisent le même "
                                     "réseau Wi-Fi."));
        } else if (options.reconnectWithSavedKey && !m_state.applicationKey.value_or(QString()).isEmpty()) {
            // A saved key is only tried on the bridge it belongs to.
            const QString savedId = hueNormalizeBridgeIdentity(m_state.bridgeId.value_or(QString()));
            bool reconnected = false;
            for (const HueDiscoveredBridge &candidate : candidates) {
                if (!hueCanReconnectDiscoveredBridge(candidate, savedId))
                    continue;
                if (selection.moved())
                    break; // another bridge was chosen while this one was looked for
                const auto profile = zelvaneFindPrivateBridgeProfile({.bridgeId = candidate.id, .ip = candidate.ip});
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
                const BridgeRecord record = recordOf(m_state);
                // The new address is stored before the test.
                co_await saveCredentialsAndAnnounce(record.address, record.key, record.id);
                if (!open(self))
                    co_return;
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
                if (profile && !zelvaneIsRemoteBridgeKey(profile->applicationKey)) {
                    HuePrivateBridgeProfile target = *profile;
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

QCoro::Task<> BridgeMenuController::connectBridge()
{
    const Self self(this);
    if (m_state.pairing)
        co_return; // one pairing run at a time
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
    const uint64_t run = ++m_pairingRun;
    auto stillRunning = [&] { return open(self) && m_pairingRun == run; };
    try {
        const HueBridgeSetupAnswer identity = co_await hueBridgeSetupExchange(zelvaneHttpClient(), address);
        if (!stillRunning())
            co_return; // closed, or cancelled (which reset the run's state)
        const auto config = bridgeJsonDecode(identity.body);
        const QString bridgeId = config ? bridgeJsonMemberText(*config, "bridgeid") : QString();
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

        QString outcome = QStringLiteral("Association expirée. Appuie sur le bouton du Bridge puis réessaie.");
        for (int attempt = 0; attempt < kPairingAttempts; ++attempt) {
            HueBridgeSetupOptions pair{.pair = true, .bridgeId = bridgeId, .httpsOnly = identity.scheme == QLatin1String("https")};
            const QString body = co_await hueBridgeSetupRequest(zelvaneHttpClient(), address, pair);
            if (!stillRunning())
                co_return;
            const auto answer = bridgeJsonDecode(body);
            if (!answer || !answer->is_array() || answer->empty() || !(*answer)[0].is_object()) {
                outcome = QStringLiteral("Réponse inattendue du Bridge Hue");
                break;
            }
            const HuePairingAnswer parsed = hueParsePairingAnswer(body);
            if (parsed.kind == HuePairingAnswer::Kind::ApplicationKey) {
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
                outcome.clear();
                break;
            }
            if (parsed.kind != HuePairingAnswer::Kind::LinkButtonNotPressed) {
                const QString description =
                    parsed.description.isEmpty() ? QStringLiteral("Erreur inconnue") : parsed.description;
                outcome = QStringLiteral("Erreur : ") + description;
                break;
            }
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
        if (!stillRunning())
            co_return;
        setStatus(QStringLiteral("Bridge inaccessible"));
    }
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
    std::optional<HueDiscoveredBridge> bridge;
    try {
        bridge = co_await zelvaneInspectLocalBridge(text);
    } catch (...) {
        bridge.reset();
    }
    if (!open(self))
        co_return;
    if (!bridge) {
        const auto notice = hooks.showNotice;
        const QString title = QStringLiteral("BRIDGE NON VÉRIFIÉ");
        const QString noticeText = QStringLiteral("Cette adresse ne permet pas de joindre un Bridge. Dans le navigateur, "
                                            "utilise la connexion Philips Hue ou vérifie l’accès au réseau local.");
        if (notice)
            co_await notice(title, noticeText);
        co_return;
    }
    HueDiscoverBridgeOptions prepared{.preparedCandidates = QList<HueDiscoveredBridge>{*bridge}};
    co_await discoverBridge(prepared);
}
