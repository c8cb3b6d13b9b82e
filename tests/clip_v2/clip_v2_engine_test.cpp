// The CLIP v2 engine, detection and routing against the fake bridge.
#include "link/connection_mode.h"
#include "fakes/fake_clip_v2.h"
#include "link/clip_v2_routing.h"
#include "link/hue_api_engine.h"
#include "link/reply_confirmations.h"
#include "link/hue_http.h"
#include "net/hue_http_client.h"
#include "store/preferences.h"
#include "support/deep_json.h"
#include "support/manual_clock.h"
#include "support/record_printers.h"
#include "support/zelvane_test.h"

using ordered_json = nlohmann::ordered_json;

namespace {

// A fresh program whose bridge client trusts the test CA, and an active fake
// bridge with CLIP v2: lights 1..3, room 4 {1, 2}, zone 5 {3}, scene "abc"
// of room 4.
class ClipV2Test : public ZelvaneTest {
public:
    void SetUp() override
    {
        // No bridge is made here. A test that needs one calls makeBridge() after its network
        // check, and the parser test does without.
        ZelvaneTest::SetUp();
        zelvaneInstallHttpClient(hueCreateHttpClient({TestPki::instance().ca()}));
        zelvaneSetConnectionMode(HueConnectionMode::local);
    }

    // May be called again within a test: it replaces the bridge, its CLIP v2 side and the key,
    // then stores the new address, id and key so that the new bridge is the selected one. The
    // request log starts empty again.
    void makeBridge(bool speaksV2 = true)
    {
        bridge = std::make_unique<FakeBridge>();
        for (const char *id : {"1", "2", "3"})
            bridge->addLight(QString::fromLatin1(id), {{"name", std::string("Lampe ") + id}});
        bridge->addGroup(QStringLiteral("4"), QStringLiteral("Salon"), {QStringLiteral("1"), QStringLiteral("2")});
        bridge->addGroup(QStringLiteral("5"), QStringLiteral("Coin"), {QStringLiteral("3")}, QStringLiteral("Zone"));
        v2 = std::make_unique<FakeClipV2>(*bridge);
        v2->setAvailable(speaksV2);
        v2->addScene(QStringLiteral("abc"), QStringLiteral("Lecture"), QStringLiteral("4"));
        key = bridge->addUser();
        zelvanePrefs().setString(QStringLiteral("zelvane_bridge_ip"), bridge->host());
        zelvanePrefs().setString(QStringLiteral("zelvane_bridge_id"), bridge->bridgeId().toUpper());
        zelvanePrefs().setString(QStringLiteral("zelvane_application_key"), key);
    }

    // The plain v1 address, with the key in its path. Routing has to recognise a command from this
    // form alone.
    QString v1Url(const QString &resource) const
    {
        return QStringLiteral("http://") + bridge->host() + QStringLiteral("/api/") + key + resource;
    }
    // Sends a v1 command through the ordinary request function, so the choice between v1 and CLIP
    // v2 is made inside it. The returned body is the bridge's v1 answer, or kHueRoutedV2Marker
    // when the command went out as CLIP v2.
    QString put(const QString &resource, const QString &body)
    {
        return runTask(hueHttpRequest(v1Url(resource), {.method = QStringLiteral("PUT"), .sendData = body})).body;
    }
    // Gives the log as "METHOD path" lines in the order received. The key is replaced by KEY so
    // that the expected lines can be written as constants.
    QStringList requestLines() const
    {
        QStringList lines;
        for (const FakeRequest &request : bridge->log())
            lines << QString::fromLatin1(request.method) + QLatin1Char(' ')
                         + QString(request.path).replace(key, QStringLiteral("KEY"));
        return lines;
    }
    std::optional<QString> storedMode() const { return zelvanePrefs().getString(kHueLocalApiModeKey); }

    // Members are destroyed in reverse order, so v2, which was built on *bridge, goes before the
    // bridge it refers to.
    std::unique_ptr<FakeBridge> bridge;
    std::unique_ptr<FakeClipV2> v2;
    QString key;
};

TEST_F(ClipV2Test, DetectionBuildsTheIdMaps)
{
    ZELVANE_REQUIRE_TEST_NETWORK();
    makeBridge();
    v2->setGroupedLightsCarryIdV1(false); // rooms and zones link their grouped light only as its owner
    const HueBridgeCapabilities found = runTask(hueDetectAndRememberBridgeCapabilities(bridge->host(), key));
    EXPECT_TRUE(found.v2Available);
    EXPECT_EQ(storedMode(), QStringLiteral("v2"));
    EXPECT_EQ(zelvanePrefs().getBool(kHueV2AvailableKey), true);

    const QString host = bridge->host();
    EXPECT_EQ(zelvaneV1ToV2LightIds(host), (HueIdMap{{"1", v2->lightId("1")}, {"2", v2->lightId("2")},
                                                     {"3", v2->lightId("3")}}));
    // Group ids map to grouped_light ids, the resources that on and off commands are sent to, not
    // to room or zone ids. Group 0, which stands for all lights in CLIP v1, is mapped too although
    // makeBridge() adds only 4 and 5.
    EXPECT_EQ(zelvaneV1ToV2GroupIds(host), (HueIdMap{{"0", v2->groupedLightId("0")},
                                                     {"4", v2->groupedLightId("4")},
                                                     {"5", v2->groupedLightId("5")}}));
    EXPECT_EQ(zelvaneV1ToV2SceneIds(host), (HueIdMap{{"abc", v2->sceneId("abc")}}));
    // value(0) gives an empty request when nothing was logged, so the checks below fail cleanly
    // instead of reading past the end of the list.
    const FakeRequest request = bridge->log().value(0);
    EXPECT_EQ(request.path, QStringLiteral("/clip/v2/resource"));
    EXPECT_TRUE(request.tls);
    EXPECT_EQ(request.header("hue-application-key"), key.toUtf8());
    EXPECT_EQ(request.header("accept"), "application/json");
}

TEST_F(ClipV2Test, DetectionOutcomes)
{
    ZELVANE_REQUIRE_TEST_NETWORK();
    struct Case {
        const char *what;
        std::function<void(ClipV2Test &)> setUp;
        bool available;
        const char *mode;
        // How many requests the bridge may see. Zero shows that the answer came from the
        // connection mode or the key alone, without touching the network.
        int requests;
    };
    const Case cases[] = {
        {"a bridge that speaks only CLIP v1 (404)", [](ClipV2Test &t) { t.v2->setAvailable(false); }, false,
         "v1_compatibility", 1},
        {"an answer without a data list",
         [](ClipV2Test &t) { t.bridge->script("GET", QStringLiteral("/clip/v2/resource"), {.body = R"({"errors":[]})"}); },
         false, "v1_compatibility", 1},
        {"an answer that is not an object",
         [](ClipV2Test &t) { t.bridge->script("GET", QStringLiteral("/clip/v2/resource"), {.body = "[]"}); }, false,
         "v1_compatibility", 1},
        {"the remote mode never asks the bridge",
         [](ClipV2Test &) { zelvaneSetConnectionMode(HueConnectionMode::remote); }, false, "remote_v1", 0},
        {"a relay-only key never asks the bridge", [](ClipV2Test &t) { t.key = QStringLiteral("remote_abc"); }, false,
         "remote_v1", 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // A new bridge for each row gives an empty log to count from. The row's setUp comes
        // afterwards because it changes the bridge, its CLIP v2 side or the key just made.
        makeBridge();
        c.setUp(*this);
        const HueBridgeCapabilities found = runTask(hueDetectAndRememberBridgeCapabilities(bridge->host(), key));
        EXPECT_EQ(found.v2Available, c.available);
        EXPECT_EQ(storedMode(), QString::fromLatin1(c.mode));
        EXPECT_EQ(zelvanePrefs().getBool(kHueV2AvailableKey), c.available);
        EXPECT_EQ(bridge->log().size(), c.requests);
        EXPECT_TRUE(zelvaneV1ToV2LightIds(bridge->host()).empty());
        // Undoes the row that selects remote access. Otherwise the relay-only key row would get
        // remote_v1 from the mode and prove nothing about the key.
        zelvaneSetConnectionMode(HueConnectionMode::local);
    }
}

TEST_F(ClipV2Test, MappingsAreLearntOncePerSelectionAndTransientFailuresRetried)
{
    ZELVANE_REQUIRE_TEST_NETWORK();
    ManualClock &clock = installManualClock();
    makeBridge();
    const QString host = bridge->host();
    // The log is not cleared in this test, so the counts below add up from one step to the next.
    auto requests = [&] { return int(bridge->log().size()); };

    // Remote access: nothing asked, nothing marked.
    zelvaneSetConnectionMode(HueConnectionMode::remote);
    // Leaving the host unmarked matters: once local access is back, the next use must still ask
    // the bridge.
    runTask(hueEnsureV2Mappings(host, key));
    EXPECT_FALSE(zelvaneV2DetectionAttempted(host));
    EXPECT_EQ(requests(), 0);
    zelvaneSetConnectionMode(HueConnectionMode::local);

    // A bridge that answered "no CLIP v2" is not asked again.
    v2->setAvailable(false);
    runTask(hueEnsureV2Mappings(host, key));
    EXPECT_EQ(requests(), 1);
    EXPECT_EQ(storedMode(), QStringLiteral("v1_compatibility"));
    // A minute is well past the 30 s retry delay used further down, so this shows that a definite
    // "no" is kept while a transient failure is not.
    clock.advance(60'000);
    runTask(hueEnsureV2Mappings(host, key));
    EXPECT_EQ(requests(), 1);

    // Another bridge selected: the marks go, and the next use asks again.
    zelvanePrefs().setString(QStringLiteral("zelvane_bridge_id"), QStringLiteral("001788FFFE999999"));
    // A change of the stored id is enough to drop the marks, even though the address stays the
    // same. Putting the id back below does not restore them, which is why the next call asks
    // again.
    EXPECT_FALSE(zelvaneV2DetectionAttempted(host));
    zelvanePrefs().setString(QStringLiteral("zelvane_bridge_id"), bridge->bridgeId().toUpper());

    // A dropped connection is transient: asked again at a use 30 s later, not before.
    v2->setAvailable(true);
    bridge->script("GET", QStringLiteral("/clip/v2/resource"), {.drop = true});
    runTask(hueEnsureV2Mappings(host, key));
    EXPECT_EQ(storedMode(), QStringLiteral("v1_compatibility"));
    bridge->clearScripts();
    v2 = std::make_unique<FakeClipV2>(*bridge); // clearScripts() also removed the CLIP v2 routes
    // The count is read instead of fixed, so the test does not depend on how many tries a dropped
    // connection gets. Only the growth after this point is checked.
    const int afterFailure = requests();
    EXPECT_GT(afterFailure, 1);
    // 29 s and then 1 s more make exactly 30 s: the first call must stay silent and the second
    // must send one request.
    clock.advance(29'000);
    runTask(hueEnsureV2Mappings(host, key));
    EXPECT_EQ(requests(), afterFailure);
    clock.advance(1'000);
    runTask(hueEnsureV2Mappings(host, key));
    EXPECT_EQ(requests(), afterFailure + 1);
    EXPECT_EQ(storedMode(), QStringLiteral("v2"));
    EXPECT_EQ(zelvaneV2LightId(host, QStringLiteral("1")), v2->lightId(QStringLiteral("1")));

    // Once learnt, never asked again for this selection.
    clock.advance(60'000);
    runTask(hueEnsureV2Mappings(host, key));
    EXPECT_EQ(requests(), afterFailure + 1);

    // The maps of a bridge that is no longer selected are not used.
    zelvanePrefs().setString(QStringLiteral("zelvane_bridge_ip"), QStringLiteral("192.168.77.250"));
    // Here only the stored address changes, while the id stays. The lookup for the old host must
    // give nothing, although its map was learnt a moment ago.
    EXPECT_FALSE(zelvaneV2LightId(host, QStringLiteral("1")).has_value());
}

TEST_F(ClipV2Test, ADetectionOvertakenByAnotherSelectionStoresNothing)
{
    ZELVANE_REQUIRE_TEST_NETWORK();
    makeBridge();
    const QString host = bridge->host();
    // The answer is held back and is a 404 on purpose. If the late detection stored its result,
    // the mode would become v1_compatibility and the checks at the end would see it.
    bridge->scriptOnce("GET", QStringLiteral("/clip/v2/resource"), {.status = 404, .hang = true});
    QCoro::Task<> detection = hueEnsureV2Mappings(host, key);
    // The request must have reached the bridge before the selection changes, or the detection
    // would not be overtaken midway.
    ASSERT_TRUE(waitUntil([&] { return bridge->hangingCount() == 1; }));

    // Another bridge is selected and its own detection stores its mode first.
    zelvanePrefs().setString(QStringLiteral("zelvane_bridge_ip"), QStringLiteral("192.168.77.250"));
    zelvanePrefs().setBool(kHueV2AvailableKey, true);
    zelvanePrefs().setString(kHueLocalApiModeKey, QStringLiteral("v2"));

    // Lets the held 404 through, then runs the detection to its end. The task is moved because a
    // coroutine task has a single owner.
    bridge->releaseHangs();
    runTask(std::move(detection));
    EXPECT_EQ(storedMode(), QStringLiteral("v2"));
    EXPECT_EQ(zelvanePrefs().getBool(kHueV2AvailableKey), true);
}

TEST_F(ClipV2Test, PutAnswers)
{
    ZELVANE_REQUIRE_TEST_NETWORK();
    makeBridge();
    struct Case {
        const char *body;
        int status;
        // When set, the answer's data must name this scene for the command to count as done. The
        // row that expects s-1 but receives s-2 fails although the bridge reported no error.
        std::optional<QString> expectedScene;
        const char *failure; // null: success
    };
    // A 200 status alone is not success: an entry in errors makes the command fail. Its
    // description becomes the message, and an entry without one, or one that is not an object,
    // gives the general text.
    const Case cases[] = {
        {R"({"errors":[],"data":[{"rid":"x","rtype":"light"}]})", 200, std::nullopt, nullptr},
        {R"({"errors":[{"description":"device (light) is \"soft off\""}],"data":[]})", 200, std::nullopt,
         "device (light) is \"soft off\""},
        {R"({"errors":[{"type":7}],"data":[]})", 200, std::nullopt, "Commande Hue V2 refusée"},
        {R"({"errors":["oops"]})", 200, std::nullopt, "Commande Hue V2 refusée"},
        {R"({"errors":[],"data":[{"rid":"s-1","rtype":"scene"}]})", 200, QStringLiteral("s-1"), nullptr},
        {R"({"errors":[],"data":[{"rid":"s-2","rtype":"scene"}]})", 200, QStringLiteral("s-1"),
         "HUE_SCENE_NOT_CONFIRMED"},
        {"<html>", 200, std::nullopt, "parse"},
        {R"({"errors":[{"description":"invalid"}]})", 400, std::nullopt, "HTTP 400 for https://"},
    };
    const HueApiEngine engine(bridge->host(), key);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.body);
        bridge->scriptOnce("PUT", QStringLiteral("/clip/v2/resource/light/*"),
                           {.status = c.status, .body = QByteArray(c.body)});
        try {
            // The nested braces build the JSON object {"on":{"on":true}}, which the check on the
            // last logged body confirms after the loop.
            runTask(engine.putV2Resource(QStringLiteral("/light/x"), {{"on", {{"on", true}}}}, std::nullopt,
                                         c.expectedScene));
            EXPECT_EQ(c.failure, nullptr);
        } catch (const std::exception &error) {
            // Ends the test when a row that expects success throws, before its null pointer is
            // used as text.
            ASSERT_NE(c.failure, nullptr) << error.what();
            EXPECT_TRUE(QString::fromUtf8(error.what()).contains(QString::fromUtf8(c.failure))) << error.what();
        }
    }
    const FakeRequest last = bridge->log().last();
    EXPECT_EQ(last.bodyText(), QStringLiteral(R"({"on":{"on":true}})"));
    EXPECT_EQ(last.header("content-type"), "application/json");

    // The body is valid JSON but a list, so it gets past the parser and must be refused for its
    // shape, with a HueFormatError.
    bridge->scriptOnce("GET", QStringLiteral("/clip/v2/resource/button"), {.body = "[1]"});
    try {
        runTask(engine.getV2Resource(QStringLiteral("/button")));
        ADD_FAILURE() << "a list is not a resource answer";
    } catch (const HueFormatError &error) {
        EXPECT_EQ(error.message(), QStringLiteral("Réponse Hue V2 invalide"));
    }

    // Answers nested deeper than any bridge answer are refused before they are built.
    bridge->scriptOnce("PUT", QStringLiteral("/clip/v2/resource/light/*"), {.body = deepJsonText()});
    bridge->scriptOnce("GET", QStringLiteral("/clip/v2/resource/button"), {.body = deepJsonText()});
    // Both calls go through the same check. Each uses up one of the two scripted answers above, so
    // reading and writing are tested apart.
    const std::function<void()> deepAnswers[] = {
        [&] { runTask(engine.putV2Resource(QStringLiteral("/light/x"), {{"on", {{"on", true}}}})); },
        [&] { runTask(engine.getV2Resource(QStringLiteral("/button"))); },
    };
    for (const auto &request : deepAnswers) {
        try {
            request();
            ADD_FAILURE() << "a deeply nested answer was accepted";
        } catch (const HueFormatError &error) {
            EXPECT_EQ(error.message(), QStringLiteral("Réponse Hue V2 invalide"));
        }
    }
}

TEST_F(ClipV2Test, DetectionMapsOnlyWholeV1Paths)
{
    ZELVANE_REQUIRE_TEST_NETWORK();
    makeBridge();
    // In the raw string \n is a backslash and an n, which the JSON parser turns into a real line
    // break at the end of the id. Each kind has one such entry and one whole path, and only the
    // whole path may be mapped.
    bridge->script("GET", QStringLiteral("/clip/v2/resource"), {.body = R"({"errors":[],"data":[
        {"type":"light","id":"l-1","id_v1":"/lights/1\n"},
        {"type":"light","id":"l-2","id_v1":"/lights/2"},
        {"type":"grouped_light","id":"g-4","id_v1":"/groups/4\n"},
        {"type":"grouped_light","id":"g-5","id_v1":"/groups/5"},
        {"type":"scene","id":"s-abc","id_v1":"/scenes/abc\n"},
        {"type":"scene","id":"s-def","id_v1":"/scenes/def"}]})"});
    ASSERT_TRUE(runTask(hueDetectAndRememberBridgeCapabilities(bridge->host(), key)).v2Available);
    const QString host = bridge->host();
    EXPECT_EQ(zelvaneV1ToV2LightIds(host), (HueIdMap{{"2", "l-2"}}));
    EXPECT_EQ(zelvaneV1ToV2GroupIds(host), (HueIdMap{{"5", "g-5"}}));
    EXPECT_EQ(zelvaneV1ToV2SceneIds(host), (HueIdMap{{"def", "s-def"}}));
}

TEST_F(ClipV2Test, CommandsGoThroughClipV2WhenTheIdsAreKnown)
{
    ZELVANE_REQUIRE_TEST_NETWORK();
    makeBridge();
    // The ids must be learnt first, because a command whose id has no CLIP v2 counterpart stays on
    // v1, as the row for light 9 shows.
    runTask(hueEnsureV2Mappings(bridge->host(), key));
    const QString marker = QString::fromLatin1(kHueRoutedV2Marker);
    const QString light1 = v2->lightId(QStringLiteral("1"));

    struct Case {
        const char *what;
        QString resource, body;
        bool routed;
        QString v2Request;
        const char *v2Body;
    };
    // The units change on the way: bri 254 is the top of the v1 scale and becomes 100.0 percent,
    // and transitiontime 4, in tenths of a second, becomes 400 ms. The scene row is sent to group
    // 5 although scene "abc" belongs to room 4, and the recall goes to the scene itself.
    const Case cases[] = {
        {"a light switched on at full brightness", QStringLiteral("/lights/1/state"),
         QStringLiteral(R"({"on":true,"bri":254})"), true, QStringLiteral("PUT /clip/v2/resource/light/") + light1,
         R"({"on":{"on":true},"dimming":{"brightness":100.0}})"},
        {"an alert stays on v1", QStringLiteral("/lights/1/state"), QStringLiteral(R"({"on":true,"alert":"select"})"),
         false, {}, nullptr},
        {"a light without v2 id stays on v1", QStringLiteral("/lights/9/state"), QStringLiteral(R"({"on":true})"), false,
         {}, nullptr},
        {"a room", QStringLiteral("/groups/4/action"), QStringLiteral(R"({"on":false,"transitiontime":4})"), true,
         QStringLiteral("PUT /clip/v2/resource/grouped_light/") + v2->groupedLightId(QStringLiteral("4")),
         R"({"on":{"on":false},"dynamics":{"duration":400}})"},
        {"a scene recall, recalled as a whole", QStringLiteral("/groups/5/action"), QStringLiteral(R"({"scene":"abc"})"),
         true, QStringLiteral("PUT /clip/v2/resource/scene/") + v2->sceneId(QStringLiteral("abc")),
         R"({"recall":{"action":"active"}})"},
        {"an unknown scene stays on v1", QStringLiteral("/groups/4/action"), QStringLiteral(R"({"scene":"zzz"})"),
         false, {}, nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        bridge->clearLog();
        const QString answer = put(c.resource, c.body);
        const QStringList lines = requestLines();
        if (c.routed) {
            EXPECT_EQ(answer, marker);
            // The log was cleared for this row, so an exact match proves that the command was not
            // sent a second time as v1.
            ASSERT_EQ(lines, QStringList{c.v2Request});
            EXPECT_EQ(bridge->log().first().bodyText(), QString::fromUtf8(c.v2Body));
        } else {
            // Only the last request is compared here, so an earlier one for the same command would
            // be tolerated.
            EXPECT_NE(answer, marker);
            ASSERT_FALSE(lines.isEmpty());
            EXPECT_EQ(lines.last(), QStringLiteral("PUT /api/KEY") + c.resource);
        }
    }
    // The bridge did it, and the answers confirm it.
    EXPECT_EQ(bridge->light(QStringLiteral("1"))["state"]["bri"], 254);
    EXPECT_EQ(v2->recalls(), QStringList{QStringLiteral("abc")});
    // A routed command has no v1 answer list to read, so the marker itself must count as
    // confirmation of a power change and of a recall.
    EXPECT_TRUE(hueUserPowerConfirmed(marker, QStringLiteral("1"), true));
    EXPECT_TRUE(hueSceneRecallConfirmed(marker, QStringLiteral("5"), QStringLiteral("abc")));
}

// A routed command is paced for its v1 address and again for its CLIP v2
// request: a light waits 100 ms more, a group one second more; a scene
// recall, whose v2 path is neither kind, waits only for its v1 group address.
TEST_F(ClipV2Test, RoutedCommandsArePacedOnceMoreForTheirClipV2Request)
{
    ZELVANE_REQUIRE_TEST_NETWORK();
    ManualClock &clock = installManualClock();
    makeBridge();
    runTask(hueEnsureV2Mappings(bridge->host(), key));
    bridge->clearLog();
    // Counts only PUT requests, so reads such as the one that learns the ids cannot disturb the
    // comparison.
    const auto puts = [this] { return bridge->requests("PUT", QStringLiteral("/*")); };

    struct Case {
        const char *what;
        QString resource, body;
        QString v2Request;
        int waitMs; // from the moment the command is given
    };
    // The order of the rows matters, since they share one clock. With the room given at T, its
    // CLIP v2 request leaves at T + 1000. The scene is given at that moment, and its v1 group
    // address has to keep one second from that request, so it leaves at T + 2000.
    const Case cases[] = {
        {"a light: its v1 address is free, its v2 request waits 100 ms", QStringLiteral("/lights/1/state"),
         QStringLiteral(R"({"on":true})"), QStringLiteral("/clip/v2/resource/light/") + v2->lightId(QStringLiteral("1")),
         100},
        {"a room: its v1 address is free, its v2 request waits 1 s", QStringLiteral("/groups/4/action"),
         QStringLiteral(R"({"on":false})"),
         QStringLiteral("/clip/v2/resource/grouped_light/") + v2->groupedLightId(QStringLiteral("4")), 1000},
        {"a scene recall: its v1 address waits 1 s behind the room, its v2 request goes at once",
         QStringLiteral("/groups/5/action"), QStringLiteral(R"({"scene":"abc"})"),
         QStringLiteral("/clip/v2/resource/scene/") + v2->sceneId(QStringLiteral("abc")), 1000},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const qsizetype before = puts().size();
        const int64_t givenAt = clock.monotonicMillis();
        std::optional<QString> answer;
        // The lambda captures nothing and takes its texts by value, because the closure and the
        // temporary address are gone while the coroutine still waits. The answer is written
        // through a reference to a variable that outlives the wait.
        [](QString url, QString body, std::optional<QString> &out) -> QCoro::Task<> {
            HueHttpOptions put{.method = QStringLiteral("PUT"), .sendData = body};
            out = (co_await hueHttpRequest(url, put)).body;
        }(v1Url(c.resource), c.body, answer);
        // The clock may move only once the wait has been registered. Exactly one sleeper also
        // shows that the command is held up at a single place.
        ASSERT_TRUE(waitUntil([&] { return clock.sleepers() == 1; })) << "one pacing wait";
        // Stops one millisecond short and lets pending events run, so a request sent too early
        // would reach the log before the check. The last millisecond then has to release it.
        clock.advance(c.waitMs - 1);
        processPendingEvents();
        EXPECT_EQ(puts().size(), before) << "nothing before the gap";
        clock.advance(1);
        ASSERT_TRUE(waitUntil([&] { return answer.has_value(); }));
        EXPECT_EQ(*answer, QString::fromLatin1(kHueRoutedV2Marker));
        const QList<FakeRequest> sent = puts().mid(before);
        ASSERT_EQ(sent.size(), 1);
        EXPECT_EQ(sent[0].path, c.v2Request);
        // The bridge stamps requests with the same manual clock, so the delay can be compared
        // exactly, without a tolerance.
        EXPECT_EQ(sent[0].monotonicMs - givenAt, c.waitMs);
    }
}

TEST_F(ClipV2Test, AFailedClipV2CommandGoesOutAsV1)
{
    ZELVANE_REQUIRE_TEST_NETWORK();
    makeBridge();
    runTask(hueEnsureV2Mappings(bridge->host(), key));
    // One answer is a refusal by the bridge and the other cannot be parsed. Both must lead to the
    // v1 fallback, not to an error for the caller.
    const char *failures[] = {R"({"errors":[{"description":"busy"}],"data":[]})", "not json"};
    for (const char *failure : failures) {
        bridge->clearLog();
        bridge->scriptOnce("PUT", QStringLiteral("/clip/v2/resource/*"), {.body = QByteArray(failure)});
        const QString answer = put(QStringLiteral("/lights/2/state"), QStringLiteral(R"({"on":true})"));
        EXPECT_TRUE(hueUserPowerConfirmed(answer, QStringLiteral("2"), true)) << answer.toStdString();
        EXPECT_NE(answer, QString::fromLatin1(kHueRoutedV2Marker));
        // The whole log is compared: one CLIP v2 try, then one v1 request, with no repeat of
        // either.
        EXPECT_EQ(requestLines(), (QStringList{QStringLiteral("PUT /clip/v2/resource/light/") + v2->lightId("2"),
                                               QStringLiteral("PUT /api/KEY/lights/2/state")}));
    }
    // An unconfirmed scene recall also goes out as v1.
    bridge->clearLog();
    // An empty data list with no errors is not enough for a scene: the recall needs its scene
    // named in the answer, so it counts as unconfirmed and falls back.
    bridge->scriptOnce("PUT", QStringLiteral("/clip/v2/resource/scene/*"), {.body = R"({"errors":[],"data":[]})"});
    const QString answer = put(QStringLiteral("/groups/4/action"), QStringLiteral(R"({"scene":"abc"})"));
    EXPECT_TRUE(hueSceneRecallConfirmed(answer, QStringLiteral("4"), QStringLiteral("abc"))) << answer.toStdString();
    EXPECT_EQ(requestLines().last(), QStringLiteral("PUT /api/KEY/groups/4/action"));
}

// The parsers work on the address, method and body alone, so no bridge and no network check are
// needed.
TEST_F(ClipV2Test, ParsersRecogniseOnlyLocalPutsOfTheThreeShapes)
{
    struct Case {
        const char *url, *method;
        std::optional<const char *> body;
        const char *kind; // "light", "group", "scene" or ""
    };
    // A scene key takes the command out of the group kind even when its value is empty or null,
    // and then no parser accepts it. A number is accepted as a scene id, so 42 becomes "42". The
    // host must be local: bridge.local passes and hue.example.com does not.
    const Case cases[] = {
        {"http://192.168.1.2/api/k/lights/3/state", "PUT", R"({"on":true})", "light"},
        {"http://192.168.1.2/api/k/lights/3/state", "POST", R"({"on":true})", ""},
        {"http://192.168.1.2/api/k/lights/3/state", "PUT", std::nullopt, ""},
        {"http://192.168.1.2/api/k/lights/3/state", "PUT", "[1]", ""},
        {"http://192.168.1.2/api/k/lights/3/state", "PUT", "{", ""},
        {"http://192.168.1.2/api/k/lights/x/state", "PUT", R"({"on":true})", ""},
        {"http://192.168.1.2/api/k/lights/3", "PUT", R"({"name":"x"})", ""},
        {"http://hue.example.com/api/k/lights/3/state", "PUT", R"({"on":true})", ""},
        {"http://192.168.1.2/api/k/groups/0/action", "PUT", R"({"on":true})", "group"},
        {"http://192.168.1.2/api/k/groups/2/action", "PUT", R"({"scene":"abc","on":true})", "scene"},
        {"http://192.168.1.2/api/k/groups/2/action", "PUT", R"({"scene":""})", ""},
        {"http://192.168.1.2/api/k/groups/2/action", "PUT", R"({"scene":null})", ""},
        {"http://bridge.local/api/k/groups/2/action", "PUT", R"({"scene":42})", "scene"},
        // A path that only ends in a line break is another path.
        {"http://192.168.1.2/api/k/lights/3/state%0A", "PUT", R"({"on":true})", ""},
        {"http://192.168.1.2/api/k/groups/0/action%0A", "PUT", R"({"on":true})", ""},
        {"http://192.168.1.2/api/k/groups/2/action%0A", "PUT", R"({"scene":"abc"})", ""},
    };
    for (const Case &c : cases) {
        const QUrl url(QString::fromLatin1(c.url));
        const QString method = QString::fromLatin1(c.method);
        const std::optional<QString> body = c.body ? std::optional<QString>(QString::fromUtf8(*c.body)) : std::nullopt;
        const auto light = hueParseV1LightStateCommand(url, method, body);
        const auto group = hueParseV1GroupActionCommand(url, method, body);
        const auto scene = hueParseV1SceneRecallCommand(url, method, body);
        const QString kind = light ? QStringLiteral("light") : group ? QStringLiteral("group")
                                 : scene                              ? QStringLiteral("scene")
                                                                      : QString();
        EXPECT_EQ(kind, QString::fromLatin1(c.kind)) << c.url << " " << c.body.value_or("(none)");
        // The choice above stops at the first match and would hide a second one, so this makes
        // sure that the three parsers exclude one another.
        EXPECT_LE(int(bool(light)) + int(bool(group)) + int(bool(scene)), 1) << c.url;
        if (light) {
            // The accepted light row uses this host, key and id, so constants are enough here. The
            // payload must equal the body that was sent.
            EXPECT_EQ(light->host, QStringLiteral("192.168.1.2"));
            EXPECT_EQ(light->applicationKey, QStringLiteral("k"));
            EXPECT_EQ(light->lightId, QStringLiteral("3"));
            EXPECT_EQ(light->payload, ordered_json::parse(*c.body));
        }
        if (scene) {
            EXPECT_TRUE(scene->sceneId == QStringLiteral("abc") || scene->sceneId == QStringLiteral("42"));
        }
    }
}

TEST_F(ClipV2Test, LiveSnapshotFromTheBridge)
{
    ZELVANE_REQUIRE_TEST_NETWORK();
    makeBridge();
    bridge->light(QStringLiteral("1"))["state"]["on"] = true;
    runTask(hueEnsureV2Mappings(bridge->host(), key));

    // The items get only an id and a name. The on state expected below therefore has to come from
    // the snapshot.
    auto lights = LightList{std::make_shared<LightItem>(), std::make_shared<LightItem>()};
    lights[0]->id = QStringLiteral("1");
    lights[0]->name = QStringLiteral("Lampe 1");
    lights[1]->id = QStringLiteral("2");
    lights[1]->name = QStringLiteral("Lampe 2");
    GroupList groups{std::make_shared<GroupItem>(QStringLiteral("Salon"), false,
                                                 QStringList{QStringLiteral("Lampe 1"), QStringLiteral("Lampe 2")},
                                                 QStringLiteral("4"))};
    HueCurrentState target;

    bridge->clearLog();
    const HueBridgeLiveSnapshot viaV2 = runTask(hueReadBridgeLiveSnapshot(bridge->host(), key, false));
    // An exact match: when CLIP v2 answers, two reads are enough and nothing is asked over v1.
    EXPECT_EQ(requestLines(), (QStringList{QStringLiteral("GET /clip/v2/resource/light"),
                                           QStringLiteral("GET /clip/v2/resource/grouped_light")}));
    EXPECT_TRUE(viaV2.applyTo(lights, groups, target));
    EXPECT_TRUE(lights[0]->on);
    EXPECT_TRUE(groups[0]->anyOn);

    // CLIP v2 fails: the same state through CLIP v1, names and members included.
    bridge->light(QStringLiteral("2"))["name"] = "Lampe deux";
    // Only the grouped lights fail while the lights can still be read. One failed half is enough
    // to make the whole snapshot come from v1, so the two sources are not mixed.
    bridge->script("GET", QStringLiteral("/clip/v2/resource/grouped_light"), {.status = 503});
    bridge->clearLog();
    const HueBridgeLiveSnapshot viaV1 = runTask(hueReadBridgeLiveSnapshot(bridge->host(), key, false));
    // The tried CLIP v2 requests are in this log too, so the v1 reads are looked for instead of
    // comparing the whole list.
    const QStringList lines = requestLines();
    EXPECT_TRUE(lines.contains(QStringLiteral("GET /api/KEY/lights")));
    EXPECT_TRUE(lines.contains(QStringLiteral("GET /api/KEY/groups")));
    EXPECT_TRUE(viaV1.applyTo(lights, groups, target));
    // The group was built with "Lampe 2". The new name shows that the member names are rebuilt
    // from the v1 answer and not kept from the old list.
    EXPECT_EQ(groups[0]->lightNames, (QStringList{QStringLiteral("Lampe 1"), QStringLiteral("Lampe deux")}));
}

} // namespace
