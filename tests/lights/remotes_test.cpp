// The Hue remotes: which sensors count, the activity times, the battery
// marks, the read against the fake bridge (CLIP v2 button times, sort, low
// battery, a read that went stale), the identification on the manual clock
// and the rename that only the bridge's success entry makes stand.
#include "bridge/bridge_selection.h"
#include "diagnostics/error_journal.h"
#include "diagnostics/notifications.h"
#include "fakes/fake_bridge.h"
#include "fakes/fake_clip_v2.h"
#include "lights/light_commands.h"
#include "lights/remotes.h"
#include "link/connection_mode.h"
#include "main_state/main_screen_state.h"
#include "net/hue_http_client.h"
#include "net/service_client.h"
#include "store/preferences.h"
#include "support/manual_clock.h"
#include "support/fixed_zone.h"
#include "support/zelvane_test.h"

#include <cstdlib>
#include <ctime>

namespace {

QString q(const char *text) { return QString::fromUtf8(text); }

// The battery key is left out entirely when no level is given, so the code under test meets a
// missing key and not a null. Every entry shares the same default time and button event; a test
// that wants a remote to look pressed has to change one of the two.
HueJson sensor(const char *type, const char *model, const char *name, std::optional<int> battery = std::nullopt,
               const char *lastUpdated = "2026-12-01T10:00:00", int event = 1002)
{
    HueJson entry = {{"type", type}, {"modelid", model}, {"name", name}};
    entry["state"] = {{"lastupdated", lastUpdated}, {"buttonevent", event}};
    entry["config"] = HueJson::object();
    if (battery)
        entry["config"]["battery"] = *battery;
    return entry;
}

QStringList namesOf(const DimmerList &remotes)
{
    QStringList names;
    for (const DimmerItemPtr &remote : remotes)
        names << remote->name;
    return names;
}

// The two rules differ in strictness. A type must match exactly, so "zllswitch" is refused, while
// a model only has to contain a known fragment in whatever case, so "xrom001" and "Smart BUTton"
// pass.
TEST(RemoteSensorRules, WhichSensorsAreRemotes)
{
    struct Case {
        const char *why;
        HueJson entry;
        bool remote;
    };
    // Rows with type "X" leave the model alone to decide, and the rotary has no model so that its
    // type alone decides. The last two rows feed a number and an array where text and an object
    // are expected: the answer must be false, not a JSON type exception.
    const Case cases[] = {
        {"a dimmer switch", {{"type", "ZLLSwitch"}, {"modelid", "RWL021"}}, true},
        {"a tap switch whatever its model", {{"type", "ZGPSwitch"}, {"modelid", "ZGPSWITCH"}}, true},
        {"a rotary", {{"type", "ZLLRelativeRotary"}}, true},
        {"a motion sensor", {{"type", "ZLLPresence"}, {"modelid", "SML001"}}, false},
        {"another type with RWL in capitals", {{"type", "CLIPGenericStatus"}, {"modelid", "RWL020"}}, true},
        {"another type with rom in lower case", {{"type", "X"}, {"modelid", "xrom001"}}, true},
        {"a button model", {{"type", "X"}, {"modelid", "Smart BUTton"}}, true},
        {"a tap model", {{"type", "X"}, {"modelid", "FOH-TAP"}}, true},
        {"a daylight sensor", {{"type", "Daylight"}, {"modelid", "PHDL00"}}, false},
        {"a type of another case", {{"type", "zllswitch"}}, false},
        {"a number for a model", {{"type", "X"}, {"modelid", 12}}, false},
        {"not an object", HueJson::array({"ZLLSwitch"}), false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(hueSensorIsRemote(c.entry), c.remote);
    }
}


TEST(RemoteSensorRules, ActivityTimesAreUtcAndShownInLocalTime)
{
    // Two hours ahead of UTC all year.
    FixedZone zone("XXT-2");
    struct Case {
        const char *text;
        const char *utc; // null: no time
        const char *shown;
    };
    // A time without an offset is read as UTC, so 10:00:00 is shown as 12:00:00 in this zone. An
    // offset is applied first: 23:05:09.250-01:00 is 00:05:09.250 UTC on the next day, then
    // 02:05:09 local, with the milliseconds dropped from the shown text only.
    const Case cases[] = {
        {"none", nullptr, "non communiquée par le Bridge"},
        {"  NONE ", nullptr, "non communiquée par le Bridge"},
        {"", nullptr, "non communiquée par le Bridge"},
        {"garbage", nullptr, "non communiquée par le Bridge"},
        {"2026-13-45Tnope", nullptr, "non communiquée par le Bridge"},
        {"2026-12-01T10:00:00", "2026-12-01T10:00:00.000Z", "01.12.2026 12:00:00"},
        {"2026-12-01T10:00:00Z", "2026-12-01T10:00:00.000Z", "01.12.2026 12:00:00"},
        {"2026-12-01T10:00:00+02:00", "2026-12-01T08:00:00.000Z", "01.12.2026 10:00:00"},
        {"2026-12-01T10:00:00+0200", "2026-12-01T08:00:00.000Z", "01.12.2026 10:00:00"},
        {"2026-03-04T23:05:09.250-01:00", "2026-03-05T00:05:09.250Z", "05.03.2026 02:05:09"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        const std::optional<ZelvaneDateTime> parsed = parseDimmerActivity(q(c.text));
        // Stops the test on a mismatch, so below this line a parsed value implies that c.utc is
        // not null.
        ASSERT_EQ(parsed.has_value(), c.utc != nullptr);
        if (parsed)
            EXPECT_EQ(parsed->toUtc().toIso(), q(c.utc));
        EXPECT_EQ(formatDimmerActivity(q(c.text)), q(c.shown));
    }
    EXPECT_FALSE(parseDimmerActivity(std::nullopt));
    EXPECT_EQ(formatDimmerActivity(std::nullopt), q("non communiquée par le Bridge"));
}

TEST(RemoteSensorRules, ButtonActivityKeepsTheLatestReportOfEachSensor)
{
    // The latest of sensor 5's three reports stands in the middle, so keeping simply the first or
    // the last one would fail. Sensor 6 has a time without zone and comes back rewritten with
    // milliseconds and Z. Each later row breaks one condition: a longer path, a light's path, no
    // button_report, a time that does not parse, a type other than button, and an entry that is no
    // object.
    const HueJson data = HueJson::parse(R"([
      {"type":"button","id_v1":"/sensors/5","button":{"button_report":{"updated":"2026-12-01T10:00:00.000Z"}}},
      {"type":"button","id_v1":"/sensors/5","button":{"button_report":{"updated":"2026-12-01T11:30:00.000Z"}}},
      {"type":"button","id_v1":"/sensors/5","button":{"button_report":{"updated":"2026-12-01T09:00:00.000Z"}}},
      {"type":"button","id_v1":"/sensors/6","button":{"button_report":{"updated":"2026-12-02T08:00:00"}}},
      {"type":"button","id_v1":"/sensors/7/extra","button":{"button_report":{"updated":"2026-12-01T10:00:00Z"}}},
      {"type":"button","id_v1":"/lights/8","button":{"button_report":{"updated":"2026-12-01T10:00:00Z"}}},
      {"type":"button","id_v1":"/sensors/9","button":{"last_event":"short_release"}},
      {"type":"button","id_v1":"/sensors/10","button":{"button_report":{"updated":"none"}}},
      {"type":"light","id_v1":"/sensors/11","button":{"button_report":{"updated":"2026-12-01T10:00:00Z"}}},
      "not an object"
    ])");
    const QMap<QString, QString> activity = dimmerButtonActivity(data);
    EXPECT_EQ(activity, (QMap<QString, QString>{{q("5"), q("2026-12-01T11:30:00.000Z")},
                                                {q("6"), q("2026-12-02T08:00:00.000Z")}}));
    // The argument should be an array; an object yields an empty map and no exception.
    EXPECT_TRUE(dimmerButtonActivity(HueJson::object()).isEmpty());
}

TEST(RemoteSensorRules, BatteryMarksAndCaseFreeSort)
{
    EXPECT_EQ(dimmerBatteryLevel(std::nullopt), DimmerBatteryLevel::unknown);
    // Both upper limits are inclusive: 20 is still low and 50 still medium. This mark is not the
    // warning's limit, since a remote at 20% is marked low here yet raises no warning in the
    // journal test below.
    EXPECT_EQ(dimmerBatteryLevel(20), DimmerBatteryLevel::low);
    EXPECT_EQ(dimmerBatteryLevel(21), DimmerBatteryLevel::medium);
    EXPECT_EQ(dimmerBatteryLevel(50), DimmerBatteryLevel::medium);
    EXPECT_EQ(dimmerBatteryLevel(51), DimmerBatteryLevel::high);

    DimmerList remotes;
    // Plain byte order would put "Cuisine" before "bureau", because capitals sort first. Only a
    // comparison that ignores case moves it to the end.
    for (const char *name : {"Cuisine", "bureau", "Atelier", "chambre"})
        remotes.push_back(std::make_shared<DimmerItem>(q(name), std::nullopt));
    hueSortRemotes(remotes);
    EXPECT_EQ(namesOf(remotes), (QStringList{q("Atelier"), q("bureau"), q("chambre"), q("Cuisine")}));
}

TEST(RemoteSensorRules, AbsentIdsNameNoRemote)
{
    // Two absent ids count as different, whereas comparing two empty std::optional values with ==
    // gives true. Replacing the helper by == would make remotes without an id match each other.
    EXPECT_FALSE(hueSameRemoteId(std::nullopt, std::nullopt));
    EXPECT_FALSE(hueSameRemoteId(q("3"), std::nullopt));
    EXPECT_TRUE(hueSameRemoteId(q("3"), q("3")));
    // The identification's comparison of snapshots, in the bridge's order.
    const DimmerSnapshot baseline = {{q("2"), q("a|1")}, {q("7"), q("a|1")}};
    EXPECT_EQ(hueFirstChangedRemote(baseline, baseline), std::nullopt);
    // Sensor 9 is missing from the baseline and stands before 7, whose value really changed. An id
    // that is new counts as changed, and the position in the current snapshot decides between the
    // two.
    EXPECT_EQ(hueFirstChangedRemote(baseline, {{q("2"), q("a|1")}, {q("9"), q("")}, {q("7"), q("b|1")}}), q("9"));
}

// Runs the real HTTP client and a whole MainScreenState against a fake bridge. A test first
// adjusts what the bridge will answer, then calls openModel(), waits for the first read to end,
// and only then starts the operation it checks.
class RemotesTest : public ZelvaneTest {
protected:
    void SetUp() override
    {
        ZelvaneTest::SetUp();
        // Outside the test network the setup ends here and clock, bridge and v2 stay null. Each
        // test of this fixture therefore begins with ZELVANE_REQUIRE_TEST_NETWORK, before it
        // touches them.
        if (!inTestNetwork())
            return;
        clock = &installManualClock();
        zelvaneInstallHttpClient(hueCreateHttpClient({TestPki::instance().ca()}));
        zelvanePrefs().setString(kZelvaneServiceBaseKey, q("https://192.168.77.9"));
        zelvaneSetConnectionMode(HueConnectionMode::local);
        bridge = std::make_unique<FakeBridge>();
        v2 = std::make_unique<FakeClipV2>(*bridge);
        bridge->addLight(q("1"), {{"name", "Lampe 1"}});
        key = bridge->addUser();
        // Address, id and key are stored before openModel() creates the state, so that the
        // connection made at that point finds this bridge.
        zelvanePrefs().setString(q("zelvane_bridge_ip"), bridge->host());
        zelvanePrefs().setString(q("zelvane_bridge_id"), bridge->bridgeId().toUpper());
        zelvanePrefs().setString(q("zelvane_application_key"), key);
        sensors = HueJson::object();
        // Sensor 1 is no remote and must not be listed. The batteries of 3 and 7, 19 and 20, lie
        // on either side of the limit for the low battery warning.
        sensors["1"] = sensor("ZLLPresence", "SML001", "Mouvement");
        sensors["2"] = sensor("ZLLSwitch", "RWL021", "salon", 82);
        sensors["3"] = sensor("ZGPSwitch", "ZGPSWITCH", "Bureau", 19);
        sensors["7"] = sensor("ZLLSwitch", "RWL020", "Chambre", 20);
        // The handler serialises the member anew for each request, so a test that edits `sensors`
        // changes the next read without registering the route again. It captures `this`, so the
        // bridge must not outlive the fixture.
        bridge->route("GET", q("/api/") + key + q("/sensors"), [this](const FakeRequest &) {
            return FakeResponse{.body = QString::fromStdString(sensors.dump()).toUtf8()};
        });
    }
    void TearDown() override
    {
        // The state goes first because it is the client of the bridge, and v2 goes before the
        // bridge it was built on.
        state.reset();
        v2.reset();
        bridge.reset();
        ZelvaneTest::TearDown();
    }
    void openModel()
    {
        state = std::make_unique<MainScreenState>();
        state->setUp(main_pages::dimmers);
        // Waits for the first list only. The tests then also wait for dimmersLoading to fall, so
        // that a read still under way cannot mix with the one they start.
        ASSERT_TRUE(waitUntil([&] { return state->lightsModel.dimmersRead; }, 30000));
    }
    HueRemotes &remotes() { return zelvaneRemotes(*state); }
    // Counts from the bridge's request log, so a value only has meaning compared with an earlier
    // one, and clearLog() starts it again.
    int sensorReads() const { return int(bridge->requests("GET", q("/api/") + key + q("/sensors")).size()); }
    // Returns a null pointer when no remote has that name. One test uses this to prove that a
    // remote is not listed; the others dereference the result and need the name to be present.
    DimmerItemPtr remote(const QString &name) const
    {
        for (const DimmerItemPtr &r : state->lightsModel.dimmers)
            if (r->name == name)
                return r;
        return {};
    }

    ManualClock *clock = nullptr;
    std::unique_ptr<FakeBridge> bridge;
    std::unique_ptr<FakeClipV2> v2;
    std::unique_ptr<MainScreenState> state;
    HueJson sensors;
    QString key;
};

TEST_F(RemotesTest, AReadListsTheRemotesSortedWithButtonTimesAndLowBatteries)
{
    ZELVANE_REQUIRE_TEST_NETWORK();
    // Both this and the button reports are set before openModel(), as the first read already uses
    // them.
    sensors["2"]["state"]["lastupdated"] = "none";
    v2->buttons() = HueJson::parse(R"([
      {"type":"button","id":"b1","id_v1":"/sensors/2","button":{"button_report":{"updated":"2026-12-03T07:00:00.000Z"}}},
      {"type":"button","id":"b2","id_v1":"/sensors/7","button":{"button_report":{"updated":"2026-11-01T07:00:00.000Z"}}}
    ])");
    openModel();
    ASSERT_TRUE(waitUntil([&] { return !remotes().model.dimmersLoading; }, 30000));

    const DimmerList &list = state->lightsModel.dimmers;
    EXPECT_EQ(namesOf(list), (QStringList{q("Bureau"), q("Chambre"), q("salon")}));
    EXPECT_EQ(remotes().model.dimmerStatusText, q("3 télécommande(s) Hue trouvée(s)"));
    // "none" takes the button report; a later CLIP v1 time stays.
    EXPECT_EQ(remote(q("salon"))->lastUpdated, q("2026-12-03T07:00:00.000Z"));
    // The report for sensor 7 is from November, older than its own time of 1 December, so the
    // sensor's text stays as the bridge wrote it, without the milliseconds and Z that a button
    // time carries.
    EXPECT_EQ(remote(q("Chambre"))->lastUpdated, q("2026-12-01T10:00:00"));
    EXPECT_EQ(remote(q("salon"))->battery, 82);
    EXPECT_EQ(remote(q("Bureau"))->id, q("3"));

    // The read at connection warns of low batteries: 19 raises a warning,
    // 20 does not.
    // The journal is written on the event loop.
    QStringList warnings;
    // The result is ignored on purpose: after a timeout the list is empty and the comparison below
    // fails with a clearer message.
    waitUntil([&] {
        // Each round reads the whole journal again; without the clear, entries from earlier rounds
        // would be counted twice.
        warnings.clear();
        for (const HueNotificationItem &entry : readHueErrorJournal())
            if (entry.message.startsWith(q("Batterie faible")))
                warnings << entry.message;
        return !warnings.isEmpty();
    }, 5000);
    EXPECT_EQ(warnings, QStringList{q("Batterie faible : Bureau (19%)")}) << warnings.join(u',').toStdString();
}

TEST_F(RemotesTest, AFailedReadKeepsTheListAndSaysSo)
{
    ZELVANE_REQUIRE_TEST_NETWORK();
    openModel();
    ASSERT_TRUE(waitUntil([&] { return !remotes().model.dimmersLoading; }, 30000));
    // Copies the pointers, not the remotes. The comparison after each failed read therefore
    // demands the very same items in the same order, and equal copies would not pass.
    const DimmerList before = state->lightsModel.dimmers;
    ASSERT_EQ(before.size(), 3u);
    struct Case {
        const char *why;
        FakeResponse answer;
    };
    // The first four answers leave the HTTP status at its default, so the body alone must make the
    // read fail.
    const Case cases[] = {
        {"a JSON array", FakeResponse{.body = "[1,2]"}},
        {"an error list", FakeResponse{.body = R"([{"error":{"type":1,"description":"unauthorized user"}}])"}},
        {"an object holding an error", FakeResponse{.body = R"({"error":{"type":1}})"}},
        {"not JSON", FakeResponse{.body = "<html>"}},
        {"HTTP 500", FakeResponse{.status = 500, .body = "oops"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        // The scripted answer serves one request only, then the route from SetUp answers again. It
        // has to be in place before the refresh starts.
        bridge->scriptOnce("GET", q("/api/") + key + q("/sensors"), c.answer);
        runTask(remotes().refreshHueDimmers(), 30000);
        EXPECT_EQ(remotes().model.dimmerStatusText, q("Lecture des dimmers impossible"));
        EXPECT_FALSE(remotes().model.dimmersLoading);
        EXPECT_EQ(state->lightsModel.dimmers, before);
    }
}

TEST_F(RemotesTest, AReadFinishedAfterTheBridgeChangedIsDropped)
{
    ZELVANE_REQUIRE_TEST_NETWORK();
    openModel();
    ASSERT_TRUE(waitUntil([&] { return !remotes().model.dimmersLoading; }, 30000));
    for (const bool moveSelection : {true, false}) {
        SCOPED_TRACE(moveSelection ? "the bridge selection moved" : "the stored key was replaced");
        // A selection change reconnects and reads the remotes again.
        ASSERT_TRUE(waitUntil([&] { return !remotes().model.dimmersLoading && !state->connection.bridgeBusy; }, 30000));
        // Taken anew in each pass, because the reconnection after the first pass may have replaced
        // the list.
        const QStringList before = namesOf(state->lightsModel.dimmers);
        HueJson other = HueJson::object();
        other["4"] = sensor("ZLLSwitch", "RWL021", "Autre bridge", 50);
        // The answer is held back until releaseHangs(), which guarantees that the change below
        // falls between the request and its answer.
        bridge->scriptOnce("GET", q("/api/") + key + q("/sensors"),
                           FakeResponse{.body = QString::fromStdString(other.dump()).toUtf8(), .hang = true});
        bool done = false;
        // The coroutine reaches its captures through this lambda object, so `read` must live until
        // the task has ended; the wait for `done` ensures that.
        auto read = [&]() -> QCoro::Task<> {
            co_await remotes().loadHueDimmersFromBridge(bridge->host(), key, true);
            done = true;
        };
        QCoro::Task<> running = read();
        // Once the bridge holds the request, the read has certainly started under the old
        // selection and key.
        ASSERT_TRUE(waitUntil([&] { return bridge->hangingCount() == 1; }, 30000));
        if (moveSelection)
            zelvaneBridgeSelectionRevision().increment();
        else
            zelvanePrefs().setString(q("zelvane_application_key"), q("another-key"));
        bridge->releaseHangs();
        ASSERT_TRUE(waitUntil([&] { return done; }, 30000));
        EXPECT_FALSE(remote(q("Autre bridge")));
        // Only the key case can compare the whole list: a moved selection triggers a read of its
        // own, which may replace the list at this point.
        if (!moveSelection)
            EXPECT_EQ(namesOf(state->lightsModel.dimmers), before);
        zelvanePrefs().setString(q("zelvane_application_key"), key);
    }
}

TEST_F(RemotesTest, IdentificationFindsTheFirstChangedRemoteOnTheManualClock)
{
    ZELVANE_REQUIRE_TEST_NETWORK();
    openModel();
    ASSERT_TRUE(waitUntil([&] { return !remotes().model.dimmersLoading; }, 30000));

    bool done = false;
    auto identify = [&]() -> QCoro::Task<> {
        co_await remotes().identifyHueDimmer();
        done = true;
    };
    const int readsBefore = sensorReads();
    QCoro::Task<> running = identify();
    // Checked without running the event loop: the task runs at once up to its first suspension, so
    // the flag and the prompt must be set before the first request is awaited.
    EXPECT_TRUE(remotes().model.identifyingDimmer);
    EXPECT_EQ(remotes().model.dimmerStatusText, q("Appuie sur une télécommande maintenant..."));
    // Both conditions matter. The read shows that the baseline was requested, and the sleeper
    // shows that the coroutine has reached its pause. Advancing the clock earlier would wake
    // nobody, and the identification would then sleep on.
    ASSERT_TRUE(waitUntil([&] { return sensorReads() > readsBefore && clock->sleepers() == 1; }, 30000));
    // Two polls without a press.
    for (int poll = 1; poll <= 2; ++poll) {
        const int reads = sensorReads();
        clock->advance(kDimmerIdentifyPauseMs);
        ASSERT_TRUE(waitUntil([&] { return sensorReads() > reads && clock->sleepers() == 1; }, 30000));
    }
    // Then two remotes change at once: the first in the bridge's order wins.
    sensors["7"]["state"]["buttonevent"] = 4002;
    // Sensor 7 changed only its button event and sensor 3 only its time, so either one is enough
    // to count as a press. Sensor 7 is edited first to show that the order of the edits plays no
    // part.
    sensors["3"]["state"]["lastupdated"] = "2026-12-05T10:00:00";
    clock->advance(kDimmerIdentifyPauseMs);
    ASSERT_TRUE(waitUntil([&] { return done; }, 30000));
    EXPECT_EQ(remotes().model.detectedDimmerId, q("3"));
    EXPECT_EQ(remotes().model.expandedDimmerId, q("3"));
    EXPECT_FALSE(remotes().model.identifyingDimmer);
    EXPECT_TRUE(remotes().isDetected(remote(q("Bureau"))));
    EXPECT_FALSE(remotes().isDetected(remote(q("Chambre"))));
    // The prompt must give way to the normal count once a remote is found.
    EXPECT_EQ(remotes().model.dimmerStatusText, q("3 télécommande(s) Hue trouvée(s)"));
}

TEST_F(RemotesTest, IdentificationGivesUpAfterTwentyPolls)
{
    ZELVANE_REQUIRE_TEST_NETWORK();
    openModel();
    ASSERT_TRUE(waitUntil([&] { return !remotes().model.dimmersLoading; }, 30000));
    bool done = false;
    auto identify = [&]() -> QCoro::Task<> {
        co_await remotes().identifyHueDimmer();
        done = true;
    };
    const int readsBefore = sensorReads();
    QCoro::Task<> running = identify();
    // The live sync may read the sensors too: each pause ends with at least
    // one more read, and the identification ends only after the 20th.
    int reads = readsBefore;
    for (int poll = 0; poll < kDimmerIdentifyPolls; ++poll) {
        // Compares with the count from the previous round, not with a fixed total, since extra
        // reads by the live sync would upset an exact number.
        ASSERT_TRUE(waitUntil([&] { return sensorReads() > reads && clock->sleepers() == 1; }, 30000)) << poll;
        reads = sensorReads();
        EXPECT_FALSE(done);
        clock->advance(kDimmerIdentifyPauseMs);
    }
    ASSERT_TRUE(waitUntil([&] { return done; }, 30000));
    // The 1 is the baseline read before the first pause; each poll then adds at least one.
    EXPECT_GE(sensorReads(), readsBefore + 1 + kDimmerIdentifyPolls);
    EXPECT_EQ(remotes().model.dimmerStatusText, q("Aucune télécommande détectée"));
    EXPECT_EQ(remotes().model.detectedDimmerId, std::nullopt);
    EXPECT_FALSE(remotes().model.identifyingDimmer);
}

TEST_F(RemotesTest, ARenameStandsOnlyOnTheBridgesSuccessEntryForThatSensor)
{
    ZELVANE_REQUIRE_TEST_NETWORK();
    openModel();
    ASSERT_TRUE(waitUntil([&] { return !remotes().model.dimmersLoading; }, 30000));
    struct Case {
        const char *why;
        QByteArray body;
        const char *status; // null: renamed
    };
    // An error entry's description is shown to the user as it stands; an answer with neither a
    // usable success nor a description gives the general text. A success counts only under the
    // path of the renamed sensor, here /sensors/3/name.
    const Case cases[] = {
        {"the success entry", R"([{"success":{"/sensors/3/name":"Neuf"}}])", nullptr},
        {"an error entry", R"([{"error":{"type":7,"address":"/sensors/3/name","description":"invalid value"}}])",
         "invalid value"},
        {"a success entry for another sensor", R"([{"success":{"/sensors/2/name":"Neuf"}}])", "Renommage impossible"},
        {"an empty list", "[]", "Renommage impossible"},
        {"not JSON", "ok", "Renommage impossible"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        // Bureau, sensor 3, comes first in the sorted list. This relies on a rename leaving the
        // order alone: sorted again, "Neuf" would fall behind "Chambre" and the front would be
        // sensor 7. The name is put back because the first case changes it in place.
        const DimmerItemPtr bureau = state->lightsModel.dimmers.front();
        bureau->name = q("Bureau");
        bridge->clearLog();
        bridge->scriptOnce("PUT", q("/api/") + key + q("/sensors/3"), FakeResponse{.body = c.body});
        runTask(remotes().renameHueDimmer(bureau, q("  Neuf ")), 30000);
        const QList<FakeRequest> puts = bridge->requests("PUT", q("/api/*"));
        ASSERT_EQ(puts.size(), 1);
        // The blanks around the typed name are removed before it is sent.
        EXPECT_EQ(puts.front().bodyText(), q(R"({"name":"Neuf"})"));
        EXPECT_EQ(bureau->name, c.status ? q("Bureau") : q("Neuf"));
        EXPECT_EQ(remotes().model.dimmerStatusText, c.status ? q(c.status) : q("Télécommande renommée ?"));
    }
    // The same name, or blanks, send nothing.
    bridge->clearLog();
    // The last case above failed, so the name is "Bureau" again, and passing it back is a rename
    // to the same name.
    const DimmerItemPtr bureau = state->lightsModel.dimmers.front();
    runTask(remotes().renameHueDimmer(bureau, bureau->name), 30000);
    runTask(remotes().renameHueDimmer(bureau, q("   ")), 30000);
    EXPECT_TRUE(bridge->requests("PUT", q("/api/*")).isEmpty());
}

} // namespace
