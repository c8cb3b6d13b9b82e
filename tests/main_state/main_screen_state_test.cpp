// The main screen's model on the manual clock: set-up order, timers, pages,
// listeners, lifecycle and close. The bridge link and the feature groups are
// recording stand-ins; the link itself is tested against the fake bridge.
#include "bridge/bridge_selection.h"
#include "link/connection_mode.h"
#include "link/hue_http.h"
#include "link/remote_relay.h"
#include "local_sync/local_sync_service.h"
#include "magic_zone/magic_zone_controller.h"
#include "main_state/bridge_link.h"
#include "main_state/main_screen_state.h"
#include "store/preferences.h"
#include "support/manual_clock.h"
#include "support/zelvane_test.h"
#include "sync/account_sync.h"

#include <QSignalSpy>

namespace {

QString q(const char *text) { return QString::fromUtf8(text); }

// What the stand-ins saw, in order.
struct Log {
    QStringList calls;
    // Counts whole entries, not prefixes: asking for "link.sync" leaves out "link.sync.force" and
    // "link.sync.entering".
    int count(const QString &call) const { return int(calls.count(call)); }
};

// Each override writes one entry and returns at once, so a test sees when the state asks for
// bridge work without any of it taking place.
class RecordingLink : public MainScreenBridgeLink {
public:
    RecordingLink(MainScreenState &state, Log &log) : MainScreenBridgeLink(state), m_log(log) {}
    QCoro::Task<> loadHueLightsIntoOriginalLayout() override
    {
        m_log.calls << q("link.reconnect");
        co_return;
    }
    QCoro::Task<> syncHueBridgeState(HueLiveSyncOptions options) override
    {
        // Force is looked at before entering, so a request with both set is logged as forced.
        // Tests that count plain syncs rely on the three names staying distinct.
        m_log.calls << (options.force ? q("link.sync.force") : options.entering ? q("link.sync.entering") : q("link.sync"));
        co_return;
    }
    QCoro::Task<> verifyLocalBridgeReturn() override
    {
        m_log.calls << q("link.localReturn");
        co_return;
    }
    QCoro::Task<> refreshActiveBridgeIdentity() override
    {
        m_log.calls << q("link.identity");
        co_return;
    }

private:
    // A reference to the fixture's log, which has to outlive the state that owns this link.
    Log &m_log;
};

class RecordingAmbiances : public MainScreenAmbiancesGroup {
public:
    RecordingAmbiances(MainScreenState &state, Log &log) : MainScreenAmbiancesGroup(state), m_log(log) {}
    void loadCustomAmbiancesFromStorage() override { m_log.calls << q("ambiances.custom"); }
    void loadHybridAmbiesFromStorage() override { m_log.calls << q("ambiances.hybrid"); }
    void loadMultiMagicOneFromStorage() override { m_log.calls << q("ambiances.multi"); }
    // The reason and the flag become part of the entry, as in "ambiances.stopHybrid:changement de
    // Hub:quiet", so one string comparison checks both arguments.
    QCoro::Task<> stopHybridAmby(QString reason, bool updateUi) override
    {
        m_log.calls << q("ambiances.stopHybrid:") + reason + (updateUi ? q(":ui") : q(":quiet"));
        co_return;
    }
    void close() override { m_log.calls << q("ambiances.close"); }

private:
    Log &m_log;
};

// The two timer cancels and the audio stop have separate entries because closing the state calls
// them at different points, with other groups in between.
class RecordingDisco : public MainScreenDiscoGroup {
public:
    RecordingDisco(MainScreenState &state, Log &log) : MainScreenDiscoGroup(state), m_log(log) {}
    void loadDiscoFavoritesFromStorage() override { m_log.calls << q("disco.favorites"); }
    void stopDiscoAudio() override { m_log.calls << q("disco.stopAudio"); }
    void cancelFavoriteTimer() override { m_log.calls << q("disco.favoriteTimer"); }
    void cancelBeatTimers() override { m_log.calls << q("disco.beatTimers"); }

private:
    Log &m_log;
};

// The guard poll and the rule check are logged apart from the engine start, so periodic ticks can
// be told from set-up calls.
class RecordingAutomation : public MainScreenAutomationGroup {
public:
    RecordingAutomation(MainScreenState &state, Log &log) : MainScreenAutomationGroup(state), m_log(log) {}
    void initializePresenceDistanceUnit() override { m_log.calls << q("auto.distanceUnit"); }
    void loadAutomationSettingsFromStorage() override { m_log.calls << q("auto.settings"); }
    void startAutomationEngine() override { m_log.calls << q("auto.start"); }
    QCoro::Task<> checkAutomationRules() override
    {
        m_log.calls << q("auto.check");
        co_return;
    }
    void pollHueRemoteOffGuard() override { m_log.calls << q("auto.guard"); }
    void resetHueRemoteOffGuard() override { m_log.calls << q("auto.resetGuard"); }
    void cancelEngineTimer() override { m_log.calls << q("auto.engineTimer"); }

private:
    Log &m_log;
};

class RecordingPimp : public MainScreenPimpGroup {
public:
    RecordingPimp(MainScreenState &state, Log &log) : MainScreenPimpGroup(state), m_log(log) {}
    void loadPimpPresetsFromStorage() override { m_log.calls << q("pimp.presets"); }
    void cancelTimers() override { m_log.calls << q("pimp.timers"); }

private:
    Log &m_log;
};

// Lets a test mark the zone as running without starting any animation, and keeps the reasons it is
// stopped for.
class RunningMagicZone : public ZelvaneMagicZoneController {
public:
    void run() { m_running = true; }
    void stop(const QString &reason) override
    {
        // The flag is read before the base class handles the stop. Stops of an idle zone leave no
        // reason, so the list holds only those that met a running zone.
        if (m_running)
            reasons << reason;
        ZelvaneMagicZoneController::stop(reason);
    }
    QStringList reasons;
};

class SharingService : public HueLocalSyncService {
public:
    void receive(HueLocalSyncCommand command)
    {
        // The command is stored before the signal goes out, because the signal carries no argument
        // and a listener has to read the command from the service.
        m_lastSharedCommand = std::move(command);
        Q_EMIT sharedStateChanged();
    }
};

// Puts the state on a manual clock with recording groups, so timers run only when a test advances
// time and what the groups are asked is readable from the log.
class MainScreenStateTest : public ZelvaneTest {
protected:
    void SetUp() override
    {
        ZelvaneTest::SetUp();
        clock = &installManualClock();
        // The makers must be installed before a state is set up. They capture this fixture, so the
        // groups built through them share its log.
        MainScreenGroupMakers makers;
        makers.bridgeLink = [this](MainScreenState &s) { return std::make_unique<RecordingLink>(s, log); };
        makers.ambiances = [this](MainScreenState &s) { return std::make_unique<RecordingAmbiances>(s, log); };
        makers.disco = [this](MainScreenState &s) { return std::make_unique<RecordingDisco>(s, log); };
        makers.automation = [this](MainScreenState &s) { return std::make_unique<RecordingAutomation>(s, log); };
        makers.pimp = [this](MainScreenState &s) { return std::make_unique<RecordingPimp>(s, log); };
        zelvaneInstallMainScreenGroups(makers);
    }

    // A state set up on `page`; the calls of the set-up are forgotten.
    std::unique_ptr<MainScreenState> setUpOn(int page)
    {
        auto state = std::make_unique<MainScreenState>();
        state->setUp(page);
        // Set-up leaves work in the event queue. It has to run before the log is cleared, or its
        // late entries would be counted in the test itself.
        processPendingEvents();
        log.calls.clear();
        return state;
    }

    // Points at the clock that SetUp installs and is null before that; the fixture does not own
    // it.
    ManualClock *clock = nullptr;
    Log log;
};

TEST_F(MainScreenStateTest, SetUpRunsInOrderAndCloseLeavesNothingRunning)
{
    // The stored values are chosen to show how they are read: speed "0" must give a frame period
    // of 8 s, and "2.5" is above the range and must come out as 1.0.
    zelvanePrefs().setString(q("zelvane_magic_zone_speed_v1"), q("0"));
    zelvanePrefs().setString(q("zelvane_magic_hue_one_color_v1"), q("2.5"));
    hueSetPimpHomeRequested(true);
    MainScreenState state;
    // Taken after construction but before set-up, so the difference is what set-up starts, and
    // closing must bring the count back to this figure.
    const size_t timersBefore = clock->timers();
    state.setUp(main_pages::lightsAndGroups);
    processPendingEvents();

    // The whole sequence is compared, not just its members. Stored documents are loaded before the
    // bridge is reconnected, and the automation engine starts last, after its settings are in.
    EXPECT_EQ(log.calls, (QStringList{q("auto.distanceUnit"), q("link.identity"), q("link.localReturn"),
                                      q("auto.guard"), q("ambiances.custom"), q("ambiances.hybrid"),
                                      q("pimp.presets"), q("disco.favorites"), q("auto.settings"),
                                      q("ambiances.multi"), q("link.reconnect"), q("auto.start")}));
    EXPECT_EQ(state.shell.page, main_pages::lightsAndGroups);
    EXPECT_TRUE(state.shell.pimpPanelOpen);
    EXPECT_FALSE(huePimpHomeRequested()) << "taken over, then cleared";
    EXPECT_EQ(zelvaneMagicZone().framePeriodSeconds(), 8);
    EXPECT_EQ(zelvaneMagicZone().hueOneColor(), 1.0);
    EXPECT_EQ(state.effects.magicZoneBrightness, 80.0) << "nothing stored: the whole-house value";
    EXPECT_TRUE(state.lightsModel.dimmers.empty()) << "no invented remotes before the first read";
    EXPECT_EQ(state.lightsModel.ambiances.size(), 7u);
    EXPECT_EQ(clock->timers() - timersBefore, 4u) << "local return, live sync, remote-OFF guard, automation settings";

    log.calls.clear();
    state.close();
    // The favourite, engine and pimp timers are cancelled before the audio stops, and the
    // ambiances close at the end.
    EXPECT_EQ(log.calls, (QStringList{q("disco.favoriteTimer"), q("auto.engineTimer"), q("pimp.timers"),
                                      q("disco.stopAudio"), q("disco.beatTimers"), q("ambiances.close")}));
    EXPECT_EQ(state.effects.automationGeneration, 1);
    EXPECT_EQ(clock->timers(), timersBefore);

    // No listener and no timer is left: nothing reaches the closed state.
    log.calls.clear();
    // Each source the state listened to is fired once, and a minute then passes, far longer than
    // the periods of its timers, so a leftover connection or timer would show in the log.
    hueRemoteCommandCompleted().bump();
    zelvaneNotifyBridgeSelectionChanged();
    zelvaneAutomationRevision().increment();
    state.didChangeAppLifecycleState(Qt::ApplicationActive);
    clock->advance(60'000);
    processPendingEvents();
    EXPECT_TRUE(log.calls.isEmpty()) << log.calls.join(q(", ")).toStdString();
    state.close(); // twice is harmless
}

TEST_F(MainScreenStateTest, PeriodicTicks)
{
    auto state = setUpOn(main_pages::lightsAndGroups);
    clock->advance(3000);
    processPendingEvents();
    // One tick falls within the 3000 ms, right at the end of it.
    EXPECT_EQ(log.count(q("link.sync")), 1);
    // The fifth poll would come at 3250 ms, outside this window.
    EXPECT_EQ(log.count(q("auto.guard")), 4) << "650, 1300, 1950, 2600 ms";
    EXPECT_EQ(log.count(q("link.localReturn")), 0) << "the local route is not left";

    // The local-return check runs every 5 s while the relay is preferred in
    // the automatic mode, and not in the local mode.
    zelvanePreferRemote();
    // Cleared after the switch to the relay, so only checks made from here on count: two in 10 s.
    log.calls.clear();
    clock->advance(10'000);
    processPendingEvents();
    EXPECT_EQ(log.count(q("link.localReturn")), 2);
    zelvaneSetConnectionMode(HueConnectionMode::local);
    log.calls.clear();
    clock->advance(10'000);
    processPendingEvents();
    EXPECT_EQ(log.count(q("link.localReturn")), 0);
}

TEST_F(MainScreenStateTest, RepaintOnlyOnPagesZeroTwoThreeAndBlinkOnlyOnFive)
{
    auto state = setUpOn(main_pages::board);
    QSignalSpy repaints(&state->shell, &MainShellModel::repaint);
    for (int page = 0; page <= 9; ++page) {
        SCOPED_TRACE(page);
        state->setPage(page);
        // Cleared after the page change, so a repaint caused by the change itself is not taken for
        // a timer tick.
        repaints.clear();
        const bool blinkBefore = state->shell.blinkOn;
        // Ten repaints in 1600 ms mean one every 160 ms. The same span holds one blink flip, at
        // 900 ms, and ends before the second at 1800 ms.
        clock->advance(1600);
        const bool repainting = page == 0 || page == 2 || page == 3;
        EXPECT_EQ(repaints.count(), repainting ? 10 : 0);
        EXPECT_EQ(state->shell.blinkOn != blinkBefore, page == main_pages::disco) << "one flip at 900 ms";
    }
    // The loop ended on page 9, so the disco page is entered afresh and its blink period starts
    // from zero.
    state->setPage(main_pages::disco);
    const bool before = state->shell.blinkOn;
    clock->advance(1800);
    EXPECT_EQ(state->shell.blinkOn, before) << "two flips";
}

// The bumps come at 0, 1500 and 3000 ms and each restarts the 2 s wait. Nothing may be sent at
// 4999 ms and one forced sync must be sent at 5000 ms; without the restart the first would already
// go out at 2000 ms.
TEST_F(MainScreenStateTest, RelayedCommandsCloseTogetherGiveOneForcedSyncTwoSecondsAfterTheLast)
{
    auto state = setUpOn(main_pages::lightsAndGroups);
    hueRemoteCommandCompleted().bump();
    clock->advance(1500);
    hueRemoteCommandCompleted().bump();
    clock->advance(1500);
    hueRemoteCommandCompleted().bump();
    clock->advance(1999);
    processPendingEvents();
    EXPECT_EQ(log.count(q("link.sync.force")), 0);
    clock->advance(1);
    processPendingEvents();
    EXPECT_EQ(log.count(q("link.sync.force")), 1);
    // A long quiet stretch shows that the delay fires once and does not repeat.
    clock->advance(10'000);
    processPendingEvents();
    EXPECT_EQ(log.count(q("link.sync.force")), 1);

    // In the background the forced sync is skipped; the 3 s timer still asks
    // the live sync, which decides for itself.
    state->didChangeAppLifecycleState(Qt::ApplicationHidden);
    EXPECT_TRUE(state->shell.inBackground);
    log.calls.clear();
    hueRemoteCommandCompleted().bump();
    // Longer than the 2 s delay, so the forced sync falls due and is dropped, while the periodic
    // tick also falls within the span.
    clock->advance(3000);
    processPendingEvents();
    EXPECT_EQ(log.count(q("link.sync.force")), 0);
    EXPECT_EQ(log.count(q("link.sync")), 1);
}

TEST_F(MainScreenStateTest, LifecycleStates)
{
    auto state = setUpOn(main_pages::lightsAndGroups);
    // The expected flag differs from row to row, so each state has to change it. Inactive still
    // counts as foreground but asks for nothing; only Active starts the syncs and the rule check.
    const std::pair<Qt::ApplicationState, bool> table[] = {{Qt::ApplicationSuspended, true},
                                                           {Qt::ApplicationInactive, false},
                                                           {Qt::ApplicationHidden, true},
                                                           {Qt::ApplicationActive, false}};
    for (const auto &[appState, background] : table) {
        log.calls.clear();
        state->didChangeAppLifecycleState(appState);
        processPendingEvents();
        EXPECT_EQ(state->shell.inBackground, background) << appState;
        if (appState == Qt::ApplicationActive)
            EXPECT_EQ(log.calls, (QStringList{q("link.sync"), q("link.localReturn"), q("auto.check")}));
        else
            EXPECT_TRUE(log.calls.isEmpty()) << appState;
    }
}

TEST_F(MainScreenStateTest, BridgeChangeStopsEffectsReloadsDocumentsAndReconnects)
{
    auto &zone = program().install<ZelvaneMagicZoneController>(std::make_unique<RunningMagicZone>());
    auto state = setUpOn(main_pages::home);
    // Marked as running only after set-up, so the one recorded reason must come from the bridge
    // change.
    zone.run();
    QSignalSpy changed(state.get(), &MainScreenState::changed);
    zelvaneNotifyBridgeSelectionChanged();
    processPendingEvents();
    EXPECT_EQ(zone.reasons, QStringList{q("changement de Hub")});
    // Effects are stopped and the guard reset before the documents are reloaded, and the identity
    // is refreshed before reconnecting. Otherwise an effect could still run while the data under
    // it is replaced.
    EXPECT_EQ(log.calls, (QStringList{q("ambiances.stopHybrid:changement de Hub:quiet"), q("auto.resetGuard"),
                                      q("ambiances.custom"), q("ambiances.hybrid"), q("pimp.presets"),
                                      q("disco.favorites"), q("auto.settings"), q("ambiances.multi"),
                                      q("link.identity"), q("link.reconnect")}));
    EXPECT_EQ(changed.count(), 1) << "the reloads are one rebuild";

    log.calls.clear();
    zelvaneAutomationRevision().increment();
    // No events are processed in between, so the reload must happen inside the increment, and a
    // new revision reloads the settings alone.
    EXPECT_EQ(log.calls, QStringList{q("auto.settings")});
}

TEST_F(MainScreenStateTest, StoredHomeName)
{
    // The row without a stored name has to stay first: preferences are kept from row to row and
    // nothing removes the key.
    const std::pair<std::optional<QString>, QString> table[] = {
        {std::nullopt, q("MA MAISON")}, {q("   "), q("MA MAISON")}, {q("  Chalet des Pins "), q("Chalet des Pins")}};
    for (const auto &[stored, shown] : table) {
        if (stored)
            zelvanePrefs().setString(q("zelvane_desktop_home_name_v1"), *stored);
        // A new state for each row, because the name is read from the preferences during set-up.
        MainScreenState state;
        state.setUp();
        EXPECT_EQ(state.shell.desktopHomeName, shown);
    }
}

TEST_F(MainScreenStateTest, SharedCommandAppliesAtOnceAndReloadsTheLights)
{
    auto &sharing = program().install<HueLocalSyncService>(std::make_unique<SharingService>());
    auto state = setUpOn(main_pages::home);
    auto lamp = std::make_shared<LightItem>();
    lamp->id = q("3");
    lamp->name = q("Lampe");
    // Added by hand after set-up, since the recording link loads no lights.
    state->lights.push_back(lamp);

    // The number in the path is matched with the lamp's id, not its name or its place in the list.
    // No event processing follows, so the lamp must have changed by the time the signal returns.
    static_cast<SharingService &>(sharing).receive({q("PUT"), q("/lights/3/state"), q(R"({"on":true,"bri":127})")});
    EXPECT_TRUE(lamp->on);
    EXPECT_EQ(lamp->bri, 127);
    // 127 of 254 is half, shown as 50 percent.
    EXPECT_NEAR(lamp->brightness, 50.0, 0.01);
    EXPECT_TRUE(state->target.anyLightOn);
    // The second command comes 200 ms after the first and restarts the wait, so the reload moves
    // from 280 to 480 ms; the two advances below stop at 479 and then reach 480.
    clock->advance(200);
    static_cast<SharingService &>(sharing).receive({q("PUT"), q("/lights/3/state"), q(R"({"on":false})")});
    EXPECT_FALSE(lamp->on);
    clock->advance(279);
    processPendingEvents();
    EXPECT_EQ(log.count(q("link.reconnect")), 0);
    clock->advance(1);
    processPendingEvents();
    EXPECT_EQ(log.count(q("link.reconnect")), 1) << "one reload, 280 ms after the last shared command";

    // Bodies that are not state changes change nothing.
    for (const char *body : {"[1]", "not json", R"({"on":"yes"})"})
        static_cast<SharingService &>(sharing).receive({q("PUT"), q("/lights/3/state"), q(body)});
    EXPECT_FALSE(lamp->on);
}

} // namespace
