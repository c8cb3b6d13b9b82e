// Running a HYBRID AMBY preset: the first colour of each lamp of a zone and
// the paced retries of a refused colour.
#include "ambiances/hybrid_run.h"
#include "link/color_conversions.h"
#include "support/manual_clock.h"
#include "support/zelvane_test.h"

#include <QColor>

namespace {

// Checks three pieces of the preset logic without a bridge: the starting lamp colours, the retry
// loop and the naming of copies. The colour and name tests are tables of inputs and expected
// results. The retry test drives a coroutine by hand: it moves the manual clock installed in
// SetUp, lets pending events run, and compares the recorded attempt times with the expected ones.
QString q(const char *text) { return QString::fromUtf8(text); }

class HybridRunTest : public ZelvaneTest {
protected:
    void SetUp() override
    {
        ZelvaneTest::SetUp();
        clock = &installManualClock();
    }
    ManualClock *clock = nullptr;
};

// The first colours of a zone of `count` lamps, as the hues they were made
// from: each must be exactly the colour of that whole hue.
QList<int> hues(const HybridAmbyZone &zone, int count)
{
    QList<int> result;
    for (int i = 0; i < count; ++i) {
        const ArgbColor color = zelvaneHybridInitialColor(zone, i, count);
        int hue = -1;
        // Stops at the first match and leaves -1 when no whole hue fits. Qt's own reading of the
        // hue is a second check: comparing with zelvaneColorFromHsv alone would also pass if that
        // conversion were wrong.
        for (int h = 0; h < 360 && hue < 0; ++h)
            if (zelvaneColorFromHsv(h, 0.88, 1.0).argb == color.argb
                && std::abs(QColor::fromRgba(color.argb).hsvHue() - h) <= 1)
                hue = h;
        result << hue;
    }
    return result;
}

TEST_F(HybridRunTest, FirstColoursFanOutAroundTheZoneColourByMode)
{
    HybridAmbyZone zone;
    zone.targetType = HybridAmbyTargetType::group;
    zone.targetName = q("Salon");
    zone.colorSlider = 0.5;
    struct Case {
        HybridAmbyMode mode;
        int count;
        QList<int> expected;
    };
    // Slider 0.5 puts the centre at 180. With three lamps, magicZone sets them 60 degrees apart
    // and magicHueOne 9, the middle lamp on the centre.
    const Case cases[] = {
        {HybridAmbyMode::magicZone, 3, {120, 180, 240}},
        {HybridAmbyMode::magicHueOne, 3, {171, 180, 189}},
        {HybridAmbyMode::magicZone, 1, {180}},
        {HybridAmbyMode::multiMagicOne, 3, {180, 180, 180}},
        {HybridAmbyMode::fixedColor, 2, {180, 180}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(hues(zone.copyWith({.mode = c.mode}), c.count), c.expected) << int(c.mode);
    // Slider 0.0 centres the fan on 0, so the first lamp, at -60, must come out as 300.
    EXPECT_EQ(hues(zone.copyWith({.mode = HybridAmbyMode::magicZone, .colorSlider = 0.0}), 3), (QList<int>{300, 0, 60}))
        << "the fan wraps around the circle";
    const QColor first = QColor::fromRgba(zelvaneHybridInitialColor(zone.copyWith({.mode = HybridAmbyMode::magicZone}), 0, 3).argb);
    EXPECT_EQ(first.alpha(), 255);
    EXPECT_NEAR(first.hsvSaturationF(), 0.88, 0.01);
    EXPECT_EQ(first.value(), 255);
}

struct RetryRun {
    QList<int64_t> attemptsAt; // monotonic ms of each attempt
    std::optional<bool> result;
};

QCoro::Task<> retry(RetryRun &run, ManualClock &clock, int refusals)
{
    run.result = co_await zelvaneRetryHybridColor([&run, &clock, refusals]() -> QCoro::Task<bool> {
        run.attemptsAt << clock.monotonicMillis();
        // The attempt is recorded before this test: with 2 refusals, sizes 1 and 2 give false and
        // size 3 gives true.
        co_return run.attemptsAt.size() > refusals;
    });
}

TEST_F(HybridRunTest, ARefusedColourIsTriedThreeTimes180msApart)
{
    struct Case {
        int refusals;
        int attempts;
        bool result;
    };
    for (const Case c : {Case{0, 1, true}, Case{1, 2, true}, Case{2, 3, true}, Case{3, 3, false}, Case{9, 3, false}}) {
        RetryRun run;
        const int64_t start = clock->monotonicMillis();
        QCoro::Task<> task = retry(run, *clock, c.refusals);
        // Steps of 90 ms, half a pause, would expose an attempt made too early. Eight of them
        // cover 720 ms, twice the 360 that three attempts need.
        for (int step = 0; step < 8 && !run.result; ++step) {
            processPendingEvents();
            if (!run.result) {
                clock->advance(90);
                processPendingEvents();
            }
        }
        ASSERT_TRUE(run.result) << c.refusals;
        EXPECT_EQ(*run.result, c.result) << c.refusals;
        ASSERT_EQ(run.attemptsAt.size(), c.attempts) << c.refusals;
        for (int i = 0; i < run.attemptsAt.size(); ++i)
            EXPECT_EQ(run.attemptsAt[i] - start, 180 * i) << c.refusals << " attempt " << i;
        const int64_t end = clock->monotonicMillis();
        // Far longer than one pause, so a fourth attempt still waiting on the clock would show up
        // in the count.
        clock->advance(1000);
        processPendingEvents();
        EXPECT_EQ(run.attemptsAt.size(), c.attempts) << "nothing after the result";
        // One spare step is allowed; a further 180 ms pause would end at 540 and fail.
        EXPECT_LE(end - start, 360 + 90) << "no pause after the third refusal";
    }
}

TEST_F(HybridRunTest, ACopyTakesTheFirstFreeCopyName)
{
    auto presets = [](QStringList names) {
        HybridAmbyPresetList list;
        for (const QString &name : names)
            list.push_back(std::make_shared<const HybridAmbyPreset>(HybridAmbyPreset{q("h"), name, {}}));
        return list;
    };
    struct Case {
        QStringList existing;
        const char *expected;
    };
    // A gap in the numbering is filled first, so "copie 2" is chosen although "copie 3" exists.
    // Names differing in case or by a trailing space do not count as taken.
    const Case cases[] = {
        {{q("Nuit")}, "Nuit (copie)"},
        {{q("Nuit"), q("Nuit (copie)"), q("Nuit (copie 2)")}, "Nuit (copie 3)"},
        {{q("Nuit (copie)"), q("Nuit (copie 3)")}, "Nuit (copie 2)"},
        {{q("nuit (copie)"), q("Nuit (copie) ")}, "Nuit (copie)"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(zelvaneHybridCopyName(q("Nuit"), presets(c.existing)), q(c.expected)) << c.existing.join(q(", ")).toStdString();
}

} // namespace
