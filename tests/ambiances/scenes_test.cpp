// The bridge's scenes against the fake bridge: the read with its hidden
// scenes and its merge in document order, and recalls proved by the bridge.
#include "ambiances/ambiance_catalogue.h"
#include "ambiances/ambiance_support.h"
#include "ambiances/scene_catalogue.h"
#include "bridge/bridge_profiles.h"
#include "sync/sync_schedule.h"

namespace {
using nlohmann::ordered_json;

// Base for the scene tests. A test fills the fake bridge's scene document, runs a read to its end,
// then compares the model's status text and ambiance names, or the recalls the bridge received.
class ScenesTest : public AmbianceBridgeTest {
protected:
    // Scenes whose member order matters: three "Relax" to merge in order,
    // four technical ones and two more visible ones.
    void giveScenes()
    {
        // Parsed as ordered_json because it keeps members as written, while plain nlohmann::json
        // would sort them by key. t4 and l1 differ on purpose: a LightScene with an empty "lights"
        // list is hidden, one with no "lights" member stays visible.
        bridge->scenes() = ordered_json::parse(R"({
            "r1": {"name": "Relax", "type": "GroupScene", "group": "1", "lights": ["1"]},
            "t1": {"name": "Salon jour", "type": "GroupScene", "group": "abc", "lights": ["1"]},
            "r2": {"name": "Relax", "type": "GroupScene", "group": "2", "lights": ["2"]},
            "t2": {"name": "GROUP ID : 4", "type": "GroupScene", "group": "4", "lights": ["3"]},
            "t3": {"type": "LightScene", "lights": ["1"]},
            "x": "not a scene",
            "t4": {"name": "Vide", "type": "LightScene", "lights": []},
            "b1": {"name": "Bright", "type": "GroupScene", "group": "3", "lights": ["3"]},
            "r3": {"name": "relax ", "type": "GroupScene", "group": "3", "lights": ["3"]},
            "l1": {"name": "Lecture", "type": "LightScene"}
        })");
    }
};

// Follows one read from the bridge's document to the list on screen, then uses the merged items
// for recalls, and finally reloads the personal ambiances over them.
TEST_F(ScenesTest, TheReadHidesTechnicalScenesAndMergesNamesInDocumentOrder)
{
    ZELVANE_REQUIRE_TEST_NETWORK();
    giveScenes();
    state->update([&] {
        state->lightsModel.ambiances.push_back(std::make_shared<AmbianceItem>(
            q("Perso"), 0xe40a, std::vector<ArgbColor>{ArgbColor(0xFF112233u)}, AmbianceOptions{.custom = true}));
    });
    // The personal ambiance has to be in storage as well as in the list, because the reload at the
    // end of the test takes "Perso" from there.
    ops().saveCustomAmbiancesToStorage();
    runTask(ops().refreshHueScenes(), 30000);

    // The ten members split into five visible scenes, four technical ones and the string "x". The
    // three Relax scenes merge, so five visible scenes become 3 ambiances, and "x" appears in
    // neither number.
    EXPECT_EQ(ops().model.hueScenesStatus, q("3 ambiance(s) Hue trouvée(s) · 4 technique(s) masquée(s)"));
    EXPECT_FALSE(ops().model.hueScenesLoading);
    EXPECT_EQ(names(), (QStringList{q("Bright"), q("Lecture"), q("Relax"), q("Perso")}))
        << "scenes by name, then the personal ones; the palettes are gone";
    const AmbianceItemPtr relax = ambiance("Relax");
    ASSERT_TRUE(relax);
    // "relax " from r3 joins "Relax", so names are matched without regard to case or outer spaces,
    // and the first spelling is the one displayed.
    EXPECT_EQ(relax->hueSceneIds, (QStringList{q("r1"), q("r2"), q("r3")}));
    // Runs parallel to hueSceneIds: the entry at an index is the group for the scene at the same
    // index, so r2 goes to group 2. The element is optional because a scene may have no group.
    EXPECT_EQ(relax->hueGroupIds, (std::vector<std::optional<QString>>{q("1"), q("2"), q("3")}));
    EXPECT_EQ(relax->colors, hueScenePreviewColors(q("relax")));
    EXPECT_EQ(relax->hueSceneBridgeIp, bridge->host());
    EXPECT_EQ(relax->hueSceneBridgeId, bridge->bridgeId().toUpper());
    EXPECT_EQ(zelvaneSafeBridgeProfileSceneCount(), 10) << "every member of the answer is counted";

    // Merged scenes are recalled one by one; a scene without lights goes to
    // group 0.
    finish(ops().applyAmbiance(relax));
    EXPECT_EQ(recalls(), (QStringList{q("1 {\"scene\":\"r1\"}"), q("2 {\"scene\":\"r2\"}"), q("3 {\"scene\":\"r3\"}")}));
    // Emptied so that the next list holds the recall of Lecture alone and not the three of Relax.
    bridge->clearLog();
    finish(ops().applyAmbiance(ambiance("Lecture")));
    EXPECT_EQ(recalls(), QStringList{q("0 {\"scene\":\"l1\"}")});
    EXPECT_EQ(ops().model.hueScenesStatus, q("Ambiance Lecture appliquée")) << "not on a room";

    // A read of the personal ambiances takes the scenes out and does not
    // bring the palettes back.
    state->update([&] { ops().loadCustomAmbiancesFromStorage(); });
    EXPECT_EQ(names(), QStringList{q("Perso")});
}

// Separates two outcomes that look alike: a valid answer without visible scenes, which replaces
// the old scene ambiances, and an unusable answer, which must leave them in place.
TEST_F(ScenesTest, AReadThatFindsNothingOrFailsLeavesWhatItShould)
{
    ZELVANE_REQUIRE_TEST_NETWORK();
    // Every scene hidden: the scene ambiances go, the palettes stay.
    giveScenes();
    runTask(ops().refreshHueScenes(), 30000);
    bridge->scenes() = ordered_json::parse(R"({"t": {"name": "group id: 1", "group": "1"}})");
    runTask(ops().refreshHueScenes(), 30000);
    // The hidden scene is not mentioned here: with nothing visible, the text carries no
    // "masquée(s)" count.
    EXPECT_EQ(ops().model.hueScenesStatus, q("Aucune ambiance Hue trouvée"));
    EXPECT_TRUE(names().isEmpty()) << "the palettes left at the first read";

    // An answer with "error" or not an object changes nothing.
    giveScenes();
    runTask(ops().refreshHueScenes(), 30000);
    const QStringList before = names();
    // This body is a valid JSON object, so parsing alone does not reveal the failure. Taken as a
    // scene document, it would empty the list.
    bridge->script("GET", path("/scenes"), {.body = "{\"error\":{\"type\":1}}"});
    runTask(ops().refreshHueScenes(), 30000);
    EXPECT_EQ(ops().model.hueScenesStatus, q("Lecture des ambiances Hue impossible"));
    EXPECT_EQ(names(), before);
    bridge->script("GET", path("/scenes"), {.body = "[]"});
    // Called directly with an address and a key, so this step does not go through the stored
    // preferences that the last case removes.
    runTask(ops().loadHueScenesFromBridge(bridge->host(), key, true), 30000);
    EXPECT_EQ(names(), before);

    // Without a stored address or key.
    zelvanePrefs().remove(q("zelvane_application_key"));
    // Both key names are removed, so that neither can supply a key and the read ends with the "not
    // connected" text.
    zelvanePrefs().remove(q("hue_key"));
    runTask(ops().refreshHueScenes(), 30000);
    EXPECT_EQ(ops().model.hueScenesStatus, q("Bridge non connecté"));
}

TEST_F(ScenesTest, TheAccountSyncIsAskedOnlyWhenTheSceneCountMoved)
{
    ZELVANE_REQUIRE_TEST_NETWORK();
    giveScenes();
    // Requests are compared with this starting value, so whatever the counter held before the test
    // does not matter.
    const int before = zelvaneSyncSchedule().requests;
    runTask(ops().loadHueScenesFromBridge(bridge->host(), key, true), 30000);
    EXPECT_EQ(zelvaneSyncSchedule().requests, before + 1);
    runTask(ops().loadHueScenesFromBridge(bridge->host(), key, true), 30000);
    runTask(ops().loadHueScenesFromBridge(bridge->host(), key, true), 30000);
    EXPECT_EQ(zelvaneSyncSchedule().requests, before + 1) << "same count: no push to the account";
    // "x" is not a scene, yet removing it takes the count from 10 to 9 and asks for a sync. The
    // comparison uses the raw member count, not the number of visible ambiances.
    bridge->scenes().erase("x");
    runTask(ops().loadHueScenesFromBridge(bridge->host(), key, true), 30000);
    EXPECT_EQ(zelvaneSyncSchedule().requests, before + 2);
}

// Starts each test with one ambiance, "Soir", merged from two group scenes, so that applying it
// takes two recalls that can succeed or fail separately.
class RecallTest : public ScenesTest {
protected:
    void SetUp() override
    {
        ScenesTest::SetUp();
        // Outside the test network nothing is requested and soir stays null, so each test has to
        // check the network before it touches soir.
        if (!inTestNetwork())
            return;
        // Group 1 is Salon and group 3 is Bureau in the checks below. The shared name makes one
        // ambiance with scene ids s1 and s3.
        bridge->scenes() = ordered_json::parse(R"({
            "s1": {"name": "Soir", "type": "GroupScene", "group": "1", "lights": ["1"]},
            "s3": {"name": "Soir", "type": "GroupScene", "group": "3", "lights": ["3"]}
        })");
        runTask(ops().refreshHueScenes(), 30000);
        soir = ambiance("Soir");
        // A fatal failure in SetUp() keeps GoogleTest from running the test body, which would
        // otherwise use a null pointer.
        ASSERT_TRUE(soir);
        bridge->clearLog();
    }
    AmbianceItemPtr soir;
};

TEST_F(RecallTest, TwoConfirmedRoomsTargetThoseRoomsAndSayTheTimeTaken)
{
    ZELVANE_REQUIRE_TEST_NETWORK();
    // Holding the answers freezes the apply between its two recalls, so the intermediate status
    // and the busy flag can be observed.
    holdGroupActions();
    const auto done = start(ops().applyAmbiance(soir));
    ASSERT_TRUE(waitUntil([&] { return recalls().size() == 1; }));
    EXPECT_TRUE(ops().model.hueSceneApplying);
    EXPECT_EQ(ops().model.hueScenesStatus, q("Application de Soir…"));
    // A second recall while this one runs does nothing.
    runTask(ops().applyHueScene(soir), 30000);
    // Time moves before the answer is released, so it counts as bridge time: 1200 ms twice gives
    // the 2.4 s in the status. 1200 ms also exceeds the one-second group pacing, which therefore
    // adds no wait.
    clock->advance(1200);
    bridge->releaseHangs();
    ASSERT_TRUE(waitUntil([&] { return recalls().size() == 2; }));
    clock->advance(1200);
    bridge->releaseHangs();
    ASSERT_TRUE(waitUntil([&] { return *done; }));

    EXPECT_EQ(recalls(), (QStringList{q("1 {\"scene\":\"s1\"}"), q("3 {\"scene\":\"s3\"}")}));
    EXPECT_EQ(ops().model.hueScenesStatus, q("Soir appliquée en 2.4 s · 2 pièces"));
    EXPECT_FALSE(ops().model.hueSceneApplying);
    EXPECT_FALSE(ops().model.hueSceneApplyingName.has_value());
    // The state is read back once for the whole ambiance, not once per recall.
    EXPECT_EQ(calls->forcedSyncs, 1);
    EXPECT_EQ(state->currentState.kind, HueLightTargetKind::groups);
    EXPECT_EQ(state->currentState.groupNames.values(), (QStringList{q("Bureau"), q("Salon")})) << "in list order";
    EXPECT_EQ(state->currentState.modeLabel, q("Soir"));
    EXPECT_EQ(state->effects.activeAmbiance, soir);
    EXPECT_EQ(state->currentTargetLabel, q("Plusieurs groupes"));
    EXPECT_TRUE(posted().contains(q("success: Ambiance Soir appliquée")));
    for (const FakeRequest &request : bridge->requests("PUT", q("/api/*")))
        EXPECT_EQ(request.header("Content-Type"), QByteArray("application/json"));
}

TEST_F(RecallTest, PartlyRefusedOrRoutedRecallsEndAsTheBridgeSaid)
{
    ZELVANE_REQUIRE_TEST_NETWORK();
    struct Case {
        const char *name;
        const char *answerForGroup3; // empty: the bridge's own answer
        bool allConfirmed;
    };
    // Group 1 keeps the bridge's own answer and confirms in each case, so the outcome depends on
    // group 3 alone. A success that names s1 where s3 was asked for does not count as proof.
    const Case cases[] = {
        {"routed", R"([{"success":{"v2":true}}])", true},
        {"refused", R"([{"error":{"type":7,"address":"/groups/3/action/scene","description":"invalid value"}}])", false},
        {"other scene", R"([{"success":{"/groups/3/action/scene":"s1"}}])", false},
        {"not json", "ok", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        bridge->clearScripts();
        bridge->clearLog();
        calls->forcedSyncs = 0;
        // Put back before each case. Otherwise the ambiance, label and target set by the routed
        // case would still be there when the refused ones are checked.
        state->update([&] {
            state->effects.activeAmbiance.reset();
            state->currentState.modeLabel = q("Normal");
            state->currentState.selectAllLights();
        });
        bridge->script("PUT", path("/groups/3/action"), {.body = QByteArray(c.answerForGroup3)});
        finish(ops().applyAmbiance(soir));
        EXPECT_EQ(recalls().size(), 2);
        EXPECT_EQ(calls->forcedSyncs, 1) << "some scene took: the state is read back";
        if (c.allConfirmed) {
            EXPECT_EQ(ops().model.hueScenesStatus, q("Soir appliquée en 1.0 s · 2 pièces")) << "the second waits for the group pacing";
            EXPECT_EQ(state->effects.activeAmbiance, soir);
            continue;
        }
        EXPECT_EQ(ops().model.hueScenesStatus, q("Impossible d’appliquer Soir"));
        EXPECT_FALSE(state->effects.activeAmbiance);
        EXPECT_EQ(state->currentState.modeLabel, q("Normal"));
        EXPECT_EQ(state->currentState.groupNames.values(), QStringList{q("Salon")}) << "the target follows what took";
    }
    // Posted messages are not cleared between cases, so this count covers the four of them
    // together.
    EXPECT_EQ(posted().count(q("success: Ambiance Soir appliquée")), 1) << "only the routed recall";

    // Nothing confirmed: no read-back, the target and labels stay.
    bridge->clearLog();
    calls->forcedSyncs = 0;
    // Two different ways to prove nothing: an HTTP error, and a valid JSON array without a success
    // entry.
    bridge->script("PUT", path("/groups/1/action"), {.status = 500, .body = "x"});
    bridge->script("PUT", path("/groups/3/action"), {.body = "[]"});
    // Cuisine is neither of the scene's rooms, so a target moved by mistake would be noticed.
    state->update([&] { state->currentState.selectOnlyGroup(q("Cuisine")); });
    finish(ops().applyAmbiance(soir));
    EXPECT_EQ(calls->forcedSyncs, 0);
    EXPECT_EQ(ops().model.hueScenesStatus, q("Impossible d’appliquer Soir"));
    EXPECT_EQ(state->currentState.groupNames.values(), QStringList{q("Cuisine")});
}

TEST_F(RecallTest, AGeneralOffBetweenRecallsDropsTheRest)
{
    ZELVANE_REQUIRE_TEST_NETWORK();
    holdGroupActions();
    const auto done = start(ops().applyAmbiance(soir));
    ASSERT_TRUE(waitUntil([&] { return recalls().size() == 1; }));
    // The stop begins while the first recall is still unanswered, so it falls between the two
    // recalls.
    const auto off = start(state->stopAllRunningLightProcesses());
    bridge->releaseHangs();
    ASSERT_TRUE(waitUntil([&] { return *done; }));
    // The stop may wait on the manual clock, which moves only when told to. The loop gives it at
    // most 20 steps of 25 ms, or 500 ms, so a stop that never ends fails the test and does not
    // hang it.
    for (int i = 0; i < 20 && !*off; ++i) {
        clock->advance(25);
        processPendingEvents();
    }
    ASSERT_TRUE(*off);
    // Two seconds is longer than the one-second group pacing, so a second recall that was merely
    // waiting its turn would have gone out by now.
    clock->advance(2000);
    processPendingEvents();
    EXPECT_EQ(recalls().size(), 1) << "the second recall is not sent";
    EXPECT_EQ(calls->forcedSyncs, 0);
    EXPECT_FALSE(ops().model.hueSceneApplying);
    EXPECT_FALSE(state->effects.activeAmbiance);
    EXPECT_EQ(ops().model.hueScenesStatus, q("Application de Soir…")) << "dropped without a message";
    EXPECT_FALSE(posted().contains(q("success: Ambiance Soir appliquée")));
}

TEST_F(RecallTest, AScenesOfAnotherBridgeIsNotRecalled)
{
    ZELVANE_REQUIRE_TEST_NETWORK();
    // The stored address still matches the bridge, so the refusal rests on the id alone.
    soir->hueSceneBridgeId = q("00AA");
    runTask(ops().applyAmbiance(soir), 30000);
    EXPECT_TRUE(recalls().isEmpty());
    EXPECT_EQ(ops().model.hueScenesStatus, q("Impossible d’appliquer Soir"));
    // With no id stored to compare, the check falls back on the address, which is why the item's
    // address is changed as well.
    zelvanePrefs().remove(q("zelvane_bridge_id"));
    soir->hueSceneBridgeIp = q("192.168.77.250");
    runTask(ops().applyAmbiance(soir), 30000);
    EXPECT_TRUE(recalls().isEmpty()) << "by address when no id is known";
}

} // namespace
