// The pipeline against a fake bridge: schemes, time-outs, failures, pacing,
// the OFF priority across waits, the effect stop, counters, routes.
#include "link/connection_mode.h"
#include "pipeline_support.h"
#include "base/async.h"
#include "support/manual_clock.h"


namespace {

using json = nlohmann::ordered_json;

// Declines every request, after running `onRoute`.
class InvalidatingRouter : public RecordingRouter {
public:
    // Runs the hook before handing over to the recording base, so a test can change state at the
    // moment the pipeline tries CLIP v2, after the earlier checks and before the first local
    // attempt.
    QCoro::Task<bool> route(QUrl url, QString method, std::optional<QString> body, int64_t revision) override
    {
        // Calling an empty `std::function` throws, and a test that needs no action leaves the hook
        // empty.
        if (onRoute)
            onRoute();
        return RecordingRouter::route(std::move(url), std::move(method), std::move(body), revision);
    }
    // Stays set between requests, so a test that loops over cases has to reassign or empty it each
    // time.
    std::function<void()> onRoute;
};

// Adds requests that run side by side to the base fixture. `outcomeOf` waits for one request to
// end, whereas `start` returns at once, so a test can move the clock, free a hanging answer or
// start more commands while the first is pending.
class LocalRouteTest : public PipelineTest {
protected:
    // Starts a request now; its outcome lands in `outcomes[slot]`.
    void start(const QString &url, HueHttpOptions options, int slot)
    {
        // Grows the vector but never shrinks it, and does so before the request starts because an
        // outcome may be written straight away. With slots 0 to 2 in use, slot 3 gives size 4, and
        // starting slot 0 again leaves it at 4.
        outcomes.resize(std::max<int>(outcomes.size(), slot + 1));
        // The lambda captures nothing and takes all it needs as parameters. Parameters are copied
        // into the coroutine frame, while captures would die with the temporary lambda at the end
        // of this statement, before the coroutine resumes. The task is not kept, so `self` must
        // stay alive until the outcome is written, which is why tests wait for `allDone`.
        [](LocalRouteTest *self, QString u, HueHttpOptions o, int s) -> QCoro::Task<> {
            Outcome outcome;
            try {
                HueHttpResponse response = co_await hueHttpRequest(u, std::move(o));
                outcome = {QStringLiteral("ok"), response.body};
            } catch (const HueCommandCancelled &) {
                // Kept apart from the handler below so a cancellation has its own kind. Every
                // other standard exception becomes "other", so tests that use `start` can tell
                // success, cancellation and other failures apart, but not the finer kinds that
                // `outcomeOf` reports.
                outcome = {QStringLiteral("cancelled"), {}};
            } catch (const std::exception &e) {
                outcome = {QStringLiteral("other"), QString::fromUtf8(e.what())};
            }
            // Written once, at the very end, and looked up by index because a later `start` may
            // have moved the vector's storage in the meantime.
            self->outcomes[s] = outcome;
        }(this, url, std::move(options), slot);
    }
    // An empty kind means still pending. This is also true when no slot exists, and it can never
    // become true if a slot number was skipped.
    bool allDone() const
    {
        return std::all_of(outcomes.begin(), outcomes.end(), [](const Outcome &o) { return !o.kind.isEmpty(); });
    }
    // Outcomes stay here until cleared. A slot used again still holds its old kind, so `allDone`
    // would report it finished before the new request ends.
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
    // The scheme is remembered by host, while the HTTPS confirmation is kept by bridge identifier;
    // one successful answer must fill both.
    EXPECT_EQ(zelvaneBridgeTransportSchemes().value(bridge.host()), QStringLiteral("https"));
    EXPECT_TRUE(zelvaneBridgeHttpsConfirmed(bridge.bridgeId()));

    EXPECT_EQ(runTask(hueHttpGetString(url(bridge, key, QStringLiteral("/lights/1")))).isEmpty(), false);
    // Two calls, two log entries, both over TLS: neither call was repeated over plain HTTP. The
    // size is asserted first because the next line indexes the log.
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
    // Two calls leave exactly two plain entries. The refused HTTPS attempt never becomes a logged
    // request, and no call was sent twice.
    ASSERT_EQ(bridge.log().size(), 2);
    EXPECT_FALSE(bridge.log()[0].tls || bridge.log()[1].tls);
}

TEST_F(LocalRouteTest, HangingHttpsGivesUpAfterTwoSeconds)
{
    ZELVANE_REQUIRE_TEST_NETWORK();
    ManualClock &clock = installManualClock();
    FakeBridge bridge;
    const QString key = makeActive(bridge);
    // Only the TLS side hangs; the same path answers at once over HTTP, so a success can only come
    // from the fallback.
    bridge.route("GET", QStringLiteral("/api/*"), [](const FakeRequest &request) {
        return request.tls ? FakeResponse{.hang = true} : FakeResponse{.status = 200, .body = "[]"};
    });
    start(url(bridge, key, QStringLiteral("/lights")), {}, 0);
    // The clock may move only once the request has reached the bridge. Advancing earlier could use
    // up the time before the attempt is really hanging.
    ASSERT_TRUE(waitUntil([&bridge] { return bridge.hangingCount() == 1; }));

    // The attempt's deadline is the only timer left: just before it, the
    // HTTPS attempt still runs and nothing went over HTTP.
    clock.advance(1999);
    EXPECT_EQ(clock.timers(), 1u);
    EXPECT_EQ(bridge.requests("GET", QStringLiteral("/api/*")).size(), 1);
    // 1999 + 1 = 2000 ms, the exact deadline. Together with the checks just before, this pins the
    // limit from both sides: still waiting at 1999, given up at 2000.
    clock.advance(1);
    ASSERT_TRUE(waitUntil([this] { return allDone(); }));
    EXPECT_EQ(outcomes[0].kind, QStringLiteral("ok")) << outcomes[0].text.toStdString();
    EXPECT_EQ(outcomes[0].text, QStringLiteral("[]"));
    const auto log = bridge.log();
    ASSERT_EQ(log.size(), 2);
    EXPECT_FALSE(log[1].tls);
    EXPECT_EQ(log[1].monotonicMs, 2000) << "the plain attempt leaves when the HTTPS one gives up";
    EXPECT_EQ(zelvaneBridgeTransportSchemes().value(bridge.host()), QStringLiteral("http"));
    // Lets go of the HTTPS request the bridge still holds, which the pipeline has already
    // abandoned.
    bridge.releaseHangs();
}

TEST_F(LocalRouteTest, FailuresCarryTheirTextsWithoutTheKey)
{
    ZELVANE_REQUIRE_TEST_NETWORK();
    zelvaneSetConnectionMode(HueConnectionMode::local);
    FakeBridge bridge;
    const QString key = makeActive(bridge);

    // An answer cut short is a failure, not a success with half a body.
    bridge.scriptOnce("GET", QStringLiteral("/api/*"), {.status = 200, .body = R"({"1":{"name":"x"}})", .cut = true});
    // The status was 200 and the body whole JSON, but the connection broke before the end, so the
    // outcome has to be "request", with a text that does not show the key.
    const Outcome cut = outcomeOf(hueHttpRequest(url(bridge, key, QStringLiteral("/lights"))));
    EXPECT_EQ(cut.kind, QStringLiteral("request")) << cut.text.toStdString();
    EXPECT_TRUE(cut.text.startsWith(QStringLiteral("Bridge Hue inaccessible: "))) << cut.text.toStdString();
    EXPECT_FALSE(cut.text.contains(key));

    // Unlike the one-time script above, this one stays in place for later requests.
    bridge.script("GET", QStringLiteral("/api/*"), {.status = 404, .body = "gone"});

    const Outcome notFound = outcomeOf(hueHttpRequest(url(bridge, key, QStringLiteral("/lights/9"))));
    EXPECT_EQ(notFound.kind, QStringLiteral("request"));
    EXPECT_EQ(notFound.status, 404);
    // The key is replaced by three asterisks while host, scheme and the rest of the path stay
    // readable.
    EXPECT_EQ(notFound.text, QStringLiteral("HTTP 404 for https://%1/api/***/lights/9").arg(bridge.host()));
    // An HTTP error is still an answer from the bridge, so the label of the last transport remains
    // the local one.
    EXPECT_EQ(hueLastTransportLabel(), QStringLiteral("Bridge local"));

    // With the server gone there is no HTTP status at all; the failure takes the same prefix as
    // the cut answer instead of the "HTTP 404" form.
    bridge.close();
    const Outcome unreachable = outcomeOf(hueHttpRequest(url(bridge, key, QStringLiteral("/lights/9"))));
    EXPECT_EQ(unreachable.kind, QStringLiteral("request"));
    EXPECT_TRUE(unreachable.text.startsWith(QStringLiteral("Bridge Hue inaccessible: "))) << unreachable.text.toStdString();
    EXPECT_FALSE(unreachable.text.contains(key));
}

TEST_F(LocalRouteTest, PacingKeepsArrivalOrder)
{
    ZELVANE_REQUIRE_TEST_NETWORK();
    // The program's own clock: the waits are real here, only the order is
    // checked (the gaps are checked on the manual clock below).
    FakeBridge bridge(FakeBridge::Options{.tls = false});
    bridge.addLight(QStringLiteral("1"));
    bridge.addGroup(QStringLiteral("1"), QStringLiteral("Salon"), {QStringLiteral("1")});
    const QString key = makeActive(bridge);

    // A group command, then (all at once) another group command and three
    // light commands.
    const QString group = url(bridge, key, QStringLiteral("/groups/1/action"));
    const QString light = url(bridge, key, QStringLiteral("/lights/1/state"));
    const auto body = [](int i) { return QStringLiteral(R"({"bri":%1})").arg(i); };
    // Waiting for this one to finish guarantees that the next group command falls inside the gap
    // and has to queue.
    ASSERT_EQ(outcomeOf(hueHttpRequest(group, {.method = QStringLiteral("PUT"), .sendData = body(1)})).kind,
              QStringLiteral("ok"));
    start(group, {.method = QStringLiteral("put"), .sendData = body(2)}, 0);
    // The bodies number the commands by arrival: the group commands carry 1 and 2, and i = 1 to 3
    // gives the light commands 3, 4 and 5.
    for (int i = 1; i <= 3; ++i)
        start(light, {.method = QStringLiteral("put"), .sendData = body(i + 2)}, i);
    // The waits add up to a little over a second in real time, so the limit is wide to leave room
    // for a slow machine.
    ASSERT_TRUE(waitUntil([this] { return allDone(); }, 15000));

    // Each kind in the order its commands entered (a light command that left
    // together with a group command may reach the bridge first over its own
    // connection).
    const auto bodies = [&bridge, &key](const char *kind) {
        // Collects the bodies for one kind of resource in the order the bridge received them; the
        // trailing wildcard matches any path under it.
        QStringList out;
        for (const FakeRequest &request :
             bridge.requests("PUT", QStringLiteral("/api/") + key + QLatin1Char('/') + QLatin1String(kind) + QLatin1Char('*')))
            out.append(request.bodyText());
        return out;
    };
    EXPECT_EQ(bodies("groups/"), (QStringList{body(1), body(2)}));
    EXPECT_EQ(bodies("lights/"), (QStringList{body(3), body(4), body(5)}));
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
    // Counts what the bridge received, not what the pipeline has released, so the checks below
    // have to allow time for delivery.
    const auto sent = [&bridge] { return bridge.requests("PUT", QStringLiteral("/api/*")).size(); };

    start(group, put, 0);
    // The first command must have left at time 0 before the others start, as the whole timetable
    // is measured from it.
    ASSERT_TRUE(waitUntil([&] { return sent() == 1; }));
    start(group, put, 1);
    start(light, put, 2);
    start(light, put, 3);
    // One move of the clock and the state expected after it. `advanceMs` is relative to the row
    // before, so the rows fall at 0, 999, 1000, 1099 and 1100 ms.
    struct Step {
        int advanceMs;
        int sentAfter;
        size_t waiting; // commands still asleep in their pacing wait
    };
    // The second group command waits 1 s, the first light command waits
    // behind it, the second one 100 ms more.
    const Step steps[] = {{0, 1, 1}, {999, 1, 1}, {1, 3, 1}, {99, 3, 1}, {1, 4, 0}};
    // Three commands are pending at first but only one sleeps, because the others queue behind it.
    // At 1000 ms the group command and the first light command leave together, which takes the
    // total from 1 to 3, and the last command starts its own 100 ms sleep.
    for (const Step &step : steps) {
        clock.advance(step.advanceMs);
        EXPECT_EQ(clock.sleepers(), step.waiting) << "at " << clock.monotonicMillis() << " ms";
        // Waits for at least the expected number, as delivery takes real time even though the
        // clock stands still. The equality check after it then catches a command that left too
        // early.
        EXPECT_TRUE(waitUntil([&] { return sent() >= step.sentAfter; }));
        EXPECT_EQ(sent(), step.sentAfter) << "at " << clock.monotonicMillis() << " ms";
    }
    ASSERT_TRUE(waitUntil([this] { return allDone(); }));
    QList<qint64> arrivals;
    for (const FakeRequest &request : bridge.requests("PUT", QStringLiteral("/api/*")))
        arrivals.append(request.monotonicMs);
    // The arrival times come from the manual clock, so they can be compared exactly, with no
    // tolerance.
    EXPECT_EQ(arrivals, (QList<qint64>{0, 1000, 1000, 1100}));
}

// A timer that fires before its time does not shorten the gap: the command
// waits again for what is left.
TEST_F(LocalRouteTest, PacingWaitsAgainWhenTheTimerWakesEarly)
{
    ZELVANE_REQUIRE_TEST_NETWORK();
    ManualClock &clock = installManualClock();
    FakeBridge bridge(FakeBridge::Options{.tls = false});
    bridge.addGroup(QStringLiteral("1"), QStringLiteral("Salon"), {});
    const QString key = makeActive(bridge);
    const QString group = url(bridge, key, QStringLiteral("/groups/1/action"));
    const HueHttpOptions put{.method = QStringLiteral("PUT"), .sendData = QStringLiteral(R"({"bri":1})")};
    const auto sent = [&bridge] { return bridge.requests("PUT", QStringLiteral("/api/*")).size(); };

    start(group, put, 0);
    ASSERT_TRUE(waitUntil([&] { return sent() == 1; }));
    // Must be set before the second command goes to sleep. Its wait would end at 1000 ms, so
    // waking 300 ms early means 700 ms.
    clock.wakeNextSleeperEarly(300);
    start(group, put, 1);
    ASSERT_EQ(clock.sleepers(), 1u);
    clock.advance(700); // the early wake-up
    EXPECT_EQ(clock.sleepers(), 1u) << "asleep again for the 300 ms left";
    // Gives a command that was wrongly released the chance to reach the bridge; without it the
    // count below could still be 1 merely because nothing had been delivered.
    processPendingEvents();
    EXPECT_EQ(sent(), 1);
    // 700 + 300 = 1000 ms: the second wait covers only the remainder and does not begin a new full
    // second.
    clock.advance(300);
    ASSERT_TRUE(waitUntil([this] { return allDone(); }));
    QList<qint64> arrivals;
    for (const FakeRequest &request : bridge.requests("PUT", QStringLiteral("/api/*")))
        arrivals.append(request.monotonicMs);
    EXPECT_EQ(arrivals, (QList<qint64>{0, 1000}));
}

TEST_F(LocalRouteTest, GetsAreNeverPaced)
{
    ZELVANE_REQUIRE_TEST_NETWORK();
    ManualClock &clock = installManualClock();
    FakeBridge bridge(FakeBridge::Options{.tls = false});
    bridge.addLight(QStringLiteral("1"));
    bridge.addGroup(QStringLiteral("1"), QStringLiteral("Salon"), {QStringLiteral("1")});
    const QString key = makeActive(bridge);
    const HueHttpOptions put{.method = QStringLiteral("PUT"), .sendData = QStringLiteral(R"({"bri":1})")};
    // Right after a group and a light command, with one more of each waiting
    // for its turn: the clock does not move, so a paced GET never completes.
    for (const char *resource : {"/groups/1/action", "/lights/1/state"}) {
        // Both commands complete without the clock moving, so each kind has just used its turn
        // when the next ones arrive.
        ASSERT_EQ(outcomeOf(hueHttpRequest(url(bridge, key, QString::fromLatin1(resource)), put)).kind,
                  QStringLiteral("ok"));
    }
    start(url(bridge, key, QStringLiteral("/groups/1/action")), put, 0);
    start(url(bridge, key, QStringLiteral("/lights/1/state")), put, 1);
    // One sleeper for two waiting commands: the group command sleeps and the light command queues
    // behind it.
    ASSERT_EQ(clock.sleepers(), 1u);

    const HueHttpOptions get{.method = QStringLiteral("get")};
    // Includes the two paths that are being paced for PUT, to show that the method decides and not
    // the resource.
    for (const char *resource : {"/groups/1", "/lights/1", "/groups/1/action", "/lights/1/state"}) {
        const Outcome outcome = outcomeOf(hueHttpRequest(url(bridge, key, QString::fromLatin1(resource)), get), 5000);
        // Some of these paths may have nothing to read, so a plain HTTP error is accepted; what
        // matters is that the request finished.
        EXPECT_NE(outcome.kind, QStringLiteral("other")) << resource << " " << outcome.text.toStdString();
    }
    EXPECT_EQ(bridge.requests("GET", QStringLiteral("/api/*")).size(), 4);
    EXPECT_EQ(bridge.requests("PUT", QStringLiteral("/api/*")).size(), 2) << "the waiting commands still wait";
    EXPECT_EQ(clock.monotonicMillis(), 0);

    // Enough for the group command's full second and a light gap after it, so both commands finish
    // before the fixture goes away.
    clock.advance(1100);
    ASSERT_TRUE(waitUntil([this] { return allDone(); }));
}

// The caller's validity check runs on entry, after the pacing wait and before
// each attempt on the local network; a command that turned invalid at any of
// them goes no further.
TEST_F(LocalRouteTest, ValidityCheckStopsTheCommandAtEachCheckpoint)
{
    ZELVANE_REQUIRE_TEST_NETWORK();
    ManualClock &clock = installManualClock();
    FakeBridge bridge;
    bridge.addLight(QStringLiteral("1"));
    const QString key = makeActive(bridge);
    const QString light = url(bridge, key, QStringLiteral("/lights/1/state"));
    const QString on = QStringLiteral(R"({"on":true})");
    auto &router = recording<InvalidatingRouter>();

    // The moment at which the caller's check starts to answer false, in terms of the pipeline's
    // stages.
    enum class Turns { beforeEntry, duringPacing, duringV2Routing, duringFirstLocalAttempt };
    struct Case {
        const char *name;
        Turns turns;
        // Only a refusal on entry leaves the count unchanged. Once past that check a command is
        // counted, even if it never reaches the bridge.
        int64_t counted; // the command count grows
        bool v2Tried;
        bool httpsTried; // the first local attempt reached the bridge
    };
    // The bridge has not answered over HTTPS before the last case: HTTP is
    // still a candidate after HTTPS.
    const Case cases[] = {
        {"on entry", Turns::beforeEntry, 0, false, false},
        {"before the first local attempt", Turns::duringV2Routing, 1, true, false},
        {"before the next local attempt", Turns::duringFirstLocalAttempt, 1, true, true},
        {"after the pacing wait", Turns::duringPacing, 1, false, false},
    };
    for (const Case &c : cases) {
        // One second is the longest gap, so no command of the previous case can delay this one.
        clock.advance(1000); // no pacing left over from the case before
        // Shared because the validity callback, the router hook and the bridge handler each keep a
        // copy and may run after this point.
        auto valid = std::make_shared<bool>(c.turns != Turns::beforeEntry);
        // Removes the dropping handler of an earlier case, which would otherwise make the first
        // command of the pacing case fail.
        bridge.clearScripts();
        if (c.turns == Turns::duringPacing) {
            // A light command just left: the next one waits 100 ms.
            ASSERT_EQ(outcomeOf(hueHttpRequest(light, {.method = QStringLiteral("PUT"), .sendData = on})).kind,
                      QStringLiteral("ok"));
        }
        // Reassigned for every case, so a hook from an earlier case cannot invalidate a later
        // command.
        router.onRoute = c.turns == Turns::duringV2Routing ? [valid] { *valid = false; } : std::function<void()>();
        if (c.turns == Turns::duringFirstLocalAttempt) {
            // The HTTPS attempt fails after the check turned; HTTP would be next.
            bridge.route("PUT", QStringLiteral("/api/*"), [valid](const FakeRequest &request) {
                // Turns the check while the HTTPS request is being handled, after the check before
                // that attempt has passed. The dropped connection would normally lead on to HTTP,
                // so only the check before the next attempt can stop the command.
                if (request.tls)
                    *valid = false;
                return request.tls ? FakeResponse{.drop = true} : FakeResponse{.status = 200, .body = "[]"};
            });
        }
        // The log, the router's list and the count are reset after the preparing command, so they
        // describe only the command under test.
        bridge.clearLog();
        router.seen.clear();
        const int64_t countBefore = hueBridgeCommandCount();

        start(light, {.method = QStringLiteral("PUT"), .sendData = on, .commandValid = [valid] { return *valid; }}, 0);
        if (c.turns == Turns::duringPacing) {
            // The command has to be asleep before the flag turns; otherwise the check on entry
            // could be the one that stops it.
            ASSERT_EQ(clock.sleepers(), 1u) << c.name;
            *valid = false;
            clock.advance(100);
        }
        ASSERT_TRUE(waitUntil([this] { return allDone(); })) << c.name;

        EXPECT_EQ(outcomes[0].kind, QStringLiteral("cancelled")) << c.name << " " << outcomes[0].text.toStdString();
        EXPECT_EQ(hueBridgeCommandCount() - countBefore, c.counted) << c.name;
        // In the pacing case the router must have seen nothing, which shows that the check after
        // the wait comes before the CLIP v2 attempt.
        EXPECT_EQ(!router.seen.isEmpty(), c.v2Tried) << c.name;
        const auto reached = bridge.requests("PUT", QStringLiteral("/api/*"));
        EXPECT_EQ(!reached.isEmpty(), c.httpsTried) << c.name;
        // Also true when nothing was reached; the line above decides whether a request was
        // expected at all.
        EXPECT_TRUE(std::all_of(reached.begin(), reached.end(), [](const FakeRequest &r) { return r.tls; }))
            << c.name << ": nothing went over HTTP";
        // Slot 0 is used again in the next case. Its old "cancelled" would make `allDone` true at
        // once.
        outcomes.clear();
    }
}

TEST_F(LocalRouteTest, GeneralOffDropsPacedCommandsButNotOffCommands)
{
    ZELVANE_REQUIRE_TEST_NETWORK();
    ManualClock &clock = installManualClock();
    FakeBridge bridge(FakeBridge::Options{.tls = false});
    bridge.addLight(QStringLiteral("1"));
    const QString key = makeActive(bridge);
    const QString light = url(bridge, key, QStringLiteral("/lights/1/state"));
    // Reads are not paced, so this settles the bridge's scheme without using up the first light
    // command's turn.
    ASSERT_EQ(outcomeOf(hueHttpRequest(url(bridge, key, QStringLiteral("/config")))).kind, QStringLiteral("ok"));

    // The first command leaves at once and the other two queue. The second would turn the light on
    // again after the OFF and must be dropped; the third turns it off and must pass.
    start(light, {.method = QStringLiteral("PUT"), .sendData = QStringLiteral(R"({"on":true})")}, 0);
    start(light, {.method = QStringLiteral("PUT"), .sendData = QStringLiteral(R"({"on":true,"bri":10})")}, 1);
    start(light, {.method = QStringLiteral("PUT"), .sendData = QStringLiteral(R"({"on":false})")}, 2);
    ASSERT_TRUE(waitUntil([this] { return !outcomes[0].kind.isEmpty(); }));
    hueAdvanceOffRevision(); // the general OFF, while two commands wait for their turn
    // Two steps of 100 ms, since waiting commands sleep one after the other and a second sleep may
    // begin only once the first has ended.
    clock.advance(100);
    clock.advance(100);
    ASSERT_TRUE(waitUntil([this] { return allDone(); }));

    EXPECT_EQ(outcomes[0].kind, QStringLiteral("ok"));
    EXPECT_EQ(outcomes[1].kind, QStringLiteral("cancelled"));
    EXPECT_EQ(outcomes[2].kind, QStringLiteral("ok"));
    const auto puts = bridge.requests("PUT", QStringLiteral("/api/*"));
    ASSERT_EQ(puts.size(), 2);
    // The last command to arrive is the OFF one, so the light ends up off, as the next check
    // confirms.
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
    // Later checks compare against this starting value plus what each case adds.
    const int64_t count = hueBridgeCommandCount();

    // `stops` says whether the running effect must be told to stop, `counted` how much the command
    // counter grows.
    struct Case {
        HueHttpOptions options;
        bool stops;
        int counted;
    };
    // The first row has no options and is a read, which neither stops nor counts. The effect's own
    // commands count but must not stop the effect that sends them.
    const Case cases[] = {
        {{}, false, 0},
        {{.method = QStringLiteral("PUT"), .sendData = QStringLiteral(R"({"on":true})"), .fromMagicZone = true}, false, 1},
        {{.method = QStringLiteral("PUT"), .sendData = QStringLiteral(R"({"on":true})")}, true, 1},
        // Refused by the OFF priority at once, and still counted.
        {{.method = QStringLiteral("PUT"), .sendData = QStringLiteral(R"({"on":true})"), .offRevision = hueOffRevision() - 1}, false, 1},
    };
    int64_t expectedCount = count;
    for (const Case &c : cases) {
        // Started anew for each case, because a case that stops it would leave nothing for the
        // next one to stop.
        effect.run();
        effect.reasons.clear();
        // The outcome is ignored on purpose: one of the rows is refused, and only the side effects
        // are compared.
        outcomeOf(hueHttpRequest(light, c.options));
        expectedCount += c.counted;
        EXPECT_EQ(hueBridgeCommandCount(), expectedCount);
        EXPECT_EQ(effect.reasons.size(), c.stops ? 1 : 0);
    }
    effect.run();
    effect.reasons.clear();
    outcomeOf(hueHttpRequest(light, {.method = QStringLiteral("PUT"), .sendData = QStringLiteral("{}")}));
    ASSERT_EQ(effect.reasons.size(), 1);
    // The key is masked here too. The address appears in its http form, unlike the 404 text above,
    // which names the https address that was tried.
    EXPECT_EQ(effect.reasons[0], QStringLiteral("action Hue prioritaire: PUT http://%1/api/***/lights/1/state").arg(bridge.host()));

    // A light command is in flight from its entry to its answer.
    bridge.scriptOnce("PUT", QStringLiteral("/api/*"), {.status = 200, .body = "[]", .hang = true});
    start(light, {.method = QStringLiteral("PUT"), .sendData = QStringLiteral(R"({"on":true})")}, 0);
    // Checked before the event loop runs again, so the counter has to rise inside `start` itself,
    // not when the request reaches the bridge.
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
    // One combination of mode and flags, with the routes it may touch and the kind of outcome it
    // must give.
    struct Case {
        M mode;
        bool localOnly;
        bool fromMagicZone;
        bool v2Tried;
        bool localTried;
        const char *kind;
    };
    // Either flag rules out CLIP v2 in every mode. In remote mode only the effect's commands still
    // go to the bridge; a local-only command is refused with "state", and a plain one ends as
    // "remote" without any local attempt.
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
        // Checked apart from the outcome, so a local attempt that was made and then failed cannot
        // pass for one that never happened.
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
    // From here the router accepts the command, so its own reply must come back and the bridge's
    // log must stay empty.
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
    // `reply` is what the controller gives back, and no value means it did not take the command,
    // which must then go on to the bridge.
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
        // Rows that must not be forwarded still get a reply, so a command forwarded by mistake
        // would be answered by the controller and show up in the checks below.
        lan.reply = c.reply;
        bridge.clearLog();
        const Outcome outcome = outcomeOf(hueHttpRequest(light, c.options));
        EXPECT_EQ(outcome.kind, QStringLiteral("ok")) << outcome.text.toStdString();
        // The size is asserted because the checks below read the first entry.
        ASSERT_EQ(lan.seen.size(), c.forwarded ? 1 : 0);
        if (c.forwarded) {
            EXPECT_EQ(lan.seen[0].method, QStringLiteral("PUT"));
            // The controller gets the path without the "/api/" and key prefix.
            EXPECT_EQ(lan.seen[0].resource, QStringLiteral("/lights/1/state"));
            EXPECT_EQ(lan.seen[0].body, on);
        }
        EXPECT_EQ(!bridge.log().isEmpty(), c.bridgeReached);
        if (!c.bridgeReached) {
            // Reading `reply` is valid here because the only row that does not reach the bridge
            // has one.
            EXPECT_EQ(outcome.text, *c.reply);
        }
    }
}

} // namespace
