#pragma once
// The bridge menu's controller: its state and its flows (opening, reconnect,
// connection test, detection, link-button pairing, switching to a saved
// bridge, adding a bridge by search or typed address), without widgets.
//
// The screens show `state()` (each part has its own change signal) and call
// the operations; the steps that show a page or a prompt are hooks the
// screens provide and tests script. Every flow checks after each wait that
// the controller is still open; once it is closed or destroyed the flow
// changes no state, and it writes nothing to the store when the bridge
// selection moved meanwhile.
#include "bridge/bridge_profiles.h"
#include "bridge/hue_bridge_discovery_logic.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QString>
#include <exception>
#include <functional>
#include <optional>

// What the menu shows of its bridge's connection.
enum class BridgeMenuConnection {
    notConnected, // no key or no address
    awaitingTest, // paired, not tested yet (or a test runs)
    piloted,      // paired and the last test passed
    unreachable,  // paired and the last test failed
};

struct BridgeMenuState {
    // The status line and the last test.
    QString statusText = QStringLiteral("Non connecté");
    QString diagnosticText = QStringLiteral("Non testé");
    std::optional<bool> lastTestOk;
    int lightCount = 0;

    // The bridge the menu works on, and the address field's text.
    std::optional<QString> bridgeIp;
    std::optional<QString> bridgeId;
    std::optional<QString> bridgeName;
    std::optional<QString> bridgeModel;
    std::optional<QString> applicationKey;
    QString addressText;

    // Runs under way; `pairingSecondsLeft` is the countdown of the pairing
    // attempts left while the bridge waits for its link button.
    bool searching = false;
    bool pairing = false;
    std::optional<int> pairingSecondsLeft;

    QList<HuePrivateBridgeProfile> savedBridges;

    bool paired() const;
    BridgeMenuConnection connection() const;
};

// How the menu was opened.
struct BridgeMenuOptions {
    bool openSavedBridges = false; // open "MES BRIDGES" once loaded; no reconnect
    bool openHubPro = false;       // open "HUB PRO" once loaded; no reconnect; wins
};

using HueBridgeSearchOperation = std::function<QCoro::Task<QList<HueDiscoveredBridge>>()>;

// The steps that show something and wait for the user. A hook left empty
// answers as a closed page would (nothing, false).
struct BridgeMenuHooks {
    // The detection page over `search`: the list it continues with, or
    // nothing when closed.
    std::function<QCoro::Task<std::optional<QList<HueDiscoveredBridge>>>(HueBridgeSearchOperation search)> showDiscoveryPage;
    // "CHOISIS TON BRIDGE HUE" over several candidates: the chosen one, or nothing.
    std::function<QCoro::Task<std::optional<HueDiscoveredBridge>>(QList<HueDiscoveredBridge> candidates)> chooseCandidate;
    // "BRIDGE HUE TROUVÉ": true for "ASSOCIER".
    std::function<QCoro::Task<bool>(HueDiscoveredBridge bridge)> confirmPairing;
    // "AJOUTER UN BRIDGE": "qr", "discover", "ip", or nothing when closed.
    std::function<QCoro::Task<std::optional<QString>>()> chooseAddOption;
    // "ADRESSE DU BRIDGE" (bound to the address field): the trimmed text, or nothing.
    std::function<QCoro::Task<std::optional<QString>>()> askBridgeAddress;
    // "BRIDGE NON VÉRIFIÉ": completes when the page is closed.
    std::function<QCoro::Task<>(QString title, QString text)> showNotice;
    // A message bar for `ms` milliseconds.
    std::function<void(QString text, int ms)> showMessage;
    // After the first frame, when opened for them.
    std::function<void()> openSavedBridges;
    std::function<void()> openHubPro;
    // "NOM DU BRIDGE" for a saved bridge: the trimmed text to save (empty
    // removes the custom name), or nothing when cancelled.
    std::function<QCoro::Task<std::optional<QString>>(HuePrivateBridgeProfile profile)> askBridgeName;
    // "OUBLIER CE BRIDGE ?": true for "OUBLIER".
    std::function<QCoro::Task<bool>(HuePrivateBridgeProfile profile)> confirmForgetBridge;
};

// What the program's link to its active bridge says, as the main screen's
// model holds it: unreachable after its failed live syncs (until one
// succeeds), and the failed reads counted so far.
struct BridgeLinkReport {
    bool unreachable = false;
    int failedReads = 0;
};

struct HueDiscoverBridgeOptions {
    std::optional<QList<HueDiscoveredBridge>> preparedCandidates;
    bool promptForPairing = true;
    bool reconnectWithSavedKey = false;
};

class BridgeMenuController : public QObject {
    Q_OBJECT
public:
    explicit BridgeMenuController(BridgeMenuOptions options = {}, QObject *parent = nullptr);
    ~BridgeMenuController() override;

    const BridgeMenuState &state() const { return m_state; }
    BridgeMenuHooks hooks;
    // The home action: the screen sets it (`onHome`, else `goHome`); every
    // bridge page the menu opens gets it.
    std::function<void()> closeToHome;

    // The screen is gone: flows change no state from now on (their stored
    // writes still complete).
    void close();
    bool mounted() const { return m_mounted; }

    // Applies a change of the state and tells the parts that changed; does
    // nothing once closed.
    void updateDiagnosticState(const std::function<void(BridgeMenuState &)> &change);
    // The address field, as the user edits it.
    void setAddressText(const QString &text);

    // The program's link, each time it changes: while the menu shows the
    // program's active bridge, an unreachable link shows it unreachable, and a
    // read that succeeded again takes that state back.
    void followBridgeLink(BridgeLinkReport link);

    // Opening: the account's bridge access, the saved bridge, the reconnect.
    QCoro::Task<> initialize();
    QCoro::Task<> loadSavedBridge(bool migrate, bool reconnect);
    QCoro::Task<bool> reconnectSavedBridge(QString ip);
    // The connection test of the shown bridge.
    QCoro::Task<bool> readLightCount();
    QCoro::Task<bool> saveBridge();
    QCoro::Task<> reloadSavedBridges();
    QCoro::Task<> activateSavedBridge(HuePrivateBridgeProfile profile);

    // Detection and pairing.
    QCoro::Task<> showNetworkBridgeDiscovery();
    QCoro::Task<QList<HueDiscoveredBridge>> findBridgeCandidates();
    // Only candidates that answered as Hue bridges (`verified`) are taken.
    QCoro::Task<> discoverBridge(HueDiscoverBridgeOptions options = {});
    QCoro::Task<std::optional<HueDiscoveredBridge>> chooseBridgeCandidate(QList<HueDiscoveredBridge> candidates);
    QCoro::Task<> showPairBridgePrompt(HueDiscoveredBridge bridge);
    QCoro::Task<> connectBridge();
    // Stops the pairing run at its next step (the user gave up waiting for
    // the link button).
    void cancelPairing();

    // Adding a bridge.
    QCoro::Task<> showAddBridgeOptions();
    QCoro::Task<> scanBridgeQrAndDiscover();
    QCoro::Task<> showManualBridgeAddress();

    // "MES BRIDGES": the saved bridges and their actions. The active one is
    // the bridge the program pilots (the stored one; the menu's own bridge
    // while none is stored), whatever bridge the menu is pairing meanwhile.
    bool isSavedBridgeActive(const HuePrivateBridgeProfile &profile) const;
    bool isSavedBridgeEnabled(const HuePrivateBridgeProfile &profile) const;
    // The piloted bridge cannot be disabled.
    QCoro::Task<> setSavedBridgeEnabled(HuePrivateBridgeProfile profile, bool enabled);
    // True when a name (possibly empty) was saved.
    QCoro::Task<bool> renameSavedBridge(HuePrivateBridgeProfile profile);
    // True when the bridge was forgotten and the menu updated.
    QCoro::Task<bool> forgetSavedBridge(HuePrivateBridgeProfile profile);
    QCoro::Task<bool> confirmForgetSavedBridge(HuePrivateBridgeProfile profile);
    // "TESTER CE HUB": the test's text; the piloted bridge's test also
    // becomes the menu's diagnostic.
    QCoro::Task<QString> testSavedBridge(HuePrivateBridgeProfile profile);
    // "SYNCHRONISER LES LUMIÈRES": the connection test of the piloted bridge;
    // its diagnostic text.
    QCoro::Task<QString> synchronizeSavedBridgeLights();

Q_SIGNALS:
    void statusChanged();       // statusText, diagnosticText, lastTestOk, lightCount
    void bridgeChanged();       // bridge ip, id, name, model, key, address field
    void activityChanged();     // searching, pairing, countdown
    void savedBridgesChanged(); // savedBridges

private:
    // Nothing when the test was dropped because another bridge was chosen.
    QCoro::Task<std::optional<bool>> readLightCountOnce();
    void setStatus(const QString &text);
    // Offers the candidates that answered as Hue bridges: an address not
    // verified yet (typed by the user) is inspected first, and when none
    // answered the user is told so ("BRIDGE NON VÉRIFIÉ") and nothing changes.
    QCoro::Task<> offerVerifiedCandidates(QList<HueDiscoveredBridge> candidates);

    BridgeMenuOptions m_options;
    BridgeMenuState m_state;
    bool m_mounted = true;
    uint64_t m_pairingRun = 0;
    // The last report of the link, and the bridge selection it was made under.
    BridgeLinkReport m_link;
    int m_linkRevision = -1;
};

// The failure text of the relay for `error`: its own message when it is the
// relay's diagnostic, else the last relay diagnostic, else the relay's
// connection failure.
QString remoteDiagnosticFailure(std::exception_ptr error);
