// The engine on the manual clock against the fake bridge, in the Paris zone:
// a due slot fires once, clock changes neither skip nor repeat it, a pass
// that came late still fires what it missed, a general OFF silences what is
// due, and the power walk counts only what the bridge proved.
#include "auto/auto_timers.h"
#include "bridge/bridge_selection.h"
#include "main_state/board_figures.h"
#include "support/disco_fixture.h"
#include "base/async.h"
#include "support/fixed_zone.h"

#include <QDateTime>
#include <QTimeZone>

namespace {

QString q(const char *text) { return QString::fromUtf8(text); }

// Takes UTC so that test times do not depend on the zone under test: 12:00 UTC on a December day
// is 13:00 in Paris. Qt gives milliseconds and the clock wants microseconds, hence the factor
// 1000.
int64_t utcMicros(int year, int month, int day, int hour, int minute, int second = 0)
{
    return QDateTime(QDate(year, month, day), QTime(hour, minute, second), QTimeZone::utc()).toMSecsSinceEpoch() * 1000;
}

// Runs the real engine on a manual clock and judges it by the PUT requests the fake bridge
// received. Slots are set directly in the live model, then time is moved with jump() or single
// passes are run by hand.
class AutomationEngineTest : public DiscoBridgeTest {
protected:
    void SetUp() override
    {
        DiscoBridgeTest::SetUp();
        zelvaneInstallAutoTimers();
    }
    MainScreenAutoTimers &autos() { return zelvaneAutoTimers(*state); }
    // A zero time leaves the clock as it is. Otherwise the clock is set before the main screen
    // opens, so that whatever runs on opening already sees the requested time.
    void open(int64_t wallMicros = 0)
    {
        if (wallMicros)
            clock->setWallMicros(wallMicros);
        openMainScreen();
    }
    // Changes the slot held by the model, not a copy, so the next pass sees it. The time is local,
    // and an empty lamp list means all targets. The index must lie within the list, which holds
    // five slots.
    AutomationTimerPtr onSlot(AutomationTime time, QStringList lamps, int index = 0)
    {
        AutomationTimerPtr slot = autos().model.autoOnTimers[index];
        slot->autoOnEnabled = true;
        slot->autoOnTime = time;
        slot->autoOnAllTargets = lamps.isEmpty();
        slot->autoOnLightTargets = lamps;
        return slot;
    }
    // Moves the clock in engine ticks, letting each pass finish.
    void jump(int64_t ms)
    {
        // Time moves in steps of at most 1000 ms, so 1500 ms becomes 1000 and then 500. Each step
        // waits for commands and the running pass to finish; one big advance would let time run on
        // under an unfinished pass.
        for (int64_t done = 0; done < ms; done += 1000) {
            clock->advance(std::min<int64_t>(1000, ms - done));
            // A failed assertion here leaves jump() only, and the calling test goes on with its
            // next statement.
            ASSERT_TRUE(waitUntil([&] {
                processPendingEvents();
                return hueLightCommandsInFlight() == 0 && !autos().model.automationRunning;
            }));
        }
    }
    // Counts exact body texts, so an "on" command that also carries brightness or colour is not
    // included.
    int puts(const char *lamp, const char *body) const
    {
        int count = 0;
        for (const FakeRequest &request : bridge->requests("PUT", lightPath(lamp) + q("/state")))
            count += request.bodyText() == q(body) ? 1 : 0;
        return count;
    }

    // A POSIX zone rule: UTC+1, with summer time from the last Sunday of March to the last Sunday
    // of October. As a member it is in force before SetUp() runs.
    FixedZone paris{"CET-1CEST,M3.5.0,M10.5.0/3"};
};

TEST(AutomationMinutes, GapsAndRepeatedHoursInParis)
{
    FixedZone paris("CET-1CEST,M3.5.0,M10.5.0/3");
    // 60,000,000 microseconds make a minute. The integer division drops the seconds, so any moment
    // within a minute gives the same number.
    const auto minute = [](int64_t micros) { return micros / 60'000'000; };
    // 29 March 2026: 01:59 CET is followed by 03:00 CEST.
    EXPECT_FALSE(automationDueAt({2, 30}, minute(utcMicros(2026, 3, 29, 0, 59))));
    // 01:00 UTC is 03:00 CEST. The skipped 02:30 is due in this first minute after the gap and no
    // longer at 03:01, so it cannot match twice.
    EXPECT_TRUE(automationDueAt({2, 30}, minute(utcMicros(2026, 3, 29, 1, 0))));
    EXPECT_FALSE(automationDueAt({2, 30}, minute(utcMicros(2026, 3, 29, 1, 1))));
    EXPECT_FALSE(automationDueAt({3, 0}, minute(utcMicros(2026, 3, 29, 0, 59))));
    // 25 October 2026: 02:30 comes twice; the run key is the same both times.
    const int64_t first = minute(utcMicros(2026, 10, 25, 0, 30));
    const int64_t second = minute(utcMicros(2026, 10, 25, 1, 30));
    // 00:30 UTC is 02:30 CEST and 01:30 UTC is 02:30 CET. The slot counts as due both times, so
    // the equal run key is what prevents a second firing.
    EXPECT_TRUE(automationDueAt({2, 30}, first));
    EXPECT_TRUE(automationDueAt({2, 30}, second));
    EXPECT_EQ(automationRunKey(q("T"), "on", automationLocalMinute(first), {2, 30}),
              automationRunKey(q("T"), "on", automationLocalMinute(second), {2, 30}));
    // The key holds the slot's name, the action, the local date and the slot's time, without zero
    // padding: 06:05 UTC on 7 March gives 2025-3-7 and 7-5.
    EXPECT_EQ(automationRunKey(q("Timer 1"), "on", automationLocalMinute(minute(utcMicros(2025, 3, 7, 6, 5))), {7, 5}),
              q("Timer 1-on-2025-3-7-7-5"));

    // The window: after the previous pass's minute, at most ten; a clock set
    // back examines only now.
    EXPECT_EQ(automationPassMinutes(std::nullopt, 100), (QList<int64_t>{100}));
    EXPECT_EQ(automationPassMinutes(100, 100), (QList<int64_t>{100}));
    // The previous minute was already examined, so 98 to 100 leaves 99 and 100. From 50 to 100
    // there would be fifty, and the limit keeps ten.
    EXPECT_EQ(automationPassMinutes(98, 100), (QList<int64_t>{99, 100}));
    EXPECT_EQ(automationPassMinutes(50, 100).size(), 10);
    EXPECT_EQ(automationPassMinutes(120, 100), (QList<int64_t>{100}));
}

TEST_F(AutomationEngineTest, ADueSlotFiresOnceAndAClockSetBackDoesNotRepeatIt)
{
    ZELVANE_REQUIRE_TEST_NETWORK();
    open();
    clock->setWallMicros(utcMicros(2026, 12, 16, 12, 0, 0)); // 13:00 in Paris
    onSlot({13, 1}, {q("Lampe 1")});
    // Ends at 13:00:55, just short of the slot's minute. The next jump of 65 s ends at 13:02:00
    // and so covers that minute completely.
    jump(55'000);
    EXPECT_EQ(puts("1", "{\"on\":true}"), 0) << "not before its minute";
    jump(65'000); // twelve ticks in its minute
    EXPECT_EQ(puts("1", "{\"on\":true}"), 1);
    EXPECT_EQ(puts("2", "{\"on\":true}"), 0) << "only the slot's lamp";
    EXPECT_EQ(state->status.statusText, q("Auto : lumières allumées"));

    // From 13:02:00 back to 13:00:30. The 120 s that follow run through 13:01 a second time, where
    // the stored run key has to hold the slot back.
    clock->setWallMicros(clock->nowMicros() - 90'000'000);
    jump(120'000);
    EXPECT_EQ(puts("1", "{\"on\":true}"), 1) << "the clock set back: no second firing";
}

TEST_F(AutomationEngineTest, TheSpringGapFiresAtTheFirstMinuteAfterAndTheAutumnHourOnce)
{
    ZELVANE_REQUIRE_TEST_NETWORK();
    open(utcMicros(2026, 3, 29, 0, 58)); // 01:58 CET
    onSlot({2, 30}, {q("Lampe 1")});
    // 01:58:00 plus 110 s is 01:59:50 CET, still before the gap. The next 60 s lead to 03:00:50
    // CEST.
    jump(110'000);
    EXPECT_EQ(puts("1", "{\"on\":true}"), 0);
    jump(60'000); // 03:00 CEST
    EXPECT_EQ(puts("1", "{\"on\":true}"), 1);
    // The key records the slot's own 2-30, not the 3:00 at which it fired.
    EXPECT_EQ(autos().model.autoOnTimers[0]->lastAutoOnRunKey, q("Timer 1-on-2026-3-29-2-30"));
    jump(120'000);
    EXPECT_EQ(puts("1", "{\"on\":true}"), 1);

    bridge->clearLog();
    clock->setWallMicros(utcMicros(2026, 10, 25, 0, 29)); // 02:29 CEST
    // Ends at 02:30:10 CEST, inside the first 02:30. The 61 minutes after that end at 02:31:10
    // CET, past the second one.
    jump(70'000);
    EXPECT_EQ(puts("1", "{\"on\":true}"), 1);
    jump(61 * 60'000); // through 02:30 CET
    EXPECT_EQ(puts("1", "{\"on\":true}"), 1) << "the repeated hour fires once";
}

TEST_F(AutomationEngineTest, APassThatCameLateFiresWhatItMissedOnce)
{
    ZELVANE_REQUIRE_TEST_NETWORK();
    open(utcMicros(2026, 12, 16, 22, 58, 50)); // 23:58:50 in Paris
    // With the engine's own timer stopped, passes happen only where the test asks for them, which
    // makes a late pass possible.
    autos().cancelEngineTimer();
    onSlot({23, 59}, {q("Lampe 1")});
    // Fires nothing at 23:58, but records the minute from which the next pass counts.
    pumped(autos().runAutomationRules());
    // The next pass comes 90 s later, after midnight.
    clock->setWallMicros(clock->nowMicros() + 90'000'000);
    pumped(autos().runAutomationRules());
    EXPECT_EQ(puts("1", "{\"on\":true}"), 1);
    EXPECT_EQ(autos().model.autoOnTimers[0]->lastAutoOnRunKey, q("Timer 1-on-2026-12-16-23-59"));
    pumped(autos().runAutomationRules());
    EXPECT_EQ(puts("1", "{\"on\":true}"), 1);
}

TEST_F(AutomationEngineTest, AGeneralOffSilencesWhatIsDueInTheWindow)
{
    ZELVANE_REQUIRE_TEST_NETWORK();
    open();
    autos().cancelEngineTimer();
    onSlot({13, 1}, {q("Lampe 1")});
    clock->setWallMicros(utcMicros(2026, 12, 16, 12, 0, 57));
    pumped(autos().runAutomationRules()); // the last pass saw 13:00
    // Half a second into 13:01: the slot is already due, but no pass has examined that minute yet.
    // The pass at 13:01:02 would fire it if the general OFF left no trace.
    clock->setWallMicros(utcMicros(2026, 12, 16, 12, 1, 0) + 500'000);
    pumped(state->stopAllRunningLightProcesses());
    clock->setWallMicros(utcMicros(2026, 12, 16, 12, 1, 2));
    pumped(autos().runAutomationRules());
    EXPECT_EQ(puts("1", "{\"on\":true}"), 0);
}

TEST_F(AutomationEngineTest, OnlyWhatTheBridgeProvedCounts)
{
    ZELVANE_REQUIRE_TEST_NETWORK();
    open();
    // The refusal comes with HTTP status 200, so a result based on the status alone would count
    // lamp 2 as switched.
    bridge->scriptOnce("PUT", lightPath("2") + q("/state"),
                       {.status = 200, .body = R"([{"error":{"type":201,"address":"/lights/2/state/on","description":"device is off"}}])"});
    // Starts as true so that the false checked below must come from the call.
    bool result = true;
    // The coroutine uses variables captured by this lambda, so the lambda is a named local that
    // outlives the run. A temporary would be gone once the coroutine was suspended.
    const auto run = [&]() -> QCoro::Task<> {
        result = co_await autos().setAutomationTargetsPower(true, true, {}, {}, q("AUTO · T · ON prévu à 13:00"));
    };
    pumped(run());
    EXPECT_FALSE(result);
    EXPECT_EQ(state->status.statusText, q("Auto : 1 OK / 1 erreur Bridge"));
    // The counts go out as a warning: to the journal, not to the history.
    const QString counts = q("AUTO · T · ON prévu à 13:00 : allumage · 1/2 lampe(s) confirmée(s)");
    // Waits for the journal to be written before it is read back.
    ASSERT_TRUE(runTask([]() -> QCoro::Task<bool> { co_return co_await hueErrorJournalWrite(); }()));
    const QList<HueNotificationItem> journal = readHueErrorJournal();
    EXPECT_TRUE(std::any_of(journal.begin(), journal.end(), [&](const HueNotificationItem &entry) {
        return entry.message == counts && entry.level == q("warning");
    })) << "the 1/2 warning";
    EXPECT_FALSE(notificationTexts().contains(counts));

    // Without credentials nothing is sent and no lamp is shown switched.
    bridge->clearLog();
    // Lamps start as off, so one shown as on without a confirmed command would be noticed. Lamps
    // that got no command still count as errors in the status, hence 0 OK and 2 errors.
    for (const LightItemPtr &light : state->lights)
        light->on = false;
    zelvanePrefs().remove(q("zelvane_application_key"));
    zelvanePrefs().remove(q("hue_key"));
    pumped(run());
    EXPECT_TRUE(bridge->requests("PUT", q("*")).isEmpty());
    for (const LightItemPtr &light : state->lights)
        EXPECT_FALSE(light->on) << light->name.toStdString();
    EXPECT_EQ(state->status.statusText, q("Auto : 0 OK / 2 erreur Bridge"));
}

TEST_F(AutomationEngineTest, AnOnFiringColoursOnlyItsLampsWithAPalette)
{
    ZELVANE_REQUIRE_TEST_NETWORK();
    open();
    autos().cancelEngineTimer();
    state->lightsModel.ambiances.push_back(
        std::make_shared<AmbianceItem>(q("Chambre"), 0, std::vector<ArgbColor>{ArgbColor(0xFFFF0000)}));
    AutomationTimerPtr slot = onSlot({13, 1}, {q("Lampe 1")});
    slot->autoOnAmbianceTarget = q("Chambre");
    // 13:01:03 in Paris, within the slot's minute, so this one pass is enough to fire it.
    clock->setWallMicros(utcMicros(2026, 12, 16, 12, 1, 3));
    pumped(autos().runAutomationRules());
    const QList<FakeRequest> sent = putsTo("1");
    // Power comes first and the palette colour follows as a separate command to the same lamp.
    ASSERT_EQ(sent.size(), 2);
    EXPECT_EQ(sent[0].bodyText(), q("{\"on\":true}"));
    EXPECT_TRUE(sent[1].bodyText().contains(q("\"xy\""))) << sent[1].bodyText().toStdString();
    EXPECT_TRUE(putsTo("2").isEmpty()) << "the palette stays on the slot's lamps";
}

TEST_F(AutomationEngineTest, TheBoardReadsTheSlots)
{
    ZELVANE_REQUIRE_TEST_NETWORK();
    open();
    autos().cancelEngineTimer();
    onSlot({6, 45}, {q("Lampe 1")}, 1);
    autos().model.wakeTimers[0]->wakeTime = {7, 5};
    const BoardModelValues values = boardModelValues(*state);
    ASSERT_EQ(values.autoOnTimers.size(), 5);
    EXPECT_TRUE(values.autoOnTimers[1].enabled);
    EXPECT_EQ(values.autoOnTimers[1].hour, 6);
    EXPECT_EQ(values.autoOnTimers[1].minute, 45);
    EXPECT_FALSE(values.autoOnTimers[0].enabled);
    EXPECT_EQ(values.wakeTimers[0].minute, 5);
    EXPECT_EQ(values.autoOffTimers.size(), 5);
    // The wake slot was given a time but not enabled, so the second ON slot yields the single
    // label.
    EXPECT_EQ(activeAutomationLabels(values.autoOnTimers, values.autoOffTimers, values.wakeTimers).size(), 1);
}

TEST_F(AutomationEngineTest, AnOffWalkStaysOnItsBridge)
{
    ZELVANE_REQUIRE_TEST_NETWORK();
    open();
    FakeBridge other;
    // Keeps the walk waiting on lamp 1, so that the bridge can be changed before lamp 2 has its
    // turn.
    bridge->scriptOnce("PUT", lightPath("1") + q("/state"), {.hang = true});
    bool done = false;
    const auto run = [&]() -> QCoro::Task<> {
        co_await autos().setAutomationTargetsPower(false, true, {}, {}, q("AUTO · T · OFF prévu à 23:00"));
        done = true;
    };
    // Started without being awaited: the walk cannot finish until the test releases the held
    // answer, so completion is reported through done.
    run();
    ASSERT_TRUE(waitUntil([&] { return bridge->hangingCount() == 1; }));
    // Another bridge is chosen while the first command waits.
    zelvanePrefs().setString(q("zelvane_bridge_ip"), other.host());
    zelvaneBridgeSelectionRevision().increment();
    bridge->releaseHangs();
    ASSERT_TRUE(waitUntil([&] {
        processPendingEvents();
        return done;
    }));
    EXPECT_TRUE(other.requests("PUT", q("*")).isEmpty()) << "no id of the first bridge went to the second";
    // Lamp 2 gets nothing from the old bridge either: the walk ends at the change and does not
    // finish where it began.
    EXPECT_TRUE(bridge->requests("PUT", lightPath("2") + q("/state")).isEmpty());
}

} // namespace

namespace {

class AutomationWakeTest : public AutomationEngineTest {
protected:
    // Sets up the first wake slot for Lampe 1 alone, so lamp 2 serves as the control. The duration
    // is in minutes.
    AutomationTimerPtr wakeSlot(int duration)
    {
        AutomationTimerPtr slot = autos().model.wakeTimers[0];
        slot->wakeEnabled = true;
        slot->wakeDuration = duration;
        slot->wakeAllTargets = false;
        slot->wakeLightTargets = {q("Lampe 1")};
        return slot;
    }
    QStringList bodies(const char *lamp) const
    {
        QStringList texts;
        for (const FakeRequest &request : bridge->requests("PUT", lightPath(lamp) + q("/state")))
            texts.append(request.bodyText());
        return texts;
    }
};

TEST_F(AutomationWakeTest, TheProgressiveLevelsColourOnlyTheSlotsLampsInTheFirstLevel)
{
    ZELVANE_REQUIRE_TEST_NETWORK();
    open();
    state->lightsModel.ambiances.push_back(std::make_shared<AmbianceItem>(q("Chambre"), 0, std::vector<ArgbColor>{ArgbColor(0xFFFF0000)}));
    AutomationTimerPtr slot = wakeSlot(2);
    slot->wakeAmbianceTarget = q("Chambre");
    // Spawned and not awaited, because the ramp waits on a clock that moves only in the jump
    // below.
    zelvaneSpawn(autos().runWakeProgressive(slot), "test");
    // A two-minute ramp sends levels at the start, after one minute and after two. 125 s covers
    // the three of them with a small margin.
    jump(125'000);
    const QStringList sent = bodies("1");
    ASSERT_EQ(sent.size(), 3);
    // Compared by its beginning, since the xy numbers are computed from the palette. The later
    // levels are compared in full, which proves that they carry no colour.
    EXPECT_TRUE(sent[0].startsWith(q("{\"on\":true,\"bri\":3,\"xy\":["))) << sent[0].toStdString();
    EXPECT_EQ(sent[1], q("{\"on\":true,\"bri\":128}"));
    EXPECT_EQ(sent[2], q("{\"on\":true,\"bri\":254}"));
    EXPECT_TRUE(bodies("2").isEmpty()) << "the palette stays on the slot's lamps";
    EXPECT_FALSE(slot->wakeRunning);
}

TEST_F(AutomationWakeTest, AnEditOrAGeneralOffEndsTheRampSilently)
{
    ZELVANE_REQUIRE_TEST_NETWORK();
    open();
    AutomationTimerPtr slot = wakeSlot(30);
    zelvaneSpawn(autos().runWakeProgressive(slot), "test");
    jump(61'000);
    ASSERT_EQ(bodies("1").size(), 2);
    // The running ramp notices that its slot has changed. Three more levels would fall within the
    // next 180 s, and none of them is sent.
    slot->wakeLightTargets.append(q("Lampe 2")); // edited in the page
    jump(180'000);
    EXPECT_EQ(bodies("1").size(), 2);
    EXPECT_FALSE(slot->wakeRunning);

    bridge->clearLog();
    // The same edited slot can start again, so an edit ends the current ramp without blocking a
    // later one.
    zelvaneSpawn(autos().runWakeProgressive(slot), "test");
    jump(1000);
    ASSERT_EQ(bodies("1").size(), 1);
    pumped(state->stopAllRunningLightProcesses());
    jump(180'000);
    EXPECT_EQ(bodies("1").size(), 1);
}

TEST_F(AutomationWakeTest, TheSpeedWakeBodies)
{
    ZELVANE_REQUIRE_TEST_NETWORK();
    open();
    LightItemPtr lamp2 = state->lights[1];
    struct Case {
        bool bri, color, ct;
        int minCt, maxCt;
        const char *bright;
    };
    // A lamp without brightness gets plain on. Otherwise ct 250 is kept within the lamp's range:
    // 300 to 454 raises it to 300, and 153 to 200 lowers it to 200. The colour lamp gets xy in
    // place of ct.
    for (const Case &c : {Case{false, false, false, 153, 500, "{\"on\":true}"},
                          Case{true, false, true, 153, 454, "{\"on\":true,\"bri\":254,\"transitiontime\":0,\"ct\":250}"},
                          Case{true, false, true, 300, 454, "{\"on\":true,\"bri\":254,\"transitiontime\":0,\"ct\":300}"},
                          Case{true, false, true, 153, 200, "{\"on\":true,\"bri\":254,\"transitiontime\":0,\"ct\":200}"},
                          Case{true, true, false, 153, 500,
                               "{\"on\":true,\"bri\":254,\"transitiontime\":0,\"xy\":[0.3127,0.329]}"}}) {
        bridge->clearLog();
        lamp2->bri = c.bri ? std::optional<int>(40) : std::nullopt;
        lamp2->supportsColor = c.color;
        lamp2->supportsCt = c.ct;
        lamp2->minCt = c.minCt;
        lamp2->maxCt = c.maxCt;
        AutomationTimerPtr slot = autos().model.wakeTimers[1];
        slot->wakeEnabled = true;
        slot->wakeMode = q("speed");
        slot->wakeBlinkSeconds = 15;
        slot->wakeAllTargets = false;
        slot->wakeLightTargets = {q("Lampe 2")};
        zelvaneSpawn(autos().runWakeProgressive(slot), "test");
        // Five seconds more than the 15 s of blinking, so the run is over and the slot is free for
        // the next case.
        jump(20'000);
        const QStringList sent = bodies("2");
        ASSERT_GE(sent.size(), 3) << c.bright;
        EXPECT_EQ(sent.first(), q(c.bright));
        EXPECT_EQ(sent.last(), q(c.bright)) << "the last frame is bright";
        // The dim frame is the bright body with bri 13 in place of 254. A lamp without brightness
        // can only blink by being switched off.
        const QString dim = c.bri ? QString(q(c.bright)).replace(q("\"bri\":254"), q("\"bri\":13")) : q("{\"on\":false}");
        EXPECT_TRUE(sent.contains(dim)) << dim.toStdString();
        EXPECT_FALSE(slot->wakeRunning);
    }
}

} // namespace
