// The main screen's bridge link against fake bridges on the test network:
// the reconnect (stored address, same bridge at a new address, another
// bridge), the light read, the live sync's drop rules and relay throttles,
// and the return to the local route.
#include "base/async.h"
#include "bridge/bridge_profiles.h"
#include "bridge/bridge_selection.h"
#include "bridge/hue_bridge_discovery.h"
#include "diagnostics/error_journal.h"
#include "diagnostics/notifications.h"
#include "fakes/fake_bridge.h"
#include "fakes/fake_mdns_responder.h"
#include "fakes/fake_relay.h"
#include "fakes/fake_service.h"
#include "link/connection_mode.h"
#include "link/hue_http.h"
#include "lights/light_commands.h"
#include "main_state/bridge_link.h"
#include "main_state/main_screen_state.h"
#include "net/hue_bridge_discovery_io.h"
#include "net/hue_http_client.h"
#include "net/network_probe.h"
#include "net/service_client.h"
#include "store/active_bridge.h"
#include "store/preferences.h"
#include "support/manual_clock.h"
#include "support/record_printers.h"
#include "support/zelvane_test.h"

#include <QSignalSpy>

namespace {

// Names sent by the fake bridges and the names expected here both pass through UTF-8, so "Zèbre"
// compares equal on either side.
QString q(const char *text) { return QString::fromUtf8(text); }

// Keeps the order of the list, so comparing the result checks the sorting as well as the content.
QStringList namesOf(const LightList &lights)
{
    QStringList names;
    for (const LightItemPtr &light : lights)
        names << light->name;
    return names;
}

// The same for groups, in the order the state holds them.
QStringList namesOf(const GroupList &groups)
{
    QStringList names;
    for (const GroupItemPtr &group : groups)
        names << group->name;
    return names;
}

// Counts the scene and remote reads the link asks for.
class CountingAmbiances : public MainScreenAmbiancesGroup {
public:
    using MainScreenAmbiancesGroup::MainScreenAmbiancesGroup;
    // Replaces the real reading of scenes, so nothing is sent for it. The body ends without
    // waiting, and the count is up to date as soon as the link has made the call.
    QCoro::Task<> loadHueScenesFromBridge(QString, QString, bool silent) override
    {
        // The conditional yields one of the two members itself, not a copy, so the increment lands
        // in the chosen counter.
        ++(silent ? silentReads : reads);
        co_return;
    }
    // The reconnect's reads are counted here; the silent ones, made by the live sync, are counted
    // apart so that a test can tell them from each other.
    int reads = 0;
    int silentReads = 0;
};

// The real link, whose live sync runs only when the test opens the gate (the
// state's 3 s timer runs on the manual clock too).
class GatedLink : public MainScreenBridgeLink {
public:
    using MainScreenBridgeLink::MainScreenBridgeLink;
    QCoro::Task<> syncHueBridgeState(HueLiveSyncOptions options) override
    {
        // The gate is looked at once, at the start. A sync that got through keeps running after
        // the gate closes, which startSync() in LiveSyncTest relies on.
        if (open)
            co_await MainScreenBridgeLink::syncHueBridgeState(options);
    }
    // Closed at first, so the state's own timer ticks do nothing until a test asks for a sync.
    bool open = false;
};

class BridgeLinkTest : public ZelvaneTest {
protected:
    void SetUp() override
    {
        ZelvaneTest::SetUp();
        // The client is given the test authority's certificate so that it accepts the fakes'
        // HTTPS.
        zelvaneInstallHttpClient(hueCreateHttpClient({TestPki::instance().ca()}));
        // No service and no cloud list answer unless a test starts one; no
        // mDNS responder answers, and its windows are short.
        zelvanePrefs().setString(kZelvaneServiceBaseKey, q("https://192.168.77.9"));
        zelvanePrefs().setString(kHueCloudDiscoveryUrlKey, q("https://192.168.77.9/discovery"));
        hueDiscoveryIoSettings().mdnsService = fakeMdnsUniqueService();
        hueDiscoveryIoSettings().ptrWindowMs = 50;
        // Without interfaces the subnet scan has no addresses to walk. The test about a moved
        // bridge installs its own list.
        zelvaneInstallInterfaceLister([] { return QList<HostInterface>{}; });
        MainScreenGroupMakers makers;
        makers.ambiances = [this](MainScreenState &s) {
            auto group = std::make_unique<CountingAmbiances>(s);
            // The state owns the group; the fixture keeps a plain pointer to read the counters. It
            // refers to the group built last and may be used only while that state lives.
            ambiances = group.get();
            return group;
        };
        zelvaneInstallMainScreenGroups(makers);
    }

    // Registers a user on the fake and stores its address, id and key as the active bridge. It
    // notifies nobody: a test with a running state must call zelvaneNotifyBridgeSelectionChanged()
    // afterwards.
    static QString makeActive(FakeBridge &bridge, const QString &key = QString())
    {
        const QString userKey = bridge.addUser(key);
        zelvanePrefs().setString(q("zelvane_bridge_ip"), bridge.host());
        // Stored in capitals on purpose to differ in case from the fake's id, which the identity
        // check has to tolerate.
        zelvanePrefs().setString(q("zelvane_bridge_id"), bridge.bridgeId().toUpper());
        zelvanePrefs().setString(q("zelvane_application_key"), userKey);
        return userKey;
    }

    // Looks in both places where a key can travel: the request target, as in /api/<key>/lights,
    // and the hue-application-key header.
    static bool keyReached(const FakeBridge &bridge, const QString &key)
    {
        for (const FakeRequest &request : bridge.log())
            if (request.target.contains(key) || request.header("hue-application-key") == key.toUtf8())
                return true;
        return false;
    }

    // Null until a state has been constructed with the makers installed in SetUp.
    CountingAmbiances *ambiances = nullptr;
};

// Calls the parsers on literal answers, without a network or a state, to fix how they treat
// missing and wrongly typed fields.
TEST(BridgeLinkParsers, LightsAndGroupsFromClipV1Answers)
{
    // Light 1 has a brightness beyond the range and a half-numeric xy, light 2 has no name and a
    // number for "on", and entry 3 is no object and must be skipped. Two lights remain.
    const auto lights = zelvaneParseV1Lights(nlohmann::ordered_json::parse(R"({
        "1": {"name": "Zèbre", "state": {"on": true, "bri": 300.4, "xy": [0.3, "x"], "colormode": "xy"}},
        "2": {"state": {"on": 1}},
        "3": "not a light"
    })"));
    // An assertion that stops the test, since the lines below index both entries.
    ASSERT_EQ(lights.size(), 2u);
    EXPECT_EQ(lights[0]->name, q("Zèbre"));
    EXPECT_TRUE(lights[0]->on);
    EXPECT_EQ(lights[0]->bri, 254) << "rounded and clamped";
    EXPECT_EQ(lights[0]->x, 0.3);
    EXPECT_FALSE(lights[0]->y.has_value()) << "only numbers";
    EXPECT_EQ(lights[1]->name, q("Lumière Hue"));
    EXPECT_FALSE(lights[1]->on) << "only the JSON value true is on";
    EXPECT_FALSE(lights[1]->bri.has_value());
    // Without a "bri" the brightness falls back to 178 of 254, about 70.08 %, while the bri field
    // itself stays empty.
    EXPECT_NEAR(lights[1]->brightness, 178.0 / 254.0 * 100.0, 1e-9);

    struct Case {
        const char *why;
        const char *groups;
        QStringList names;
    };
    // In the first row member "9" is unknown and skipped, and the bare number 1 still means light
    // 1. A group left without known members disappears, and so does an entry that is no object.
    const Case cases[] = {
        {"members by id, unknown ids skipped", R"({"7": {"name": "Salon", "lights": ["2", "9", 1]}})", {q("Salon")}},
        {"only unknown ids: no group", R"({"7": {"name": "Vide", "lights": ["9"]}, "8": 3})", {}},
        {"no name", R"({"7": {"lights": ["1"], "state": {"all_on": true}}})", {q("Groupe Hue")}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(namesOf(zelvaneParseV1Groups(nlohmann::ordered_json::parse(c.groups), lights)), c.names);
    }
    // The first row is parsed again to look at its members: ids 2 and 1 became the two light
    // names.
    const auto salon = zelvaneParseV1Groups(nlohmann::ordered_json::parse(cases[0].groups), lights);
    EXPECT_EQ(salon[0]->lightNames, (QStringList{q("Lumière Hue"), q("Zèbre")}));
    // The group built when the bridge offers none. It counts as on because one of its lights is,
    // and it has no id because the bridge knows no such group.
    const GroupItemPtr fallback = zelvaneAllLightsFallbackGroup(lights);
    EXPECT_EQ(fallback->name, q("Toutes les lumières"));
    EXPECT_TRUE(fallback->anyOn);
    EXPECT_FALSE(fallback->id.has_value());
}

// Runs the plain reconnect from start to end: the status, the busy flag, the sorted records, the
// notification and the counts stored in the profile. It then repeats it with a key the bridge does
// not know.
TEST_F(BridgeLinkTest, ReconnectAtTheStoredAddressReadsLightsAndGroups)
{
    ZELVANE_REQUIRE_TEST_NETWORK();
    FakeBridge bridge;
    bridge.addLight(q("1"), {{"name", "Zèbre"}, {"state", {{"on", true}, {"bri", 254}}}});
    bridge.addLight(q("2"), {{"name", "atelier"}});
    // The second lamp is switched off and loses its brightness, so the read must use the fallback
    // checked below as 70.08.
    bridge.light(q("2"))["state"]["on"] = false;
    bridge.light(q("2"))["state"].erase("bri");
    bridge.addGroup(q("1"), q("Salon"), {q("1"), q("2")});
    // Its only member does not exist on the bridge. The group is left out of the state's list but
    // still counts among the 3 stored in the profile.
    bridge.addGroup(q("2"), q("Fantômes"), {q("99")});
    bridge.addGroup(q("3"), q("Bureau"), {q("2")});
    makeActive(bridge);

    MainScreenState state;
    // Records changes of the flag and not signals: a notification that leaves the flag as it was
    // adds nothing, so the list must be exactly true, false.
    QList<bool> busy;
    QObject::connect(&state.connection, &MainScreenPart::changed, [&] {
        if (busy.isEmpty() || busy.last() != state.connection.bridgeBusy)
            busy << state.connection.bridgeBusy;
    });
    runTask(state.bridgeLink().loadHueLightsIntoOriginalLayout(), 30000);

    EXPECT_EQ(state.status.statusText, q("Bridge connecté"));
    EXPECT_FALSE(state.connection.bridgeBusy);
    EXPECT_EQ(busy, (QList<bool>{true, false})) << "busy, then idle";
    // A comparison by character code would put the capital Z before the small a.
    EXPECT_EQ(namesOf(state.lights), (QStringList{q("atelier"), q("Zèbre")})) << "sorted by lower-case name";
    EXPECT_NEAR(state.lights[0]->brightness, 70.08, 0.01);
    EXPECT_EQ(namesOf(state.groups), (QStringList{q("Bureau"), q("Salon")}));
    EXPECT_FALSE(state.target.anyLightOn) << "all lights targeted, one is off";
    EXPECT_EQ(ambiances->reads, 1);

    const auto notes = readHueNotifications();
    ASSERT_FALSE(notes.isEmpty());
    EXPECT_EQ(notes.first().message, q("Bridge Hue reconnecté : 2 lumière(s)"));
    // A missing preference is read as an empty array, so the failure shows up in the size check
    // and not as a parse error.
    const auto profiles = nlohmann::ordered_json::parse(
        zelvanePrefs().getString(q("zelvane_bridge_profiles_v1")).value_or(q("[]")).toStdString());
    ASSERT_EQ(profiles.size(), 1u);
    EXPECT_EQ(profiles[0]["lights"], 2);
    EXPECT_EQ(profiles[0]["groups"], 3) << "every entry of the answer counts";

    // An unknown key: the bridge refuses.
    zelvanePrefs().setString(q("zelvane_application_key"), q("unknownkey123"));
    runTask(state.bridgeLink().loadHueLightsIntoOriginalLayout(), 30000);
    EXPECT_EQ(state.status.statusText, q("Bridge non trouvé")) << "no other bridge was discovered";
    // Reads from the bridge directly. The reconnect above ended on the result of its search; this
    // call shows the refusal itself.
    EXPECT_FALSE(runTask(state.bridgeLink().readHueLightsFromIp(bridge.host(), q("unknownkey123"))));
    EXPECT_EQ(state.status.statusText, q("Bridge refuse la connexion"));
    // A failed read must not empty the screen.
    EXPECT_EQ(state.lights.size(), 2u) << "the records stay";
}

// The stored address goes silent while the same bridge id answers elsewhere. The reconnect has to
// find it by scanning, store the new address and keep the key.
TEST_F(BridgeLinkTest, SameBridgeAnsweringAtANewAddressIsFoundByTheSubnetScan)
{
    ZELVANE_REQUIRE_TEST_NETWORK();
    auto old = std::make_unique<FakeBridge>();
    // Both fakes carry one bridge id, which is what makes the second one the same bridge for the
    // identity check.
    FakeBridge::Options sameId;
    sameId.bridgeId = old->bridgeId();
    FakeBridge moved(sameId);
    moved.addLight(q("1"), {{"name", "Lampe"}});
    const QString key = makeActive(*old);
    // The moved bridge accepts the old key, as the same device would, so no new pairing is needed.
    moved.addUser(key);
    const QString oldHost = old->host();
    // Nothing answers at the stored address any more. The fake stays, so
    // that no other suite's fake takes the address meanwhile.
    old->script("*", q("/*"), {.drop = true});
    zelvaneInstallInterfaceLister([] { return QList<HostInterface>{{q("wlan0"), {q("192.168.77.1")}}}; });
    // The scan walks the whole test LAN; only this test's hosts are probed
    // for real, so that the other suites' fake bridges see no request.
    const QString movedHost = moved.host();
    // A coroutine takes its parameters by value, because a reference could refer to something gone
    // by the time it resumes. Addresses other than the moved bridge's are reported closed without
    // being contacted.
    zelvaneInstallPortProbe([movedHost](QString address, quint16 port, int timeoutMs) -> QCoro::Task<bool> {
        if (address != movedHost)
            co_return false;
        co_return co_await zelvaneSystemProbePort(address, port, timeoutMs);
    });

    MainScreenState state;
    runTask(state.bridgeLink().loadHueLightsIntoOriginalLayout(), 60000);
    EXPECT_EQ(state.status.statusText, q("Bridge connecté"));
    EXPECT_EQ(zelvaneActiveBridge().address, moved.host());
    EXPECT_EQ(zelvaneActiveBridge().key, key);
    EXPECT_EQ(namesOf(state.lights), QStringList{q("Lampe")});
    // Guards the premise: with equal addresses the checks above would hold without any scan.
    EXPECT_NE(moved.host(), oldHost);
}

// The cloud list offers an address where a bridge with another id answers. The stored key must not
// be sent there, and the stored address must not change.
TEST_F(BridgeLinkTest, AnotherBridgeAtADiscoveredAddressNeverReceivesTheKey)
{
    ZELVANE_REQUIRE_TEST_NETWORK();
    auto old = std::make_unique<FakeBridge>();
    FakeBridge other;
    const QString key = makeActive(*old);
    // The other bridge would accept the key as well, so a refusal cannot be what stops the
    // reconnect; the request log decides whether the key was sent.
    other.addUser(key);
    const QString oldHost = old->host();
    old->script("*", q("/*"), {.drop = true});
    FakeService service;
    service.useAsProgramService();
    zelvanePrefs().setString(kHueCloudDiscoveryUrlKey, service.baseUrl() + q("/discovery"));
    // The list has one entry, whose address is the other bridge's. The fake service stands for the
    // cloud list, whose URL is set just above.
    service.script("GET", q("/discovery"),
                   {.body = (q(R"([{"id":"x","internalipaddress":")") + other.host() + q(R"("}])")).toUtf8()});

    MainScreenState state;
    runTask(state.bridgeLink().loadHueLightsIntoOriginalLayout(), 60000);
    // A search that meets just a foreign bridge ends as "inaccessible", and the stored address
    // stays for the next attempt.
    EXPECT_EQ(state.status.statusText, q("Bridge inaccessible"));
    EXPECT_FALSE(keyReached(other, key));
    EXPECT_EQ(zelvaneActiveBridge().address, oldHost);
    EXPECT_TRUE(state.lights.empty());

    // Without a key the reconnect only looks for a bridge and stores nothing.
    zelvanePrefs().remove(q("zelvane_application_key"));
    // Both preference names are cleared so that neither can supply a key.
    zelvanePrefs().remove(q("hue_key"));
    runTask(state.bridgeLink().loadHueLightsIntoOriginalLayout(), 60000);
    EXPECT_EQ(state.status.statusText, q("Appuyez sur le bouton du Bridge"));
    EXPECT_EQ(zelvaneActiveBridge().address, oldHost);
    EXPECT_FALSE(state.connection.bridgeBusy);
}

// A light read that began before a command carries the state from before it. Merging that answer
// would make the lamp jump back on the screen, so it must be dropped, and the next read must count
// again.
TEST_F(BridgeLinkTest, ACommandDuringASlowLiveReadDropsTheRead)
{
    ZELVANE_REQUIRE_TEST_NETWORK();
    // Time stands still unless the test moves it, so the state's own 3 s sync does not interfere.
    installManualClock();
    FakeBridge bridge;
    bridge.addLight(q("1"), {{"name", "Lampe"}, {"state", {{"on", true}}}});
    const QString key = makeActive(bridge);
    MainScreenState state;
    state.setUp(main_pages::lightsAndGroups);
    ASSERT_TRUE(waitUntil([&] { return state.status.statusText == q("Bridge connecté"); }, 30000));
    ASSERT_TRUE(state.lights.at(0)->on);

    // The bridge says "off", slowly.
    bridge.light(q("1"))["state"]["on"] = false;
    // The body is taken now, with the lamp off, and held back until releaseHangs(). It is used for
    // one request; later reads get the bridge's current answer.
    bridge.scriptOnce("GET", q("/api/") + key + q("/lights"), {.body = QByteArray::fromStdString(bridge.lights().dump()), .hang = true});
    bool done = false;
    // The state and the flag are parameters and not captures. The lambda object is gone at the end
    // of this statement while the coroutine is still waiting; parameters live on in the
    // coroutine's frame, captures would not.
    [](MainScreenState &s, bool &flag) -> QCoro::Task<> {
        co_await s.bridgeLink().syncHueBridgeState();
        flag = true;
    }(state, done);
    // Waits until the request has reached the bridge; without this the command below might be sent
    // first. On failure the message lists the requests that did arrive.
    ASSERT_TRUE(waitUntil([&] { return bridge.hangingCount() == 1; })) << [&] { QString t; for (const auto &r : bridge.log()) t += QString::fromUtf8(r.method) + q(" ") + r.path + q("\n"); return t.toStdString(); }();
    runTask(state.bridgeLink().syncHueBridgeState()); // a second tick does nothing meanwhile
    // Still one request waiting: the second sync returned without sending its own.
    EXPECT_EQ(bridge.hangingCount(), 1);

    HueHttpOptions put;
    put.method = q("PUT");
    put.sendData = q(R"({"on":false})");
    // The command is sent through the HTTP layer and not through the light operations, so the
    // state's own record is not touched. If the lamp still reads on afterwards, the held answer
    // was dropped.
    runTask(hueHttpRequest(q("http://") + bridge.host() + q("/api/") + key + q("/lights/1/state"), put));
    // Created after the command so that it counts only what the released answer causes.
    QSignalSpy shown(&hueBridgeDisplayRevision(), &RevisionNotifier::changed);
    bridge.releaseHangs();
    ASSERT_TRUE(waitUntil([&] { return done; }));
    EXPECT_TRUE(state.lights.at(0)->on) << "the read older than the command is dropped";
    EXPECT_EQ(shown.count(), 0);

    // A read that starts after the command is merged: the lamp goes off and the display revision
    // moves once.
    runTask(state.bridgeLink().syncHueBridgeState());
    EXPECT_FALSE(state.lights.at(0)->on);
    EXPECT_EQ(shown.count(), 1);
    EXPECT_FALSE(state.target.anyLightOn);
}

// Checks two limits of the relay route on a manual clock: how often the live sync reads the
// lights, and how often the page refresh reads the scenes.
TEST_F(BridgeLinkTest, RelayAccessThrottlesLiveReadsAndPageRefreshes)
{
    ZELVANE_REQUIRE_TEST_NETWORK();
    ManualClock &clock = installManualClock();
    FakeBridge bridge;
    bridge.addLight(q("1"), {{"name", "Lampe"}});
    FakeService service;
    service.useAsProgramService();
    FakeRelay relay(service);
    relay.serveFrom(&bridge);
    makeActive(bridge);
    zelvaneSetConnectionMode(HueConnectionMode::remote);
    MainScreenGroupMakers gated;
    // Set when the state constructs its link, so it must not be used before the state exists.
    GatedLink *link = nullptr;
    gated.bridgeLink = [&link](MainScreenState &s) {
        auto made = std::make_unique<GatedLink>(s);
        link = made.get();
        return made;
    };
    // Names only the bridge link. The fixture's counting ambiances must stay in use, since the end
    // of this test reads their counter.
    zelvaneInstallMainScreenGroups(gated);
    MainScreenState state;
    state.setUp(main_pages::ambiances);
    ASSERT_TRUE(waitUntil([&] { return state.status.statusText == q("Bridge connecté"); }, 30000));
    EXPECT_TRUE(bridge.log().isEmpty()) << "remote mode: nothing on the local network";

    // Counts the relay calls for /lights. A call without a "resource" gives an empty text and is
    // not counted.
    auto liveReads = [&] {
        int reads = 0;
        for (const FakeRelay::Call &call : relay.calls())
            if (call.body.value("resource", std::string()) == "/lights")
                ++reads;
        return reads;
    };
    auto sync = [&](HueLiveSyncOptions options) {
        // The gate is open just for this call. Moving the clock also fires the state's timer, and
        // with the gate closed those ticks add no reads of their own.
        link->open = true;
        runTask(state.bridgeLink().syncHueBridgeState(options));
        link->open = false;
        processPendingEvents();
    };
    // The reconnect has already read the lights through the relay, so the steps count from here
    // and not from zero.
    const int afterReconnect = liveReads();
    struct Step {
        int64_t advanceMs;
        HueLiveSyncOptions options;
        bool reads;
    };
    // The advances add up: reads are expected at 0, 12, 33 and 63 s, and refused at 5 and 32 s. A
    // refused sync must not restart the wait, and a forced one does, which is why the last step
    // waits 30 s from second 33.
    const Step steps[] = {
        {0, {}, true},                                  // the first sync of this scope
        {5000, {}, false},                              // within 30 s
        {7000, {.entering = true}, true},               // entering a page, 12 s later
        {20'000, {}, false},                            // 20 s later, within 30 s
        {1000, {.force = true}, true},                  // forced
        {30'000, {}, true},                             // 30 s after the last one
    };
    int expected = afterReconnect;
    for (const Step &step : steps) {
        // The clock moves before the sync, so each step's time is the time since the step above
        // it.
        clock.advance(step.advanceMs);
        sync(step.options);
        expected += step.reads ? 1 : 0;
        EXPECT_EQ(liveReads(), expected) << "after " << step.advanceMs << " ms, entering " << step.options.entering << " force " << step.options.force;
    }
    // Page 2 through the relay: the scenes come from the page refresh, at
    // most every 180 s per storage scope.
    EXPECT_EQ(ambiances->silentReads, 1);
    // The steps took 63 s together, so one scene read was right so far. Another 180 s exceed the
    // limit and allow the second.
    clock.advance(180'000);
    sync({});
    EXPECT_EQ(ambiances->silentReads, 2);
    // The time limit runs out once more, but on this page the scenes are not read, so the count
    // stays at 2.
    state.setPage(main_pages::lightsAndGroups);
    clock.advance(180'000);
    sync({});
    EXPECT_EQ(ambiances->silentReads, 2) << "only on pages 2 and 4";
}

// In automatic mode with the remote route preferred, a probe of the bridge's config decides
// whether the local route is taken again.
TEST_F(BridgeLinkTest, LocalReturnNeedsASuccessfulAnswer)
{
    ZELVANE_REQUIRE_TEST_NETWORK();
    FakeBridge bridge;
    const QString key = makeActive(bridge);
    zelvaneSetConnectionMode(HueConnectionMode::automatic);
    MainScreenState state;
    // The second value tells whether the remote route is still preferred after the answer. Error
    // statuses keep it; 200 and also the redirect 302 count as the bridge having answered.
    const std::pair<int, bool> table[] = {{404, true}, {500, true}, {200, false}, {302, false}};
    for (const auto &[status, stillRemote] : table) {
        SCOPED_TRACE(status);
        // Set again for each row, because a row that succeeds clears the preference.
        zelvanePreferRemote();
        // Removes the status of the row before, so that it cannot answer for this one.
        bridge.clearScripts();
        bridge.script("GET", q("/api/") + key + q("/config"), {.status = status, .body = "{}"});
        runTask(state.bridgeLink().verifyLocalBridgeReturn());
        EXPECT_EQ(zelvaneRemotePreferred(), stillRemote);
    }
    // After the successful answers, https is the scheme remembered for this host.
    EXPECT_EQ(zelvaneBridgeTransportSchemes().value(bridge.host()), q("https"));

    // The remote mode never looks for the local route.
    zelvaneSetConnectionMode(HueConnectionMode::remote);
    zelvanePreferRemote();
    // Emptied first, so that any request found below must come from this call.
    bridge.clearLog();
    runTask(state.bridgeLink().verifyLocalBridgeReturn());
    EXPECT_TRUE(bridge.log().isEmpty());
}

// The user chooses another bridge while the first one still owes its light list. The late answer
// must not reach the state, the stored selection or the first bridge's profile.
TEST_F(BridgeLinkTest, ASlowReconnectDoesNotOverwriteANewerBridgeChoice)
{
    ZELVANE_REQUIRE_TEST_NETWORK();
    installManualClock();
    FakeBridge first;
    first.addLight(q("1"), {{"name", "Lampe A"}});
    FakeBridge second;
    second.addLight(q("1"), {{"name", "Lampe B"}});
    const QString firstKey = makeActive(first);
    // The first bridge's read of the lights is held, which keeps the reconnect in the middle of
    // its work.
    first.scriptOnce("GET", q("/api/") + firstKey + q("/lights"),
                     {.body = QByteArray::fromStdString(first.lights().dump()), .hang = true});

    MainScreenState state;
    QStringList everShown;
    // Collects the names at each change of the state, so even a brief appearance of the old lamp
    // is caught, which a check at the end would miss.
    QObject::connect(&state, &MainScreenState::changed, [&] { everShown << namesOf(state.lights); });
    state.setUp(main_pages::lightsAndGroups);
    ASSERT_TRUE(waitUntil([&] { return first.hangingCount() == 1; }, 30000));

    // The user picks the second bridge while the first one is slow.
    const QString secondKey = makeActive(second);
    // The preferences are written before this call, so whatever reacts to it already finds the
    // second bridge stored.
    zelvaneNotifyBridgeSelectionChanged();
    // The old answer is let go after the new choice, so it arrives as an outdated one.
    first.releaseHangs();
    ASSERT_TRUE(waitUntil([&] { return state.status.statusText == q("Bridge connecté"); }, 30000));

    EXPECT_EQ(namesOf(state.lights), QStringList{q("Lampe B")});
    EXPECT_FALSE(everShown.contains(q("Lampe A")));
    // Address and key must belong together: the first bridge's reconnect may not write either
    // back.
    EXPECT_EQ(zelvaneActiveBridge().address, second.host());
    EXPECT_EQ(zelvaneActiveBridge().key, secondKey);
    // The first bridge's profile (remembered by the identity check while it
    // was the active one) gets nothing from the dropped light read.
    for (const HuePrivateBridgeProfile &profile : zelvaneLoadPrivateBridgeProfiles())
        if (profile.applicationKey == firstKey)
            EXPECT_EQ(profile.lightCount, -1);
}

// Light ids are counted per bridge, so an old record's id can belong to a different lamp on the
// new bridge. The old records must go at once, and commands on those still held by a screen must
// send nothing.
TEST_F(BridgeLinkTest, ABridgeChangeEmptiesTheOldRecordsSoNoCommandLeavesWithTheirIds)
{
    ZELVANE_REQUIRE_TEST_NETWORK();
    installManualClock();
    FakeBridge first;
    first.addLight(q("1"), {{"name", "Lampe 1"}, {"state", {{"on", false}}}});
    first.addGroup(q("1"), q("Salon"), {q("1")});
    FakeBridge second;
    // The ids cross deliberately. "Lampe 1" was id 1 on the first bridge and is id 2 here, where
    // id 1 is "Plafond"; the old id would switch the wrong lamp.
    second.addLight(q("1"), {{"name", "Plafond"}, {"state", {{"on", false}}}});
    second.addLight(q("2"), {{"name", "Lampe 1"}, {"state", {{"on", false}}}});
    makeActive(first);
    MainScreenState state;
    state.setUp(main_pages::lightsAndGroups);
    ASSERT_TRUE(waitUntil([&] { return state.status.statusText == q("Bridge connecté"); }, 30000));
    // The shared pointers keep the old records alive after the state has dropped them, as a screen
    // still on display would.
    const LightItemPtr oldLamp = state.lights.at(0);
    const GroupItemPtr oldGroup = state.groups.at(0);
    // A reference taken before the change, used below to check that the list is emptied and
    // refilled in place and not replaced.
    const LightList &lights = state.lights;

    // The new bridge's light read is slow.
    const QString secondKey = second.addUser();
    // The script needs the new key, so the user is added first and the preferences are written by
    // hand instead of through makeActive().
    second.scriptOnce("GET", q("/api/") + secondKey + q("/lights"),
                      {.body = QByteArray::fromStdString(second.lights().dump()), .hang = true});
    zelvanePrefs().setString(q("zelvane_bridge_ip"), second.host());
    zelvanePrefs().setString(q("zelvane_bridge_id"), second.bridgeId().toUpper());
    zelvanePrefs().setString(q("zelvane_application_key"), secondKey);
    // The checks after this call run without waiting, so the emptying has to happen within the
    // call itself.
    zelvaneNotifyBridgeSelectionChanged();
    EXPECT_TRUE(state.lights.empty()) << "the old bridge's records go in the same update";
    EXPECT_TRUE(state.groups.empty());
    EXPECT_EQ(&lights, &state.lightsModel.lights) << "the same list object";
    EXPECT_FALSE(state.currentTargetLabel.has_value());
    ASSERT_TRUE(waitUntil([&] { return second.hangingCount() == 1; }, 30000));

    // A screen that still holds the old lamp taps it: nothing leaves.
    second.clearLog();
    // The operation itself reports failure; the request logs below confirm that neither bridge
    // received a command.
    EXPECT_FALSE(runTask(zelvaneLightOperations(state).setHueLightState(oldLamp, true)));
    // Gives no result to wait for, so pending events are processed before the logs are read.
    zelvaneLightOperations(state).toggleGroup(oldGroup);
    processPendingEvents();
    EXPECT_TRUE(second.requests("PUT", q("/api/*")).isEmpty());
    EXPECT_TRUE(first.requests("PUT", q("/api/*")).isEmpty());

    // The new bridge answers: only its lights.
    second.releaseHangs();
    ASSERT_TRUE(waitUntil([&] { return state.status.statusText == q("Bridge connecté"); }, 30000));
    EXPECT_EQ(namesOf(state.lights), (QStringList{q("Lampe 1"), q("Plafond")}));
    // The name is the same but the record is a new object, with the new bridge's id in it.
    EXPECT_NE(state.lights.at(0), oldLamp);
    EXPECT_TRUE(runTask(zelvaneLightOperations(state).setHueLightState(state.lights.at(0), true)));
    EXPECT_EQ(second.light(q("2"))["state"]["on"], true) << "the new bridge's own id for the lamp";
    EXPECT_EQ(second.light(q("1"))["state"]["on"], false);
}

// Follows an outage through its phases: failures that are tolerated, the mark, the retries with
// growing waits, and the return. The manual clock makes each limit exact to the millisecond.
TEST_F(BridgeLinkTest, AStoppedBridgeIsSaidUnreachableUntilItAnswersAgain)
{
    ZELVANE_REQUIRE_TEST_NETWORK();
    ManualClock &clock = installManualClock();
    FakeBridge bridge;
    bridge.addLight(q("1"), {{"name", "Lampe"}, {"state", {{"on", true}}}});
    makeActive(bridge);
    MainScreenState state;
    state.setUp(main_pages::lightsAndGroups);
    ASSERT_TRUE(waitUntil([&] { return state.status.statusText == q("Bridge connecté"); }, 30000));
    QList<bool> flags;
    // Records changes of the mark only. At the end the list must be exactly true, false, so the
    // mark may not flicker during the retries.
    QObject::connect(&state.connection, &MainScreenPart::changed, [&] {
        if (flags.isEmpty() || flags.last() != state.connection.bridgeUnreachable)
            flags << state.connection.bridgeUnreachable;
    });
    // A warning: the user finds it in the journal.
    auto unreachableNotes = [] {
        int count = 0;
        for (const auto &note : readHueErrorJournal())
            count += note.message.startsWith(q("Bridge Hue inaccessible")) ? 1 : 0;
        return count;
    };

    // The bridge stops: every connection is closed without an answer.
    bridge.script("*", q("/*"), {.drop = true});
    // One sync is due every 3 s. The first two failures are counted without marking the bridge;
    // waiting for the count ensures that a tick has ended before the next one is fired.
    for (int tick = 1; tick <= 2; ++tick) {
        clock.advance(3000);
        ASSERT_TRUE(waitUntil([&] { return state.connection.failedLiveSyncs == tick; }, 30000));
        EXPECT_FALSE(state.connection.bridgeUnreachable) << "not after " << tick << " failure(s)";
    }
    // The third failure in a row sets the mark.
    clock.advance(3000);
    ASSERT_TRUE(waitUntil([&] { return state.connection.bridgeUnreachable; }, 30000));
    EXPECT_EQ(state.status.statusText, q("Bridge inaccessible"));
    // Waited for, since the entry need not be in the journal at the moment the mark appears.
    EXPECT_TRUE(waitUntil([&] { return unreachableNotes() == 1; }));

    // While unreachable, the 3 s reads stop and the reconnect is retried
    // 5 s, 10 s, 20 s after each failed attempt.
    auto reads = [&] { return bridge.log().size(); };
    QList<int64_t> attempts;
    // The wait is measured from the end of a failed attempt; the first one counts from the third
    // failed sync.
    int64_t failedAt = clock.monotonicMillis();
    for (const int64_t delay : {5000, 10000, 20000}) {
        const auto before = reads();
        // Stops one millisecond early to show that nothing is sent, neither a retry nor one of the
        // 3 s reads; the next advance completes the delay.
        clock.advance(delay - 1);
        processPendingEvents();
        EXPECT_EQ(reads(), before) << "no read before the back-off of " << delay << " ms";
        clock.advance(1);
        ASSERT_TRUE(waitUntil([&] { return reads() > before; }, 30000));
        attempts << clock.monotonicMillis() - failedAt;
        // The attempt ends (the discovery's waits run on this clock).
        ASSERT_TRUE(waitUntil([&] {
            if (!state.connection.bridgeBusy)
                return true;
            // The search inside the attempt waits on this clock, so it would not end if the clock
            // stood still.
            clock.advance(50);
            return false;
        }, 30000));
        // Taken again after the attempt, because the 50 ms steps moved the clock while it ran.
        failedAt = clock.monotonicMillis();
    }
    EXPECT_EQ(attempts, (QList<int64_t>{5000, 10000, 20000}));
    EXPECT_EQ(unreachableNotes(), 1) << "said once";
    EXPECT_EQ(state.status.statusText, q("Bridge inaccessible"));

    // The bridge is back: the next attempt, 40 s after the last, clears it
    // everywhere. The clock stands still while the attempt talks to the
    // bridge, so that no deadline runs out under a slow machine.
    bridge.clearScripts();
    // The delay doubles once more, from 20 s to 40 s, and is again checked one millisecond before
    // its end.
    clock.advance(39999);
    processPendingEvents();
    EXPECT_TRUE(state.connection.bridgeUnreachable);
    clock.advance(1);
    // The reconnect ends after the light read that cleared the mark (the
    // scenes and the remotes are read on the way).
    ASSERT_TRUE(waitUntil([&] { return !state.connection.bridgeUnreachable && !state.connection.bridgeBusy; }, 30000));
    // A success clears the count of failures along with the mark.
    EXPECT_EQ(state.connection.failedLiveSyncs, 0);
    EXPECT_EQ(state.status.statusText, q("Bridge Hue reconnecté"));
    EXPECT_EQ(flags, (QList<bool>{true, false}));
    int reconnected = 0;
    for (const auto &note : readHueNotifications())
        reconnected += note.message == q("Bridge Hue reconnecté") ? 1 : 0;
    EXPECT_EQ(reconnected, 1) << "the return is said once";
}

// The live sync on the manual clock, run only when the test opens the gate,
// against a bridge with two lamps that are on.
class LiveSyncTest : public BridgeLinkTest {
public:
    // The members are public because the functions in kDropCases are not part of the class and
    // work on the fixture from outside.
    void SetUp() override
    {
        BridgeLinkTest::SetUp();
        clock = &installManualClock();
        zelvaneSetConnectionMode(HueConnectionMode::local);
        MainScreenGroupMakers gated;
        gated.bridgeLink = [this](MainScreenState &s) {
            auto made = std::make_unique<GatedLink>(s);
            link = made.get();
            return made;
        };
        zelvaneInstallMainScreenGroups(gated);
        // Outside the test network no bridge is created. The tests check for the network before
        // they use the bridge.
        if (!inTestNetwork())
            return;
        bridge = std::make_unique<FakeBridge>();
        bridge->addLight(q("1"), {{"name", "Zèbre"}, {"state", {{"on", true}, {"bri", 200}}}});
        bridge->addLight(q("2"), {{"name", "atelier"}, {"state", {{"on", false}, {"bri", 100}}}});
        bridge->addGroup(q("1"), q("Salon"), {q("1"), q("2")});
    }
    void TearDown() override
    {
        // The state goes before the bridge it talks to, and both before the base fixture's
        // teardown.
        state.reset();
        bridge.reset();
        BridgeLinkTest::TearDown();
    }

    // A main screen on the lights page, connected to the bridge.
    void openMainScreen()
    {
        // Comes before the state is made, so that setUp() finds the bridge stored and connects to
        // it.
        key = makeActive(*bridge);
        state = std::make_unique<MainScreenState>();
        state->setUp(main_pages::lightsAndGroups);
        ASSERT_TRUE(waitUntil([&] { return state->status.statusText == q("Bridge connecté"); }, 30000));
    }
    // Starts a live sync: it runs until it waits for the bridge.
    void startSync(bool &done)
    {
        // The coroutine runs at once up to its first wait and so passes the gate inside this call.
        // The gate can then close again without stopping the sync, and later timer ticks stay shut
        // out.
        link->open = true;
        // State and flag are parameters for the same reason as in the slow-read test: the lambda
        // object does not outlive this statement.
        [](MainScreenState &s, bool &flag) -> QCoro::Task<> {
            co_await s.bridgeLink().syncHueBridgeState();
            flag = true;
        }(*state, done);
        link->open = false;
    }
    // Runs one sync to its end, then handles the queued events so that counters and spies are up
    // to date when it returns.
    void syncNow()
    {
        link->open = true;
        runTask(state->bridgeLink().syncHueBridgeState());
        link->open = false;
        processPendingEvents();
    }
    // Searches the state's current list by id on each call, since a reconnect puts new records in
    // place of the old. The result is null when no lamp has the id.
    LightItemPtr lamp(const char *id) const
    {
        for (const LightItemPtr &light : state->lights)
            if (light->id == q(id))
                return light;
        return {};
    }
    // The path contains the active key, so it is valid only after openMainScreen().
    QString lightsPath() const { return q("/api/") + key + q("/lights"); }

    ManualClock *clock = nullptr;
    // Belongs to the state, which sets it through the maker; it must not be used once the state is
    // reset.
    GatedLink *link = nullptr;
    std::unique_ptr<FakeBridge> bridge;
    std::unique_ptr<MainScreenState> state;
    QString key;
};

// Each condition under which a live read that was in flight is dropped:
// made true while the bridge holds the read's answer, which says that lamp 1
// is off at "bri" 7.
struct DropCase {
    // Also serves as the name of the test, which GoogleTest requires to be unique and made of
    // letters, digits and underscores.
    const char *name;
    // A plain function pointer: the lambdas in the table capture nothing and reach everything
    // through the fixture they are given.
    void (*meanwhile)(LiveSyncTest &test);
    bool merged; // the control row: nothing changed, the read is merged
};

// GoogleTest finds this function by its name and prints the row's name; otherwise it would print
// the raw bytes of the struct.
void PrintTo(const DropCase &c, std::ostream *out) { *out << c.name; }

class LiveSyncDropTest : public LiveSyncTest, public ::testing::WithParamInterface<DropCase> {};

// Each row changes one condition between the sending of the read and its answer. A new reason to
// drop a read needs a row here; the first row proves that the same answer is merged when nothing
// happens.
const DropCase kDropCases[] = {
    {"NothingChanged", [](LiveSyncTest &) {}, true},
    {"MainScreenClosed", [](LiveSyncTest &t) { t.state->close(); }, false},
    {"WindowInBackground", [](LiveSyncTest &t) { t.state->didChangeAppLifecycleState(Qt::ApplicationHidden); }, false},
    {"ReconnectRunning",
     [](LiveSyncTest &t) {
         // The reconnect's own read of the lights stays on its way.
         t.bridge->scriptOnce("GET", t.lightsPath(),
                              {.body = QByteArray::fromStdString(t.bridge->lights().dump()), .delayMs = 600'000});
         // Runs in the background. Its own light read is delayed by 600 s, so the reconnect is
         // still busy when the held answer arrives.
         zelvaneSpawn(t.state->bridgeLink().loadHueLightsIntoOriginalLayout(), "reconnexion Hue");
         // A failed ASSERT leaves this lambda only; the test body looks for it afterwards.
         ASSERT_TRUE(t.state->connection.bridgeBusy);
     },
     false},
    {"BridgeSelectionChanged",
     [](LiveSyncTest &t) {
         // The same bridge chosen again: the records are read again, and the
         // reconnect is over when the read's answer lands.
         zelvaneNotifyBridgeSelectionChanged();
         // Waits until the reconnect is over, so the busy flag cannot be what causes the drop: the
         // change of selection alone has to.
         ASSERT_TRUE(waitUntil([&] { return !t.state->connection.bridgeBusy && t.state->lights.size() == 2; }, 30000));
     },
     false},
    {"CommandSent",
     [](LiveSyncTest &t) { ASSERT_TRUE(runTask(zelvaneLightOperations(*t.state).setHueLightState(t.lamp("1"), true))); },
     false},
    {"StorageScopeChanged",
     [](LiveSyncTest &) {
         // Another id for the active bridge (as its identity refresh may
         // store): the records and the read both belong to the former scope.
         zelvanePrefs().setString(q("zelvane_bridge_id"), q("0017880A1B2C3D4E"));
     },
     false},
    {"StoredAddressChanged",
     [](LiveSyncTest &) { zelvanePrefs().setString(q("zelvane_bridge_ip"), q("192.168.77.254")); }, false},
    {"StoredKeyChanged",
     [](LiveSyncTest &t) { zelvanePrefs().setString(q("zelvane_application_key"), t.bridge->addUser()); }, false},
    {"ConnectionModeChanged", [](LiveSyncTest &) { zelvaneSetConnectionMode(HueConnectionMode::automatic); }, false},
};

// Holds one live read at the bridge, applies the row's change, releases the answer and looks at
// lamp 1. Off at 7 means merged, on at 200 means dropped.
TEST_P(LiveSyncDropTest, AReadInFlightIsDroppedWhenTheGroundMoved)
{
    ZELVANE_REQUIRE_TEST_NETWORK();
    const DropCase &row = GetParam();
    openMainScreen();
    // The starting values must differ from those in the held answer, or a merge could not be told
    // from a drop.
    ASSERT_TRUE(lamp("1") && lamp("1")->on);
    ASSERT_EQ(lamp("1")->bri, 200);

    // A copy is changed, not the bridge. A row that reads the lamps again still receives on and
    // 200; the value 7 exists in the held answer alone.
    nlohmann::ordered_json read = bridge->lights();
    read["1"]["state"]["on"] = false;
    read["1"]["state"]["bri"] = 7;
    bridge->scriptOnce("GET", lightsPath(), {.body = QByteArray::fromStdString(read.dump()), .hang = true});
    bool done = false;
    startSync(done);
    ASSERT_TRUE(waitUntil([&] { return bridge->hangingCount() == 1; }, 30000));

    row.meanwhile(*this);
    // An ASSERT that failed inside the row's function ended just that function. Without this check
    // the test would go on with a condition that was never established.
    if (HasFatalFailure())
        return;
    // Created after the row's change, so that redraws caused by the change itself are not counted.
    QSignalSpy shown(&hueBridgeDisplayRevision(), &RevisionNotifier::changed);
    bridge->releaseHangs();
    ASSERT_TRUE(waitUntil([&] { return done; }, 30000));
    processPendingEvents();

    ASSERT_TRUE(lamp("1"));
    // A merged read switches the lamp off and a dropped one leaves it on, hence the negation.
    EXPECT_EQ(lamp("1")->on, !row.merged);
    EXPECT_EQ(lamp("1")->bri, row.merged ? 7 : 200);
    EXPECT_EQ(shown.count(), row.merged ? 1 : 0);
    // Must be cleared on each of these paths, since a sync that finds another one running does
    // nothing.
    EXPECT_FALSE(state->connection.liveSyncRunning);
}

// Names each instance after its row, so a failure and a test filter show the condition instead of
// an index.
INSTANTIATE_TEST_SUITE_P(Conditions, LiveSyncDropTest, ::testing::ValuesIn(kDropCases),
                         [](const ::testing::TestParamInfo<DropCase> &info) { return std::string(info.param.name); });

// Whether the groups cannot be read, contain unknown lights alone or do not exist, the screen gets
// one group with all the lights, and the live sync keeps its state current.
TEST_F(LiveSyncTest, WithoutAUsableGroupEveryLightFormsTheFallbackGroup)
{
    ZELVANE_REQUIRE_TEST_NETWORK();
    openMainScreen();
    struct Case {
        const char *why;
        std::function<void()> arrange;
    };
    // The order matters because the rows share one bridge. The first leaves a failing script
    // behind, the second removes it before adding its group, and the third needs the group read to
    // work again.
    const Case cases[] = {
        {"the group read fails", [&] { bridge->script("GET", q("/api/") + key + q("/groups"), {.status = 500}); }},
        {"only groups of unknown lights",
         [&] {
             bridge->clearScripts();
             bridge->groups() = nlohmann::ordered_json::object();
             bridge->addGroup(q("7"), q("Fantômes"), {q("99")});
         }},
        {"no group at all", [&] { bridge->groups() = nlohmann::ordered_json::object(); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        c.arrange();
        // Reads directly, since the reconnect's search and identity check play no part in these
        // rows.
        ASSERT_TRUE(runTask(state->bridgeLink().readHueLightsFromIp(bridge->host(), key), 30000));
        ASSERT_EQ(namesOf(state->groups), QStringList{q("Toutes les lumières")});
        const GroupItemPtr all = state->groups.at(0);
        EXPECT_EQ(all->lightNames, (QStringList{q("atelier"), q("Zèbre")})) << "every light, sorted";
        EXPECT_TRUE(all->anyOn) << "Zèbre is on";
        EXPECT_FALSE(all->id.has_value());
    }

    // The bridge has no group to say it: the live sync follows the lights.
    bridge->light(q("1"))["state"]["on"] = false;
    // Zèbre was the only lamp that was on, so after this sync the group has to read off as well.
    syncNow();
    ASSERT_EQ(namesOf(state->groups), QStringList{q("Toutes les lumières")});
    EXPECT_FALSE(state->groups.at(0)->anyOn);
    EXPECT_FALSE(state->target.anyLightOn);
}

// Uses the silent scene reads as the sign of a full refresh and checks the 30 s period on both
// sides of its limit.
TEST_F(LiveSyncTest, ALocalLiveSyncRefreshesEverythingEvery30Seconds)
{
    ZELVANE_REQUIRE_TEST_NETWORK();
    openMainScreen();
    // The scenes come with a full refresh only (silently, over the local
    // route).
    const std::pair<int64_t, bool> steps[] = {
        {0, true},           // the first sync of this bridge
        {3000, false},       // 3 s later
        {26'999, false},     // 29.999 s after the full one
        {1, true},           // 30 s
        {29'999, false},
        {1, true},
    };
    // Starts from the reads made so far. The full syncs fall at 0, 30 and 60 s: 3000 + 26999
    // leaves one millisecond to go, and the partial syncs in between do not restart the period.
    int expected = ambiances->silentReads;
    for (const auto &[advanceMs, full] : steps) {
        // The gate is closed while the clock moves, so the state's timer cannot use up the refresh
        // that syncNow() is meant to make.
        clock->advance(advanceMs);
        syncNow();
        expected += full ? 1 : 0;
        EXPECT_EQ(ambiances->silentReads, expected) << "at " << clock->monotonicMillis() << " ms";
    }
}

// A change of brightness alone must be noticed for each lamp on its own, because neither the on
// state nor, by much, the overall brightness moves with it.
TEST_F(LiveSyncTest, ABrightnessOnlyChangeIsShown)
{
    ZELVANE_REQUIRE_TEST_NETWORK();
    openMainScreen();
    // Uses up the full refresh that belongs to the first sync, so the rows below run as ordinary
    // syncs 3 s apart.
    syncNow();
    struct Case {
        const char *why;
        const char *id;
        int bri;
    };
    // From 200 to 201 of 254 the lamp goes from 78.74 % to 79.13 %. The second lamp drops from 100
    // to 50 while it stays off.
    const Case cases[] = {
        // The house brightness moves by less than half a percent.
        {"a lit lamp one step brighter", "1", 201},
        {"a lamp that is off", "2", 50},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        bridge->light(q(c.id))["state"]["bri"] = c.bri;
        // Both spies are created inside the loop, so each row counts from zero.
        QSignalSpy shown(&hueBridgeDisplayRevision(), &RevisionNotifier::changed);
        QSignalSpy lightsChanged(&state->lightsModel, &MainScreenPart::changed);
        clock->advance(3000);
        syncNow();
        EXPECT_EQ(lamp(c.id)->bri, c.bri);
        // Exactly one revision per sync, while the lights part may announce its change more than
        // once.
        EXPECT_EQ(shown.count(), 1) << "the screens showing the lamp rebuild";
        EXPECT_GE(lightsChanged.count(), 1);
    }
}

} // namespace
