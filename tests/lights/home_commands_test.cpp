// The home pages' commands against the fake bridge: the phone power button,
// the desktop all-lights toggle and the group panels' brighter and darker
// steps.
#include "fakes/fake_bridge.h"
#include "lights/home_commands.h"
#include "main_state/home_labels.h"
#include "link/connection_mode.h"
#include "link/hue_http.h"
#include "main_state/bridge_link.h"
#include "main_state/main_screen_state.h"
#include "net/hue_http_client.h"
#include "net/service_client.h"
#include "store/preferences.h"
#include "support/zelvane_test.h"

namespace {

QString q(const char *text) { return QString::fromUtf8(text); }

// Loads a real MainScreenState from a fake bridge with three lights. Lights 1 and 2 form the group
// "Salon"; light 3 stays outside it, so that a command reaching too far shows up.
class HomeCommandsTest : public ZelvaneTest {
protected:
    void SetUp() override
    {
        ZelvaneTest::SetUp();
        // Without the test network the bridge and the state stay null; the tests check for it in
        // their first line.
        if (!inTestNetwork())
            return;
        zelvaneInstallHttpClient(hueCreateHttpClient({TestPki::instance().ca()}));
        zelvanePrefs().setString(kZelvaneServiceBaseKey, q("https://192.168.77.9"));
        zelvaneSetConnectionMode(HueConnectionMode::local);
        bridge = std::make_unique<FakeBridge>();
        // The three start values differ on purpose of the cases: light 2 alone is on, which gives
        // the mixed state that the power button and the desktop toggle treat differently.
        bridge->addLight(q("1"), {{"name", "Lampe 1"}, {"state", {{"on", false}, {"bri", 13}}}});
        bridge->addLight(q("2"), {{"name", "Lampe 2"}, {"state", {{"on", true}, {"bri", 241}}}});
        bridge->addLight(q("3"), {{"name", "Lampe 3"}, {"state", {{"on", false}, {"bri", 100}}}});
        bridge->addGroup(q("1"), q("Salon"), {q("1"), q("2")});
        key = bridge->addUser();
        zelvanePrefs().setString(q("zelvane_bridge_ip"), bridge->host());
        zelvanePrefs().setString(q("zelvane_bridge_id"), bridge->bridgeId().toUpper());
        zelvanePrefs().setString(q("zelvane_application_key"), key);
        state = std::make_unique<MainScreenState>();
        // Fills the lights and groups of the state from the bridge. A failure here is fatal, and
        // GoogleTest then skips the test body, which would otherwise use missing records.
        ASSERT_TRUE(runTask(state->bridgeLink().readHueLightsFromIp(bridge->host(), key), 30000));
        // Forgets the requests of the loading, so the tests see just the traffic of their own
        // commands.
        bridge->clearLog();
    }
    void TearDown() override
    {
        // The state goes before the bridge it talks to, and both before the base class tears down
        // its part.
        state.reset();
        bridge.reset();
        ZelvaneTest::TearDown();
    }
    // Returns null for an unknown name. The tests dereference the result at once, so they must use
    // the names given in SetUp.
    LightItemPtr light(const char *name) const
    {
        for (const LightItemPtr &l : state->lights)
            if (l->name == q(name))
                return l;
        return {};
    }
    QString statePath(const QString &id) const { return q("/api/") + key + q("/lights/") + id + q("/state"); }
    // The bridge has a single group, so index 0 is the Salon; at() throws if the loading brought
    // none.
    GroupItemPtr salon() const { return state->groups.at(0); }
    // Gives "<light id> <body>" for each PUT, in the order of arrival. In
    // "/api/KEY/lights/2/state" the part before the first slash is empty and counts as section 0,
    // which makes the light id section 4.
    QStringList puts() const
    {
        QStringList sent;
        for (const FakeRequest &request : bridge->requests("PUT", q("/api/*")))
            sent << request.path.section(QLatin1Char('/'), 4, 4) + q(" ") + request.bodyText();
        return sent;
    }

    std::unique_ptr<FakeBridge> bridge;
    std::unique_ptr<MainScreenState> state;
    QString key;
};

TEST_F(HomeCommandsTest, BrighterAndDarkerStepTheGroupsLightsOneByOne)
{
    ZELVANE_REQUIRE_TEST_NETWORK();
    // Exact percentages replace the loaded ones, since the 13 of 254 given by the bridge is about
    // 5.1 percent and would make the results below uneven.
    light("Lampe 1")->brightness = 5;
    light("Lampe 2")->brightness = 95;
    runTask(desktopAdjustGroupBrightness(*state, salon(), -10), 30000);
    // 5 - 10 would be -5 and is raised to the lower limit of 1, so "darker" does not switch a
    // light off.
    EXPECT_DOUBLE_EQ(light("Lampe 1")->brightness, 1);
    EXPECT_DOUBLE_EQ(light("Lampe 2")->brightness, 85);
    // Light 1 was off: a step in either direction also switches the light on.
    EXPECT_TRUE(light("Lampe 1")->on);
    EXPECT_TRUE(salon()->anyOn);
    // 1 percent of 254 is 2.54, sent as 3; 85 percent is 215.9, sent as 216.
    EXPECT_EQ(puts(), (QStringList{q("1 {\"on\":true,\"bri\":3}"), q("2 {\"on\":true,\"bri\":216}")}));
    for (const FakeRequest &request : bridge->requests("PUT", q("/api/*")))
        EXPECT_EQ(request.header("Content-Type"), QByteArray("application/json"));

    bridge->clearLog();
    light("Lampe 2")->brightness = 95;
    runTask(desktopAdjustGroupBrightness(*state, salon(), +10), 30000);
    // 95 + 10 is cut to 100, which is sent as 254.
    EXPECT_DOUBLE_EQ(light("Lampe 2")->brightness, 100);
    // The group's lights go in order, so the last PUT is the one for light 2.
    EXPECT_EQ(puts().last(), q("2 {\"on\":true,\"bri\":254}"));
    EXPECT_TRUE(bridge->requests("PUT", statePath(q("3"))).isEmpty()) << "not a member";
}

TEST_F(HomeCommandsTest, AStepTheBridgeRefusedGoesBackAndIsSaid)
{
    ZELVANE_REQUIRE_TEST_NETWORK();
    // Stays in force for each PUT to light 1, unlike scriptOnce(). Light 2 keeps the bridge's
    // normal answer.
    bridge->script("PUT", statePath(q("1")), {.status = 500, .body = "x"});
    const double lamp1Before = light("Lampe 1")->brightness;
    runTask(desktopAdjustGroupBrightness(*state, salon(), +10), 30000);
    EXPECT_EQ(bridge->requests("PUT", statePath(q("2"))).size(), 1) << "the next light is still sent";
    EXPECT_FALSE(light("Lampe 1")->on) << "refused: as it was";
    // The step is shown before the answer comes; a refusal has to put back the brightness as well
    // as the on state.
    EXPECT_EQ(light("Lampe 1")->brightness, lamp1Before);
    EXPECT_TRUE(light("Lampe 2")->on);
    EXPECT_EQ(state->status.statusText, q("Salon : luminosité confirmée pour 1 lampe(s) sur 2"));
}

TEST_F(HomeCommandsTest, WithoutStoredCredentialsOnlyTheShownStateChanges)
{
    ZELVANE_REQUIRE_TEST_NETWORK();
    // The key is removed under both preference names; the ASSERT below makes sure that no usable
    // bridge remains, without which the test would prove nothing.
    zelvanePrefs().remove(q("zelvane_application_key"));
    zelvanePrefs().remove(q("hue_key"));
    ASSERT_FALSE(hasConfiguredHueHub());
    runTask(desktopAdjustGroupBrightness(*state, salon(), +10), 30000);
    runTask(toggleMainboardPower(*state), 30000);
    // Light 2 was loaded as on, and one lit lamp is enough for the button to choose OFF.
    EXPECT_TRUE(std::none_of(state->lights.begin(), state->lights.end(), [](const LightItemPtr &l) { return l->on; }))
        << "one light was on: the button switches every light off";
    EXPECT_FALSE(salon()->anyOn);
    EXPECT_FALSE(state->target.anyLightOn);
    // Every light is off at this point, so the toggle has to switch all of them on, light 3
    // included.
    runTask(desktopToggleAllLights(*state), 30000);
    EXPECT_TRUE(std::all_of(state->lights.begin(), state->lights.end(), [](const LightItemPtr &l) { return l->on; }));
    EXPECT_EQ(state->currentTargetLabel, q("All lights"));
    // The log was cleared at the end of SetUp, so this covers the three commands of the test
    // together.
    EXPECT_TRUE(bridge->requests("PUT", q("/api/*")).isEmpty());
}

TEST_F(HomeCommandsTest, PowerButtonAndDesktopToggleDecideDifferently)
{
    ZELVANE_REQUIRE_TEST_NETWORK();
    // One light on among three: the phone button switches everything off,
    // the desktop toggle switches everything on.
    state->currentState.selectOnlyGroup(q("Salon"));
    runTask(toggleMainboardPower(*state), 30000);
    // The button acts on the whole house, so the selection of the Salon made above gives way to
    // all lights.
    EXPECT_EQ(state->currentState.kind, HueLightTargetKind::allLights);
    QStringList expected;
    // Lights 1 and 3 are off already and still get their OFF.
    for (const char *id : {"1", "2", "3"})
        expected << q(id) + q(" {\"on\":false}");
    // The walk goes in list order (the lights sorted by name), one at a time.
    EXPECT_EQ(puts(), expected);

    bridge->clearLog();
    // Changes the app's record alone, to give the toggle the same mixed state that the button
    // started from.
    light("Lampe 2")->on = true;
    runTask(desktopToggleAllLights(*state), 30000);
    // Light 2 is sent an ON although its record says it is on: the toggle does not skip lights
    // that already have the wanted state.
    EXPECT_EQ(puts(), (QStringList{q("1 {\"on\":true}"), q("2 {\"on\":true}"), q("3 {\"on\":true}")}));
    EXPECT_EQ(state->status.statusText, q("Toutes les lumières allumées ?"));
}

} // namespace
