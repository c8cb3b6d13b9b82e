// The main screen mirrors what the LAN controller ran.
#include "auto/auto_timers.h"
#include "local_sync/local_sync_service.h"
#include "magic_zone/magic_zone_controller.h"
#include "main_state/main_screen_state.h"
#include "main_state/shared_command.h"
#include "support/manual_clock.h"
#include "support/recording_main_groups.h"
#include "support/zelvane_test.h"

namespace {

QString q(const char *text) { return QString::fromUtf8(text); }

// Delivers a "state" as the service does when one arrives.
class DeliveringSharing : public HueLocalSyncService {
public:
    // Takes an optional because the service's own field is one. It is filled before the signal, so
    // a listener reads this command and not the one before.
    void deliver(std::optional<HueLocalSyncCommand> command)
    {
        m_lastSharedCommand = std::move(command);
        Q_EMIT sharedStateChanged();
    }
};

class RunningMagicZone : public ZelvaneMagicZoneController {
public:
    void run() { m_running = true; }
    // Notes the reason only if the zone was marked as running, then lets the real stop do its
    // work, so the program's general OFF can go through it unchanged.
    void stop(const QString &reason) override
    {
        if (m_running)
            reasons << reason;
        ZelvaneMagicZoneController::stop(reason);
    }
    QStringList reasons;
};

// Builds a state with three lights and one group, fed by a sharing service that the test controls.
// The clock, groups, timers and service are installed before the state, which finds them during
// set-up.
class SharedCommandTest : public ZelvaneTest {
protected:
    void SetUp() override
    {
        ZelvaneTest::SetUp();
        clock = &installManualClock();
        calls = installRecordingMainGroups();
        // The program's own external general OFF (stops what runs, then
        // switches group 0 off on the bridge, here none).
        zelvaneInstallAutoTimers();
        // The program owns the service; this is only a pointer to it, kept with its concrete type
        // so that tests can call deliver().
        sharing = &static_cast<DeliveringSharing &>(
            program().install<HueLocalSyncService>(std::make_unique<DeliveringSharing>()));
        state = std::make_unique<MainScreenState>();
        state->setUp();
        processPendingEvents();
        for (const char *id : {"1", "2", "3"}) {
            auto light = std::make_shared<LightItem>();
            light->id = q(id);
            light->name = q("Lampe ") + q(id);
            // 102 / 2.54 is about 40.16, not 40, so a brightness of exactly 40 later shows that
            // the light was not recalculated.
            light->brightness = 40;
            light->bri = 102;
            state->lights.push_back(light);
        }
        // The group lists its lights by name but is addressed by its id, "4", so a command to
        // /groups/4 has to go from id to names to lights. Lampe 3 stays outside as the control.
        state->groups.push_back(std::make_shared<GroupItem>(q("Salon"), false, QStringList{q("Lampe 1"), q("Lampe 2")}, q("4")));
        state->setStatusText(q("avant"));
    }
    void TearDown() override
    {
        // The state goes first, while the clock and services it was set up with are still in place
        // for its close.
        state.reset();
        ZelvaneTest::TearDown();
    }
    // The index is the id minus one: light(0) is "Lampe 1" with id "1". Only 0 to 2 exist and
    // nothing checks the range.
    LightItem &light(int i) { return *state->lights[i]; }

    ManualClock *clock = nullptr;
    std::shared_ptr<MainGroupCalls> calls;
    DeliveringSharing *sharing = nullptr;
    std::unique_ptr<MainScreenState> state;
};

TEST_F(SharedCommandTest, MirrorsLightAndGroupStatesAsTheControllerRanThem)
{
    const QString synced = q("BOARD synchronisé depuis le contrôleur principal");
    // One command and what the three lights, the whole-house figure and the status must be
    // afterwards. The arrays follow the order of the lights, so the first entry belongs to id "1".
    struct Row {
        const char *what;
        const char *resource;
        const char *body;
        bool on[3];
        std::optional<int> bri[3];
        double house;       // storedWholeHouseBrightness afterwards
        bool statusChanged;
    };
    // Brightness is held within 1 to 254, so 0 becomes 1 and 300 becomes 254. For 126.5 the light
    // stores 127, but the house figure keeps the fraction: 126.5 / 254 is about 49.8 percent.
    // Fields of the wrong type change no light, yet the command still counts as mirrored and sets
    // the status; an unknown target or unreadable body does not.
    const Row rows[] = {
        {"light on at 127", "/lights/3/state", R"({"on":true,"bri":127})", {false, false, true}, {102, 102, 127}, 50.0, true},
        {"bri 0 is 1", "/lights/1/state", R"({"bri":0})", {false, false, false}, {1, 102, 102}, 1.0, true},
        {"bri 300 is 254", "/lights/1/state", R"({"bri":300})", {false, false, false}, {254, 102, 102}, 100.0, true},
        {"halves away from zero", "/lights/2/state", R"({"bri":126.5})", {false, false, false}, {102, 127, 102}, 126.5 / 254 * 100, true},
        {"on as text or number is ignored", "/lights/1/state", R"({"on":"true","bri":"9"})", {false, false, false}, {102, 102, 102}, 80.0, true},
        {"group action on its lights", "/groups/4/action", R"({"on":true})", {true, true, false}, {102, 102, 102}, 40.0, true},
        {"group 0 without effect is any group (none here)", "/groups/0/action", R"({"on":false})", {false, false, false}, {102, 102, 102}, 80.0, false},
        {"unknown light", "/lights/9/state", R"({"on":true})", {false, false, false}, {102, 102, 102}, 80.0, false},
        {"a scene recall", "/groups/4/scene", R"({"scene":"x"})", {false, false, false}, {102, 102, 102}, 80.0, false},
        {"a rename", "/lights/1", R"({"name":"x"})", {false, false, false}, {102, 102, 102}, 80.0, false},
        {"not JSON", "/lights/1/state", "on", {false, false, false}, {102, 102, 102}, 80.0, false},
        {"a list", "/lights/1/state", "[{\"on\":true}]", {false, false, false}, {102, 102, 102}, 80.0, false},
        {"empty body", "/lights/1/state", "", {false, false, false}, {102, 102, 102}, 80.0, false},
    };
    for (const Row &row : rows) {
        // Undoes the row before. The clock never moves in this loop, so no delayed reload can
        // interfere either.
        for (int i = 0; i < 3; ++i) {
            light(i).on = false;
            light(i).bri = 102;
            light(i).brightness = 40;
        }
        // 80 matches none of the figures the other rows produce, so finding it afterwards means
        // the house value was left alone.
        state->target.storedWholeHouseBrightness = 80.0;
        state->setStatusText(q("avant"));
        sharing->deliver(HueLocalSyncCommand{q("PUT"), q(row.resource), q(row.body)});
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(light(i).on, row.on[i]) << row.what << " light " << i;
            EXPECT_EQ(light(i).bri, row.bri[i]) << row.what << " light " << i;
            // An untouched light, still at 102, must keep its 40. Otherwise the percentage is bri
            // / 2.54 held within 1 to 100: 127 gives 50, and 1 gives 0.39, raised to 1.
            EXPECT_NEAR(light(i).brightness, *light(i).bri == 102 ? 40.0 : std::clamp(*light(i).bri / 2.54, 1.0, 100.0), 1e-9)
                << row.what;
        }
        EXPECT_NEAR(state->target.storedWholeHouseBrightness, row.house, 1e-9) << row.what;
        EXPECT_EQ(state->status.statusText == synced, row.statusChanged) << row.what;
        // Checked only for mirrored commands: the others may leave the flag as an earlier row set
        // it, while the loop resets the lights directly.
        if (row.statusChanged)
            EXPECT_EQ(state->target.anyLightOn, row.on[0] || row.on[1] || row.on[2]) << row.what;
    }
    // Group flags are not reset between rows, so this also shows that the ignored commands after
    // the group action left it on.
    EXPECT_EQ(state->groups[0]->anyOn, true) << "the group action set it";
}

// An OFF of every light from another device while an effect runs is this
// device's general OFF; the reload after a burst comes once, 280 ms after the
// last, and waits for the bridge link when it is busy.
TEST_F(SharedCommandTest, GeneralOffFromAnotherDeviceAndTheReloadAfterABurst)
{
    auto &zone = static_cast<RunningMagicZone &>(
        program().install<ZelvaneMagicZoneController>(std::make_unique<RunningMagicZone>()));
    zone.run(); // records the reason the general OFF gives
    // With an effect running, the same OFF on group 0 that the table above ignores becomes a
    // general OFF.
    state->effects.discoRunning = true;
    light(0).on = true;
    sharing->deliver(HueLocalSyncCommand{q("PUT"), q("/groups/0/action"), q(R"({"on":false})")});
    // The stop comes through asynchronous work, so it is waited for; the ASSERT ends the test if
    // it never arrives.
    ASSERT_TRUE(waitUntil([&] { return !zone.reasons.isEmpty(); }));
    EXPECT_EQ(zone.reasons, QStringList{kSharedGeneralOffReason});
    EXPECT_TRUE(light(0).on) << "left to the reload";

    // Loads were already counted during set-up, so everything below is measured from this figure.
    const int loads = calls->lightLoads;
    // The second command arrives while the first one's wait is still running and restarts it, so
    // two commands lead to a single reload.
    clock->advance(200);
    sharing->deliver(HueLocalSyncCommand{q("PUT"), q("/lights/1/state"), q(R"({"on":true})")});
    clock->advance(279);
    processPendingEvents();
    EXPECT_EQ(calls->lightLoads, loads);
    clock->advance(1);
    processPendingEvents();
    EXPECT_EQ(calls->lightLoads, loads + 1) << "one reload, 280 ms after the last";

    // Due while the link reconnects: it runs when the link is free again.
    state->connection.update([&] { state->connection.bridgeBusy = true; });
    sharing->deliver(HueLocalSyncCommand{q("PUT"), q("/lights/1/state"), q(R"({"on":false})")});
    // The wait is over but the link is busy, so the reload must be held back, not run and not
    // lost.
    clock->advance(280);
    processPendingEvents();
    EXPECT_EQ(calls->lightLoads, loads + 1);
    // Clearing the flag through update() is what tells the waiting reload that the link is free;
    // no further time has to pass.
    state->connection.update([&] { state->connection.bridgeBusy = false; });
    processPendingEvents();
    EXPECT_EQ(calls->lightLoads, loads + 2);
    // An empty update still notifies the listeners. The waiting reload must be gone by now, or
    // each later change of the connection would load the lights again.
    state->connection.update([] {});
    processPendingEvents();
    EXPECT_EQ(calls->lightLoads, loads + 2) << "once";
}

} // namespace
