// The general OFF with recording groups on the manual clock: what it stops,
// in which order, what a hybrid ambiance's own OFF leaves alone, and what
// counts as a running light process.
#include "link/hue_http.h"
#include "magic_zone/magic_zone_controller.h"
#include "main_state/main_screen_state.h"
#include "store/preferences.h"
#include "support/manual_clock.h"
#include "support/zelvane_test.h"

namespace {

// Decodes as UTF-8, so accented reasons such as "off général" compare equal whether they come from
// a call or from an expected list.
QString q(const char *text) { return QString::fromUtf8(text); }

// One list is shared by reference between the fakes, which makes the order of calls visible across
// groups and not just within one.
struct Log {
    QStringList calls;
};

class OffAmbiances : public MainScreenAmbiancesGroup {
public:
    OffAmbiances(MainScreenState &state, Log &log) : MainScreenAmbiancesGroup(state), m_log(log) {}
    QCoro::Task<> stopHybridAmby(QString reason, bool updateUi) override
    {
        // The flag becomes part of the entry: reason "off général" with updateUi false gives
        // "hybrid.stop:off général:quiet".
        m_log.calls << q("hybrid.stop:") + reason + (updateUi ? q(":ui") : q(":quiet"));
        co_return;
    }
    // Ignores its argument and answers with the flag, so a test can pretend an engine runs without
    // starting one.
    bool hybridZoneEnginesRunning(bool) const override { return enginesRunning; }
    bool enginesRunning = false;

private:
    Log &m_log;
};

class OffDisco : public MainScreenDiscoGroup {
public:
    OffDisco(MainScreenState &state, Log &log) : MainScreenDiscoGroup(state), m_log(log) {}
    void stopDiscoAudio() override { m_log.calls << q("disco.stopAudio"); }
    void cancelBeatTimers() override { m_log.calls << q("disco.beatTimers"); }
    bool discoBeatInFlight() const override
    {
        // Every poll is logged, not just the first, so the log shows where in the sequence the
        // wait takes place.
        m_log.calls << q("disco.inFlight");
        return beatInFlight;
    }
    mutable bool beatInFlight = false;

private:
    Log &m_log;
};

class OffAutomation : public MainScreenAutomationGroup {
public:
    OffAutomation(MainScreenState &state, Log &log) : MainScreenAutomationGroup(state), m_log(log) {}
    void noteManualGeneralOff() override { m_log.calls << q("auto.manualOff"); }

private:
    Log &m_log;
};

class OffPimp : public MainScreenPimpGroup {
public:
    OffPimp(MainScreenState &state, Log &log) : MainScreenPimpGroup(state), m_log(log) {}
    void stopPimpAnimation() override { m_log.calls << q("pimp.stop"); }

private:
    Log &m_log;
};

// The shared effect, running; its stop and its wait are logged.
class OffMagicZone : public ZelvaneMagicZoneController {
public:
    explicit OffMagicZone(Log &log) : m_log(log) {}
    // Runs on one lamp of its own.
    void run()
    {
        auto lamp = std::make_shared<LightItem>();
        lamp->name = q("L");
        lamp->id = q("1");
        // The group refers to the lamp by its name, "L", and not by its id, "1"; the two strings
        // in the group and the lamp must stay equal.
        start(std::make_shared<GroupItem>(q("G"), true, QStringList{q("L")}), ZelvaneEffectLights(LightList{lamp}), q("test"));
    }
    void stop(const QString &reason) override
    {
        // Logged before the real stop, so the entry marks when the stop was asked for. The base
        // call is still needed: without it the effect would go on running and isRunning() would
        // stay true.
        m_log.calls << q("effect.stop:") + reason;
        ZelvaneMagicZoneController::stop(reason);
    }

private:
    Log &m_log;
};

class GeneralOffTest : public ZelvaneTest {
protected:
    void SetUp() override
    {
        ZelvaneTest::SetUp();
        clock = &installManualClock();
        // The program owns the controller and hands it back as its base type; the cast holds
        // because the object was created as an OffMagicZone in this very statement.
        zone = &static_cast<OffMagicZone &>(
            program().install<ZelvaneMagicZoneController>(std::make_unique<OffMagicZone>(log)));
        MainScreenGroupMakers makers;
        // The raw pointer is taken before ownership moves to the caller, and gives the tests a
        // handle on the fake inside the state.
        makers.ambiances = [this](MainScreenState &s) {
            auto group = std::make_unique<OffAmbiances>(s, log);
            ambiances = group.get();
            return group;
        };
        makers.disco = [this](MainScreenState &s) {
            auto group = std::make_unique<OffDisco>(s, log);
            disco = group.get();
            return group;
        };
        makers.automation = [this](MainScreenState &s) { return std::make_unique<OffAutomation>(s, log); };
        makers.pimp = [this](MainScreenState &s) { return std::make_unique<OffPimp>(s, log); };
        // Has to come before the state is built, or the state would not get these fakes and the
        // pointers to them would stay null.
        zelvaneInstallMainScreenGroups(makers);
        state = std::make_unique<MainScreenState>();
        // A stored bridge, so that the effect's start keeps it running (its
        // frames are never due: the clock does not reach them).
        zelvanePrefs().setString(q("zelvane_bridge_ip"), q("192.168.77.250"));
        zelvanePrefs().setString(q("zelvane_application_key"), q("cle-de-test"));
    }
    // Drives the asynchronous OFF to its end, so the tests can check the result on the next line.
    void off(const char *reason)
    {
        bool done = false;
        // The lambda is a coroutine and captures nothing: the closure is a temporary that dies
        // with this statement, while parameters live on in the coroutine's frame.
        [](MainScreenState &state, QString reason, bool &done) -> QCoro::Task<> {
            HueGeneralOffOptions options;
            options.reason = reason;
            co_await state.stopAllRunningLightProcesses(options);
            done = true;
        }(*state, q(reason), done);
        ASSERT_TRUE(waitUntil([&] {
            processPendingEvents();
            // Pending events go first, so the coroutine can reach its next wait. Time then moves
            // by 25 ms, and only if something waits on the clock; an OFF with nothing to wait for
            // takes no clock time.
            if (!done && clock->sleepers() > 0)
                clock->advance(25);
            return done;
        }));
    }

    ManualClock *clock = nullptr;
    // Declared before the state and so destroyed after it, since the state's groups keep
    // references to this log.
    Log log;
    OffMagicZone *zone = nullptr;
    OffAmbiances *ambiances = nullptr;
    OffDisco *disco = nullptr;
    std::unique_ptr<MainScreenState> state;
};

TEST_F(GeneralOffTest, StopsEverythingInOrderAndWaitsForTheBeatInFlight)
{
    zone->run();
    ASSERT_TRUE(zone->isRunning());
    // Drops whatever starting the effect may have logged, leaving only the entries of the OFF.
    log.calls.clear();
    state->effects.activeAmbiance = std::make_shared<AmbianceItem>(q("Chambre"), 0, std::vector<ArgbColor>{ArgbColor(0xFFFF0000)});
    state->effects.discoRunning = true;
    state->currentState.modeLabel = q("MAGIC ZONE");
    state->currentTargetLabel = q("Salon");
    // Both counters are read beforehand because the checks are relative: exactly one step up, so a
    // second bump in the same OFF would fail.
    const int64_t generation = state->effects.automationGeneration;
    const int64_t offRevision = hueOffRevision();
    disco->beatInFlight = true;
    // The beat ends 100 ms later.
    const int64_t start = clock->monotonicMillis();
    // Due after four of the 25 ms steps made by off(), so the wait has to poll across several of
    // them.
    auto ends = clock->startTimer(100, [this] { disco->beatInFlight = false; });
    off("off général");
    QStringList calls; // the beat is asked for at each step of the wait: once here
    // Folds only consecutive polls: pimp.stop, inFlight, inFlight, pimp.stop becomes pimp.stop,
    // inFlight, pimp.stop. Any other repeated call is kept and would break the comparison below.
    for (const QString &call : log.calls)
        if (calls.isEmpty() || call != calls.last() || call != q("disco.inFlight"))
            calls << call;
    // The colour-theme animation is stopped twice, once before the wait for the beat and once
    // after it.
    EXPECT_EQ(calls, (QStringList{q("effect.stop:off général"), q("auto.manualOff"), q("disco.stopAudio"),
                                  q("disco.beatTimers"), q("hybrid.stop:off général:quiet"), q("pimp.stop"),
                                  q("disco.inFlight"), q("pimp.stop")}));
    EXPECT_GE(clock->monotonicMillis() - start, 100) << "it waited for the beat in flight";
    EXPECT_EQ(state->effects.automationGeneration, generation + 1);
    EXPECT_EQ(hueOffRevision(), offRevision + 1);
    EXPECT_FALSE(zone->isRunning());
    // The disco fake only logs its calls, so this flag is not cleared by it but elsewhere in the
    // OFF.
    EXPECT_FALSE(state->effects.discoRunning);
    EXPECT_EQ(state->effects.activeAmbiance, nullptr);
    EXPECT_EQ(state->currentState.modeLabel, q("Normal"));
    EXPECT_FALSE(state->currentTargetLabel.has_value());
    EXPECT_FALSE(state->hasRunningLightProcess());
}

// The two calls differ only in their reason text, which decides whether the automation hears of a
// manual OFF. The hybrid stop happens even with the first reason.
TEST_F(GeneralOffTest, ANewHybridAmbianceLeavesTheTimersAlone)
{
    off("nouvelle HYBRID AMBY");
    EXPECT_FALSE(log.calls.contains(q("auto.manualOff")));
    EXPECT_TRUE(log.calls.contains(q("hybrid.stop:nouvelle HYBRID AMBY:quiet")));
    log.calls.clear();
    // The counterpart: a reason that merely mentions an ambiance still counts as a manual OFF.
    off("STOP général depuis ambiance active");
    EXPECT_TRUE(log.calls.contains(q("auto.manualOff")));
}

TEST_F(GeneralOffTest, WhatCountsAsARunningLightProcess)
{
    EXPECT_FALSE(state->hasRunningLightProcess());
    struct Row {
        const char *name;
        std::function<void()> set;
        bool running;
    };
    // Each row switches on one source from an idle state, so its result depends on that source
    // alone.
    const Row rows[] = {
        {"the shared effect", [this] { zone->run(); }, true},
        {"a hybrid zone engine", [this] { ambiances->enginesRunning = true; }, true},
        {"a hybrid preset", [this] { state->effects.hasActiveHybridPreset = true; }, true},
        {"a disco show", [this] { state->effects.discoRunning = true; }, true},
        {"an audio preview only",
         [this] {
             // The preview flag outweighs the running flag: with both set the answer is false,
             // while discoRunning alone, two rows up, gives true.
             state->effects.discoRunning = true;
             state->effects.discoPreview = true;
         },
         false},
        {"the disco's beat timer", [this] { state->effects.discoBeatTimerActive = true; }, true},
        {"the colour-theme animation", [this] { state->theme.pimpAnimating = true; }, true},
        {"an active ambiance",
         [this] { state->effects.activeAmbiance = std::make_shared<AmbianceItem>(q("A"), 0, std::vector<ArgbColor>{}); },
         true},
        {"a mode label", [this] { state->currentState.modeLabel = q("DISCO"); }, true},
    };
    for (const Row &row : rows) {
        row.set();
        EXPECT_EQ(state->hasRunningLightProcess(), row.running) << row.name;
        // Everything is reset after each row, whichever source it set, so a new row with a new
        // source needs its reset added here.
        zone->stop(q("test"));
        ambiances->enginesRunning = false;
        state->effects.hasActiveHybridPreset = false;
        state->effects.discoRunning = false;
        state->effects.discoPreview = false;
        state->effects.discoBeatTimerActive = false;
        state->effects.activeAmbiance.reset();
        state->theme.pimpAnimating = false;
        state->currentState.modeLabel = q("Normal");
        // An assertion that ends the test, because a leftover source would let later rows pass for
        // the wrong reason.
        ASSERT_FALSE(state->hasRunningLightProcess()) << row.name;
    }
}

} // namespace
