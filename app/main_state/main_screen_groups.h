#pragma once
// The groups of operations that the features add to the main screen's model
// (remotes and light search, ambiances and scenes, disco, automation, colour
// theme). The model creates one of each and owns it; each takes the model by
// reference. A feature installs its own group through
// `zelvaneInstallMainScreenGroups` at start-up wiring; until it does, the
// model uses the base classes below, which do nothing.
#include "link/ambiance_item.h"
#include "link/group_item.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <functional>
#include <memory>

class MainScreenState;
class MainScreenBridgeLink;
struct BoardModelValues;

// Remotes, the groups list and the light search (the light-control feature).
class MainScreenLightsGroup {
public:
    explicit MainScreenLightsGroup(MainScreenState &state) : m_state(state) {}
    virtual ~MainScreenLightsGroup() = default;
    // Reads the bridge's remotes into the model's remotes list; drops its
    // result when the bridge selection changed meanwhile.
    virtual QCoro::Task<> loadHueDimmersFromBridge(QString address, QString applicationKey, bool silent);
    // Close: the groups list's timer and text field.
    virtual void close() {}

protected:
    MainScreenState &m_state;
};

// Ambiances, bridge scenes and the hybrid presets (the ambiance feature).
class MainScreenAmbiancesGroup {
public:
    explicit MainScreenAmbiancesGroup(MainScreenState &state) : m_state(state) {}
    virtual ~MainScreenAmbiancesGroup() = default;
    virtual void loadCustomAmbiancesFromStorage() {}
    virtual void loadHybridAmbiesFromStorage() {}
    virtual void loadMultiMagicOneFromStorage() {}
    // Reads the bridge's scenes into the scene part of the ambiance list.
    virtual QCoro::Task<> loadHueScenesFromBridge(QString address, QString applicationKey, bool silent);
    // Gives every light a fresh random colour ("Random Hue").
    virtual QCoro::Task<> randomHueAmbiance();
    // Stops every zone engine of the running hybrid preset (a launch under
    // way ends too) and waits for their frames in flight. The engines leave
    // the model before the first wait; once the task ends no preset runs.
    // `updateUi`: the running ambiance and the mode label are reset as well.
    virtual QCoro::Task<> stopHybridAmby(QString reason = QStringLiteral("stop HYBRID AMBY"), bool updateUi = true);
    // A zone engine of the hybrid preset runs (with `lit`: and has lit a lamp
    // since it started).
    virtual bool hybridZoneEnginesRunning(bool lit = false) const { (void)lit; return false; }
    // Stops what a new ambiance replaces: a hybrid preset, the disco's audio
    // and beat timers (the lights keep the state the show left them in).
    virtual void stopDiscoForAmbiance() {}
    // Puts an ambiance on the lights (an effect, bridge scenes or a palette).
    virtual QCoro::Task<> applyAmbiance(AmbianceItemPtr ambiance);
    // Before a bridge scene: stops the disco, the hybrid preset and the
    // shared effect (waiting for its frame in flight).
    virtual QCoro::Task<> prepareHueGroupScene(GroupItemPtr group);
    // Hands a group to ZADAZ AZIVA DIV: the group becomes the target and
    // joins the selection, and the AMBIANCES page opens on its card.
    virtual void openMultiMagicOneForGroup(const GroupItemPtr &group) { (void)group; }
    // The target, its labels and the active ambiance follow what the shared
    // effect engine runs (nothing while it is idle). Makes no state update
    // of its own: callers run it inside one.
    virtual void syncCurrentStateFromMagicZone() {}
    // Forgets what the wide home's stop button paused (a bridge change:
    // it belongs to the bridge it ran on).
    virtual void clearDesktopPausedAmbiance() {}
    // Close: every running hybrid zone engine stops ("fermeture Zelvane") and
    // goes; the ambiances page's scroll position goes.
    virtual void close() {}

protected:
    MainScreenState &m_state;
};

// The audio light show.
class MainScreenDiscoGroup {
public:
    explicit MainScreenDiscoGroup(MainScreenState &state) : m_state(state) {}
    virtual ~MainScreenDiscoGroup() = default;
    virtual void loadDiscoFavoritesFromStorage() {}
    // The stored favourites (the board counts them).
    virtual int discoFavoriteCount() const { return 0; }
    // The disco's light selection becomes the home page's current target.
    virtual void syncDiscoTargetFromHomeTarget() {}
    // Stops a running show, else starts one (`preview`: a preview run).
    virtual QCoro::Task<> toggleDiscoBpm(bool preview, bool userGesture);
    // Stops the show; a real show that was running gets its lights back.
    virtual void stopDiscoBpm() {}
    // Stops audio capture and beat timing without restoring the lights.
    virtual void stopDiscoAudio() {}
    // A beat is being sent (the general OFF waits for it).
    virtual bool discoBeatInFlight() const { return false; }
    // Targets that group and shows the disco page.
    virtual void openDiscoForGroup(const GroupItemPtr &group) { (void)group; }
    // Close, first step: the favourite timer.
    virtual void cancelFavoriteTimer() {}
    // Close: the two beat timers.
    virtual void cancelBeatTimers() {}

protected:
    MainScreenState &m_state;
};

// Timers, wake-up ramps, presence and the guard on Hue remotes.
class MainScreenAutomationGroup {
public:
    explicit MainScreenAutomationGroup(MainScreenState &state) : m_state(state) {}
    virtual ~MainScreenAutomationGroup() = default;
    virtual void initializePresenceDistanceUnit() {}
    virtual void loadAutomationSettingsFromStorage() {}
    // Starts the 5 s rule timer (first check 2 s later).
    virtual void startAutomationEngine() {}
    virtual QCoro::Task<> checkAutomationRules();
    // One tick of the guard that reacts to an OFF from a Hue remote.
    virtual void pollHueRemoteOffGuard() {}
    virtual void resetHueRemoteOffGuard() {}
    // An OFF decided outside the program (a remote, a bridge rule, another
    // app, a LAN controller): the general OFF, then group 0 off and the
    // model shows it. One at a time: a second call meanwhile returns at once.
    virtual QCoro::Task<> handleExternalGeneralOff(QString reason);
    // The general OFF, unless it replaces a hybrid preset or comes from
    // native presence: the presence trackers count a manual OFF and the ON
    // and wake slots due this minute count as run.
    virtual void noteManualGeneralOff() {}
    // The timer slots as the board reads them (none without the feature).
    virtual void readBoardTimerSlots(BoardModelValues &values) const { (void)values; }
    // Close: the rule timer.
    virtual void cancelEngineTimer() {}

protected:
    MainScreenState &m_state;
};

// The colour theme's presets and animation.
class MainScreenPimpGroup {
public:
    explicit MainScreenPimpGroup(MainScreenState &state) : m_state(state) {}
    virtual ~MainScreenPimpGroup() = default;
    virtual void loadPimpPresetsFromStorage() {}
    // Stops a running colour animation and puts back the colours from before
    // it (the general OFF calls it too).
    virtual void stopPimpAnimation() {}
    // Close: the "saved" message timer and the animation timer.
    virtual void cancelTimers() {}

protected:
    MainScreenState &m_state;
};

// How the model makes its groups. An empty maker gives the idle base class.
struct MainScreenGroupMakers {
    // The bridge link is always the real one in the program; tests replace it.
    std::function<std::unique_ptr<MainScreenBridgeLink>(MainScreenState &)> bridgeLink;
    std::function<std::unique_ptr<MainScreenLightsGroup>(MainScreenState &)> lights;
    std::function<std::unique_ptr<MainScreenAmbiancesGroup>(MainScreenState &)> ambiances;
    std::function<std::unique_ptr<MainScreenDiscoGroup>(MainScreenState &)> disco;
    std::function<std::unique_ptr<MainScreenAutomationGroup>(MainScreenState &)> automation;
    std::function<std::unique_ptr<MainScreenPimpGroup>(MainScreenState &)> pimp;
};

// Start-up wiring: every maker that is set replaces the one installed before.
void zelvaneInstallMainScreenGroups(const MainScreenGroupMakers &makers);
const MainScreenGroupMakers &zelvaneMainScreenGroupMakers();
