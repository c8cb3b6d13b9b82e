/*
 * Runs the main screen's model from set-up to close. The constructor builds the groups from the
 * installed makers; `setUp` then connects the listeners, starts the timers, loads the stored
 * documents and spawns the first bridge read. From there, events (application state, bridge
 * choice, shared commands, failed syncs) become spawned bridge or group work, and their handlers
 * return early unless `m_mounted` is set. `close` clears that flag for good and drops timers and
 * listeners. Coroutines that may outlive the model hold a `QPointer` and test it after each wait.
 */
#include "main_state/main_screen_state.h"

#include "main_state/builtin_ambiances.h"
#include "base/async.h"
#include "base/clock.h"
#include "bridge/bridge_selection.h"
#include "link/connection_mode.h"
#include "link/hue_http.h"
#include "link/remote_relay.h"
#include "local_sync/local_sync_service.h"
#include "magic_zone/magic_zone_controller.h"
#include "main_state/bridge_link.h"
#include "main_state/shared_command.h"
#include "base/program.h"
#include "diagnostics/notifications.h"
#include "store/preferences.h"
#include "sync/account_sync.h"

#include <QGuiApplication>
#include <QPointer>
#include <QSet>
#include <algorithm>
#include <numeric>

namespace {
constexpr int64_t kLocalReturnMs = 5000;
constexpr int64_t kLiveSyncMs = 3000;
constexpr int64_t kRemoteOffGuardMs = 650;
constexpr int64_t kAutomationSettingsMs = 3000;
constexpr int64_t kRepaintMs = 160;
constexpr int64_t kBlinkMs = 900;
constexpr int64_t kRemoteCommandSyncMs = 2000;
constexpr int64_t kSharedCommandReloadMs = 280;
constexpr int kFailuresBeforeUnreachable = 3;
constexpr int64_t kUnreachableFirstRetryMs = 5000;
constexpr int64_t kUnreachableLongestRetryMs = 60000;

// Keys of the stored preferences: renaming one leaves the value a user already stored unread.
const QString kDesktopHomeNameKey = QStringLiteral("zelvane_desktop_home_name_v1");
const QString kDefaultDesktopHomeName = QStringLiteral("MA MAISON");
const QString kMagicZoneBrightnessKey = QStringLiteral("zelvane_magic_zone_brightness_v1");
const QString kMagicZoneSpeedKey = QStringLiteral("zelvane_magic_zone_speed_v1");
const QString kMagicHueOneColorKey = QStringLiteral("zelvane_magic_hue_one_color_v1");
const QString kMagicHueOneSpeedKey = QStringLiteral("zelvane_magic_hue_one_speed_v1");
const QString kBridgeChangeReason = QStringLiteral("changement de Hub");

// A one-shot request: `setUp` reads it to open the colour panel, then clears it.
struct PimpHomeRequest {
    bool requested = false;
};

bool pageRepaints(int page)
{
    return page == main_pages::home || page == main_pages::ambiances || page == main_pages::automation;
}

// Falls back to the base class both when no maker is installed and when the maker returns null, so
// the model gets a group either way.
template <typename Group> std::unique_ptr<Group> makeGroup(
    const std::function<std::unique_ptr<Group>(MainScreenState &)> &maker, MainScreenState &state)
{
    if (maker)
        if (auto group = maker(state))
            return group;
    return std::make_unique<Group>(state);
}
} // namespace

bool huePimpHomeRequested() { return program().get<PimpHomeRequest>().requested; }
void hueSetPimpHomeRequested(bool requested) { program().get<PimpHomeRequest>().requested = requested; }

MainScreenState::MainScreenState(QObject *parent) : QObject(parent)
{
    lightsModel.ambiances = zelvaneBuiltInAmbiances();
    // The makers receive a model still under construction. A group may keep the reference, but its
    // constructor must not use a group made further down, whose pointer is still empty.
    const MainScreenGroupMakers &makers = zelvaneMainScreenGroupMakers();
    m_bridgeLink = makeGroup(makers.bridgeLink, *this);
    m_lightsGroup = makeGroup(makers.lights, *this);
    m_ambiancesGroup = makeGroup(makers.ambiances, *this);
    m_discoGroup = makeGroup(makers.disco, *this);
    m_automationGroup = makeGroup(makers.automation, *this);
    m_pimpGroup = makeGroup(makers.pimp, *this);
    // Listeners can come before `setUp` or go after `close`; the `m_mounted` test keeps them from
    // starting timers then.
    shell.repaintListenersChanged = [this] {
        if (m_mounted)
            startPageTimers();
    };
}

MainScreenState::~MainScreenState()
{
    // Does nothing if the model was never set up or is already closed. It runs in the destructor's
    // body because `close` still uses the groups.
    close();
}

// Runs the change first, then signals every part once, whatever the change touched. For a change
// to a single part, that part's own `update` redraws less. The signal on `connection` also reaches
// `runDueSharedReload` while the model is set up, so a waiting reload can start from here.
void MainScreenState::update(const std::function<void()> &change)
{
    if (change)
        change();
    for (MainScreenPart *part : std::initializer_list<MainScreenPart *>{&lightsModel, &target, &status, &connection,
                                                                       &shell, &effects})
        Q_EMIT part->changed();
    Q_EMIT theme.changed();
    Q_EMIT changed();
}

void MainScreenState::setStatusText(const QString &text)
{
    status.update([&] { status.statusText = text; });
}

void MainScreenState::setUp(int initialPage)
{
    // One set-up per object: a second call does nothing, and neither does a call after `close`.
    if (m_mounted || m_closed)
        return;
    // Set before anything is connected or started, because the handlers return while it is false.
    m_mounted = true;
    Clock &clock = zelvaneClock();

    automationGroup().initializePresenceDistanceUnit();
    zelvaneSpawn(zelvaneRefreshAccountName(), "compte : prénom");

    if (auto *gui = qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        m_listeners << connect(gui, &QGuiApplication::applicationStateChanged, this,
                               &MainScreenState::didChangeAppLifecycleState);
    m_listeners << connect(&hueLocalSync(), &HueLocalSyncService::sharedStateChanged, this,
                           &MainScreenState::onLocalSharedStateChanged);
    // This is how a reload held back by `bridgeBusy` gets its turn. Code that clears the flag has
    // to signal the change, otherwise the reload waits for the next signal of `connection`.
    m_listeners << connect(&connection, &MainScreenPart::changed, this, &MainScreenState::runDueSharedReload);
    m_listeners << connect(&zelvaneBridgeSelectionRevision(), &RevisionNotifier::changed, this,
                           &MainScreenState::onBridgeSelectionChanged);
    m_listeners << connect(&zelvaneAutomationRevision(), &RevisionNotifier::changed, this,
                           &MainScreenState::onAutomationSettingsChanged);
    m_listeners << connect(&hueRemoteCommandCompleted(), &ZelvaneNotifierBase::changed, this,
                           &MainScreenState::onRemoteCommandCompleted);

    zelvaneSpawn(bridgeLink().refreshActiveBridgeIdentity(), "identité du Bridge actif");
    zelvaneSpawn(bridgeLink().verifyLocalBridgeReturn(), "retour au Bridge local");

    // Looks for the local bridge only while the relay is in use and the mode is automatic; a mode
    // the user fixed is left alone.
    m_localReturnTimer = clock.startTimer(kLocalReturnMs, [this] {
        if (zelvaneRemotePreferred() && zelvaneConnectionMode() == HueConnectionMode::automatic)
            zelvaneSpawn(bridgeLink().verifyLocalBridgeReturn(), "retour au Bridge local");
    }, true);
    m_liveSyncTimer = clock.startTimer(kLiveSyncMs, [this] {
        zelvaneSpawn(bridgeLink().syncHueBridgeState(), "synchronisation Hue");
    }, true);
    m_remoteOffGuardTimer = clock.startTimer(kRemoteOffGuardMs, [this] { automationGroup().pollHueRemoteOffGuard(); },
                                             true);
    // Polled once now rather than leaving the guard idle until the timer's first tick.
    automationGroup().pollHueRemoteOffGuard();
    zelvaneSpawn(zelvaneKeepScreenAwake(true), "écran allumé");

    // Keeps the page within the known range: 12 opens page 9 and -1 opens page 0.
    shell.page = std::clamp(initialPage, 0, 9);
    // A stored name made only of spaces counts as none and gives the default.
    const QString storedName = hueGetString(kDesktopHomeNameKey).value_or(QString()).trimmed();
    shell.desktopHomeName = storedName.isEmpty() ? kDefaultDesktopHomeName : storedName;
    shell.pimpPanelOpen = huePimpHomeRequested();
    hueSetPimpHomeRequested(false);

    // `reloadPerBridgeDocuments` repeats these six loads after a bridge change; a new document
    // kept per bridge belongs in both places.
    ambiancesGroup().loadCustomAmbiancesFromStorage();
    ambiancesGroup().loadHybridAmbiesFromStorage();
    pimpGroup().loadPimpPresetsFromStorage();
    discoGroup().loadDiscoFavoritesFromStorage();
    automationGroup().loadAutomationSettingsFromStorage();
    ambiancesGroup().loadMultiMagicOneFromStorage();

    // Without a stored value the effect starts at the whole-house percent, which is 80 unless
    // something changed it before set-up.
    effects.magicZoneBrightness = hueGetDouble(kMagicZoneBrightnessKey).value_or(target.storedWholeHouseBrightness);
    if (const auto speed = hueGetDouble(kMagicZoneSpeedKey))
        zelvaneMagicZone().setSpeedFromSlider(*speed);
    zelvaneMagicZone().configureHueOne(hueGetDouble(kMagicHueOneColorKey), hueGetDouble(kMagicHueOneSpeedKey));

    // Spawned, not awaited: `setUp` can return before the lights are known, so views must cope
    // with empty lists.
    zelvaneSpawn(bridgeLink().loadHueLightsIntoOriginalLayout(), "reconnexion Hue");
    automationGroup().startAutomationEngine();

    m_automationSettingsTimer = clock.startTimer(kAutomationSettingsMs, [this] {
        if (m_mounted && !shell.inBackground)
            zelvaneSpawn(zelvaneRefreshAutomationSettings(), "réglages d'automatisation du compte");
    }, true);
    startPageTimers();
    // The page, home name and panel flag were assigned above without a signal; this one round
    // tells the views about them.
    update({});
}

// Makes the two display timers match the current page and listeners. It can be called at any time:
// a timer that should run and already does is kept, so its rhythm isn't restarted.
void MainScreenState::startPageTimers()
{
    Clock &clock = zelvaneClock();
    const int page = shell.page;
    // The repaint moves time-driven colours: it runs while a view that shows
    // them listens (no view of the wide home page does).
    if (!pageRepaints(page) || !shell.repaintListened())
        m_repaintTimer.reset();
    else if (!m_repaintTimer)
        m_repaintTimer = clock.startTimer(kRepaintMs, [this] {
            if (!m_mounted || !pageRepaints(shell.page))
                return;
            if (!shell.repaintListened()) {
                // The last listener went with its view: the timer stops
                // after this turn.
                QMetaObject::invokeMethod(this, [this] {
                    if (m_mounted)
                        startPageTimers();
                }, Qt::QueuedConnection);
                return;
            }
            Q_EMIT shell.repaint();
        }, true);
    // Leaving the disco page stops the blinking and leaves `blinkOn` at its last value.
    if (page != main_pages::disco)
        m_blinkTimer.reset();
    else if (!m_blinkTimer)
        m_blinkTimer = clock.startTimer(kBlinkMs, [this] {
            if (m_mounted && shell.page == main_pages::disco)
                shell.update([this] { shell.blinkOn = !shell.blinkOn; });
        }, true);
}

// Choosing the page already shown sends no signal. Otherwise the new page is set before the timers
// are chosen, since `startPageTimers` reads it from `shell`.
void MainScreenState::setPage(int page)
{
    page = std::clamp(page, 0, 9);
    if (page == shell.page)
        return;
    shell.update([&] { shell.page = page; });
    if (m_mounted)
        startPageTimers();
}

// Ends the model's activity; it can't be set up again afterwards. Called before `setUp` it changes
// nothing, and a later `setUp` still works.
void MainScreenState::close()
{
    if (!m_mounted)
        return;
    // Cleared before the teardown steps, so that a handler or timer callback reached during them
    // returns at once.
    m_mounted = false;
    m_closed = true;
    ++effects.automationGeneration;
    discoGroup().cancelFavoriteTimer();
    for (const QMetaObject::Connection &listener : std::as_const(m_listeners))
        disconnect(listener);
    m_listeners.clear();
    m_remoteCommandSyncTimer.reset();
    m_automationSettingsTimer.reset();
    automationGroup().cancelEngineTimer();
    m_repaintTimer.reset();
    pimpGroup().cancelTimers();
    discoGroup().stopDiscoAudio();
    discoGroup().cancelBeatTimers();
    m_blinkTimer.reset();
    m_localReturnTimer.reset();
    m_liveSyncTimer.reset();
    m_sharedCommandReloadTimer.reset();
    m_sharedReloadDue = false;
    m_unreachableRetryTimer.reset();
    m_remoteOffGuardTimer.reset();
    ambiancesGroup().close();
    lightsGroup().close();
    zelvaneSpawn(zelvaneKeepScreenAwake(false), "écran allumé");
}

// Only suspended and hidden count as background: a window that merely lost the focus (inactive)
// keeps its periodic work. The flag is written without a signal. On becoming active, the settings,
// lights, local bridge and rules are checked at once instead of at their next ticks.
void MainScreenState::didChangeAppLifecycleState(Qt::ApplicationState state)
{
    shell.inBackground = state == Qt::ApplicationSuspended || state == Qt::ApplicationHidden;
    if (state != Qt::ApplicationActive || !m_mounted)
        return;
    zelvaneSpawn(zelvaneRefreshAutomationSettings(), "réglages d'automatisation du compte");
    zelvaneSpawn(bridgeLink().syncHueBridgeState(), "synchronisation Hue");
    zelvaneSpawn(bridgeLink().verifyLocalBridgeReturn(), "retour au Bridge local");
    zelvaneSpawn(automationGroup().checkAutomationRules(), "automatisations");
}

void MainScreenState::onRemoteCommandCompleted()
{
    if (!m_mounted)
        return;
    // Assigning the timer drops the one pending, so a burst of commands gives one sync, 2 s after
    // the last. Commands at 0, 0.5 and 1.5 s lead to a single sync at 3.5 s.
    m_remoteCommandSyncTimer = zelvaneClock().startTimer(kRemoteCommandSyncMs, [this] {
        if (!m_mounted || shell.inBackground)
            return;
        HueLiveSyncOptions forced;
        forced.force = true;
        zelvaneSpawn(bridgeLink().syncHueBridgeState(forced), "synchronisation Hue après commande distante");
    });
}

// Swaps the model over to the newly selected bridge within one `update`, so this method's own
// signals go out only after the old records are gone and the stored documents are loaded again.
void MainScreenState::reloadPerBridgeDocuments()
{
    update([this] {
        // The old bridge's records go at once (the list objects stay): no
        // screen shows them and no command can leave with one of their ids
        // while the new bridge is being read.
        lights.clear();
        groups.clear();
        lightsModel.recordsScope.reset();
        // Targets are matched by name, so a name kept from the old bridge could pick out a light
        // or group of the new one that is called the same.
        currentState.selectAllLights();
        currentState.groupNames.clear();
        currentState.lightNames.clear();
        syncLegacyHomeTargetFromCurrentState();
        currentTargetLabel.reset();
        // Set explicitly because the part's default is true, while no light is known until the new
        // bridge is read.
        target.anyLightOn = false;
        // What was said of the old bridge's link is not said of the new one.
        connection.failedLiveSyncs = 0;
        connection.bridgeUnreachable = false;
        m_unreachableRetryTimer.reset();
        ambiancesGroup().loadCustomAmbiancesFromStorage();
        ambiancesGroup().loadHybridAmbiesFromStorage();
        pimpGroup().loadPimpPresetsFromStorage();
        discoGroup().loadDiscoFavoritesFromStorage();
        automationGroup().loadAutomationSettingsFromStorage();
        ambiancesGroup().loadMultiMagicOneFromStorage();
    });
}

// Order matters: whatever drives the lights is told to stop first, then the old bridge's records
// go, and only then is the new bridge read.
void MainScreenState::onBridgeSelectionChanged()
{
    if (!m_mounted)
        return;
    zelvaneMagicZone().stop(kBridgeChangeReason);
    // Not awaited: a QCoro task runs at once up to its first wait, and the engines leave the model
    // before that point. Only their frames in flight finish later.
    zelvaneSpawn(ambiancesGroup().stopHybridAmby(kBridgeChangeReason, false), "arrêt HYBRID AMBY");
    ambiancesGroup().clearDesktopPausedAmbiance();
    discoGroup().stopDiscoBpm();
    automationGroup().resetHueRemoteOffGuard();
    reloadPerBridgeDocuments();
    zelvaneSpawn(bridgeLink().refreshActiveBridgeIdentity(), "identité du Bridge actif");
    zelvaneSpawn(bridgeLink().loadHueLightsIntoOriginalLayout(), "reconnexion Hue");
}

// Called when the bridge has answered. With no failure recorded it returns without a signal, so
// healthy syncs cause no redraw. One or two failures are forgotten silently; only a bridge already
// declared unreachable gets the "reconnecté" status and notification.
void MainScreenState::noteBridgeAnswered()
{
    if (connection.failedLiveSyncs == 0 && !connection.bridgeUnreachable)
        return;
    // Read before the update below clears it.
    const bool wasUnreachable = connection.bridgeUnreachable;
    m_unreachableRetryTimer.reset();
    connection.update([this] {
        connection.failedLiveSyncs = 0;
        connection.bridgeUnreachable = false;
    });
    if (!wasUnreachable)
        return;
    setStatusText(QStringLiteral("Bridge Hue reconnecté"));
    HueNotificationOptions success;
    success.level = QStringLiteral("success");
    addHueNotification(QStringLiteral("Bridge Hue reconnecté"), success);
}

// Counts failures in a row. The first and second only raise the count; the third declares the
// bridge unreachable, notifies once and starts the retries. Later failures return early because
// the flag is already set, so the warning isn't repeated.
void MainScreenState::noteLiveSyncFailed()
{
    if (!m_mounted)
        return;
    ++connection.failedLiveSyncs;
    if (connection.bridgeUnreachable || connection.failedLiveSyncs < kFailuresBeforeUnreachable)
        return;
    connection.update([this] { connection.bridgeUnreachable = true; });
    setStatusText(QStringLiteral("Bridge inaccessible"));
    HueNotificationOptions warning;
    warning.level = QStringLiteral("warning");
    addHueNotification(QStringLiteral("Bridge Hue inaccessible : vérifie son alimentation et son câble réseau"),
                       warning);
    m_unreachableRetryMs = kUnreachableFirstRetryMs;
    scheduleUnreachableRetry();
}

// Plans one reconnect attempt, which plans the next if the bridge is still unreachable. The waits
// are 5, 10, 20, 40, then 60 s from there on (80 is cut to 60). Each wait starts when the previous
// attempt has ended, so attempts don't overlap however long a read takes.
void MainScreenState::scheduleUnreachableRetry()
{
    m_unreachableRetryTimer = zelvaneClock().startTimer(m_unreachableRetryMs, [this] {
        if (!m_mounted || !connection.bridgeUnreachable)
            return;
        m_unreachableRetryMs = std::min(m_unreachableRetryMs * 2, kUnreachableLongestRetryMs);
        QPointer<MainScreenState> alive(this);
        // The pointer is passed as a parameter, not captured: a coroutine copies its parameters
        // into its own frame, whereas captures would die with this lambda when the timer callback
        // returns.
        auto retry = [](QPointer<MainScreenState> alive) -> QCoro::Task<> {
            try {
                co_await alive->bridgeLink().loadHueLightsIntoOriginalLayout();
            } catch (...) {
            }
            // The model may have been destroyed or closed during the read, or the bridge may have
            // answered; in each case the chain ends here.
            if (alive && alive->m_mounted && alive->connection.bridgeUnreachable)
                alive->scheduleUnreachableRetry();
        };
        zelvaneSpawn(retry(alive), "reconnexion Hue");
    });
}

void MainScreenState::onAutomationSettingsChanged()
{
    if (!m_mounted)
        return;
    update([this] { automationGroup().loadAutomationSettingsFromStorage(); });
}

// Handles a change shared over the local network in two steps: the last command is applied to the
// model immediately, and a full read follows once things are quiet. Each change restarts the 280
// ms wait: changes at 0, 100 and 200 ms give one reload, due at 480 ms.
void MainScreenState::onLocalSharedStateChanged()
{
    if (!m_mounted)
        return;
    if (const auto &command = hueLocalSync().lastSharedCommand())
        zelvaneApplySharedCommand(*this, *command);
    m_sharedCommandReloadTimer = zelvaneClock().startTimer(kSharedCommandReloadMs, [this] {
        m_sharedReloadDue = true;
        runDueSharedReload();
    });
}

// Reached from the delay timer and from each signal of `connection`; the due flag makes sure one
// request starts one reload.
void MainScreenState::runDueSharedReload()
{
    // While the bridge link reconnects or searches, the reload waits for it
    // to end rather than being lost.
    if (!m_mounted || !m_sharedReloadDue || connection.bridgeBusy)
        return;
    // Cleared before the reload starts: a `connection` signal sent by the reload comes back here
    // and would otherwise start another.
    m_sharedReloadDue = false;
    zelvaneSpawn(bridgeLink().loadHueLightsIntoOriginalLayout(), "rechargement après commande partagée");
}

// Resolves the target's names against the current records, in the order of `lights`. Names with no
// matching record are skipped, so the result can be empty.
LightList MainScreenState::currentTargetLights() const
{
    LightList result;
    switch (currentState.kind) {
    case HueLightTargetKind::allLights:
        return lights;
    case HueLightTargetKind::individualLights:
        for (const LightItemPtr &light : lights)
            if (currentState.lightNames.contains(light->name))
                result.push_back(light);
        return result;
    case HueLightTargetKind::groups: {
        // A set, so that a light in two groups comes out once: groups {Sofa, Lamp} and {Lamp,
        // Desk} give three lights.
        QSet<QString> members;
        for (const GroupItemPtr &group : currentTargetGroups())
            for (const QString &name : group->lightNames)
                members.insert(name);
        for (const LightItemPtr &light : lights)
            if (members.contains(light->name))
                result.push_back(light);
        return result;
    }
    }
    return result;
}

// Gives an empty list for the all-lights target, so a caller has to check the kind before reading
// "empty" as "nothing targeted".
GroupList MainScreenState::currentTargetGroups() const
{
    GroupList result;
    if (currentState.kind == HueLightTargetKind::allLights)
        return result;
    for (const GroupItemPtr &group : groups)
        if (currentState.groupNames.contains(group->name))
            result.push_back(group);
    return result;
}

// Tells whether the target counts as on. Lights must all be on, but a group needs only `anyOn`:
// with one lamp of four lit, the group is on, while the same four lamps chosen individually are
// not.
bool MainScreenState::isHomeCurrentTargetOn() const
{
    auto allOn = [](const LightList &list) {
        // `std::all_of` is true for an empty list; the test makes an empty target count as off.
        return !list.empty() && std::all_of(list.begin(), list.end(), [](const LightItemPtr &l) { return l->on; });
    };
    switch (currentState.kind) {
    case HueLightTargetKind::allLights:
        return allOn(lights);
    case HueLightTargetKind::individualLights:
        return allOn(currentTargetLights());
    case HueLightTargetKind::groups: {
        const GroupList targeted = currentTargetGroups();
        return !targeted.empty()
            && std::all_of(targeted.begin(), targeted.end(), [](const GroupItemPtr &g) { return g->anyOn; });
    }
    }
    return false;
}

// Rebuilds the older mirror from `currentState`, so it must run after each change to the target's
// kind or names. Duplicates are found by pointer: two separate records with the same name both
// stay.
void MainScreenState::syncLegacyHomeTargetFromCurrentState()
{
    allLightsSelected = currentState.kind == HueLightTargetKind::allLights;
    selectedGroups.clear();
    for (const GroupItemPtr &group : currentTargetGroups())
        if (std::find(selectedGroups.begin(), selectedGroups.end(), group) == selectedGroups.end())
            selectedGroups.push_back(group);
}

QString MainScreenState::homeTargetLabelForPower() const { return currentState.lightLabel(); }

void MainScreenState::selectGroupTarget(const GroupItemPtr &group)
{
    if (!group)
        return;
    // The selection comes first, because both the mirror and the label are derived from it. The
    // group is passed on by name, not as a record.
    target.update([&] {
        currentState.selectOnlyGroup(group->name);
        syncLegacyHomeTargetFromCurrentState();
        currentTargetLabel = currentState.lightLabel();
    });
}

// Plain mean over the known lights, including those that are off: 100, 50 and 0 give 50. With no
// lights the stored percent is returned, which also avoids dividing by zero.
double MainScreenState::wholeHouseBrightness() const
{
    if (lights.empty())
        return target.storedWholeHouseBrightness;
    const double sum = std::accumulate(lights.begin(), lights.end(), 0.0,
                                       [](double total, const LightItemPtr &light) { return total + light->brightness; });
    return sum / double(lights.size());
}

// Stops what runs on the lights, then waits for the work already sent. Everything before the first
// `co_await` runs during the call itself, so the flags are already reset when the caller gets the
// task; awaiting it adds the wait for frames and commands in flight.
QCoro::Task<> MainScreenState::stopAllRunningLightProcesses(HueGeneralOffOptions options)
{
    constexpr int64_t kInFlightStepMs = 25;
    constexpr int64_t kInFlightLimitMs = 5000;
    ++effects.automationGeneration;
    hueAdvanceOffRevision();
    // The shared effect stops now; its frame in flight is waited for below.
    QCoro::Task<> effectStopped = zelvaneMagicZone().stopAndWait(options.reason);
    if (options.reason != QStringLiteral("nouvelle HYBRID AMBY") && !options.nativePresenceAction)
        automationGroup().noteManualGeneralOff();
    discoGroup().stopDiscoAudio();
    discoGroup().cancelBeatTimers();
    // These fields are written without a signal; the views learn of them at the next `update`.
    effects.discoRunning = false;
    effects.discoBeatTimerActive = false;
    effects.activeAmbiance.reset();
    currentTargetLabel.reset();
    currentState.modeLabel = QStringLiteral("Normal");
    // The hybrid preset's engines leave now; their frames in flight are
    // waited for after the shared effect's.
    QCoro::Task<> hybridStopped = ambiancesGroup().stopHybridAmby(options.reason, false);
    pimpGroup().stopPimpAnimation();

    // The model can be destroyed during any of the waits below, so the pointer is tested after
    // each one before a member is used.
    QPointer<MainScreenState> alive(this);
    co_await std::move(effectStopped);
    if (!alive)
        co_return;
    co_await std::move(hybridStopped);
    if (!alive)
        co_return;
    Clock &clock = zelvaneClock();
    // One deadline covers light commands and the disco's beat. After 5 s the method goes on even
    // if something is still in flight, so a command that gets no answer can't hold up the OFF
    // indefinitely.
    const int64_t until = clock.monotonicMillis() + kInFlightLimitMs;
    while ((hueLightCommandsInFlight() > 0 || discoGroup().discoBeatInFlight()) && clock.monotonicMillis() < until) {
        co_await clock.sleepFor(kInFlightStepMs);
        if (!alive)
            co_return;
    }
    // Repeated because a colour animation may have started during the waits.
    pimpGroup().stopPimpAnimation();
}

// True as soon as one source reports activity. A disco preview doesn't count through
// `discoRunning`, but an active beat timer does, preview or not. The mode label counts by itself,
// so code that ends a mode must restore exactly "Normal" or the lights still appear busy.
bool MainScreenState::hasRunningLightProcess() const
{
    return zelvaneMagicZone().isRunning() || m_ambiancesGroup->hybridZoneEnginesRunning()
           || effects.hasActiveHybridPreset || (effects.discoRunning && !effects.discoPreview)
           || effects.discoBeatTimerActive || theme.pimpAnimating || effects.activeAmbiance != nullptr
           || currentState.modeLabel != QStringLiteral("Normal");
}
