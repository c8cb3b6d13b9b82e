// The pipeline against a fake bridge: schemes, time-outs, failures, pacing,
// the OFF priority across waits, the effect stop, counters, routes.
#include "link/connection_mode.h"
#include "pipeline_support.h"
#include "base/async.h"
#include "support/manual_clock.h"

#include <QElapsedTimer>

namespace {

using json = nlohmann::ordered_json;

class LocalRouteTest : public PipelineTest {
protected:
    // Starts a request now; its outcome lands in `outcomes[slot]`.
    void start(const QString &url, HueHttpOptions options, int slot)
    {
        outcomes.resize(std::max<int>(outcomes.size(), slot + 1));
        [](LocalRouteTest *self, QString u, HueHttpOptions o, int s) -> QCoro::Task<> {
            Outcome outcome;
            try {
                HueHttpResponse response = co_await hueHttpRequest(u, std::move(o));
                outcome = {QStringLiteral("ok"), response.body};
            } catch (const HueCommandCancelled &) {
                outcome = {QStringLiteral("cancelled"), {}};
            } catch (const std::exception &e) {
                outcome = {QStringLiteral("other"), QString::fromUtf8(e.what())};
            }
            self->outcomes[s] = outcome;
        }(this, url, std::move(options), slot);
    }
    bool allDone() const
    {
        return std::all_of(outcomes.begin(), outcomes.end(), [](const Outcome &o) { return !o.kind.isEmpty(); });
    }
    std::vector<Outcome> outcomes;
};

TEST_F(LocalRouteTest, HttpsAnswerIsRememberedAndRecorded)
{
    ZELVANE_REQUIRE_TEST_NETWORK();
    FakeBridge bridge;
    bridge.addLight(QStringLiteral("1"));
    const QString key = makeActive(bridge);

    const Outcome first = outcomeOf(hueHttpRequest(url(bridge, key, QStringLiteral("/lights"))));
    ASSERT_EQ(first.kind, QStringLiteral("ok")) << first.text.toStdString();
    EXPECT_TRUE(json::parse(first.text.toStdString()).contains("1"));
    EXPECT_EQ(hueLastTransportLabel(), QStringLiteral("Bridge local"));
    EXPECT_TRUE(hueLastTransportMs().has_value());
    EXPECT_EQ(zelvaneBridgeTransportSchemes().value(bridge.host()), QStringLiteral("https"));
    EXPECT_TRUE(zelvaneBridgeHttpsConfirmed(bridge.bridgeId()));

    EXPECT_EQ(runTask(hueHttpGetString(url(bridge, key, QStringLiteral("/lights/1")))).isEmpty(), false);
    ASSERT_EQ(bridge.log().size(), 2);
    EXPECT_TRUE(bridge.log()[0].tls && bridge.log()[1].tls);
}

TEST_F(LocalRouteTest, RefusedHttpsFallsBackToHttpOnce)
{
    ZELVANE_REQUIRE_TEST_NETWORK();
    FakeBridge bridge(FakeBridge::Options{.tls = false});
    const QString key = makeActive(bridge);
    for (int i = 0; i < 2; ++i) {
        const Outcome outcome = outcomeOf(hueHttpRequest(url(bridge, key, QStringLiteral("/lights"))));
        ASSERT_EQ(outcome.kind, QStringLiteral("ok")) << outcome.text.toStdString();
    }
    EXPECT_EQ(zelvaneBridgeTransportSchemes().value(bridge.host()), QStringLiteral("http"));
    ASSERT_EQ(bridge.log().size(), 2);
    EXPECT_FALSE(bridge.log()[0].tls || bridge.log()[1].tls);
}

TEST_F(LocalRouteTest, HangingHttpsGivesUpAfterTwoSeconds)
{
    ZELVANE_REQUIRE_TEST_NETWORK();
    FakeBridge bridge;
    const QString key = makeActive(bridge);
    bridge.route("GET", QStringLiteral("/api/*"), [](const FakeRequest &request) {
        return request.tls ? FakeResponse{.hang = true} : FakeResponse{.status = 200, .body = "[]"};
    });
    QElapsedTimer timer;
    timer.start();
    const Outcome outcome = outcomeOf(hueHttpRequest(url(bridge, key, QStringLiteral("/lights"))));
    const qint64 elapsed = timer.elapsed();
    EXPECT_EQ(outcome.kind, QStringLiteral("ok")) << outcome.text.toStdString();
    EXPECT_EQ(outcome.text, QStringLiteral("[]"));
    EXPECT_GE(elapsed, 2000);
    EXPECT_LT(elapsed, 3500);
    EXPECT_EQ(zelvaneBridgeTransportSchemes().value(bridge.host()), QStringLiteral("http"));
}

TEST_F(LocalRouteTest, FailuresCarryTheirTextsWithoutTheKey)
{
    ZELVANE_REQUIRE_TEST_NETWORK();
    zelvaneSetConnectionMode(HueConnectionMode::local);
    FakeBridge bridge;
    const QString key = makeActive(bridge);

    // An answer cut short is a failure, not a success with half a body.
    bridge.scriptOnce("GET", QStringLiteral("/api/*"), {.status = 200, .body = R"({"1":{"name":"x"}})", .cut = true});
    const Outcome cut = outcomeOf(hueHttpRequest(url(bridge, key, QStringLiteral("/lights"))));
    EXPECT_EQ(cut.kind, QStringLiteral("request")) << cut.text.toStdString();
    EXPECT_TRUE(cut.text.startsWith(QStringLiteral("Bridge Hue inaccessible: "))) << cut.text.toStdString();
    EXPECT_FALSE(cut.text.contains(key));

    bridge.script("GET", QStringLiteral("/api/*"), {.status = 404, .body = "gone"});

    const Outcome notFound = outcomeOf(hueHttpRequest(url(bridge, key, QStringLiteral("/lights/9"))));
    EXPECT_EQ(notFound.kind, QStringLiteral("request"));
    EXPECT_EQ(notFound.status, 404);
    EXPECT_EQ(notFound.text, QStringLiteral("HTTP 404 for https://%1/api/***/lights/9").arg(bridge.host()));
    EXPECT_EQ(hueLastTransportLabel(), QStringLiteral("Bridge local"));

    bridge.close();
    const Outcome unreachable = outcomeOf(hueHttpRequest(url(bridge, key, QStringLiteral("/lights/9"))));
    EXPECT_EQ(unreachable.kind, QStringLiteral("request"));
    EXPECT_TRUE(unreachable.text.startsWith(QStringLiteral("Bridge Hue inaccessible: "))) << unreachable.text.toStdString();
    EXPECT_FALSE(unreachable.text.contains(key));
}

TEST_F(LocalRouteTest, PacingKeepsGapsAndArrivalOrder)
{
    ZELVANE_REQUIRE_TEST_NETWORK();
    FakeBridge bridge(FakeBridge::Options{.tls = false});
    bridge.addLight(QStringLiteral("1"));
    bridge.addGroup(QStringLiteral("1"), QStringLiteral("Salon"), {QStringLiteral("1")});
    const QString key = makeActive(bridge);
    // Open the client's connections first, so that the log measures the
    // spacing and not a connection set-up.
    for (int i = 0; i < 6; ++i)
        start(url(bridge, key, QStringLiteral("/config")), {}, i);
    ASSERT_TRUE(waitUntil([this] { return allDone(); }));
    outcomes.clear();
    bridge.clearLog();

    // A group command, then (all at once) another group command and three
    // light commands: every measured request leaves from a pacing wait.
    const QString group = url(bridge, key, QStringLiteral("/groups/1/action"));
    const QString light = url(bridge, key, QStringLiteral("/lights/1/state"));
    const auto body = [](int i) { return QStringLiteral(R"({"bri":%1})").arg(i); };
    ASSERT_EQ(outcomeOf(hueHttpRequest(group, {.method = QStringLiteral("PUT"), .sendData = body(1)})).kind,
              QStringLiteral("ok"));
    start(group, {.method = QStringLiteral("put"), .sendData = body(2)}, 0);
    for (int i = 1; i <= 3; ++i)
        start(light, {.method = QStringLiteral("put"), .sendData = body(i + 2)}, i);
    ASSERT_TRUE(waitUntil([this] { return allDone(); }, 8000));

    const auto groups = bridge.requests("PUT", QStringLiteral("/api/") + key + QStringLiteral("/groups/*"));
    const auto lights = bridge.requests("PUT", QStringLiteral("/api/") + key + QStringLiteral("/lights/*"));
    ASSERT_EQ(groups.size(), 2);
    ASSERT_EQ(lights.size(), 3);
    for (int i = 0; i < 2; ++i) // arrival order kept
        EXPECT_EQ(groups[i].bodyText(), body(i + 1));
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(lights[i].bodyText(), body(i + 3));
    // The fake bridge logs arrivals on the test's own event loop, which a busy
    // machine delays a little; the exact waits are checked on the manual clock
    // below.
    constexpr int slack = 20;
    EXPECT_GE(groups[1].monotonicMs - groups[0].monotonicMs, 1000 - slack);
    EXPECT_GE(lights[0].monotonicMs - groups[0].monotonicMs, 1000 - slack); // behind the group gap
    EXPECT_GE(lights[1].monotonicMs - lights[0].monotonicMs, 100 - slack);
    EXPECT_GE(lights[2].monotonicMs - lights[1].monotonicMs, 100 - slack);
    EXPECT_LT(lights[2].monotonicMs - groups[0].monotonicMs, 1600);
}

TEST_F(LocalRouteTest, PacingWaitsExactlyTheGap)
{
    ZELVANE_REQUIRE_TEST_NETWORK();
    ManualClock &clock = installManualClock();
    FakeBridge bridge(FakeBridge::Options{.tls = false});
    bridge.addLight(QStringLiteral("1"));
    bridge.addGroup(QStringLiteral("1"), QStringLiteral("Salon"), {QStringLiteral("1")});
    const QString key = makeActive(bridge);
    const QString group = url(bridge, key, QStringLiteral("/groups/1/action"));
    const QString light = url(bridge, key, QStringLiteral("/lights/1/state"));
    const HueHttpOptions put{.method = QStringLiteral("PUT"), .sendData = QStringLiteral(R"({"bri":1})")};
    const auto sent = [&bridge] { return bridge.requests("PUT", QStringLiteral("/api/*")).size(); };

    start(group, put, 0);
    ASSERT_TRUE(waitUntil([&] { return sent() == 1; }));
    start(group, put, 1);
    start(light, put, 2);
    start(light, put, 3);
    struct Step {
        int advanceMs;
        int sentAfter;
    };
    // The second group command waits 1 s, the first light command waits
    // behind it, the second one 100 ms more.
    const Step steps[] = {{999, 1}, {1, 3}, {99, 3}, {1, 4}};
    for (const Step &step : steps) {
        clock.advance(step.advanceMs);
        if (step.sentAfter > 1)
            waitUntil([&] { return sent() >= step.sentAfter; }, 2000);
        processEventsFor(30);
        EXPECT_EQ(sent(), step.sentAfter) << "after " << clock.monotonicMillis() << " ms";
    }
    ASSERT_TRUE(waitUntil([this] { return allDone(); }));
}

TEST_F(LocalRouteTest, GeneralOffDropsPacedCommandsButNotOffCommands)
{
    ZELVANE_REQUIRE_TEST_NETWORK();
    ManualClock &clock = installManualClock();
    FakeBridge bridge(FakeBridge::Options{.tls = false});
    bridge.addLight(QStringLiteral("1"));
    const QString key = makeActive(bridge);
    const QString light = url(bridge, key, QStringLiteral("/lights/1/state"));
    ASSERT_EQ(outcomeOf(hueHttpRequest(url(bridge, key, QStringLiteral("/config")))).kind, QStringLiteral("ok"));

    start(light, {.method = QStringLiteral("PUT"), .sendData = QStringLiteral(R"({"on":true})")}, 0);
    start(light, {.method = QStringLiteral("PUT"), .sendData = QStringLiteral(R"({"on":true,"bri":10})")}, 1);
    start(light, {.method = QStringLiteral("PUT"), .sendData = QStringLiteral(R"({"on":false})")}, 2);
    ASSERT_TRUE(waitUntil([this] { return !outcomes[0].kind.isEmpty(); }));
    hueAdvanceOffRevision(); // the general OFF, while two commands wait for their turn
    clock.advance(100);
    clock.advance(100);
    ASSERT_TRUE(waitUntil([this] { return allDone(); }));

    EXPECT_EQ(outcomes[0].kind, QStringLiteral("ok"));
    EXPECT_EQ(outcomes[1].kind, QStringLiteral("cancelled"));
    EXPECT_EQ(outcomes[2].kind, QStringLiteral("ok"));
    const auto puts = bridge.requests("PUT", QStringLiteral("/api/*"));
    ASSERT_EQ(puts.size(), 2);
    EXPECT_EQ(puts[1].bodyText(), QStringLiteral(R"({"on":false})"));
    EXPECT_EQ(bridge.light(QStringLiteral("1"))["state"]["on"], false);
}

TEST_F(LocalRouteTest, CommandsStopTheEffectAndAreCounted)
{
    ZELVANE_REQUIRE_TEST_NETWORK();
    FakeBridge bridge;
    bridge.addLight(QStringLiteral("1"));
    const QString key = makeActive(bridge);
    auto &effect = recording<RecordingMagicZone>();
    const QString light = url(bridge, key, QStringLiteral("/lights/1/state"));
    const int64_t count = hueBridgeCommandCount();

    struct Case {
        HueHttpOptions options;
        bool stops;
        int counted;
    };
    const Case cases[] = {
        {{}, false, 0},
        {{.method = QStringLiteral("PUT"), .sendData = QStringLiteral(R"({"on":true})"), .fromMagicZone = true}, false, 1},
        {{.method = QStringLiteral("PUT"), .sendData = QStringLiteral(R"({"on":true})")}, true, 1},
        // Refused by the OFF priority at once, and still counted.
        {{.method = QStringLiteral("PUT"), .sendData = QStringLiteral(R"({"on":true})"), .offRevision = hueOffRevision() - 1}, false, 1},
    };
    int64_t expectedCount = count;
    for (const Case &c : cases) {
        effect.run();
        effect.reasons.clear();
        outcomeOf(hueHttpRequest(light, c.options));
        expectedCount += c.counted;
        EXPECT_EQ(hueBridgeCommandCount(), expectedCount);
        EXPECT_EQ(effect.reasons.size(), c.stops ? 1 : 0);
    }
    effect.run();
    effect.reasons.clear();
    outcomeOf(hueHttpRequest(light, {.method = QStringLiteral("PUT"), .sendData = QStringLiteral("{}")}));
    ASSERT_EQ(effect.reasons.size(), 1);
    EXPECT_EQ(effect.reasons[0], QStringLiteral("action Hue prioritaire: PUT http://%1/api/***/lights/1/state").arg(bridge.host()));

    // A light command is in flight from its entry to its answer.
    bridge.scriptOnce("PUT", QStringLiteral("/api/*"), {.status = 200, .body = "[]", .hang = true});
    start(light, {.method = QStringLiteral("PUT"), .sendData = QStringLiteral(R"({"on":true})")}, 0);
    EXPECT_EQ(hueLightCommandsInFlight(), 1);
    ASSERT_TRUE(waitUntil([&bridge] { return bridge.hangingCount() == 1; }));
    EXPECT_EQ(hueLightCommandsInFlight(), 1);
    bridge.releaseHangs();
    ASSERT_TRUE(waitUntil([this] { return allDone(); }));
    EXPECT_EQ(hueLightCommandsInFlight(), 0);
}

TEST_F(LocalRouteTest, RouteMatrix)
{
    ZELVANE_REQUIRE_TEST_NETWORK();
    FakeBridge bridge;
    bridge.addLight(QStringLiteral("1"));
    const QString key = makeActive(bridge);
    const QString light = url(bridge, key, QStringLiteral("/lights/1/state"));
    using M = HueConnectionMode;
    struct Case {
        M mode;
        bool localOnly;
        bool fromMagicZone;
        bool v2Tried;
        bool localTried;
        const char *kind;
    };
    const Case cases[] = {
        {M::automatic, false, false, true, true, "ok"}, {M::automatic, true, false, false, true, "ok"},
        {M::automatic, false, true, false, true, "ok"}, {M::local, false, false, true, true, "ok"},
        {M::local, true, false, false, true, "ok"},     {M::local, false, true, false, true, "ok"},
        {M::remote, false, false, false, false, "remote"}, {M::remote, true, false, false, false, "state"},
        {M::remote, false, true, false, true, "ok"},
    };
    auto &router = recording<RecordingRouter>();
    for (const Case &c : cases) {
        zelvaneSetConnectionMode(c.mode);
        router.seen.clear();
        bridge.clearLog();
        const Outcome outcome = outcomeOf(hueHttpRequest(
            light, {.method = QStringLiteral("PUT"), .sendData = QStringLiteral(R"({"on":true})"),
                    .localOnly = c.localOnly, .fromMagicZone = c.fromMagicZone}));
        const std::string label = std::to_string(int(c.mode)) + (c.localOnly ? " localOnly" : "")
                                  + (c.fromMagicZone ? " fromMagicZone" : "");
        EXPECT_EQ(outcome.kind, QString::fromLatin1(c.kind)) << label << " " << outcome.text.toStdString();
        EXPECT_EQ(!router.seen.isEmpty(), c.v2Tried) << label;
        EXPECT_EQ(!bridge.log().isEmpty(), c.localTried) << label;
        if (outcome.kind == QStringLiteral("remote")) {
            EXPECT_TRUE(outcome.text.endsWith(QStringLiteral("Code de diagnostic : ZELVANE_CONNECTION")));
        }
        if (outcome.kind == QStringLiteral("state")) {
            EXPECT_EQ(outcome.text, QStringLiteral("ZELVANE DISCO nécessite une connexion locale au Bridge."));
        }
    }

    // CLIP v2 may be declined by the caller, and ends the pipeline when it carries the command.
    zelvaneSetConnectionMode(M::automatic);
    router.seen.clear();
    outcomeOf(hueHttpRequest(light, {.method = QStringLiteral("PUT"), .sendData = QStringLiteral("{}"), .allowV2Routing = false}));
    EXPECT_TRUE(router.seen.isEmpty());
    router.carries = true;
    bridge.clearLog();
    const Outcome routed = outcomeOf(hueHttpRequest(light, {.method = QStringLiteral("PUT"), .sendData = QStringLiteral("{}")}));
    EXPECT_EQ(routed.text, QStringLiteral(R"([{"success":{"v2":true}}])"));
    EXPECT_TRUE(bridge.log().isEmpty());
}

TEST_F(LocalRouteTest, LanControllerCarriesLocalModeCommands)
{
    ZELVANE_REQUIRE_TEST_NETWORK();
    FakeBridge bridge;
    bridge.addLight(QStringLiteral("1"));
    const QString key = makeActive(bridge);
    auto &lan = recording<RecordingLocalSync>();
    const QString light = url(bridge, key, QStringLiteral("/lights/1/state"));
    using M = HueConnectionMode;
    struct Case {
        M mode;
        HueHttpOptions options;
        std::optional<QString> reply;
        bool forwarded;
        bool bridgeReached;
    };
    const QString on = QStringLiteral(R"({"on":true})");
    const Case cases[] = {
        {M::local, {.method = QStringLiteral("PUT"), .sendData = on}, QStringLiteral("[\"lan\"]"), true, false},
        {M::local, {.method = QStringLiteral("PUT"), .sendData = on}, std::nullopt, true, true},
        {M::local, {.method = QStringLiteral("PUT"), .sendData = on, .localSyncBypass = true}, QStringLiteral("x"), false, true},
        {M::local, {.method = QStringLiteral("PUT"), .sendData = on, .localOnly = true}, QStringLiteral("x"), false, true},
        {M::local, {}, QStringLiteral("x"), false, true},
        {M::automatic, {.method = QStringLiteral("PUT"), .sendData = on}, QStringLiteral("x"), false, true},
    };
    for (const Case &c : cases) {
        zelvaneSetConnectionMode(c.mode);
        lan.seen.clear();
        lan.reply = c.reply;
        bridge.clearLog();
        const Outcome outcome = outcomeOf(hueHttpRequest(light, c.options));
        EXPECT_EQ(outcome.kind, QStringLiteral("ok")) << outcome.text.toStdString();
        ASSERT_EQ(lan.seen.size(), c.forwarded ? 1 : 0);
        if (c.forwarded) {
            EXPECT_EQ(lan.seen[0].method, QStringLiteral("PUT"));
            EXPECT_EQ(lan.seen[0].resource, QStringLiteral("/lights/1/state"));
            EXPECT_EQ(lan.seen[0].body, on);
        }
        EXPECT_EQ(!bridge.log().isEmpty(), c.bridgeReached);
        if (!c.bridgeReached) {
            EXPECT_EQ(outcome.text, *c.reply);
        }
    }
}

} // namespace
