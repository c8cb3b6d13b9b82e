// An ambiance applied to one group from the group screen: what its picker
// lists for a group, and bridge scenes recalled against the fake bridge
// (confirmed, refused, routed through CLIP v2, refused before any request
// for another bridge's scene); and the names of a group's copies.
#include "ambiances/group_ambiance.h"
#include "fakes/fake_clip_v2.h"
#include "lights/group_detail_logic.h"
#include "link/connection_mode.h"
#include "link/hue_api_engine.h"
#include "link/hue_http.h"
#include "net/hue_http_client.h"
#include "store/preferences.h"
#include "support/manual_clock.h"
#include "support/record_printers.h"
#include "support/zelvane_test.h"

namespace {

// Literals are decoded as UTF-8 because the expected messages hold characters outside ASCII, such
// as the curly apostrophe in "d’appliquer"; read as Latin-1 they would become several wrong
// characters and no comparison would match.
QString q(const char *text) { return QString::fromUtf8(text); }

// Sets the id and the name alone; the other fields keep the defaults of LightItem. The id has to
// match the fake bridge's light when the lamp is used in a GroupSceneTest.
LightItemPtr lamp(const char *id, const char *name)
{
    auto light = std::make_shared<LightItem>();
    light->id = q(id);
    light->name = q(name);
    return light;
}

// Pass std::nullopt as groupId for a scene whose group is not known; such a scene is then matched
// through its lights.
AmbianceItemPtr scene(const char *name, const char *sceneId, std::optional<QString> groupId, QStringList lights = {})
{
    AmbianceOptions options{.hueSceneId = q(sceneId), .hueGroupId = groupId};
    // An empty list leaves no entry at all for the scene, instead of an entry that says it has no
    // lights.
    if (!lights.isEmpty())
        options.hueSceneLights[q(sceneId)] = lights;
    // Each scene gets the same icon value and colour, so tests tell ambiances apart by name, scene
    // id, group and lights.
    return std::make_shared<AmbianceItem>(q(name), 0xe40a, std::vector<ArgbColor>{ArgbColor(0xFFFFE0B0)}, options);
}

// Keeps the order and any duplicates of the list, so comparing the result also checks the order of
// the ambiances.
QStringList namesOf(const AmbianceList &ambiances)
{
    QStringList names;
    for (const AmbianceItemPtr &ambiance : ambiances)
        names << ambiance->name;
    return names;
}

// Each row gives the names that exist and the name a copy of "Salon" must get.
TEST(GroupCopyNames, TheFirstFreeNameIsTakenAndNamesCompareExactly)
{
    struct Case {
        const char *what;
        QStringList existing;
        const char *expected;
    };
    // The numbers are tried upwards from the plain "(copie)", so with "Salon (copie)" and "Salon
    // (copie 3)" taken the answer is "Salon (copie 2)", not 4. In the last two rows a name that
    // differs by one capital or one extra space does not occupy "Salon (copie)".
    const Case cases[] = {
        {"no copy yet", {q("Salon")}, "Salon (copie)"},
        {"a copy exists", {q("Salon"), q("Salon (copie)")}, "Salon (copie 2)"},
        {"two copies exist", {q("Salon"), q("Salon (copie)"), q("Salon (copie 2)")}, "Salon (copie 3)"},
        {"a gap is filled", {q("Salon"), q("Salon (copie)"), q("Salon (copie 3)")}, "Salon (copie 2)"},
        {"case counts", {q("Salon"), q("salon (copie)")}, "Salon (copie)"},
        {"spaces count", {q("Salon"), q("Salon  (copie)")}, "Salon (copie)"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        GroupList groups;
        // The groups have no members and no bridge id: the result can depend on nothing but their
        // names.
        for (const QString &name : c.existing)
            groups.push_back(std::make_shared<GroupItem>(name, false, QStringList{}));
        EXPECT_EQ(hueDuplicateGroupName(groups, q("Salon")), q(c.expected));
    }
}

// One list of four ambiances is split for four groups: palettes go to "personal" and bridge scenes
// that concern the group go to "scenes".
TEST(GroupAmbianceLists, ScenesOfTheGroupOfAllLightsAndOfNoGroupByTheirLights)
{
    const LightList salonLights = {lamp("1", "Plafond"), lamp("2", "Lampadaire")};
    const LightList coinLights = {lamp("3", "Coin")};
    // Built without options, so it has no scene id; that makes it a personal ambiance, offered to
    // every group below.
    auto palette = std::make_shared<AmbianceItem>(q("Coucher"), 0xe40a, std::vector<ArgbColor>{ArgbColor(0xFFFF7A00)});
    // The expected scene lists keep this order, as the row for group 0 shows.
    const AmbianceList ambiances = {
        scene("Lecture", "abc", q("4")),
        palette,
        scene("Nuit calme", "def", std::nullopt, {q("3")}),
        scene("Partout", "ghi", q("0")),
    };
    struct Case {
        const char *what;
        std::optional<QString> groupId;
        LightList lights;
        QStringList scenes;
    };
    // "Nuit calme" has no group but names light 3, so it shows for group 5, whose light is 3, and
    // not for group 4 with lights 1 and 2. "Partout" belongs to group 0 and shows for that group
    // alone. Group 0 gets all three scenes even though the lights passed with it do not include
    // light 3.
    const Case cases[] = {
        {"its own scene; no group-less scene reaches its lights", q("4"), salonLights, {q("Lecture")}},
        {"a group-less scene that reaches one of its lights", q("5"), coinLights, {q("Nuit calme")}},
        {"the group of all lights lists every scene", q("0"), salonLights,
         {q("Lecture"), q("Nuit calme"), q("Partout")}},
        {"a group without id lists none", std::nullopt, salonLights, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // The group has no member names; its lights reach the function as the separate third
        // argument.
        const GroupItem group(q("G"), false, {}, c.groupId);
        const HueGroupAmbianceLists lists = hueGroupAmbianceLists(ambiances, group, c.lights);
        // The personal list is the same in each row, even for the group without an id.
        EXPECT_EQ(namesOf(lists.personal), QStringList{q("Coucher")});
        EXPECT_EQ(namesOf(lists.scenes), c.scenes);
    }
}

// A fake bridge with lights 1..3, room 4 {1, 2} and zone 5 {3}.
class GroupSceneTest : public ZelvaneTest {
protected:
    void SetUp() override
    {
        ZelvaneTest::SetUp();
        // Outside the test network nothing below is built and the pointers stay null, so a test
        // has to start with ZELVANE_REQUIRE_TEST_NETWORK before it touches the bridge or the
        // clock.
        if (!inTestNetwork())
            return;
        // Installed before the client and the bridge are made; apply() then moves the time forward
        // step by step.
        clock = &installManualClock();
        zelvaneInstallHttpClient(hueCreateHttpClient({TestPki::instance().ca()}));
        zelvaneSetConnectionMode(HueConnectionMode::local);
        bridge = std::make_unique<FakeBridge>();
        for (const char *id : {"1", "2", "3"})
            bridge->addLight(q(id), {{"name", std::string("Lampe ") + id}});
        // The ids 4 and 5 must agree with those of the salon and coin records made below, since
        // the recall path is built from the group's id.
        bridge->addGroup(q("4"), q("Salon"), {q("1"), q("2")});
        bridge->addGroup(q("5"), q("Coin"), {q("3")}, q("Zone"));
        key = bridge->addUser();
        zelvanePrefs().setString(q("zelvane_bridge_ip"), bridge->host());
        // The id is stored in upper case, whereas a test that names this bridge on a scene uses
        // bridgeId() as it is returned.
        zelvanePrefs().setString(q("zelvane_bridge_id"), bridge->bridgeId().toUpper());
        zelvanePrefs().setString(q("zelvane_application_key"), key);
        // The app's group records list their members by light name, while the bridge's groups
        // above list them by light id.
        salon = std::make_shared<GroupItem>(q("Salon"), false, QStringList{q("Lampe 1"), q("Lampe 2")}, q("4"));
        coin = std::make_shared<GroupItem>(q("Coin"), false, QStringList{q("Lampe 3")}, q("5"));
    }
    // Applies one ambiance from start to end on the manual clock and returns its outcome. It can
    // be called several times in a test; "prepared" then keeps growing.
    HueGroupAmbianceOutcome apply(const AmbianceItemPtr &ambiance, const GroupItemPtr &group, LightList lights)
    {
        HueGroupAmbianceRun run;
        run.group = group;
        run.groupLights = std::move(lights);
        // The group screen counts as open for the whole run.
        run.shown = [] { return true; };
        // Notes how many requests the bridge had received when the run asked for its preparation.
        // A 0 proves that the preparation came before any request, reads included.
        run.prepareScene = [this](GroupItemPtr) -> QCoro::Task<> {
            prepared << bridge->log().size();
            co_return;
        };
        auto task = applyAmbianceToGroup(ambiance, run);
        bool done = false;
        HueGroupAmbianceOutcome outcome;
        // The lambda is a coroutine that reaches its captures through the closure object, so it is
        // kept in a named variable that outlives the loop below; a temporary would be gone at the
        // first resume.
        auto wait = [&]() -> QCoro::Task<> {
            outcome = co_await task;
            done = true;
        };
        auto waiting = wait();
        // At most 60 steps of 200 ms, so 12 seconds on the manual clock. Between two steps the
        // event loop runs, because the network answers arrive in real time and not through the
        // clock.
        for (int step = 0; step < 60 && !done; ++step) {
            clock->advance(200);
            waitUntil([&] { return done; }, 200);
        }
        // EXPECT and not ASSERT: the fatal form of GoogleTest returns without a value and does not
        // compile in a function that returns one.
        EXPECT_TRUE(done);
        return outcome;
    }
    // One line "METHOD path body" for each request that is not a GET. An empty list therefore
    // means that no command was sent, not that the bridge was never read.
    QStringList commands() const
    {
        QStringList found;
        // The user key is created anew by the bridge, so it is replaced by KEY to let tests
        // compare with fixed text. The path is copied first, as replace() changes the string it is
        // called on.
        for (const FakeRequest &request : bridge->log())
            if (request.method != "GET")
                found << QString::fromLatin1(request.method) + u' ' + QString(request.path).replace(key, q("KEY")) + u' '
                             + request.bodyText();
        return found;
    }

    // Not owned by the fixture; it points to the clock that installManualClock() put in place.
    ManualClock *clock = nullptr;
    std::unique_ptr<FakeBridge> bridge;
    QString key;
    GroupItemPtr salon, coin;
    // One entry for each call of prepareScene, holding the length of the bridge's log at that
    // moment.
    QList<qsizetype> prepared;
};

TEST_F(GroupSceneTest, ARecallCountsWhenTheBridgeConfirmsIt)
{
    ZELVANE_REQUIRE_TEST_NETWORK();
    // These ids are the members of group 4 on the fake bridge.
    const LightList lights = {lamp("1", "Lampe 1"), lamp("2", "Lampe 2")};
    HueGroupAmbianceOutcome outcome = apply(scene("Lecture", "abc", q("4")), salon, lights);
    EXPECT_TRUE(outcome.applied);
    EXPECT_TRUE(outcome.message.isEmpty());
    EXPECT_EQ(commands(), QStringList{q(R"(PUT /api/KEY/groups/4/action {"scene":"abc"})")});
    // One entry means one preparation, and its value 0 means that not even a read had reached the
    // bridge by then.
    EXPECT_EQ(prepared, QList<qsizetype>{0}) << "the shows stop before the recall";

    // An error list inside HTTP 200: refused, said with the ambiance's name.
    bridge->clearLog();
    // Scripted for one request only, on the exact path of the recall; without it the fake bridge
    // would confirm as it did above.
    bridge->scriptOnce("PUT", q("/api/") + key + q("/groups/4/action"),
                       {.body = R"([{"error":{"type":7,"address":"/groups/4/action/scene","description":"invalid value"}}])"});
    outcome = apply(scene("Lecture", "abc", q("4")), salon, lights);
    EXPECT_FALSE(outcome.applied);
    // The code tells this refusal by the bridge from HUE_SCENE_UNAVAILABLE, where nothing is sent;
    // the message shown to the user is the same for both.
    EXPECT_EQ(outcome.code, q("HUE_SCENE_REFUSED"));
    EXPECT_EQ(outcome.message, q("Impossible d’appliquer Lecture"));
}

TEST_F(GroupSceneTest, AnotherBridgesSceneIsRefusedBeforeAnyRequest)
{
    ZELVANE_REQUIRE_TEST_NETWORK();
    // Scene id and group are those of the recall that succeeds elsewhere, so the bridge id set
    // next is the one reason left for a refusal.
    AmbianceItemPtr foreign = scene("Lecture", "abc", q("4"));
    foreign->hueSceneBridgeId = q("0017880AABBCCDDE");
    bridge->clearLog();
    const HueGroupAmbianceOutcome outcome = apply(foreign, salon, {lamp("1", "Lampe 1"), lamp("2", "Lampe 2")});
    EXPECT_FALSE(outcome.applied);
    EXPECT_EQ(outcome.code, q("HUE_SCENE_UNAVAILABLE"));
    EXPECT_EQ(outcome.message, q("Impossible d’appliquer Lecture"));
    EXPECT_TRUE(commands().isEmpty()) << commands().join(u'\n').toStdString();
    // The refusal comes before the preparation, so running shows are not stopped for a scene that
    // cannot be recalled.
    EXPECT_TRUE(prepared.isEmpty());

    // Its own bridge named: recalled.
    AmbianceItemPtr own = scene("Lecture", "abc", q("4"));
    own->hueSceneBridgeId = bridge->bridgeId();
    EXPECT_TRUE(apply(own, salon, {lamp("1", "Lampe 1")}).applied);
}

TEST_F(GroupSceneTest, AGroupScenesRecallGoesThroughClipV2AndAGroupLessOneStaysOnV1)
{
    ZELVANE_REQUIRE_TEST_NETWORK();
    FakeClipV2 v2(*bridge);
    // The fake CLIP v2 is laid over the same bridge and knows the scenes by their v1 ids;
    // sceneId() gives the v2 id that belongs to one.
    v2.addScene(q("abc"), q("Lecture"), q("4"));
    v2.addScene(q("def"), q("Veille"), q("5"));
    // The detection has to run before the recall: the remembered result sends the first scene
    // through v2, where the same scene in the first test went to v1. If it fails, the checks below
    // mean nothing, hence ASSERT.
    ASSERT_TRUE(runTask(hueDetectAndRememberBridgeCapabilities(bridge->host(), key)).v2Available);

    // Drops the requests made by the detection.
    bridge->clearLog();
    HueGroupAmbianceOutcome outcome = apply(scene("Lecture", "abc", q("4")), salon, {lamp("1", "Lampe 1")});
    EXPECT_TRUE(outcome.applied);
    EXPECT_EQ(v2.recalls(), QStringList{q("abc")});
    // The path carries the v2 id of the scene, while recalls() reports the v1 id "abc".
    EXPECT_EQ(commands(), QStringList{q("PUT /clip/v2/resource/scene/") + v2.sceneId(q("abc"))
                                      + q(R"( {"recall":{"action":"active"}})")});

    // A scene known without its group: recalled on the group that holds its
    // light, in CLIP v1.
    bridge->clearLog();
    // v2 knows "def" as well, in group 5, but the record has no group. The choice of v1 thus comes
    // from the record and not from what the bridge offers.
    outcome = apply(scene("Veille", "def", std::nullopt, {q("3")}), coin, {lamp("3", "Lampe 3")});
    EXPECT_TRUE(outcome.applied);
    EXPECT_EQ(commands(), QStringList{q(R"(PUT /api/KEY/groups/5/action {"scene":"def"})")});
    // clearLog() does not empty this list, so it still holds the first recall and must not have
    // gained a second one.
    EXPECT_EQ(v2.recalls(), QStringList{q("abc")});
}

} // namespace
