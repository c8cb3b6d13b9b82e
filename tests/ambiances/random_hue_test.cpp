// "Random Hue" against the fake bridge: the bodies sent light by light, the
// reload, only confirmed colours in the ambiance, and runs that stop for a
// general OFF, another bridge or a newer run.
#include "ambiances/ambiance_catalogue.h"
#include "ambiances/ambiance_support.h"
#include "bridge/bridge_selection.h"
#include "link/color_conversions.h"

#include <algorithm>
#include <utility>

namespace {
using nlohmann::ordered_json;

// Runs the random colour flow against a fake bridge that logs each request, then compares that log
// with the app state. SetUp turns lamp 4 into a white-only lamp, reads the four lights into the
// state and clears the log and reload count, so what a test sees comes from its own run. Tests
// interrupt a run from inside the bridge's handler for lamp 1, while the run is still waiting for
// that answer. Flows that sleep need the manual clock moved, which finishAll does for several at
// once. SetUp stops early outside the test network, so each test checks for that network first.
class RandomHueTest : public AmbianceBridgeTest {
protected:
    void SetUp() override
    {
        AmbianceBridgeTest::SetUp();
        if (!inTestNetwork())
            return;
        // Lamp 4 takes whites only, from 200 to 454 mired.
        ordered_json &white = bridge->addLight(q("4"), {{"name", "Lampe 4"}, {"type", "Color temperature light"}});
        // Without these three fields the lamp must be read as having no colour support, which the
        // assertion on supportsColor below confirms.
        white["state"].erase("xy");
        white["state"].erase("hue");
        white["state"].erase("sat");
        white["capabilities"]["control"] = {{"mindimlevel", 200}, {"ct", {{"min", 200}, {"max", 454}}}};
        ASSERT_TRUE(runTask(state->bridgeLink().readHueLightsFromIp(bridge->host(), key), 30000));
        ASSERT_EQ(state->lights.size(), 4u);
        ASSERT_TRUE(light("Lampe 4")->supportsCt && !light("Lampe 4")->supportsColor);
        processPendingEvents();
        // Reset only after the pending events have run, otherwise the reload from the start would
        // be counted in the tests.
        calls->reloads = 0; // the screen's own read at start
        bridge->clearLog();
    }

    // (light id, body) of every light state sent, in order.
    std::vector<std::pair<QString, ordered_json>> sent() const
    {
        std::vector<std::pair<QString, ordered_json>> result;
        // Paths look like /api/key/lights/1/state. Splitting at the slashes gives an empty section
        // 0, so the light id is section 4. PUTs that are not for a light are skipped.
        for (const FakeRequest &request : bridge->requests("PUT", q("/api/*")))
            if (request.path.contains(q("/lights/")))
                result.emplace_back(request.path.section(QLatin1Char('/'), 4, 4),
                                    ordered_json::parse(request.bodyText().toStdString()));
        return result;
    }
    QStringList sentIds() const
    {
        QStringList ids;
        for (const auto &[id, body] : sent())
            ids << id;
        return ids;
    }
    std::vector<ArgbColor> colorsOf(std::initializer_list<const char *> names) const
    {
        std::vector<ArgbColor> colors;
        for (const char *name : names)
            colors.push_back(light(name)->color);
        return colors;
    }
    // Runs every started flow to its end, moving the clock when they sleep.
    void finishAll(const std::vector<std::shared_ptr<bool>> &flows)
    {
        // Reads the caller's vector afresh at each call, so a flow added while others run is
        // waited for too.
        auto allDone = [&] { return std::all_of(flows.begin(), flows.end(), [](auto &f) { return *f; }); };
        for (int i = 0; i < 200 && !allDone(); ++i) {
            // Time moves only once a flow sleeps; until then the flows may be waiting for a bridge
            // answer, which needs events and not the clock. The 200 rounds of 250 ms bound the
            // loop at 50 s of manual time.
            waitUntil([&] { return allDone() || clock->sleepers() > 0; }, 10000);
            if (!allDone() && clock->sleepers() > 0)
                clock->advance(250);
        }
        ASSERT_TRUE(allDone());
    }
    void refuse(const char *id)
    {
        // The refusal is an error entry in the JSON body, which is how a Hue bridge reports a
        // command it did not carry out.
        bridge->script("PUT", path("/lights/") + q(id) + q("/state"),
                       {.body = R"([{"error":{"type":201,"address":"/lights/x/state/on","description":"refusé"}}])"});
    }
};

TEST_F(RandomHueTest, EveryLightGetsItsColourThenTheLightsAreReadAgain)
{
    ZELVANE_REQUIRE_TEST_NETWORK();
    // Starts at -1 so that a reload that never came differs from one that came before any light
    // was sent.
    int sentAtReload = -1;
    calls->onReload = [&] { sentAtReload = int(sent().size()); };
    finish(ops().randomHueAmbiance());

    ASSERT_EQ(sentIds(), (QStringList{q("1"), q("2"), q("3"), q("4")})) << "one light at a time, in list order";
    for (const auto &[id, body] : sent()) {
        SCOPED_TRACE(body.dump());
        EXPECT_EQ(body["on"], true);
        // 0.72 is the lowest value the palette tests accept, and 0.72 x 254 = 182.88, which rounds
        // to 183.
        EXPECT_GE(body["bri"].get<int>(), 183);
        EXPECT_LE(body["bri"].get<int>(), 254);
        if (id == q("4")) {
            EXPECT_FALSE(body.contains("xy"));
            EXPECT_GE(body["ct"].get<int>(), 200);
            EXPECT_LE(body["ct"].get<int>(), 454);
        } else {
            EXPECT_FALSE(body.contains("ct"));
            EXPECT_EQ(body["xy"].size(), 2u);
        }
    }
    EXPECT_EQ(calls->reloads, 1);
    EXPECT_EQ(sentAtReload, 4) << "the reload comes after the last light";

    const AmbianceItemPtr active = state->effects.activeAmbiance;
    ASSERT_TRUE(active);
    EXPECT_EQ(active->name, q("Random Hue"));
    EXPECT_TRUE(active->custom);
    EXPECT_EQ(zelvaneStoredIconCodePoint(active->icon), 57667) << "casino";
    EXPECT_EQ(active->colors, colorsOf({"Lampe 1", "Lampe 2", "Lampe 3", "Lampe 4"}))
        << "the colours the lamps took, in light order";
    EXPECT_EQ(state->currentState.modeLabel, q("Random Hue"));
    EXPECT_EQ(state->currentState.kind, HueLightTargetKind::allLights);
    EXPECT_TRUE(state->target.anyLightOn);
    EXPECT_FALSE(names().contains(q("Random Hue"))) << "never added to the list";
}

TEST_F(RandomHueTest, OnlyColoursTheBridgeConfirmedCount)
{
    ZELVANE_REQUIRE_TEST_NETWORK();
    // Taken before the run: a refused lamp must keep this colour in the state and be missing from
    // the ambiance's colours.
    const ArgbColor lamp2Before = light("Lampe 2")->color;
    refuse("2");
    finish(ops().randomHueAmbiance());
    EXPECT_EQ(sentIds().size(), 4) << "a refused lamp does not end the run";
    EXPECT_EQ(light("Lampe 2")->color, lamp2Before);
    ASSERT_TRUE(state->effects.activeAmbiance);
    EXPECT_EQ(state->effects.activeAmbiance->colors, colorsOf({"Lampe 1", "Lampe 3", "Lampe 4"}));

    // Every lamp refused: nothing runs, the target stays.
    state->update([&] {
        // The first run left an ambiance behind; without this reset the checks below could not
        // tell whether the second run had set one.
        state->effects.activeAmbiance.reset();
        state->currentState.modeLabel = q("Normal");
    });
    // Lamp 2 is not listed because its refusal from the first run still applies.
    for (const char *id : {"1", "3", "4"})
        refuse(id);
    bridge->clearLog();
    finish(ops().randomHueAmbiance());
    EXPECT_EQ(sentIds().size(), 4);
    EXPECT_FALSE(state->effects.activeAmbiance);
    EXPECT_EQ(state->currentState.modeLabel, q("Normal"));
}

TEST_F(RandomHueTest, AGeneralOffOrAnotherBridgeEndsTheRun)
{
    ZELVANE_REQUIRE_TEST_NETWORK();
    struct Case {
        const char *what;
        std::function<void()> interrupt;
        int screenReloads; // the main screen reads a newly chosen bridge itself
    };
    const std::vector<Case> cases = {
        {"general OFF", [] { hueAdvanceOffRevision(); }, 0},
        {"bridge switch", [] { zelvaneNotifyBridgeSelectionChanged(); }, 1},
    };
    std::function<void()> pending;
    bridge->route("PUT", path("/lights/1/state"), [&](const FakeRequest &request) {
        // The exchange empties pending before calling it, so each interruption fires once, at lamp
        // 1. The bridge then answers as usual: the run has to stop even though its first colour
        // was accepted.
        if (pending)
            std::exchange(pending, nullptr)();
        return bridge->serve(request);
    });
    for (const auto &[what, interrupt, screenReloads] : cases) {
        SCOPED_TRACE(what);
        bridge->clearLog();
        pending = interrupt;
        // The count carries over from one case to the next, so each case compares with its own
        // start.
        const int reloadsBefore = calls->reloads;
        finish(ops().randomHueAmbiance());
        EXPECT_EQ(sentIds(), QStringList{q("1")}) << "no later light, here or anywhere";
        EXPECT_EQ(calls->reloads, reloadsBefore + screenReloads) << "the run itself reads nothing again";
        EXPECT_FALSE(state->effects.activeAmbiance);
        EXPECT_NE(state->currentState.modeLabel, q("Random Hue"));
    }
}

TEST_F(RandomHueTest, ANewerTapTakesOverTheRunUnderWay)
{
    ZELVANE_REQUIRE_TEST_NETWORK();
    std::vector<std::shared_ptr<bool>> flows;
    bridge->route("PUT", path("/lights/1/state"), [&](const FakeRequest &request) {
        // The size is 1 only between the first run being stored and the second one being added.
        // The second run's own request for lamp 1 therefore does not start a third.
        if (flows.size() == 1)
            flows.push_back(start(ops().randomHueAmbiance()));
        return bridge->serve(request);
    });
    flows.push_back(start(ops().randomHueAmbiance()));
    finishAll(flows);
    ASSERT_EQ(flows.size(), 2u);
    EXPECT_EQ(sentIds(), (QStringList{q("1"), q("1"), q("2"), q("3"), q("4")})) << "the first run stops after lamp 1";
    // The run that was overtaken must not reload, so the single reload belongs to the second run.
    EXPECT_EQ(calls->reloads, 1);
    ASSERT_TRUE(state->effects.activeAmbiance);
    const std::vector<std::pair<QString, ordered_json>> bodies = sent();
    EXPECT_EQ(state->effects.activeAmbiance->colors, colorsOf({"Lampe 1", "Lampe 2", "Lampe 3", "Lampe 4"}));
    // Lamp 1's colour is the second run's: the record holds the last send.
    const auto xy = zelvaneXyFromColor(state->effects.activeAmbiance->colors[0]);
    // Index 1 is the second request for lamp 1. The recorded colour is converted back to xy, and
    // the tolerance absorbs rounding.
    EXPECT_NEAR(bodies[1].second["xy"][0].get<double>(), xy[0], 1e-4);
    EXPECT_NEAR(bodies[1].second["xy"][1].get<double>(), xy[1], 1e-4);
}

TEST_F(RandomHueTest, WithoutABridgeNothingIsShownAsRunning)
{
    ZELVANE_REQUIRE_TEST_NETWORK();
    // With both keys gone the run must end before any PUT, leave the lamp colours as they were,
    // and report the problem in the status text and in a posted warning.
    zelvanePrefs().remove(q("zelvane_application_key"));
    zelvanePrefs().remove(q("hue_key"));
    const std::vector<ArgbColor> before = colorsOf({"Lampe 1", "Lampe 2", "Lampe 3", "Lampe 4"});
    finish(ops().randomHueAmbiance());
    EXPECT_TRUE(sentIds().isEmpty());
    EXPECT_EQ(colorsOf({"Lampe 1", "Lampe 2", "Lampe 3", "Lampe 4"}), before);
    EXPECT_FALSE(state->effects.activeAmbiance);
    EXPECT_EQ(state->status.statusText, q("Bridge non connecté"));
    EXPECT_TRUE(posted().contains(q("warning: Bridge non connecté")));
}

} // namespace
