// A run of the engine over time: ticks that meet a frame in flight, the one
// extra frame a change asks for, stops during a frame, what stops the shared
// instance, stopAndWait's bound, failed frames and self-stops.
#include "magic_zone_support.h"

#include "base/async.h"
#include "base/shared_result.h"

namespace {

using Json = HueJson;

// Fixed answer for lamp 1. It counts as a success whatever values were sent, so the tests that use
// it check the request bodies or the lamp records instead.
const char *kSuccess = R"([{"success":{"/lights/1/state/bri":100}}])";

TEST_F(MagicZoneTest, ATickDuringAFrameIsDropped)
{
    ZELVANE_REQUIRE_TEST_NETWORK();
    addLamps(1);
    // Holds the first PUT alone; the later frame gets the bridge's usual answer.
    bridge->scriptOnce("PUT", statePath(q("1")), {.body = kSuccess, .hang = true});
    ZelvaneMagicZoneController engine;
    engine.start(groupOfAll(), lights, q("test"), {.speedSeconds = 1});
    ASSERT_TRUE(waitUntil([&] { return puts().size() == 1; }));
    clock->advance(1000); // a tick while the bridge holds the answer
    processPendingEvents();
    EXPECT_EQ(puts().size(), 1);
    EXPECT_TRUE(engine.frameInFlight());
    bridge->releaseHangs();
    ASSERT_TRUE(settle(engine));
    // One more turn of the event loop, so that a queued frame would have the chance to show up in
    // the count.
    processPendingEvents();
    EXPECT_EQ(puts().size(), 1) << "the tick was dropped, not queued";
    // The index counts the frame that was sent; the dropped tick does not move it.
    EXPECT_EQ(engine.frameIndex(), 1);
    advanceTo(engine, 2000);
    EXPECT_EQ(puts().size(), 2) << "the next tick sends";
}

TEST_F(MagicZoneTest, AChangeDuringAFrameAsksForExactlyOneMore)
{
    ZELVANE_REQUIRE_TEST_NETWORK();
    addLamps(1);
    struct Case {
        const char *what;
        bool hueOne;
        std::function<void(ZelvaneMagicZoneController &)> change;
        // For the override, 50 % of 254 gives 127.
        int bri;  // of the extra frame
    };
    const Case cases[] = {
        {"brightness override", false, [](ZelvaneMagicZoneController &e) { e.setBrightnessOverride(50); }, 127},
        {"VOVIR ARU VID colour", true, [](ZelvaneMagicZoneController &e) { e.setHueOneColorFromSlider(0.1); }, 230},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ZelvaneMagicZoneController engine;
        bridge->clearLog();
        clock->advance(1000);
        // Scripted again for each case, since the held answer is used up by one request.
        bridge->scriptOnce("PUT", statePath(q("1")), {.body = kSuccess, .hang = true});
        if (c.hueOne)
            engine.startHueOne(groupOfAll(), lights);
        else
            engine.start(groupOfAll(), lights, q("test"), {.speedSeconds = 8});
        ASSERT_TRUE(waitUntil([&] { return puts().size() == 1; }));
        c.change(engine);
        // Called twice on purpose: two changes during one frame must merge into a single extra
        // frame.
        c.change(engine);
        processPendingEvents();
        EXPECT_EQ(puts().size(), 1) << "nothing while the frame waits";
        bridge->releaseHangs();
        // The extra frame starts when the held one ends, so the count alone is not enough: its own
        // answer must be in before the checks below.
        ASSERT_TRUE(pump([&] { return puts().size() == 2 && !engine.frameInFlight(); }));
        processPendingEvents();
        EXPECT_EQ(puts().size(), 2) << "exactly one extra frame";
        EXPECT_EQ(Json::parse(puts().last().bodyText().toStdString())["bri"], c.bri);
        // Two frames have gone out by now, so without a restart the index would have moved on to
        // 2.
        if (c.hueOne)
            EXPECT_EQ(engine.frameIndex(), 1) << "the colour restarted the breathing";
        engine.stop(q("fin du cas"));
    }
}

TEST_F(MagicZoneTest, AStopDuringAFrameWritesNoFurtherRecord)
{
    ZELVANE_REQUIRE_TEST_NETWORK();
    addLamps(2);
    // Lamp 1's answer is held, which keeps the frame between its two lamps while the stop arrives.
    bridge->scriptOnce("PUT", statePath(q("1")), {.body = kSuccess, .hang = true});
    ZelvaneMagicZoneController engine;
    QSignalSpy changed(&engine, &ZelvaneMagicZoneController::changed);
    engine.start(groupOfAll(), lights, q("test"));
    ASSERT_TRUE(waitUntil([&] { return puts().size() == 1; }));
    engine.stop(q("arrêt"));
    // A stop takes effect at once for isRunning(), but does not cut off the request already sent,
    // so both states are visible together here.
    EXPECT_FALSE(engine.isRunning());
    EXPECT_TRUE(engine.frameInFlight());
    bridge->releaseHangs();
    ASSERT_TRUE(settle(engine));
    processPendingEvents();
    EXPECT_EQ(puts().size(), 1) << "the second lamp is not sent";
    // The bridge did confirm the values, yet the record keeps its starting brightness: an answer
    // is written only while the run it belongs to goes on.
    EXPECT_EQ(lights[0]->bri, 10) << "the answer came after the stop";
    EXPECT_FALSE(lights[0]->on);
    EXPECT_FALSE(engine.lastFrameConfirmed());
    // The end of the abandoned frame emits no third signal.
    EXPECT_EQ(changed.count(), 2) << "start and stop";
}

TEST_F(MagicZoneTest, UserCommandsStopTheSharedInstanceOnly)
{
    ZELVANE_REQUIRE_TEST_NETWORK();
    addLamps(2);
    struct Case {
        const char *method;
        bool fromMagicZone;
        bool stopsShared;
    };
    // A command stops the shared engine when it writes and does not come from the effect itself.
    // Without the `fromMagicZone` exemption an engine would stop itself with its own first PUT.
    const Case cases[] = {
        {"GET", false, false},
        {"PUT", true, false},
        {"PUT", false, true},
        {"POST", false, true},
        {"DELETE", false, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.method) + (c.fromMagicZone ? " (effect)" : ""));
        // This is one instance for all the cases, unlike `hybrid`, so each case has to stop and
        // settle it before the next one starts it again.
        ZelvaneMagicZoneController &shared = zelvaneMagicZone();
        ZelvaneMagicZoneController hybrid;
        clock->advance(10000);
        shared.start(groupOf({q("Lampe 1")}), lights, q("test"), {.speedSeconds = 8});
        hybrid.start(groupOf({q("Lampe 2")}), lights, q("zone"), {.speedSeconds = 8});
        ASSERT_TRUE(settle(shared));
        ASSERT_TRUE(settle(hybrid));
        HueHttpOptions options;
        options.method = q(c.method);
        options.fromMagicZone = c.fromMagicZone;
        // A GET carries no body; the writing methods get a small one.
        if (QByteArray(c.method) != "GET")
            options.sendData = q(R"({"on":true})");
        bool done = false;
        // The lambda captures nothing and takes its values as parameters, because a coroutine
        // copies parameters into its own frame, while captures would die with this temporary
        // lambda at the first suspension. `flag` points to a local, so the pump below has to see
        // it set before the case ends.
        zelvaneSpawn([](QString url, HueHttpOptions o, bool *flag) -> QCoro::Task<> {
            // The outcome of the request is irrelevant here. Catching everything makes sure the
            // flag is set even when the call throws, for instance on a method the bridge refuses.
            try {
                co_await hueHttpRequest(url, o);
            } catch (...) {
            }
            *flag = true;
        }(q("http://") + bridge->host() + statePath(q("2")), options, &done), "test");
        ASSERT_TRUE(pump([&] { return done; }));
        EXPECT_EQ(shared.isRunning(), !c.stopsShared);
        EXPECT_TRUE(hybrid.isRunning()) << "a private instance runs on";
        shared.stop(q("fin du cas"));
        hybrid.stop(q("fin du cas"));
        ASSERT_TRUE(settle(shared));
        ASSERT_TRUE(settle(hybrid));
    }
}

// Makes the end of stopAndWait() visible to a test that cannot await. Both pointers must stay
// valid until the flag is set.
QCoro::Task<> stopAndFlag(ZelvaneMagicZoneController *engine, bool *done)
{
    co_await engine->stopAndWait(q("off général"));
    *done = true;
}

TEST_F(MagicZoneTest, StopAndWaitReturnsWhenTheFrameEnds)
{
    ZELVANE_REQUIRE_TEST_NETWORK();
    addLamps(2);
    bridge->scriptOnce("PUT", statePath(q("1")), {.body = kSuccess, .hang = true});
    ZelvaneMagicZoneController engine;
    engine.start(groupOfAll(), lights, q("test"));
    ASSERT_TRUE(waitUntil([&] { return puts().size() == 1; }));
    bool done = false;
    zelvaneSpawn(stopAndFlag(&engine, &done), "test");
    // Checked before any event is processed: the stop happens in the first, synchronous part of
    // the coroutine and only the wait is deferred.
    EXPECT_FALSE(engine.isRunning()) << "stopped at once";
    // Well inside the 5 s bound, so the wait has no reason to end yet.
    clock->advance(1000);
    processPendingEvents();
    EXPECT_FALSE(done) << "the frame still waits for the bridge";
    bridge->releaseHangs();
    ASSERT_TRUE(waitUntil([&] { return done; }));
    EXPECT_FALSE(engine.frameInFlight());
    // The clock has not moved since, so it was the end of the frame that finished the wait, not
    // the time limit.
    EXPECT_EQ(clock->monotonicMillis(), 1000);
    EXPECT_EQ(puts().size(), 1);

    // The same engine again, now stopped and idle. One turn of the event loop is enough, with no
    // clock movement.
    done = false;
    zelvaneSpawn(stopAndFlag(&engine, &done), "test");
    processPendingEvents();
    EXPECT_TRUE(done) << "no frame in flight: nothing to wait for";
}

TEST_F(MagicZoneTest, StopAndWaitGivesUpAfterFiveSeconds)
{
    ZELVANE_REQUIRE_TEST_NETWORK();
    addLamps(1);
    // Effect frames wait here until the test lets them go (no HTTP deadline).
    SharedResult<bool> gate;
    // The lambda holds a copy of `gate`, and copies share one result: completing the outer one
    // further down releases every frame waiting here.
    hueAddBeforeSendInterceptor([gate](HuePipelineCommand command) -> QCoro::Task<std::optional<HueHttpResponse>> {
        // No response is supplied for commands from elsewhere, so this hook affects effect frames
        // alone.
        if (!command.fromMagicZone)
            co_return std::nullopt;
        co_await gate;
        // The answer is made here, after the gate opens, so it is a late success and not an error.
        co_return HueHttpResponse{QString::fromUtf8(kSuccess)};
    });
    ZelvaneMagicZoneController engine;
    engine.start(groupOfAll(), lights, q("test"), {.speedSeconds = 8});
    processPendingEvents();
    ASSERT_TRUE(engine.frameInFlight());
    bool done = false;
    zelvaneSpawn(stopAndFlag(&engine, &done), "test");
    // 4999 ms and then 1 ms more pin the bound exactly: still waiting just before 5 s, finished at
    // 5 s.
    clock->advance(4999);
    processPendingEvents();
    EXPECT_FALSE(done);
    clock->advance(1);
    processPendingEvents();
    EXPECT_TRUE(done) << "5 s passed: the wait ends without the frame";
    // Giving up ends the wait, not the frame, which stays in flight until the gate opens.
    EXPECT_TRUE(engine.frameInFlight());
    // Needed before the engine leaves scope: the frame would otherwise stay suspended and settle()
    // could not succeed.
    gate.complete(true);
    ASSERT_TRUE(settle(engine));
    EXPECT_EQ(lights[0]->bri, 10) << "the late answer writes nothing";
}

TEST_F(MagicZoneTest, ThreeRefusedFramesStopTheEngine)
{
    ZELVANE_REQUIRE_TEST_NETWORK();
    addLamps(2);
    // A refusal reported inside the body, without an error status, has to count the same as the
    // HTTP 500 below.
    const FakeResponse refused{.body = R"([{"error":{"type":201,"address":"/lights/1/state/bri","description":"off"}}])"};
    const FakeResponse serverError{.status = 500, .body = "oops"};
    struct Case {
        const char *what;
        FakeResponse answer;
    };
    const Case cases[] = {{"error entries", refused}, {"HTTP 500", serverError}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // script() keeps answering, unlike scriptOnce(), so the previous case's answer has to be
        // removed first.
        bridge->clearScripts();
        // The wildcard covers both lamps. One confirmed lamp would be enough to make the frame a
        // success, as the next test shows.
        bridge->script("PUT", q("/api/") + key + q("/lights/*"), c.answer);
        RecordingEngine engine;
        clock->advance(10000);
        // Frames fall at t0, t0 + 1000 and t0 + 2000; the third failure in a row stops the engine.
        const int64_t t0 = clock->monotonicMillis();
        engine.start(groupOfAll(), lights, q("test"), {.speedSeconds = 1});
        ASSERT_TRUE(settle(engine));
        EXPECT_EQ(engine.failedFrames(), 1);
        advanceTo(engine, t0 + 1000);
        EXPECT_EQ(engine.failedFrames(), 2);
        EXPECT_TRUE(engine.isRunning());
        advanceTo(engine, t0 + 2000);
        EXPECT_FALSE(engine.isRunning());
        // Compared as a whole list, so a second stop with another reason would show up too.
        EXPECT_EQ(engine.reasons, QStringList{q("Bridge Hue inaccessible après 3 essais")});
        EXPECT_FALSE(engine.lastFrameConfirmed());
        EXPECT_EQ(lights[0]->bri, 10);
        EXPECT_EQ(lights[1]->bri, 10);
    }
}

TEST_F(MagicZoneTest, APartlyConfirmedFrameResetsTheFailureCount)
{
    ZELVANE_REQUIRE_TEST_NETWORK();
    addLamps(2);
    const FakeResponse refused{.body = R"([{"error":{"type":201,"address":"/lights/1/state/bri","description":"off"}}])"};
    bridge->script("PUT", q("/api/") + key + q("/lights/*"), refused);
    RecordingEngine engine;
    engine.start(groupOfAll(), lights, q("test"), {.speedSeconds = 1});
    ASSERT_TRUE(settle(engine));
    advanceTo(engine, 1000);
    // One short of the limit: a third failure would stop the engine, so the next frame has to
    // succeed.
    EXPECT_EQ(engine.failedFrames(), 2);
    bridge->clearScripts();
    bridge->script("PUT", statePath(q("1")), refused); // lamp 2 answers as the bridge does
    bridge->light(q("2"))["state"]["on"] = true;       // its first "on" was refused: a lamp that is off refuses colours
    advanceTo(engine, 2000);
    // One lamp out of two confirmed is enough to put the count back to 0, although lamp 1 was
    // refused again.
    EXPECT_EQ(engine.failedFrames(), 0);
    EXPECT_TRUE(engine.lastFrameConfirmed());
    EXPECT_EQ(lights[0]->bri, 10) << "the refused lamp keeps its record";
    EXPECT_NE(lights[1]->bri, 10);
    bridge->script("PUT", q("/api/") + key + q("/lights/*"), refused);
    advanceTo(engine, 3000);
    advanceTo(engine, 4000);
    // Failures at 3 s and 4 s. Without the reset the first of them would have been the third in a
    // row and ended the run.
    EXPECT_EQ(engine.failedFrames(), 2);
    EXPECT_TRUE(engine.isRunning()) << "two failures since the last success";
    EXPECT_TRUE(engine.reasons.isEmpty());
}

TEST_F(MagicZoneTest, SelfStopsNameTheirReason)
{
    ZELVANE_REQUIRE_TEST_NETWORK();
    addLamps(1);
    struct Case {
        const char *what;
        // Null when the case leaves the preferences alone and fails for want of a lamp instead.
        const char *removedKey;  // preference taken away
        QStringList members;
        const char *reason;
    };
    const Case cases[] = {
        {"no bridge address", "zelvane_bridge_ip", {q("Lampe 1")}, "Bridge Hue non connecté"},
        {"no application key", "zelvane_application_key", {q("Lampe 1")}, "Bridge Hue non connecté"},
        {"no lamp of the group", nullptr, {q("Fantôme")}, "aucune lampe contrôlable"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Both values are written back for each case, since the one before may have blanked one of
        // them.
        zelvanePrefs().setString(q("zelvane_bridge_ip"), bridge->host());
        zelvanePrefs().setString(q("zelvane_application_key"), key);
        if (c.removedKey)
            zelvanePrefs().setString(q(c.removedKey), QString());
        RecordingEngine engine;
        QSignalSpy changed(&engine, &ZelvaneMagicZoneController::changed);
        engine.start(groupOf(c.members, q("Chambre")), lights, q("automatisation"));
        processPendingEvents();
        EXPECT_FALSE(engine.isRunning());
        EXPECT_EQ(engine.reasons, QStringList{q(c.reason)});
        // The start and the self-stop emit one signal each, even though no frame was sent.
        EXPECT_EQ(changed.count(), 2);
        // The request is announced even when the run ends at once, and the bridge is still named
        // with its address or key blanked, because its identifier is a separate preference.
        EXPECT_EQ(readHueNotifications().first().message,
                  q("MAGIC ZONE demandé : automatisation · Chambre · Bridge ") + bridge->bridgeId().toUpper())
            << "posted before the first frame";
    }
    EXPECT_TRUE(puts().isEmpty());

    // Address and key are still set from the last case, so the blank identifier alone changes the
    // text. The newest notification comes first in the list.
    zelvanePrefs().setString(q("zelvane_bridge_id"), QString());
    RecordingEngine engine;
    engine.start(groupOf({q("Fantôme")}, q("Chambre")), lights, q("automatisation"));
    EXPECT_EQ(readHueNotifications().first().message, q("MAGIC ZONE demandé : automatisation · Chambre · Bridge non identifié"));
}

} // namespace

namespace {

TEST_F(MagicZoneTest, AListRefilledByItsOwnerIsFollowedWhileTheOwnerLives)
{
    ZELVANE_REQUIRE_TEST_NETWORK();
    addLamps(1);
    auto owner = std::make_unique<QObject>();
    // A separate list that shares its records with `lights`; the engine gets a pointer to it, tied
    // to the life of `owner`.
    LightList live = lights;
    ZelvaneMagicZoneController engine;
    engine.start(groupOfAll(), ZelvaneEffectLights(owner.get(), &live), q("test"));
    ASSERT_TRUE(settle(engine));
    const LightItemPtr former = live[0];
    EXPECT_EQ(former->bri, 224);

    // A light read rebuilds the records in the same list.
    auto reread = std::make_shared<LightItem>(*former);
    // Set apart from the 224 of the first frame, so that a write to this record can be told from
    // the copied value.
    reread->bri = 10;
    // The pointer is swapped inside the list. An engine that had kept the old record would go on
    // writing to `former`.
    live[0] = reread;
    advanceTo(engine, 4000);
    EXPECT_EQ(reread->bri, 254) << "the second frame writes the record now in the list";
    EXPECT_EQ(former->bri, 224);

    // Its owner gone, the list is no longer read: the engine keeps what it
    // last saw.
    owner.reset();
    // Emptied after the owner is gone: if the list were still read, the engine would find no lamp
    // and stop by itself.
    live.clear();
    advanceTo(engine, 8000);
    EXPECT_TRUE(engine.isRunning());
    // One lamp and three frames, the last one sent from the remembered records.
    EXPECT_EQ(puts().size(), 3);
    EXPECT_EQ(reread->bri, 224) << "written again by the third frame";
}

} // namespace
