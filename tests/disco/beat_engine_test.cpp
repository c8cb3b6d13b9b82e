// The beat engine with a recording send on the manual clock: which lights a
// beat takes, in which order its commands go, what they carry, and how a
// failed command or a cancel ends the beat.
#include "base/random.h"
#include "disco/rest_disco_engine.h"
#include "support/manual_clock.h"
#include "support/record_printers.h"
#include "support/zelvane_test.h"

#include <QStringList>
#include <limits>
#include <random>

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

QString q(const char *text) { return QString::fromUtf8(text); }

// Makes the random choices repeat from run to run. The standard fixes the sequence of mt19937 but
// not that of the distributions, so the same seed can give other choices with another standard
// library.
class SeededRandom : public RandomSource {
public:
    explicit SeededRandom(uint32_t seed) : m_gen(seed) {}
    int64_t bounded(int64_t bound) override
    {
        // uniform_int_distribution needs its lower bound not to exceed the upper one, so an empty
        // range returns 0 before it is built.
        return bound <= 0 ? 0 : std::uniform_int_distribution<int64_t>(0, bound - 1)(m_gen);
    }
    double unit() override { return std::uniform_real_distribution<double>(0, 1)(m_gen); }

private:
    std::mt19937 m_gen;
};

// A type of its own, so that runBeat catches only the failures a test provokes; any other
// exception leaves the beat unfinished and fails the test.
class SendFailed : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct Sent {
    QString id;
    RestDiscoFrame frame;
    int64_t atMs;
};

class BeatEngineTest : public ZelvaneTest {
protected:
    void SetUp() override
    {
        ZelvaneTest::SetUp();
        clock = &installManualClock();
        zelvaneInstallRandom(std::make_unique<SeededRandom>(11));
    }

    // Records every frame at its time; `onSend` may throw or act meanwhile.
    RestDiscoEngine::Send recorder()
    {
        return [this](QString id, RestDiscoFrame frame, std::function<bool()>) -> QCoro::Task<> {
            // Recorded before onSend runs, so a command that fails or cancels still appears in the
            // list, and onSend sees its own command counted in sent.size().
            sent.push_back({id, frame, clock->monotonicMillis()});
            if (onSend)
                onSend(id, frame);
            // Makes the lambda a coroutine, so an exception from onSend reaches the engine when it
            // awaits the task and not at the call itself.
            co_return;
        };
    }

    // result means something only when done is set and threw is not: after a throw it keeps its
    // initial false.
    struct Outcome {
        bool done = false;
        bool result = false;
        bool threw = false;
    };
    // Runs one beat to its end, moving the clock whenever it waits.
    Outcome runBeat(const RestDiscoSettings &settings, const QStringList &ids, int64_t nowMs = -1)
    {
        auto outcome = std::make_shared<Outcome>();
        origin = clock->monotonicMillis();
        // The beat's own time can differ from the clock. A test that passes nowMs can space its
        // beats 2000 ms apart without moving the clock that far; the waits within a beat still use
        // the clock.
        const int64_t now = nowMs >= 0 ? nowMs : clock->monotonicMillis();
        // The record and the task are parameters, so they live in the coroutine's frame after this
        // temporary lambda is gone.
        [](std::shared_ptr<Outcome> out, QCoro::Task<bool> beat) -> QCoro::Task<> {
            try {
                out->result = co_await std::move(beat);
            } catch (const SendFailed &) {
                out->threw = true;
            }
            out->done = true;
        }(outcome, engine.beat(now, recorder(), settings, ids, [this] { return valid; }));
        // The clock moves by 1 ms at a time, and only while something sleeps on it, so each
        // command is recorded at its exact time. The guard ends the loop for a beat that never
        // finishes, and the check after it reports that.
        for (int guard = 0; !outcome->done && guard < 100000; ++guard) {
            processPendingEvents();
            if (!outcome->done && clock->sleepers() > 0)
                clock->advance(1);
        }
        EXPECT_TRUE(outcome->done);
        return *outcome;
    }
    QStringList onIds() const
    {
        QStringList ids;
        // The brightness limit separates flashes from off frames that keep some light: those stay
        // on, but at 20 or 30 in these tests.
        for (const Sent &s : sent)
            if (s.frame.on && s.frame.brightness >= 50)
                ids << s.id;
        return ids;
    }
    QStringList order() const
    {
        // One entry reads id, sign, time: "3-400" is the off frame of light 3, 400 ms after the
        // last runBeat started.
        QStringList out;
        for (const Sent &s : sent)
            out << s.id + (s.frame.on && s.frame.brightness >= 50 ? q("+") : q("-")) + QString::number(s.atMs - origin);
        return out;
    }

    ManualClock *clock = nullptr;
    RestDiscoEngine engine;
    // runBeat adds to this list and does not empty it, so a test clears it when it wants one beat
    // alone.
    std::vector<Sent> sent;
    std::function<void(const QString &, const RestDiscoFrame &)> onSend;
    bool valid = true;
    int64_t origin = 0; // when the last beat started
};

TEST_F(BeatEngineTest, ChunksOfTwoFlashThenGoDownAfterTheOnTime)
{
    RestDiscoSettings settings; // classic, 120 bpm: period 500, on-time 200
    const Outcome outcome = runBeat(settings, {q("1"), q("2"), q("3")});
    EXPECT_TRUE(outcome.result);
    // Lights 1 and 2 form the first chunk and go down at 200; light 3 starts at that same moment,
    // without a pause, and goes down at 400.
    EXPECT_EQ(order(), (QStringList{q("1+0"), q("2+0"), q("1-200"), q("2-200"), q("3+200"), q("3-400")}));
    ASSERT_EQ(sent.size(), 6u);
    EXPECT_EQ(sent[0].frame.color, 0x00F5F5);
    EXPECT_EQ(sent[1].frame.color, 0xFF1493);
    EXPECT_EQ(sent[2].frame.color, sent[0].frame.color) << "the off frame keeps the flash colour";
    EXPECT_FALSE(sent[2].frame.on);
    EXPECT_EQ(sent[2].frame.brightness, 0);
    EXPECT_EQ(sent[0].frame.transitionTime, 0);
    EXPECT_EQ(engine.beatIndex(), 1);
    EXPECT_FALSE(engine.busy());
    EXPECT_FALSE(engine.inFlight());

    // On-time: half the period at most, 40 ms at least.
    struct Case {
        double bpm, speed, flashOnMs;
        int64_t onTime;
    };
    // 360 bpm at speed 5 gives 120, half of 240 ms. 40 bpm gives 500, half of 1000 and not of its
    // own 1500, so a slow tempo is held at a period of 1000 ms. A NaN flash time falls back to
    // 200, and a NaN tempo to the period of 500, whose half caps the 900.
    for (const Case c : {Case{360, 5, 200, 120}, {120, 1, 10, 40}, {40, 1, 900, 500}, {120, 1, 333.4, 250}, {120, 1, kNaN, 200}, {kNaN, 1, 900, 250}}) {
        sent.clear();
        settings.bpm = c.bpm;
        settings.speed = c.speed;
        settings.flashOnMs = c.flashOnMs;
        const int64_t start = clock->monotonicMillis();
        runBeat(settings, {q("1")});
        ASSERT_EQ(sent.size(), 2u);
        EXPECT_EQ(sent[1].atMs - start, c.onTime) << c.bpm << " bpm, flash " << c.flashOnMs;
    }
}

TEST_F(BeatEngineTest, ChillWalksTheTargetsInBatchesAndKeepsItsPeriod)
{
    RestDiscoSettings settings;
    settings.mode = q("chill");
    // A share of 0.4 of five lights is two per beat. The walk wraps round, so the third beat takes
    // lights 5 and 1.
    settings.lampBatch = 0.4;
    settings.smooth = 3;
    const QStringList ids{q("1"), q("2"), q("3"), q("4"), q("5")};
    QStringList batches;
    for (int beat = 0; beat < 4; ++beat) {
        sent.clear();
        EXPECT_TRUE(runBeat(settings, ids, beat * 2000).result);
        batches << onIds().join(QLatin1Char(','));
        for (const Sent &s : sent) {
            EXPECT_TRUE(s.frame.on) << "no off frame in the chill mode";
            EXPECT_EQ(s.frame.transitionTime, 6) << "the transition stays within 6..10";
        }
    }
    EXPECT_EQ(batches, (QStringList{q("1,2"), q("3,4"), q("5,1"), q("2,3")}));
    // Four beats took eight lights, and 8 modulo 5 leaves the cursor at 3, which is light 4.
    EXPECT_EQ(engine.cursor(), 3);

    sent.clear();
    // The last beat ran at 6000, so 7999 is 1 ms too early and 8000 is accepted below.
    EXPECT_FALSE(runBeat(settings, ids, 3 * 2000 + 1999).result) << "closer than the chill period";
    EXPECT_TRUE(sent.empty());
    EXPECT_EQ(engine.cursor(), 3) << "a skipped beat changes nothing";
    EXPECT_EQ(engine.beatIndex(), 4);
    EXPECT_TRUE(runBeat(settings, ids, 4 * 2000).result);

    engine.cancel();
    EXPECT_EQ(engine.cursor(), 0);
    EXPECT_FALSE(engine.lastBeatMs());
    sent.clear();
    // Only 10 ms after the beat at 8000, so it would be skipped if the cancel had not cleared the
    // time of the last beat.
    EXPECT_TRUE(runBeat(settings, ids, 4 * 2000 + 10).result) << "after a cancel the period starts again";
    EXPECT_EQ(onIds(), (QStringList{q("1"), q("2")}));
}

TEST_F(BeatEngineTest, RandomMovementTakesOneLightNeverTheSameTwiceWhenItCan)
{
    RestDiscoSettings settings;
    settings.movement = q("random");
    for (int beat = 0; beat < 5; ++beat)
        runBeat(settings, {q("7")});
    // With a single target the rule against repeats has to give way, or the second beat would have
    // nothing to light.
    EXPECT_EQ(onIds(), QStringList(5, q("7")));

    sent.clear();
    engine.cancel();
    for (int beat = 0; beat < 6; ++beat)
        runBeat(settings, {q("1"), q("2")});
    const QStringList two = onIds();
    ASSERT_EQ(two.size(), 6);
    // With two lights, avoiding the last one leaves a single choice, so they must alternate
    // whatever the random source returns.
    for (qsizetype i = 1; i < two.size(); ++i)
        EXPECT_NE(two[i], two[i - 1]) << "beat " << i;
}

TEST_F(BeatEngineTest, AlternateLightsEachListInTurn)
{
    RestDiscoSettings settings;
    settings.movement = q("alternate");
    settings.movementGroups = {{q("1"), q("2"), q("9"), q("1")}, {q("3")}};
    QStringList beats;
    for (int beat = 0; beat < 4; ++beat) {
        sent.clear();
        runBeat(settings, {q("1"), q("2"), q("3")});
        beats << onIds().join(QLatin1Char(','));
    }
    EXPECT_EQ(beats, (QStringList{q("1,2"), q("3"), q("1,2"), q("3")}))
        << "ids outside the targets and repeats are left out";

    settings.movementGroups = {{q("9")}, {q("3")}};
    sent.clear();
    // Puts the beat index back to 0 so that the first list is next. Its only id is not a target,
    // so nothing remains of it, and the skipped beat leaves the index where it was.
    engine.cancel();
    EXPECT_FALSE(runBeat(settings, {q("1"), q("2"), q("3")}).result) << "an empty list skips the beat";
    EXPECT_EQ(engine.beatIndex(), 0);
}

TEST_F(BeatEngineTest, FloorAndFireKeepSomeLightBetweenFlashes)
{
    struct Case {
        const char *mode;
        double floor;
        double brightness;
        bool offOn;
        // The floor is a share of the brightness: 0.2 of 100 is 20, and 0.25 of 80 is 20. In
        // classic mode 0.9 is held at 30, and a floor of 0 turns the light off, while fire still
        // keeps 20.
        double offBrightness;
    };
    for (const Case c : {Case{"classic", 0.2, 100, true, 20}, {"classic", 0.9, 100, true, 30},
                         {"fire", 0, 100, true, 20}, {"fire", 0.25, 80, true, 20}, {"classic", 0, 100, false, 0}}) {
        sent.clear();
        RestDiscoSettings settings;
        settings.mode = q(c.mode);
        settings.floor = c.floor;
        settings.brightness = c.brightness;
        runBeat(settings, {q("1")});
        ASSERT_EQ(sent.size(), 2u);
        EXPECT_EQ(sent[1].frame.on, c.offOn) << c.mode << " floor " << c.floor;
        EXPECT_DOUBLE_EQ(sent[1].frame.brightness, c.offBrightness) << c.mode << " floor " << c.floor;
    }
}

TEST_F(BeatEngineTest, BurstRepeatsTheFlashOnAShareOfTheLights)
{
    RestDiscoSettings settings;
    settings.flashes = 3;
    // Half of two lights is one light for the repeats, and three flashes are the common one and
    // two more.
    settings.lampBatch = 0.5;
    runBeat(settings, {q("1"), q("2")});
    // One of the two lights flashes three times, 80 ms after each off frame.
    ASSERT_EQ(sent.size(), 8u);
    // The random source picks the light, so the test reads it from the record. Its off frame at
    // 200 leads to flashes at 280 and 560, each lasting 200 ms, which makes 2 + 2 + 4 = 8
    // commands.
    const QString repeated = sent[4].id;
    EXPECT_TRUE(repeated == q("1") || repeated == q("2"));
    EXPECT_EQ(order(), (QStringList{q("1+0"), q("2+0"), q("1-200"), q("2-200"), repeated + q("+280"),
                                    repeated + q("-480"), repeated + q("+560"), repeated + q("-760")}));
}

TEST_F(BeatEngineTest, ASendErrorStillBringsDownWhatWasLitThenIsThrown)
{
    onSend = [](const QString &id, const RestDiscoFrame &frame) {
        // The flash of light 2 is recorded before it fails. The engine still sends that light its
        // off frame, since a failed command may have reached it.
        if (id == q("2") && frame.on && frame.brightness > 0)
            throw SendFailed("refused");
    };
    const Outcome outcome = runBeat(RestDiscoSettings{}, {q("1"), q("2"), q("3"), q("4")});
    EXPECT_TRUE(outcome.threw);
    EXPECT_EQ(order(), (QStringList{q("1+0"), q("2+0"), q("1-0"), q("2-0")}))
        << "both lit lights get their off frame at once, the next chunk never starts";
    EXPECT_FALSE(engine.busy());
    EXPECT_FALSE(engine.inFlight());

    // An off frame that fails: the others still go, the error comes after.
    sent.clear();
    onSend = [](const QString &id, const RestDiscoFrame &frame) {
        if (id == q("1") && !frame.on)
            throw SendFailed("refused");
    };
    EXPECT_TRUE(runBeat(RestDiscoSettings{}, {q("1"), q("2"), q("3")}).threw);
    // Light 2 goes down although the off frame of light 1 failed before it, and light 3, in the
    // next chunk, is not started.
    EXPECT_EQ(order(), (QStringList{q("1+0"), q("2+0"), q("1-200"), q("2-200")}));
}

TEST_F(BeatEngineTest, CancelStopsTheBeatBeforeItsNextCommand)
{
    struct Case {
        const char *why;
        int cancelAfter; // commands sent before the cancel
        // No off frame is added after a cancel: lights already lit get no further command from
        // this beat.
        QStringList expected;
    };
    const Case cases[] = {
        {"after the first flash", 1, {q("1+0")}},
        {"during the on-time", 2, {q("1+0"), q("2+0")}},
        {"between two off frames", 3, {q("1+0"), q("2+0"), q("1-200")}},
    };
    for (const Case &c : cases) {
        sent.clear();
        engine.cancel();
        // c is captured by copy because onSend outlives the pass of the loop that set it.
        onSend = [this, c](const QString &, const RestDiscoFrame &) {
            if (int(sent.size()) == c.cancelAfter)
                engine.cancel();
        };
        const Outcome outcome = runBeat(RestDiscoSettings{}, {q("1"), q("2"), q("3")});
        EXPECT_FALSE(outcome.result) << c.why;
        EXPECT_EQ(order(), c.expected) << c.why;
        EXPECT_FALSE(engine.busy()) << c.why;
        EXPECT_FALSE(engine.inFlight()) << c.why;
    }
    onSend = {};

    // The caller's check fails the same way.
    sent.clear();
    // The check turns false during the first command, so the beat stops before light 2 with no
    // exception and no off frame.
    onSend = [this](const QString &, const RestDiscoFrame &) { valid = false; };
    EXPECT_FALSE(runBeat(RestDiscoSettings{}, {q("1"), q("2")}).result);
    EXPECT_EQ(order(), QStringList{q("1+0")});
    valid = true;
}

TEST_F(BeatEngineTest, OneBeatAtATime)
{
    RestDiscoSettings settings;
    bool firstDone = false;
    // Starts the beat without waiting for it. It runs as far as its on-time, which lasts until the
    // clock moves, so the engine stays busy for the checks below. The flag is taken by reference
    // and outlives the beat, because the test waits for it.
    [](bool &done, QCoro::Task<bool> beat) -> QCoro::Task<> {
        co_await std::move(beat);
        done = true;
    }(firstDone, engine.beat(0, recorder(), settings, {q("1")}, [] { return true; }));
    ASSERT_TRUE(engine.busy());
    ASSERT_TRUE(engine.inFlight());
    EXPECT_FALSE(runTask(engine.beat(0, recorder(), settings, {q("2")}, [] { return true; })))
        << "a beat asked for while another runs is skipped";
    bool idle = false;
    // Waits on idle() while the beat still runs, so the wait has to be ended by the end of that
    // beat.
    [](bool &idle, QCoro::Task<> wait) -> QCoro::Task<> {
        co_await std::move(wait);
        idle = true;
    }(idle, engine.idle());
    clock->advance(200);
    ASSERT_TRUE(waitUntil([&] { return firstDone && idle; }));
    // runBeat was not used, so origin is still 0 and these are plain clock times. The skipped beat
    // sent nothing for light 2.
    EXPECT_EQ(order(), (QStringList{q("1+0"), q("1-200")}));
    EXPECT_FALSE(runTask(engine.beat(0, recorder(), settings, {}, [] { return true; }))) << "no target";
    EXPECT_FALSE(runTask(engine.beat(0, recorder(), settings, {q("1")}, [] { return false; }))) << "not valid";
}

} // namespace
