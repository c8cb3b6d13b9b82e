// Launching and stopping HYBRID AMBY presets on the main screen against the
// fake bridge: the first colours, the refused ones, the zones' engines, what
// is recorded as running, and what ends a launch under way.
#include "ambiances/ambiance_support.h"
#include "ambiances/hybrid_run.h"
#include "bridge/bridge_selection.h"
#include "lights/light_commands.h"
#include "link/color_conversions.h"

#include <nlohmann/json.hpp>

namespace {

// The id is built from the target, so zones with different targets have different ids. The default
// slider of 0.5 stands for a hue of 180.
HybridAmbyZone zone(HybridAmbyTargetType type, const char *target, HybridAmbyMode mode, double slider = 0.5)
{
    HybridAmbyZone made;
    made.id = q("z_") + q(target);
    made.targetType = type;
    made.targetName = q(target);
    made.mode = mode;
    made.colorSlider = slider;
    return made;
}

HybridAmbyZone groupZone(const char *group, HybridAmbyMode mode, double slider = 0.5)
{
    return zone(HybridAmbyTargetType::group, group, mode, slider);
}

HybridAmbyPresetPtr preset(const char *name, std::vector<HybridAmbyZone> zones)
{
    auto made = std::make_shared<HybridAmbyPreset>();
    made->id = q("hybrid_") + q(name);
    made->name = q(name);
    made->zones = std::move(zones);
    return made;
}

class HybridLaunchTest : public AmbianceBridgeTest {
protected:
    void TearDown() override
    {
        // Closing stops any zone engine that a test left running, before the base fixture takes
        // the bridge and the clock away.
        if (state)
            ops().close();
        AmbianceBridgeTest::TearDown();
    }
    QList<FakeRequest> lightPuts() const { return lightPutsOf(*bridge); }
    // The path reads /api/key/lights/2/state. It starts with a slash, so section 0 is empty and
    // the lamp's id is section 4.
    static QString lampOf(const FakeRequest &request) { return request.path.section(QLatin1Char('/'), 4, 4); }
    // Two more lamps in groups "Chambre" and "Entrée", read again.
    void addTwoLamps()
    {
        bridge->addLight(q("4"), {{"name", "Lampe 4"}});
        bridge->addLight(q("5"), {{"name", "Lampe 5"}});
        bridge->addGroup(q("4"), q("Chambre"), {q("4")});
        bridge->addGroup(q("5"), q("Entrée"), {q("5")});
        // The new lamps exist only on the fake bridge until the screen reads it again. The log is
        // cleared afterwards so that these reads do not mix with the requests under test.
        ASSERT_TRUE(runTask(state->bridgeLink().readHueLightsFromIp(bridge->host(), key), 30000));
        bridge->clearLog();
    }
    // Every light PUT waits until the test lets it answer.
    void holdLightPuts()
    {
        bridge->route("PUT", q("/api/*"), [this](const FakeRequest &request) {
            // The bridge serves the request as usual and only the answer is held back. Requests
            // outside the lights, such as those to groups, are answered at once.
            FakeResponse response = bridge->serve(request);
            response.hang = request.path.contains(q("/lights/"));
            return response;
        });
    }
    // Runs a flow to its end on a clock moved 10 ms at a time.
    void finishFinely(QCoro::Task<> task)
    {
        const auto done = start(std::move(task));
        // At most 3000 steps of 10 ms, 30 s on the manual clock. Steps this small let a test
        // measure the 180 ms between tries exactly; one big step would wake a sleeper late and
        // blur the gap.
        for (int i = 0; i < 3000 && !*done; ++i) {
            // The clock moves only once the flow is asleep on it. Until then it is waiting for the
            // network in real time, and moving the clock would add manual time that the flow never
            // asked for.
            waitUntil([&] { return *done || clock->sleepers() > 0; }, 10000);
            if (!*done && clock->sleepers() > 0)
                clock->advance(10);
        }
        ASSERT_TRUE(*done);
    }
    // The preset recorded as running, which says nothing about engines: a preset of fixed colours
    // is recorded without any.
    HybridAmbyPresetPtr running() const { return zelvaneAmbianceOperations(*state).model.activeHybridPreset; }
    void firstColoursThenEngine(HybridAmbyMode mode, const QList<int> &hues);
};

// Each lamp of a zone of three gets its first colour (by its hue), then the
// zone's private engine runs and the preset is recorded; the entry's stop
// ends it.
void HybridLaunchTest::firstColoursThenEngine(HybridAmbyMode mode, const QList<int> &hues)
{
    HybridAmbyZone all = zone(HybridAmbyTargetType::allLights, "", mode);
    all.targetName = q("Toutes");
    all.brightness = 60;
    const HybridAmbyPresetPtr soir = preset("Soir", {all});
    bridge->clearLog();
    finish(ops().applyHybridAmby(soir));

    // Each lamp's first command (the three leave together: their
    // arrival order is the network's).
    QMap<QString, FakeRequest> first;
    // Once the engine has started it sends frames to the same lamps, so only the earliest PUT of
    // each lamp is the first colour.
    for (const FakeRequest &request : lightPuts())
        if (!first.contains(lampOf(request)))
            first.insert(lampOf(request), request);
    ASSERT_EQ(first.size(), 3);
    for (int i = 0; i < 3; ++i) {
        const FakeRequest sent = first.value(QString::number(i + 1));
        const auto body = nlohmann::json::parse(sent.body.toStdString());
        // The expected point is computed from the hue with the same saturation of 0.88 as the
        // preview colours. The small tolerance leaves room for rounding in the JSON.
        const auto xy = zelvaneXyFromColor(zelvaneColorFromHsv(hues[i], 0.88, 1.0));
        EXPECT_NEAR(body["xy"][0].get<double>(), xy[0], 0.0002) << int(mode) << " lamp " << i;
        EXPECT_NEAR(body["xy"][1].get<double>(), xy[1], 0.0002) << int(mode) << " lamp " << i;
        EXPECT_EQ(body["bri"].get<int>(), hueBriFromPercent(60));
    }
    ASSERT_EQ(ops().hybridZoneControllers.size(), 1u);
    EXPECT_TRUE(ops().hybridZoneControllers[0]->isRunning());
    EXPECT_EQ(ops().hybridZoneControllers[0]->isHueOneRunning(), mode == HybridAmbyMode::magicHueOne);
    // The shared engine belongs to the ordinary Magic Zone. A preset that used it would clash with
    // that mode and could not run several zones at once.
    EXPECT_NE(ops().hybridZoneControllers[0].get(), &zelvaneMagicZone()) << "a private instance";
    EXPECT_FALSE(zelvaneMagicZone().isRunning());
    EXPECT_EQ(running(), soir);
    EXPECT_TRUE(state->effects.hasActiveHybridPreset);
    ASSERT_TRUE(state->effects.activeAmbiance);
    EXPECT_EQ(state->effects.activeAmbiance->name, q("Soir"));
    EXPECT_TRUE(state->effects.activeAmbiance->custom);
    EXPECT_EQ(state->currentState.modeLabel, q("HYBRID AMBY · Soir"));
    EXPECT_EQ(state->currentTargetLabel, q("1 zones"));
    EXPECT_TRUE(posted().contains(q("success: HYBRID AMBY « Soir » lancée sur 1 zone(s)")));

    // The entry's stop: the engine ends, nothing is said to run.
    const auto engine = ops().hybridZoneControllers[0];
    finish(ops().stopHybridAmby());
    EXPECT_TRUE(ops().hybridZoneControllers.empty());
    EXPECT_FALSE(engine->isRunning());
    EXPECT_FALSE(running());
    EXPECT_FALSE(state->effects.hasActiveHybridPreset);
    EXPECT_FALSE(state->effects.activeAmbiance);
    EXPECT_EQ(state->currentState.modeLabel, q("Normal"));
}

TEST_F(HybridLaunchTest, MagicZoneLampsStartFannedOverOneHundredTwentyDegrees)
{
    ZELVANE_REQUIRE_TEST_NETWORK();
    // The slider at 0.5 is hue 180, and the fan of 120 degrees is centred on it: 180 - 60, 180 and
    // 180 + 60.
    firstColoursThenEngine(HybridAmbyMode::magicZone, {120, 180, 240});
}

TEST_F(HybridLaunchTest, VovirAruVidLampsStartFannedOverEighteenDegrees)
{
    ZELVANE_REQUIRE_TEST_NETWORK();
    // Same centre with a fan of 18 degrees: 180 - 9, 180 and 180 + 9.
    firstColoursThenEngine(HybridAmbyMode::magicHueOne, {171, 180, 189});
}

TEST_F(HybridLaunchTest, ARefusedFirstColourIsTriedAgainAndNamedWhenItNeverTakes)
{
    ZELVANE_REQUIRE_TEST_NETWORK();
    QString bar;
    QColor barColor;
    QObject::connect(&ops().model, &AmbianceModel::coloredMessage, [&](const QString &text, const QColor &c, int) {
        bar = text;
        barColor = c;
    });
    const HybridAmbyPresetPtr fixe =
        preset("Fixe", {groupZone("Salon", HybridAmbyMode::fixedColor), groupZone("Cuisine", HybridAmbyMode::fixedColor)});
    // The Hue API reports a refused change in the body of the answer, so the launch has to read
    // the body to notice it; a request that went through is not proof that the colour was taken.
    const FakeResponse refusal{.body = R"([{"error":{"type":201,"address":"/lights/2/state/xy","description":"off"}}])"};

    // Refused twice: three tries 180 ms apart, then it takes.
    bridge->scriptOnce("PUT", path("/lights/2/state"), refusal);
    bridge->scriptOnce("PUT", path("/lights/2/state"), refusal);
    finishFinely(ops().applyHybridAmby(fixe));
    QList<qint64> times;
    for (const FakeRequest &request : lightPuts())
        if (lampOf(request) == q("2"))
            times << request.monotonicMs;
    ASSERT_EQ(times.size(), 3);
    // The gaps are exact because the manual clock advances in steps of 10 ms, and 180 is a
    // multiple of that.
    EXPECT_EQ(times[1] - times[0], 180);
    EXPECT_EQ(times[2] - times[1], 180);
    EXPECT_TRUE(posted().contains(q("success: HYBRID AMBY « Fixe » lancée sur 2 zone(s)")));
    EXPECT_TRUE(bar.isEmpty());
    EXPECT_TRUE(ops().hybridZoneControllers.empty()) << "fixed colours run no engine";
    EXPECT_EQ(running(), fixe) << "and still run";

    // Always refused: three tries, a warning and the orange bar; still recorded.
    bridge->clearLog();
    // Unlike scriptOnce, this answer is used for each further request to the lamp, so the launch
    // runs out of tries.
    bridge->script("PUT", path("/lights/2/state"), refusal);
    finishFinely(ops().applyHybridAmby(fixe));
    int tries = 0;
    for (const FakeRequest &request : lightPuts())
        tries += lampOf(request) == q("2");
    EXPECT_EQ(tries, 3);
    EXPECT_TRUE(posted().contains(q("warning: HYBRID AMBY : couleur refusée par Lampe 2")));
    EXPECT_EQ(bar, q("Couleur non appliquée sur : Lampe 2"));
    EXPECT_EQ(barColor.rgb(), QColor(0xEF, 0x6C, 0x00).rgb()) << "orange";
    // One lamp that refuses does not undo the launch: the other zone has its colour, so the preset
    // still counts as running.
    EXPECT_EQ(running(), fixe);
}

TEST_F(HybridLaunchTest, EachSingleZoneHasItsEngineAndTheMultiZonesShareOne)
{
    ZELVANE_REQUIRE_TEST_NETWORK();
    addTwoLamps();
    // Salon and Cuisine get different periods and brightnesses, so an engine started with the
    // other zone's settings, or with defaults, would show up below.
    HybridAmbyZone slow = groupZone("Salon", HybridAmbyMode::magicZone);
    slow.speedSeconds = 8;
    slow.brightness = 35;
    HybridAmbyZone fast = groupZone("Cuisine", HybridAmbyMode::magicZone);
    fast.speedSeconds = 1;
    const HybridAmbyPresetPtr mix = preset(
        "Mix", {slow, fast,
                groupZone("Bureau", HybridAmbyMode::multiMagicOne, 0.1), groupZone("Chambre", HybridAmbyMode::multiMagicOne, 0.4),
                groupZone("Entrée", HybridAmbyMode::multiMagicOne, 0.7)});
    finish(ops().applyHybridAmby(mix));
    // Five zones but three engines: one each for Salon and Cuisine, then a single one for the
    // three multi zones. The engines of single zones come first, in the order of the zones.
    ASSERT_EQ(ops().hybridZoneControllers.size(), 3u);
    EXPECT_TRUE(ops().hybridZoneControllers[0]->isRunning());
    EXPECT_EQ(ops().hybridZoneControllers[0]->targets(), LightList{light("Lampe 1")});
    EXPECT_EQ(ops().hybridZoneControllers[1]->targets(), LightList{light("Lampe 2")});
    // Each engine at its zone's period and brightness: 8 s is slider 0, 1 s is slider 1.
    EXPECT_EQ(ops().hybridZoneControllers[0]->speedSeconds(), 8.0);
    EXPECT_EQ(ops().hybridZoneControllers[0]->speedSlider(), 0.0);
    EXPECT_EQ(ops().hybridZoneControllers[0]->brightnessOverride(), 35.0);
    EXPECT_EQ(ops().hybridZoneControllers[1]->speedSeconds(), 1.0);
    EXPECT_EQ(ops().hybridZoneControllers[1]->speedSlider(), 1.0);
    EXPECT_EQ(ops().hybridZoneControllers[1]->brightnessOverride(), 80.0);
    EXPECT_TRUE(ops().hybridZoneControllers[2]->isMultiHueOneRunning());
    // The shared engine takes the lamps of the multi zones together, one from each of Bureau,
    // Chambre and Entrée.
    EXPECT_EQ(ops().hybridZoneControllers[2]->targets(),
              (LightList{light("Lampe 3"), light("Lampe 4"), light("Lampe 5")}));
    // The label counts the zones of the preset, not the engines.
    EXPECT_EQ(state->currentTargetLabel, q("5 zones"));

    // A refused preset (one lamp in two zones) starts nothing and stops nothing.
    QString bar;
    QObject::connect(&ops().model, &AmbianceModel::coloredMessage,
                     [&](const QString &text, const QColor &, int) { bar = text; });
    bridge->clearLog();
    // Salon contains Lampe 1, so the two zones overlap. The check has to come before the stop of
    // the running preset, or a refused launch would leave the room with nothing running.
    const HybridAmbyPresetPtr clash =
        preset("Clash", {groupZone("Salon", HybridAmbyMode::magicZone),
                         zone(HybridAmbyTargetType::light, "Lampe 1", HybridAmbyMode::fixedColor)});
    finish(ops().applyHybridAmby(clash));
    EXPECT_FALSE(bar.isEmpty());
    EXPECT_EQ(running(), mix);
    EXPECT_EQ(ops().hybridZoneControllers.size(), 3u);
    EXPECT_TRUE(ops().hybridZoneControllers[0]->isRunning());
}

// What ends a launch while its first colours are under way: it starts no
// engine and records nothing, and its pending tries send nothing more.
TEST_F(HybridLaunchTest, AStopANewAmbianceOrAnotherBridgeEndsALaunchUnderWay)
{
    ZELVANE_REQUIRE_TEST_NETWORK();
    struct Case {
        const char *what;
        std::function<void()> interrupt;
    };
    // Three separate ways to end a launch: the explicit stop, the stop that a new ambiance makes
    // first, and a change of the bridge revision, which no one tells the launch about directly.
    // After each wait the launch has to find out for itself whether it is still the current one.
    const Case cases[] = {
        {"a cancelled try", [&] { zelvaneSpawn(ops().stopHybridAmby(q("test HYBRID AMBY annulé"), true), "test"); }},
        {"a new ambiance", [&] { ops().stopDiscoForAmbiance(); }},
        {"another bridge", [&] { zelvaneBridgeSelectionRevision().increment(); }},
    };
    for (const Case &c : cases) {
        const HybridAmbyPresetPtr soir =
            preset("Soir", {groupZone("Salon", HybridAmbyMode::magicZone), groupZone("Cuisine", HybridAmbyMode::magicHueOne)});
        bridge->clearLog();
        // Each case starts without the previous case's rules and log, then holds the light PUTs
        // again.
        bridge->clearScripts();
        holdLightPuts();
        const auto done = start(ops().applyHybridAmby(soir));
        // The interruption must land in the middle of the launch: the first colour for Salon has
        // been sent and its answer is still held.
        ASSERT_TRUE(waitUntil([&] { return !lightPuts().isEmpty(); })) << c.what;
        c.interrupt();
        // The rule goes before the held answers are released. In the other order, a PUT sent in
        // between would be held again and the launch could not end.
        bridge->clearScripts();
        bridge->releaseHangs();
        for (int i = 0; i < 100 && !*done; ++i) {
            waitUntil([&] { return *done || clock->sleepers() > 0; }, 2000);
            clock->advance(250);
        }
        ASSERT_TRUE(*done) << c.what;
        // Two more seconds are far longer than the 180 ms between tries, so a try left pending
        // would show up in the log by now.
        clock->advance(2000);
        processPendingEvents();
        EXPECT_TRUE(ops().hybridZoneControllers.empty()) << c.what;
        EXPECT_FALSE(running()) << c.what;
        EXPECT_FALSE(posted().contains(q("success: HYBRID AMBY « Soir » lancée sur 2 zone(s)"))) << c.what;
        // Lamp 2 is the one in Cuisine, the second zone. Its colour would go out only after
        // Salon's, so a single request here would mean that the ended launch went on.
        int toCuisine = 0;
        for (const FakeRequest &request : lightPuts())
            toCuisine += lampOf(request) == q("2");
        EXPECT_EQ(toCuisine, 0) << c.what << ": the next zone gets nothing";
        // Back on the first bridge for the next case.
        if (state->lights.empty())
            ASSERT_TRUE(runTask(state->bridgeLink().readHueLightsFromIp(bridge->host(), key), 30000));
    }
}

TEST_F(HybridLaunchTest, ANewerLaunchEndsTheOlderOneWhichRecordsNothing)
{
    ZELVANE_REQUIRE_TEST_NETWORK();
    // The two presets use different lamps, so the targets of the remaining engine tell which
    // launch made it.
    const HybridAmbyPresetPtr first = preset("Premier", {groupZone("Salon", HybridAmbyMode::magicZone)});
    const HybridAmbyPresetPtr second = preset("Second", {groupZone("Bureau", HybridAmbyMode::magicHueOne)});
    holdLightPuts();
    const auto firstDone = start(ops().applyHybridAmby(first));
    ASSERT_TRUE(waitUntil([&] { return !lightPuts().isEmpty(); }));
    // Started while the first launch is still waiting for its held answer, so both flows are alive
    // at the same time.
    const auto secondDone = start(ops().applyHybridAmby(second));
    bridge->clearScripts();
    bridge->releaseHangs();
    // The loop needs both flows to end, the older one too: it must notice that it was replaced and
    // finish, not wait for ever.
    for (int i = 0; i < 200 && !(*firstDone && *secondDone); ++i) {
        waitUntil([&] { return (*firstDone && *secondDone) || clock->sleepers() > 0; }, 2000);
        clock->advance(50);
    }
    ASSERT_TRUE(*firstDone && *secondDone);
    EXPECT_EQ(running(), second);
    // Exactly one engine: the older launch has added none next to the newer one's.
    ASSERT_EQ(ops().hybridZoneControllers.size(), 1u);
    EXPECT_EQ(ops().hybridZoneControllers[0]->targets(), LightList{light("Lampe 3")});
    EXPECT_FALSE(posted().contains(q("success: HYBRID AMBY « Premier » lancée sur 1 zone(s)")));
    EXPECT_TRUE(posted().contains(q("success: HYBRID AMBY « Second » lancée sur 1 zone(s)")));
}

// The entry's stop waits for a frame in flight; a preset started meanwhile
// stays recorded when that stop ends.
TEST_F(HybridLaunchTest, ALateStopLeavesANewerRunRecorded)
{
    ZELVANE_REQUIRE_TEST_NETWORK();
    const HybridAmbyPresetPtr first = preset("Premier", {groupZone("Salon", HybridAmbyMode::magicZone)});
    const HybridAmbyPresetPtr second = preset("Second", {groupZone("Bureau", HybridAmbyMode::fixedColor)});
    finish(ops().applyHybridAmby(first));
    ASSERT_EQ(running(), first);
    // The next frame is held.
    bridge->clearLog();
    holdLightPuts();
    // Moves the clock until the running engine sends its next frame, which is then held, for 10 s
    // of manual time at most.
    for (int i = 0; i < 40 && lightPuts().isEmpty(); ++i) {
        clock->advance(250);
        waitUntil([&] { return !lightPuts().isEmpty(); }, 100);
    }
    ASSERT_FALSE(lightPuts().isEmpty());
    // The stop cannot end yet, since the engine's frame has no answer. It has already emptied the
    // list of engines, so whatever a later launch puts there is not its to stop.
    const auto stopped = start(ops().stopHybridAmby());
    EXPECT_TRUE(ops().hybridZoneControllers.empty()) << "taken before the first wait";
    // New requests are answered again, so the second launch can proceed, while the frame already
    // held stays held until releaseHangs.
    bridge->clearScripts();
    const auto launched = start(ops().applyHybridAmby(second));
    // If the stop is still waiting for its frame, this loop simply runs out after 10 s of manual
    // time; the release that follows lets it end.
    for (int i = 0; i < 400 && !(*stopped && *launched); ++i) {
        waitUntil([&] { return (*stopped && *launched) || clock->sleepers() > 0; }, 2000);
        clock->advance(25);
    }
    bridge->releaseHangs();
    ASSERT_TRUE(waitUntil([&] { return *stopped && *launched; }));
    // The stop ends after the launch has recorded Second. If it cleared the record without
    // checking whose it is, the preset, the ambiance and the label would all be lost while the new
    // colours are on.
    EXPECT_EQ(running(), second);
    ASSERT_TRUE(state->effects.activeAmbiance);
    EXPECT_EQ(state->effects.activeAmbiance->name, q("Second"));
    EXPECT_EQ(state->currentState.modeLabel, q("HYBRID AMBY · Second"));
}

TEST_F(HybridLaunchTest, TheGeneralOffWaitsForTheStopAndClosingStopsTheEngines)
{
    ZELVANE_REQUIRE_TEST_NETWORK();
    const HybridAmbyPresetPtr soir = preset("Soir", {groupZone("Salon", HybridAmbyMode::magicZone)});
    finish(ops().applyHybridAmby(soir));
    ASSERT_EQ(ops().hybridZoneControllers.size(), 1u);
    const auto engine = ops().hybridZoneControllers[0];
    // The general OFF has to wait for the preset's own stop. If it returned earlier, a frame still
    // under way could light the lamps again after they were switched off.
    finish(state->stopAllRunningLightProcesses({}));
    EXPECT_FALSE(engine->isRunning());
    EXPECT_FALSE(running()) << "no preset runs once the general OFF has ended";

    finish(ops().applyHybridAmby(soir));
    const auto second = ops().hybridZoneControllers.at(0);
    // close is a plain call with nothing to wait for, so the engines must be stopped by the time
    // it returns. TearDown calls it again, so a second call with no engine left must do no harm.
    ops().close();
    EXPECT_TRUE(ops().hybridZoneControllers.empty());
    EXPECT_FALSE(second->isRunning());
}

} // namespace
