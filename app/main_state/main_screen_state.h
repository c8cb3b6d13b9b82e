#pragma once
// The main screen's state: the program's central model and controller.
// Headless (no widgets): screens observe its parts (main_screen_models.h)
// and never hold the truth.
//
// A state lives as long as its main screen: `setUp` starts its timers,
// listeners and loads (the lights are read again), `close` stops them in
// order. Groups of operations (the bridge link, remotes, ambiances, disco,
// automation, colour theme) are separate classes that take the model by
// reference; the state creates and owns one of each.
#include "main_state/main_screen_groups.h"
#include "main_state/main_screen_models.h"

#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

class ClockTimer;
class MainScreenBridgeLink;

// Page numbers of the main screen.
namespace main_pages {
inline constexpr int home = 0;
inline constexpr int lightsAndGroups = 1;
inline constexpr int ambiances = 2;
inline constexpr int automation = 3;
inline constexpr int dimmers = 4;
inline constexpr int disco = 5;
inline constexpr int board = 6;
inline constexpr int bridgeMenu = 7;
inline constexpr int localSharing = 8;
inline constexpr int accountSync = 9;
} // namespace main_pages

// Set when a screen asks the home page to open with the colour-theme panel;
// the next main screen takes it over at set-up and clears it.
bool huePimpHomeRequested();
void hueSetPimpHomeRequested(bool requested);

struct HueGeneralOffOptions {
    QString reason = QStringLiteral("off général");
    bool nativePresenceAction = false;
};

class MainScreenState : public QObject {
    Q_OBJECT
public:
    explicit MainScreenState(QObject *parent = nullptr);
    // Closes a state that was set up and not closed.
    ~MainScreenState() override;

    // The parts of the model, each with its own change signal.
    MainLightsModel lightsModel;
    MainTargetModel target;
    MainStatusModel status;
    MainConnectionModel connection;
    MainShellModel shell;
    MainEffectsModel effects;
    MainThemeModel theme;

    // The fields most operations use, by their usual names.
    LightList &lights = lightsModel.lights;
    GroupList &groups = lightsModel.groups;
    HueCurrentState &currentState = target.currentState;
    std::optional<QString> &currentTargetLabel = target.currentTargetLabel;
    bool &allLightsSelected = target.allLightsSelected;
    GroupList &selectedGroups = target.selectedGroups;

    // One state update that may span several parts: runs `change`, then tells
    // every part's observers and `changed` once.
    void update(const std::function<void()> &change);
    // The status line, in one update of its part.
    void setStatusText(const QString &text);

    // Set-up (timers, listeners, loads, the reconnect) on `initialPage`.
    void setUp(int initialPage = main_pages::home);
    // Close, in order; the state may be destroyed afterwards. Idempotent.
    void close();
    // Set up and not closed.
    bool mounted() const { return m_mounted; }

    // The application's state changed (Qt's application state: suspended and
    // hidden are the background; inactive and active are not). Back to
    // active: automation settings, live sync, local-return check,
    // automation tick, in that order and without waiting.
    void didChangeAppLifecycleState(Qt::ApplicationState state);

    // Shows `page` (0..9). The page's periodic redraws run while it shows:
    // `MainShellModel::repaint` on pages 0, 2 and 3 (while a view listens to
    // it), the blink on page 5.
    void setPage(int page);
    // The 160 ms repaint runs (a view that listens to it shows on page 0, 2
    // or 3).
    bool repaintRunning() const { return m_repaintTimer != nullptr; }

    // The general OFF: stops every effect, show and animation, moves the
    // automation generation and the OFF revision (from then on the pipeline
    // refuses queued commands that do not switch lights off), then waits
    // (25 ms steps, at most 5 s) while a light command is still in flight.
    // Makes no state update of its own: callers rebuild after it.
    QCoro::Task<> stopAllRunningLightProcesses(HueGeneralOffOptions options = {});
    // Something animates the lights: the shared effect, a hybrid zone
    // engine or preset, a real disco show or its beat, the colour-theme
    // animation, an active ambiance, or a mode label other than "Normal".
    bool hasRunningLightProcess() const;

    // The bridge answered (a live read, a light read, a confirmed command):
    // the failure count starts again, and a bridge said unreachable is said
    // to be back ("Bridge Hue reconnecté", status and notification).
    void noteBridgeAnswered();
    // A live sync could not read the bridge. The third in a row says the
    // bridge is unreachable (status line, one notification, the connection
    // part's flag) and retries the reconnect on the program clock, 5 s
    // doubling to 60 s, until it answers.
    void noteLiveSyncFailed();

    // Listeners (connected at set-up, disconnected at close).
    void onRemoteCommandCompleted();
    void onBridgeSelectionChanged();
    void onAutomationSettingsChanged();
    void onLocalSharedStateChanged();

    // The target resolved into records, in the order of `lights` and `groups`.
    // The lists are new: changing them never changes the model's lists.
    LightList currentTargetLights() const;
    GroupList currentTargetGroups() const;
    // True when the target is not empty and fully on.
    bool isHomeCurrentTargetOn() const;
    void syncLegacyHomeTargetFromCurrentState();
    // The label power commands show after they ran.
    QString homeTargetLabelForPower() const;
    // Makes `group` the only target, in one state update.
    void selectGroupTarget(const GroupItemPtr &group);
    // The average brightness percent of the loaded lights, or the stored
    // whole-house value when no light is loaded.
    double wholeHouseBrightness() const;

    MainScreenBridgeLink &bridgeLink() { return *m_bridgeLink; }
    MainScreenLightsGroup &lightsGroup() { return *m_lightsGroup; }
    MainScreenAmbiancesGroup &ambiancesGroup() { return *m_ambiancesGroup; }
    MainScreenDiscoGroup &discoGroup() { return *m_discoGroup; }
    const MainScreenDiscoGroup &discoGroup() const { return *m_discoGroup; }
    MainScreenAutomationGroup &automationGroup() { return *m_automationGroup; }
    const MainScreenAutomationGroup &automationGroup() const { return *m_automationGroup; }
    MainScreenPimpGroup &pimpGroup() { return *m_pimpGroup; }

Q_SIGNALS:
    // Something changed that spans several parts (or the whole screen).
    void changed();

private:
    void startPageTimers();
    void reloadPerBridgeDocuments();
    void scheduleUnreachableRetry();
    void runDueSharedReload();

    bool m_mounted = false;
    bool m_closed = false;
    std::unique_ptr<MainScreenBridgeLink> m_bridgeLink;
    std::unique_ptr<MainScreenLightsGroup> m_lightsGroup;
    std::unique_ptr<MainScreenAmbiancesGroup> m_ambiancesGroup;
    std::unique_ptr<MainScreenDiscoGroup> m_discoGroup;
    std::unique_ptr<MainScreenAutomationGroup> m_automationGroup;
    std::unique_ptr<MainScreenPimpGroup> m_pimpGroup;

    std::unique_ptr<ClockTimer> m_localReturnTimer;
    std::unique_ptr<ClockTimer> m_liveSyncTimer;
    std::unique_ptr<ClockTimer> m_remoteOffGuardTimer;
    std::unique_ptr<ClockTimer> m_automationSettingsTimer;
    std::unique_ptr<ClockTimer> m_repaintTimer;
    std::unique_ptr<ClockTimer> m_blinkTimer;
    std::unique_ptr<ClockTimer> m_remoteCommandSyncTimer;
    std::unique_ptr<ClockTimer> m_sharedCommandReloadTimer;
    bool m_sharedReloadDue = false; // the shared command's reload waits for the bridge link
    std::unique_ptr<ClockTimer> m_unreachableRetryTimer;
    int64_t m_unreachableRetryMs = 0;
    QList<QMetaObject::Connection> m_listeners;
};
