// Light, group and whole-house commands against the fake bridge: what the
// bridge confirmed decides what the records, the status line and the
// notifications say.
#include "bridge/bridge_selection.h"
#include "diagnostics/error_journal.h"
#include "diagnostics/notifications.h"
#include "fakes/fake_bridge.h"
#include "lights/home_commands.h"
#include "lights/light_commands.h"
#include "link/color_conversions.h"
#include "link/connection_mode.h"
#include "link/hue_http.h"
#include "magic_zone/magic_zone_controller.h"
#include "main_state/bridge_link.h"
#include "main_state/main_screen_state.h"
#include "net/hue_http_client.h"
#include "net/service_client.h"
#include "store/preferences.h"
#include "support/manual_clock.h"
#include "support/record_printers.h"
#include "support/zelvane_test.h"

namespace {

QString q(const char *text) { return QString::fromUtf8(text); }

// Three lights, all off at "bri" 100. "Salon" holds all of them and "Entrée" holds light 2 only,
// so what happens to light 2 decides the state of "Entrée". GeneralOffCutTest builds on this
// fixture.
class LightCommandsTest : public ZelvaneTest {
protected:
    void SetUp() override
    {
        ZelvaneTest::SetUp();
        // Leaves the bridge and the state null outside the test network; each test checks for that
        // first.
        if (!inTestNetwork())
            return;
        zelvaneInstallHttpClient(hueCreateHttpClient({TestPki::instance().ca()}));
        zelvanePrefs().setString(kZelvaneServiceBaseKey, q("https://192.168.77.9"));
        zelvaneSetConnectionMode(HueConnectionMode::local);
        bridge = std::make_unique<FakeBridge>();
        for (const char *name : {"Lampe 1", "Lampe 2", "Lampe 3"}) {
            // The id is the last character of the name: "Lampe 2" gets the id "2".
            const QString id = QString(q(name)).right(1);
            bridge->addLight(id, {{"name", name}, {"state", {{"on", false}, {"bri", 100}}}});
        }
        bridge->addGroup(q("1"), q("Salon"), {q("1"), q("2"), q("3")});
        bridge->addGroup(q("2"), q("Entrée"), {q("2")});
        key = bridge->addUser();
        zelvanePrefs().setString(q("zelvane_bridge_ip"), bridge->host());
        zelvanePrefs().setString(q("zelvane_bridge_id"), bridge->bridgeId().toUpper());
        zelvanePrefs().setString(q("zelvane_application_key"), key);
        state = std::make_unique<MainScreenState>();
        // The records come from a real load. If it fails, GoogleTest skips the test body.
        ASSERT_TRUE(runTask(state->bridgeLink().readHueLightsFromIp(bridge->host(), key), 30000));
        // From here on the log holds only what the test itself causes.
        bridge->clearLog();
    }
    void TearDown() override
    {
        state.reset();
        bridge.reset();
        ZelvaneTest::TearDown();
    }

    MainScreenLightsOperations &ops() { return zelvaneLightOperations(*state); }
    // Counts from zero while names and bridge ids count from one: light(0) is "Lampe 1" with the
    // id "1". An index out of range throws.
    LightItemPtr light(int index) const { return state->lights.at(size_t(index)); }
    // Returns null when no group has this name.
    GroupItemPtr group(const QString &name) const
    {
        for (const GroupItemPtr &g : state->groups)
            if (g->name == name)
                return g;
        return {};
    }
    QString statePath(const QString &id) const { return q("/api/") + key + q("/lights/") + id + q("/state"); }
    // The bodies of the PUTs sent to one light, oldest first. Callers that use first() or last()
    // rely on at least one having been sent.
    QStringList sentBodies(const QString &id) const
    {
        QStringList bodies;
        for (const FakeRequest &request : bridge->requests("PUT", statePath(id)))
            bodies << request.bodyText();
        return bodies;
    }

    std::unique_ptr<FakeBridge> bridge;
    std::unique_ptr<MainScreenState> state;
    QString key;
};

TEST_F(LightCommandsTest, OneLightCountsOnlyWhatTheBridgeProved)
{
    ZELVANE_REQUIRE_TEST_NETWORK();
    struct Case {
        const char *why;
        std::optional<FakeResponse> answer; // none: the fake bridge's own answer
        bool confirmed;
    };
    // A success entry does not count by itself: the third row reports success for "on": false when
    // true was asked, and is refused. The second row names no light or value, and is accepted as
    // the form a command routed through v2 gets.
    const Case cases[] = {
        {"the bridge's success entry", std::nullopt, true},
        {"routed through CLIP v2", FakeResponse{.body = R"([{"success":{"v2":true}}])"}, true},
        {"success for the other value", FakeResponse{.body = R"([{"success":{"/lights/1/state/on":false}}])"}, false},
        {"an error entry", FakeResponse{.body = R"([{"error":{"type":201,"address":"/lights/1/state/on","description":"off"}}])"}, false},
        {"HTTP 500", FakeResponse{.status = 500, .body = "oops"}, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        // A script stays until it is cleared, and a confirmed row leaves the light on. Scripts,
        // the bridge's light and the app's record are all reset so that each row starts from
        // "off".
        bridge->clearScripts();
        bridge->light(q("1"))["state"]["on"] = false;
        light(0)->on = false;
        // Without a script the fake bridge answers as itself, which is the normal success.
        if (c.answer)
            bridge->script("PUT", statePath(q("1")), *c.answer);
        const bool result = runTask(ops().setHueLightState(light(0), true));
        EXPECT_EQ(result, c.confirmed);
        EXPECT_EQ(light(0)->on, c.confirmed) << "a refused command shows the state it had";
        EXPECT_EQ(state->status.statusText, c.confirmed ? q("Lampe 1 allumée ?") : q("Commande impossible pour Lampe 1"));
        // The selection and its label move to the light only on a confirmation, so they are
        // checked for those rows alone.
        if (c.confirmed) {
            EXPECT_EQ(state->currentState.kind, HueLightTargetKind::individualLights);
            EXPECT_EQ(state->currentTargetLabel, q("Lampe 1"));
            EXPECT_EQ(readHueNotifications().first().message, q("Lampe 1 : allumage confirmé"));
        }
    }
    EXPECT_EQ(sentBodies(q("1")).first(), q(R"({"on":true})"));
}

TEST_F(LightCommandsTest, AGroupWalkKeepsWhatEachMemberAnswered)
{
    ZELVANE_REQUIRE_TEST_NETWORK();
    // A lasting refusal for the second of three members; the members before and after it are
    // answered normally.
    bridge->script("PUT", statePath(q("2")), {.status = 500});
    const GroupItemPtr salon = group(q("Salon"));
    ASSERT_TRUE(salon);
    // Returns before any answer is in. The checks that follow directly must come before the event
    // loop runs, as the answers will change the records.
    ops().toggleGroup(salon);
    EXPECT_TRUE(light(0)->on && light(1)->on && light(2)->on) << "shown at once";
    EXPECT_EQ(state->currentTargetLabel, q("Salon"));
    // The text that starts with the group's name and a colon is written at the end of the walk, so
    // it serves as the sign that the walk is over.
    ASSERT_TRUE(waitUntil([&] { return state->status.statusText.startsWith(q("Salon :")); }, 10000));
    EXPECT_TRUE(light(0)->on);
    // Only this member goes back; the group stays on because the other two confirmed.
    EXPECT_FALSE(light(1)->on) << "not confirmed: back to its former state";
    EXPECT_TRUE(light(2)->on);
    EXPECT_TRUE(salon->anyOn);
    EXPECT_EQ(state->status.statusText, q("Salon : 2 lampe(s) sur 3 avec allumage confirmé"));

    // Members that match no light.
    auto ghost = std::make_shared<GroupItem>(q("Fantôme"), false, QStringList{q("Personne")}, q("9"));
    // No light has the name "Personne", so the walk has nothing to send and says so instead of
    // reporting zero confirmations.
    runTask(ops().setHueGroupState(ghost, true));
    EXPECT_EQ(state->status.statusText, q("Fantôme : aucune lampe contrôlable"));
    QStringList sentTo;
    for (const FakeRequest &request : bridge->requests("PUT", q("/api/") + key + q("/lights/*")))
        sentTo << request.path.section(QLatin1Char('/'), 4, 4);
    // The log was not cleared since SetUp, so this also shows that the ghost group sent nothing,
    // and that the refused light 2 was not tried again.
    EXPECT_EQ(sentTo, (QStringList{q("1"), q("2"), q("3")})) << "the members in list order, one after the other";
}

TEST_F(LightCommandsTest, AllLightsOnStopsAtTheGeneralOff)
{
    ZELVANE_REQUIRE_TEST_NETWORK();
    // The answer is a success but is held back until releaseHangs(), which stops the walk in the
    // middle of light 2.
    bridge->scriptOnce("PUT", statePath(q("2")), {.body = R"([{"success":{"/lights/2/state/on":true}}])", .hang = true});
    bool done = false;
    // The lambda captures nothing and takes what it needs as parameters: the closure is a
    // temporary that dies at the end of the statement, while the parameters live on in the
    // coroutine. The references point to locals that outlast the walk.
    [](MainScreenLightsOperations &operations, bool &flag) -> QCoro::Task<> {
        co_await operations.setAllHueLights(true);
        flag = true;
    }(ops(), done);
    // Now light 1 has answered, light 2 waits for its answer and light 3 has not been sent.
    ASSERT_TRUE(waitUntil([&] { return bridge->hangingCount() == 1; }));
    EXPECT_EQ(state->status.statusText, q("Allumage de toutes les lumières..."));
    bool offDone = false;
    // Must start before the held answer is released; otherwise the walk could go on to light 3
    // before it sees the general OFF.
    [](MainScreenState &s, bool &flag) -> QCoro::Task<> {
        co_await s.stopAllRunningLightProcesses();
        flag = true;
    }(*state, offDone);
    bridge->releaseHangs();
    ASSERT_TRUE(waitUntil([&] { return done && offDone; }));
    EXPECT_TRUE(sentBodies(q("3")).isEmpty()) << "nothing after the general OFF";
    // The answer for light 2 lands after the general OFF and still counts, since the bridge did
    // switch the lamp on. stopAllRunningLightProcesses() ends the running work; it does not show
    // the lamps as off.
    EXPECT_TRUE(light(0)->on && light(1)->on);
    EXPECT_FALSE(light(2)->on);
    EXPECT_EQ(state->status.statusText, q("Allumage interrompu par un OFF général : 2 lampe(s) sur 3 allumée(s)"));

    // OFF: the general OFF first, then every light, never cut.
    runTask(ops().setAllHueLights(false));
    // Light 3 never came on and gets its OFF all the same.
    for (const char *id : {"1", "2", "3"})
        EXPECT_EQ(sentBodies(q(id)).last(), q(R"({"on":false})"));
    EXPECT_EQ(state->status.statusText, q("Toutes les lumières éteintes ?"));
    EXPECT_EQ(readHueNotifications().first().message, q("Toutes les lumières : 3 lampe(s) avec extinction confirmé"));
    EXPECT_FALSE(state->target.anyLightOn);
}

TEST_F(LightCommandsTest, WholeHouseBrightnessReportsWhatWasConfirmed)
{
    ZELVANE_REQUIRE_TEST_NETWORK();
    // An error entry for light 2 in a response body, in force until clearScripts() below.
    bridge->script("PUT", statePath(q("2")),
                   {.body = R"([{"error":{"type":3,"address":"/lights/2","description":"resource not available"}}])"});
    runTask(ops().setAllHueBrightness(50));
    // 50 percent of 254 is 127.
    EXPECT_EQ(sentBodies(q("1")).last(), q(R"({"on":true,"bri":127})"));
    EXPECT_EQ(state->status.statusText, q("Luminosité réglée à 50% sur 2 lampe(s) sur 3"));
    EXPECT_TRUE(light(0)->on);
    // The record takes the value that was sent, but only for a light that confirmed.
    EXPECT_EQ(light(0)->bri, 127);
    EXPECT_FALSE(light(1)->on) << "refused: unchanged";
    EXPECT_EQ(light(1)->bri, 100);
    EXPECT_TRUE(group(q("Salon"))->anyOn);
    // "Salon" is on through lights 1 and 3, while "Entrée" has nothing but the refused light 2.
    EXPECT_FALSE(group(q("Entrée"))->anyOn) << "its only light did not confirm";

    // Light 2 has to answer again: the short status texts in the table appear only when each light
    // confirmed.
    bridge->clearScripts();
    // The percentage is kept within 1 to 100: 0.4 becomes 1, and 1 percent of 254 is 2.54, sent as
    // 3; 150 becomes 100, sent as 254.
    const std::tuple<double, int, const char *> table[] = {{0.4, 3, "Luminosité réglée à 1% ?"},
                                                           {150, 254, "Luminosité réglée à 100% ?"}};
    for (const auto &[percent, bri, status] : table) {
        runTask(ops().setAllHueBrightness(percent));
        // Light 3 is the last of the walk, so its body shows that the limited value was used to
        // the end.
        EXPECT_EQ(sentBodies(q("3")).last(), q(R"({"on":true,"bri":%1})").arg(bri));
        EXPECT_EQ(state->status.statusText, q(status)) << "the value that was sent";
    }
}

TEST_F(LightCommandsTest, DroppedCommandsLeaveTheLampsAsTheBridgeHasThem)
{
    ZELVANE_REQUIRE_TEST_NETWORK();
    // Starts from lamps that are really on at the bridge, so that any later "off" in the records
    // could only be an unproved one.
    runTask(ops().setAllHueLights(true));
    ASSERT_TRUE(light(0)->on && light(1)->on && light(2)->on);
    // The two values that the refused slider must restore: the brightness of a lamp and the stored
    // position of the whole-house slider.
    const double brightnessBefore = light(0)->brightness;
    const double sliderBefore = state->target.storedWholeHouseBrightness;
    // From now on the bridge takes nothing: every command is dropped.
    bridge->script("PUT", q("/api/*"), {.drop = true});
    auto allOn = [&] {
        return std::all_of(state->lights.begin(), state->lights.end(), [](const LightItemPtr &l) { return l->on; });
    };

    // The home power button shows OFF at once; the bridge confirmed nothing.
    runTask(toggleMainboardPower(*state), 30000);
    EXPECT_TRUE(allOn()) << "the lamps are still on";
    // The flags of the groups and of the whole house must go back together with the lamps, or the
    // next press would decide from a wrong state.
    EXPECT_TRUE(group(q("Salon"))->anyOn);
    EXPECT_TRUE(state->target.anyLightOn);
    EXPECT_EQ(state->status.statusText, q("Toutes les lumières : 0 lampe(s) sur 3 avec extinction confirmé"));

    // The groups header asks for OFF too.
    state->setStatusText({});
    runTask(ops().toggleAllLightsFromGroupsHeader(), 30000);
    EXPECT_TRUE(allOn());
    EXPECT_TRUE(group(q("Entrée"))->anyOn);
    EXPECT_EQ(state->status.statusText, q("Toutes les lumières : 0 lampe(s) sur 3 avec extinction confirmé"));

    // The home slider: dragged to 20, released; nothing confirmed.
    ops().previewWholeHouseBrightness(30);
    ops().previewWholeHouseBrightness(20);
    // A preview changes the shown brightness at once, before setAllHueBrightness() sends anything.
    EXPECT_EQ(light(0)->brightness, 20);
    runTask(ops().setAllHueBrightness(20), 30000);
    EXPECT_EQ(light(0)->brightness, brightnessBefore) << "back to what the bridge confirmed";
    EXPECT_EQ(state->target.storedWholeHouseBrightness, sliderBefore);
    EXPECT_EQ(state->wholeHouseBrightness(), brightnessBefore);
    EXPECT_EQ(state->status.statusText, q("Luminosité non appliquée : aucune lampe n’a confirmé"));

    // One lamp answers again: it alone takes the new value.
    bridge->scriptOnce("PUT", statePath(q("2")), {.body = R"([{"success":{"/lights/2/state/on":true}}])"});
    ops().previewWholeHouseBrightness(60);
    runTask(ops().setAllHueBrightness(60), 30000);
    // The success entry names "on" and not the brightness, and that is enough for the light to
    // take the new value.
    EXPECT_EQ(light(1)->brightness, 60);
    EXPECT_EQ(light(0)->brightness, brightnessBefore);
    // One confirmation is enough for the stored slider position to move; with none, as above, it
    // stayed.
    EXPECT_EQ(state->target.storedWholeHouseBrightness, 60);
}

TEST_F(LightCommandsTest, WithoutABridgeNothingChanges)
{
    ZELVANE_REQUIRE_TEST_NETWORK();
    // The key can be stored under two names, and both have to go for the app to count as not
    // connected.
    zelvanePrefs().remove(q("zelvane_application_key"));
    zelvanePrefs().remove(q("hue_key"));
    const GroupItemPtr salon = group(q("Salon"));
    ops().toggleGroup(salon);
    // The missing bridge is noticed before anything is shown: with a bridge, toggleGroup() would
    // have turned these records on at once.
    EXPECT_FALSE(salon->anyOn);
    EXPECT_FALSE(light(0)->on);
    EXPECT_EQ(state->status.statusText, q("Bridge non connecté"));
    // Cleared before each further command, so that the text found afterwards was written by that
    // command.
    state->setStatusText({});
    runTask(ops().toggleAllLightsFromGroupsHeader());
    EXPECT_FALSE(light(0)->on);
    EXPECT_EQ(state->status.statusText, q("Bridge non connecté"));
    // Each command is wrapped in a function because a QCoro task starts running when it is called;
    // this way it starts in the loop, after the status line has been cleared.
    for (auto run : {std::function<QCoro::Task<>()>([&] { return ops().setAllHueLights(true); }),
                     std::function<QCoro::Task<>()>([&] { return ops().setAllHueBrightness(40); })}) {
        state->setStatusText({});
        runTask(run());
        EXPECT_EQ(state->status.statusText, q("Bridge non connecté"));
    }
    EXPECT_FALSE(runTask(ops().setHueLightState(light(0), true)));
    // The colour command has no status line and gives its reason to the caller's onError, with a
    // text of its own.
    QString error;
    EXPECT_FALSE(runTask(zelvaneSendLightColor(light(0), ArgbColor(0xFFFF0000u), {.onError = [&](const QString &m) { error = m; }})));
    EXPECT_EQ(error, q("Bridge Hue non connecté"));
    // Covers the whole test, since the log was last cleared in SetUp.
    EXPECT_TRUE(bridge->requests("PUT", q("/api/*")).isEmpty());
}

TEST_F(LightCommandsTest, ColourBlinkAndTargetBrightness)
{
    ZELVANE_REQUIRE_TEST_NETWORK();
    // No brightness given and none known: "bri" 200, then the colour.
    light(0)->bri.reset();
    light(0)->supportsColor = true;
    ASSERT_TRUE(runTask(zelvaneSendLightColor(light(0), ArgbColor(0xFFFF0000u))));
    const QString body = sentBodies(q("1")).last();
    // Compares the start of the body only, so the test does not depend on the exact "xy" digits.
    // The order of the keys does matter here.
    EXPECT_TRUE(body.startsWith(q(R"({"on":true,"bri":200,"xy":[)"))) << body.toStdString();
    EXPECT_EQ(light(0)->colorMode, q("xy"));
    EXPECT_EQ(light(0)->color, ArgbColor(0xFFFF0000u));

    // A light that takes colour temperatures only gets "ct"; an empty answer is a success.
    light(1)->supportsColor = false;
    light(1)->supportsCt = true;
    bridge->script("PUT", statePath(q("2")), {.body = ""});
    ASSERT_TRUE(runTask(zelvaneSendLightColor(light(1), ArgbColor(0xFFFFFFFFu), {.brightnessPercent = 50, .ct = 300})));
    // 50 percent of 254 is 127; there is no "xy" key at all.
    EXPECT_EQ(sentBodies(q("2")).last(), q(R"({"on":true,"bri":127,"ct":300})"));
    EXPECT_EQ(light(1)->ct, 300);
    EXPECT_EQ(light(1)->colorMode, q("ct"));

    // The bridge's description reaches the caller.
    bridge->script("PUT", statePath(q("3")),
                   {.body = R"([{"error":{"type":201,"address":"/lights/3/state/alert","description":"device is off"}}])"});
    QString error;
    EXPECT_FALSE(runTask(zelvaneBlinkLight(light(2), [&](const QString &m) { error = m; })));
    EXPECT_EQ(error, q("device is off"));
    // Removes the error for light 3, so that the same call can now succeed.
    bridge->clearScripts();
    // The error callback can be left out.
    EXPECT_TRUE(runTask(zelvaneBlinkLight(light(2))));
    EXPECT_EQ(sentBodies(q("3")).last(), q(R"({"alert":"select"})"));

    // The list of lights decides who gets the command: light 2 belongs to the "Salon" too, but is
    // not in the list.
    runTask(hueSendTargetBrightness({light(0), light(2)}, group(q("Salon")), 50));
    EXPECT_EQ(sentBodies(q("3")).last(), q(R"({"on":true,"bri":127})"));
    EXPECT_EQ(light(2)->bri, 127);
}

// Every walk and command that captured the OFF revision, cut by the general
// OFF (or, for the brightness bars, by a bridge change) after lamp k: the
// clock is the test's, so the pipeline's pacing moves only when the test
// says so.
class GeneralOffCutTest;

enum class CutMoment {
    lampAnswerHeld,  // the cut comes while lamp k's answer is on its way back
    nextLampWaiting, // lamp k answered; lamp k+1 waits for its turn in the pipeline
};

// One row of the table: which walk to start, where to cut it, and what the bridge, the status line
// and the lamps must show afterwards.
struct CutCase {
    const char *name;
    // Plain function pointers, because the test compares them with "colour" and "targetBrightness"
    // to choose its extra checks.
    QCoro::Task<> (*start)(GeneralOffCutTest &test);
    // Counts from one and equals the light id on the fake bridge.
    int lampK;
    CutMoment moment;
    bool bridgeChange; // the bridge-selection change instead of the general OFF
    // Empty in the colour row, where the test works out the expected body itself.
    QStringList sent;   // "<light id> <body>", as the bridge received them
    const char *status; // nullptr: the status line keeps what it said before
    // One value for each lamp, in list order. The target brightness rows are checked by their
    // "bri" instead.
    std::vector<bool> onAfter;
};

// GoogleTest finds this function by the argument's type and prints the row's name in place of the
// raw bytes of the struct.
void PrintTo(const CutCase &c, std::ostream *out) { *out << c.name; }

// Runs each row of kCutCases on the fixture above. The using lines make protected members public,
// since the walks are free functions outside the class.
class GeneralOffCutTest : public LightCommandsTest, public ::testing::WithParamInterface<CutCase> {
public:
    void SetUp() override
    {
        // The clock is put in place before the base class builds the client, the bridge and the
        // state, so that they work with it from the start.
        clock = &installManualClock();
        LightCommandsTest::SetUp();
    }

    using LightCommandsTest::group;
    using LightCommandsTest::light;
    using LightCommandsTest::ops;
    using LightCommandsTest::state;

    // Runs the event loop until `done`, moving the clock over the pipeline's
    // 100 ms pacing and the general OFF's 25 ms steps. While a light command
    // is in flight the general OFF sleeps on: the clock moves then only when
    // something else sleeps too, so that no command on its way to the bridge
    // runs out of time.
    bool pump(const std::function<bool()> &done, const bool *offDone = nullptr)
    {
        // The condition has a side effect: each time it is asked and not yet met, it may move the
        // clock by 100 ms. done() is asked first, so the clock stops moving as soon as the awaited
        // moment is reached.
        return waitUntil([&] {
            if (done())
                return true;
            // Example: a command is in flight and the general OFF is the one sleeper, so 1 > 1 is
            // false and the clock stands still. When a second task sleeps as well, 2 > 1 lets it
            // move. Without offDone the count is 0 and any sleeper is enough.
            const size_t offSleeping = offDone && !*offDone && hueLightCommandsInFlight() > 0 ? 1 : 0;
            if (clock->sleepers() > offSleeping)
                clock->advance(100);
            return false;
        }, 15000);
    }
    // Takes the bridge as an argument because the test looks at two of them. Section 4 of
    // "/api/KEY/lights/2/state" is the light id.
    QStringList putsAsSent(const FakeBridge &to) const
    {
        QStringList sent;
        for (const FakeRequest &request : to.requests("PUT", q("/api/*")))
            sent << request.path.section(QLatin1Char('/'), 4, 4) + q(" ") + request.bodyText();
        return sent;
    }
    // What the walks sum up in a notification (the list or the journal).
    static QStringList walkSummaries()
    {
        // Looks for the wording of a finished walk, such as "3 lampe(s) avec extinction confirmé".
        // The texts for a cut walk say "2 lampe(s) sur 3" and do not match.
        QStringList found;
        for (const auto &note : readHueNotifications() + readHueErrorJournal())
            if (note.message.contains(q(" lampe(s) avec ")))
                found << note.message;
        return found;
    }

    ManualClock *clock = nullptr;
    // Empty until the colour command has returned, so the check for false at the end also fails if
    // it never got there.
    std::optional<bool> colourSent;
};

// The walks that follow share one signature so that the table can point to them. Each uses the
// three lights of the fixture, except the colour command, which has light 1 alone.
QCoro::Task<> wholeHouseOn(GeneralOffCutTest &t) { co_await t.ops().setAllHueLights(true); }
QCoro::Task<> wholeHouseBrightness(GeneralOffCutTest &t) { co_await t.ops().setAllHueBrightness(50); }
QCoro::Task<> groupOn(GeneralOffCutTest &t) { co_await t.ops().setHueGroupState(t.group(q("Salon")), true); }
// The result is kept in the fixture because a start function returns a task without a value.
QCoro::Task<> colour(GeneralOffCutTest &t)
{
    const HueLightColorOptions options{.brightnessPercent = 50};
    t.colourSent = co_await zelvaneSendLightColor(t.light(0), ArgbColor(0xFFFF0000u), options);
}
// Has no status line of its own, so its rows expect the line to stay as it was.
QCoro::Task<> targetBrightness(GeneralOffCutTest &t)
{
    const LightList lights{t.light(0), t.light(1), t.light(2)};
    co_await hueSendTargetBrightness(lights, t.group(q("Salon")), 50);
}

// These have to be defined above kCutCases: within one file such objects are built from top to
// bottom, and the table uses both while it is being built.
const QString kOn = q(R"({"on":true})");
const QString kBri = q(R"({"on":true,"bri":127})");

// With the answer of lamp 2 held, lamps 1 and 2 were sent and the late answer still counts, which
// gives "2 lampe(s) sur 3". With lamp 1 answered and lamp 2 still waiting for its turn, only one
// PUT may be seen and the count is 1. The brightness value is 127, 50 percent of 254.
const CutCase kCutCases[] = {
    {"WholeHouseOnAnswerHeld", wholeHouseOn, 2, CutMoment::lampAnswerHeld, false, {q("1 ") + kOn, q("2 ") + kOn},
     "Allumage interrompu par un OFF général : 2 lampe(s) sur 3 allumée(s)", {true, true, false}},
    {"WholeHouseOnNextWaiting", wholeHouseOn, 1, CutMoment::nextLampWaiting, false, {q("1 ") + kOn},
     "Allumage interrompu par un OFF général : 1 lampe(s) sur 3 allumée(s)", {true, false, false}},
    {"WholeHouseBrightnessAnswerHeld", wholeHouseBrightness, 2, CutMoment::lampAnswerHeld, false,
     {q("1 ") + kBri, q("2 ") + kBri}, "Réglage luminosité interrompu par un OFF général : 2 lampe(s) sur 3",
     {true, true, false}},
    {"WholeHouseBrightnessNextWaiting", wholeHouseBrightness, 1, CutMoment::nextLampWaiting, false, {q("1 ") + kBri},
     "Réglage luminosité interrompu par un OFF général : 1 lampe(s) sur 3", {true, false, false}},
    {"GroupOnAnswerHeld", groupOn, 2, CutMoment::lampAnswerHeld, false, {q("1 ") + kOn, q("2 ") + kOn},
     "Salon : allumage interrompu par un OFF général, 2 lampe(s) sur 3 allumée(s)", {true, true, false}},
    {"GroupOnNextWaiting", groupOn, 1, CutMoment::nextLampWaiting, false, {q("1 ") + kOn},
     "Salon : allumage interrompu par un OFF général, 1 lampe(s) sur 3 allumée(s)", {true, false, false}},
    {"ColourAnswerHeld", colour, 1, CutMoment::lampAnswerHeld, false, {}, nullptr, {false, false, false}},
    {"TargetBrightnessAnswerHeld", targetBrightness, 2, CutMoment::lampAnswerHeld, false,
     {q("1 ") + kBri, q("2 ") + kBri}, nullptr, {false, false, false}},
    {"TargetBrightnessBridgeChange", targetBrightness, 2, CutMoment::lampAnswerHeld, true,
     {q("1 ") + kBri, q("2 ") + kBri}, nullptr, {false, false, false}},
};

TEST_P(GeneralOffCutTest, NothingOfTheWalkLeavesAfterTheCut)
{
    ZELVANE_REQUIRE_TEST_NETWORK();
    const CutCase &row = GetParam();
    // Kept for the rows without a status text, where the line must not change.
    const QString statusBefore = state->status.statusText;
    const QString held = QString::number(row.lampK);
    const bool isColour = row.start == colour;
    // The bridge's own answer for lamp k, held back when the cut comes
    // before it lands.
    const FakeResponse answer{
        .body = (q(R"([{"success":{"/lights/%1/state/on":true}}])").arg(held)).toUtf8(),
        .hang = row.moment == CutMoment::lampAnswerHeld};
    // Given for one request on lamp k only; the other lamps get the fake bridge's normal answers.
    bridge->scriptOnce("PUT", statePath(held), answer);

    bool done = false;
    bool failed = false;
    // Catching here keeps a walk that throws apart from one that ends quietly, and "finished" is
    // set in both cases so that the wait below does not run out. The walk is moved in as a
    // parameter, so it lives as long as this coroutine.
    [](QCoro::Task<> walk, bool &finished, bool &threw) -> QCoro::Task<> {
        try {
            co_await std::move(walk);
        } catch (...) {
            threw = true;
        }
        finished = true;
    }(row.start(*this), done, failed);

    // A held answer means that the request for lamp k has reached the bridge. In the other case, k
    // PUTs have arrived and something sleeps on the clock: the pause before lamp k+1. pump() stops
    // the clock right there, so the cut falls inside that pause.
    if (row.moment == CutMoment::lampAnswerHeld)
        ASSERT_TRUE(pump([&] { return bridge->hangingCount() == 1; }));
    else
        ASSERT_TRUE(pump([&] { return bridge->requests("PUT", q("/api/*")).size() == row.lampK && clock->sleepers() > 0; }));

    // The cut.
    FakeBridge other;
    bool cutDone = false;
    // The preferences are changed before the notification, so whoever reacts to it reads the new
    // bridge. The other bridge has a user of its own, and its log would show a command that
    // followed the new selection.
    if (row.bridgeChange) {
        const QString otherKey = other.addUser();
        other.addLight(q("1"), {{"name", "Plafond"}});
        zelvanePrefs().setString(q("zelvane_bridge_ip"), other.host());
        zelvanePrefs().setString(q("zelvane_bridge_id"), other.bridgeId().toUpper());
        zelvanePrefs().setString(q("zelvane_application_key"), otherKey);
        zelvaneNotifyBridgeSelectionChanged();
        // There is no general OFF to wait for in this case; with the flag set, pump() does not
        // hold the clock back either.
        cutDone = true;
    } else {
        // A QCoro task runs at once up to its first suspension, so the general OFF has begun
        // before the held answer is released below.
        [](MainScreenState &s, bool &flag) -> QCoro::Task<> {
            co_await s.stopAllRunningLightProcesses();
            flag = true;
        }(*state, cutDone);
    }
    bridge->releaseHangs();
    ASSERT_TRUE(pump([&] { return done && cutDone; }, &cutDone));
    // Gives a command that slipped out late the chance to arrive before the requests are counted.
    processPendingEvents();

    QStringList sent = row.sent;
    if (isColour) {
        // The expected body uses the same conversion as the app. ordered_json keeps the keys as
        // written, which matters because the bodies are compared as text.
        const auto xy = zelvaneXyFromColor(ArgbColor(0xFFFF0000u));
        const nlohmann::ordered_json body = {{"on", true}, {"bri", 127}, {"xy", {xy[0], xy[1]}}};
        sent = QStringList{q("1 ") + QString::fromStdString(body.dump())};
    }
    EXPECT_EQ(putsAsSent(*bridge), sent)
        << "nothing after lamp " << row.lampK << "; sent: " << putsAsSent(*bridge).join(q(" | ")).toStdString();
    EXPECT_TRUE(putsAsSent(other).isEmpty()) << "nor to the bridge chosen meanwhile";
    EXPECT_FALSE(failed) << "the cut ends the walk; it is no failure";
    // The walks say what the cut left; the commands without a status line
    // leave it alone. Neither claims a success.
    EXPECT_EQ(state->status.statusText, row.status ? q(row.status) : statusBefore)
        << state->status.statusText.toStdString();
    EXPECT_TRUE(walkSummaries().isEmpty()) << walkSummaries().join(q(" | ")).toStdString();
    // This command updates "bri" in the records. Lamps up to k confirmed and show 127, the held
    // answer included; the rest keep the 100 they were loaded with.
    if (row.start == targetBrightness) {
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(light(i)->bri, i < row.lampK ? 127 : 100) << "lamp " << i + 1;
    } else {
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(light(i)->on, row.onAfter[size_t(i)]) << "lamp " << i + 1;
    }
    // Unlike the walks, the colour command does not take over an answer that lands after the
    // general OFF. The PUT did leave with "bri" 127, yet the record keeps its colour and its 100.
    if (isColour) {
        EXPECT_EQ(colourSent, false) << "the general OFF came before the answer";
        EXPECT_NE(light(0)->color, ArgbColor(0xFFFF0000u)) << "the colour is not written locally";
        EXPECT_EQ(light(0)->bri, 100);
    }
}

// The row's name becomes part of the test's name, so it must be unique and made of letters, digits
// and underscores only.
INSTANTIATE_TEST_SUITE_P(Walks, GeneralOffCutTest, ::testing::ValuesIn(kCutCases),
                         [](const ::testing::TestParamInfo<CutCase> &info) { return std::string(info.param.name); });

// The brightness bars go through the running effect only for the effect's
// own group (or for all lights); another group's bar is a user command that
// ends the effect.
TEST_F(LightCommandsTest, TargetBrightnessGoesThroughTheEffectOnlyForItsGroup)
{
    ZELVANE_REQUIRE_TEST_NETWORK();
    struct Case {
        const char *why;
        const char *barGroup; // nullptr: all lights
        bool throughEffect;
    };
    // The effect runs on "Entrée", which holds light 2. The bar's light is light 2 in each row, so
    // only the group passed along changes the outcome.
    const Case cases[] = {
        {"the effect's group", "Entrée", true},
        {"all lights", nullptr, true},
        {"another group", "Salon", false},
    };
    // Installed after SetUp, so the loading of the lights is over before time depends on this
    // test.
    ManualClock &clock = installManualClock();
    // Simpler than the pump of GeneralOffCutTest: no general OFF has to be kept asleep here, so
    // any sleeper moves the clock.
    auto pump = [&clock](const std::function<bool()> &done) {
        return waitUntil([&] {
            if (done())
                return true;
            if (clock.sleepers() > 0)
                clock.advance(100);
            return false;
        }, 15000);
    };
    ZelvaneMagicZoneController &engine = zelvaneMagicZone();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        engine.start(group(q("Entrée")), ZelvaneEffectLights(state.get(), &state->lights), q("test"));
        // The effect's first frame sends commands of its own; waiting for it keeps them from
        // mixing with the bar's command.
        ASSERT_TRUE(pump([&] { return !engine.frameInFlight(); }));
        ASSERT_TRUE(engine.isRunning());
        // The engine is shared by the rows. This makes sure that no override is left from the row
        // before, which would make a later check pass for the wrong reason.
        ASSERT_FALSE(engine.brightnessOverride());
        bool done = false;
        // Captures nothing, as the closure is a temporary; the group and the lights are moved into
        // the coroutine through its parameters.
        [](GroupItemPtr barGroup, LightList lights, bool &flag) -> QCoro::Task<> {
            co_await hueSendTargetBrightness(std::move(lights), std::move(barGroup), 30);
            flag = true;
        }(c.barGroup ? group(q(c.barGroup)) : GroupItemPtr(), {light(1)}, done);
        ASSERT_TRUE(pump([&] { return done; }));
        EXPECT_EQ(engine.isRunning(), c.throughEffect) << "another group's command ends the effect";
        // Through the effect, the bar's 30 percent stays as an override that the engine keeps; a
        // command that ends the effect leaves none.
        EXPECT_EQ(engine.brightnessOverride(), c.throughEffect ? std::optional<double>(30) : std::nullopt);
        // 30 percent of 254 is 76.2, sent as 76. The lamp gets the same body by either route, so
        // the route shows only in the engine's state.
        EXPECT_EQ(sentBodies(q("2")).last(), q(R"({"on":true,"bri":76})"));
        // Where the bar went through the effect it is still running, and the next row needs a
        // fresh start.
        engine.stop(q("test"));
    }
}

} // namespace
