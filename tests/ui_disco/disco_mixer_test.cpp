// The disco's rhythm and light mixer through the program's window against
// the fake bridge and the manual clock: the speed by keys re-times a running
// manual show, TAP and AUTO, the values a synced favourite may bring, the
// disabled controls, the keyboard and the wheel, and pictures.
#include "disco/disco_mixer_widget.h"
#include "disco/disco_page.h"
#include "support/disco_window_fixture.h"
#include "widgets/hue_sliders_widget.h"
#include "widgets/zelvane_text_widget.h"

#include <QCursor>
#include <QDir>
#include <QScrollArea>
#include <QTest>
#include <QWheelEvent>

namespace {

QString q(const char *text) { return QString::fromUtf8(text); }

class DiscoMixerTest : public DiscoWindowTest {
protected:
    // The value text of the slider row holding `sliderName`.
    QString valueText(const char *sliderName)
    {
        // Relies on the slider being a direct child of its row. With any other parent the cast
        // gives null and the text is empty, which fails the comparison in the test.
        auto *row = qobject_cast<DiscoMixerSliderRow *>(find(q(sliderName))->parentWidget());
        return row ? row->valueText() : QString();
    }
};

TEST_F(DiscoMixerTest, SpeedByKeysRetimesTheRunningManualShow)
{
    ZELVANE_REQUIRE_TEST_NETWORK();
    open({1280, 720});
    // Manual rhythm is chosen before the start, so the beats come from the tempo and the manual
    // clock and need no sound.
    disco().update([&] { disco().discoManualRhythm = true; });
    settle();
    click("discoStartStopButton");
    ASSERT_TRUE(pumpUntil([&] { return showRuns(); }));
    advance(2000);
    settle();
    const QList<qint64> before = onTimes("1", 0);
    ASSERT_GE(before.size(), 3);
    // At 120 BPM a beat lasts 60000 / 120 = 500 ms. The last two beats are compared, when the show
    // has had time to become regular.
    EXPECT_NEAR(before.last() - before[before.size() - 2], 500, 30) << "120 BPM";

    // "Vitesse DISCO" from 1.0 to 2.0 by ten steps of the arrow key.
    auto *speed = find<ThinHueSlider>(q("discoSpeedSlider"));
    speed->setFocus(Qt::TabFocusReason);
    // Each key press moves the speed by 0.1, so ten of them double it.
    for (int i = 0; i < 10; ++i)
        QTest::keyClick(speed, Qt::Key_Right);
    settle();
    EXPECT_DOUBLE_EQ(disco().discoSpeed, 2.0);
    EXPECT_EQ(valueText("discoSpeedSlider"), q("x2.0"));
    const qint64 changedAt = clock->monotonicMillis();
    advance(2000);
    settle();
    QList<qint64> after;
    // The times count from 0 here, like the clock's own reading, so they can be compared with
    // `changedAt` to leave out the beats at the old speed.
    for (qint64 t : onTimes("1", 0))
        if (t > changedAt)
            after << t;
    // Fatal, because the interval below reads the second and third entries.
    ASSERT_GE(after.size(), 4);
    // 250 ms asked; the two lamps' flashes and their pacing make it longer.
    const qint64 period = after[2] - after[1];
    // The interval runs from the second beat to the third, since the first may still have been
    // scheduled at the old speed. The limit of 450 ms lies above the 250 asked and below the
    // former 500, so the old tempo can't pass.
    EXPECT_LT(period, 450) << "the chain follows the new speed";
    EXPECT_GE(after.size(), 2000 / 450) << "more beats than at 500 ms";
}

TEST_F(DiscoMixerTest, TapGivesTheTempoAndAutoPutsTheLightsBack)
{
    ZELVANE_REQUIRE_TEST_NETWORK();
    open({1280, 720});
    // Starts at 90, so the 120 read later can only come from the taps.
    disco().update([&] { disco().discoManualRhythm = true; disco().discoBpm = 90; });
    settle();
    click("discoStartStopButton");
    ASSERT_TRUE(pumpUntil([&] { return showRuns(); }));
    EXPECT_TRUE(find(q("discoBpmSlider"))->isEnabled()) << "the tempo slider works in MANUEL";
    // Four taps give three gaps of 500 ms, and 60000 / 500 = 120 BPM. The first tap has nothing to
    // wait for.
    for (int i = 0; i < 4; ++i) {
        if (i > 0)
            advance(500);
        click("discoTapButton");
    }
    EXPECT_EQ(valueText("discoBpmSlider"), q("120 BPM"));
    EXPECT_TRUE(find<DiscoChoiceButton>(q("disco-tempo-manual"))->isChosen());
    EXPECT_TRUE(disco().discoTapTempoSet);

    // The tempo slider forgets the taps.
    auto *bpm = find<ThinHueSlider>(q("discoBpmSlider"));
    bpm->setFocus(Qt::TabFocusReason);
    QTest::keyClick(bpm, Qt::Key_Right);
    settle();
    // One key step is 1 BPM, from the tapped 120 to 121.
    EXPECT_DOUBLE_EQ(disco().discoBpm, 121);
    EXPECT_FALSE(disco().discoTapTempoSet);
    EXPECT_TRUE(disco().discoTapTimes.isEmpty());

    // AUTO: the show stops, the lamps get their states back, then the sound drives it.
    const qsizetype puts = allPuts().size();
    click("disco-tempo-auto");
    // The change to AUTO isn't finished when the click returns: the mode flips and the pending
    // work ends later, so both are awaited before the requests are counted.
    ASSERT_TRUE(pumpUntil([&] { return ops().pendingWork().isReady() && !disco().discoManualRhythm; }));
    settle();
    EXPECT_GT(allPuts().size(), puts);
    EXPECT_TRUE(find<DiscoChoiceButton>(q("disco-tempo-auto"))->isChosen());
    EXPECT_FALSE(find(q("discoBpmSlider"))->isEnabled()) << "no manual tempo in AUTO";
    // Unlike the slider, TAP stays available in AUTO.
    EXPECT_TRUE(find(q("discoTapButton"))->isEnabled());
}

TEST_F(DiscoMixerTest, ASyncedFavouriteOutOfRangeIsShownAndNotWrittenBack)
{
    ZELVANE_REQUIRE_TEST_NETWORK();
    open({1280, 720});
    // Every value but the last lies outside what the controls can show, as data that never went
    // through the sliders may.
    auto favorite = std::make_shared<DiscoFavorite>();
    *favorite = DiscoFavorite{.name = q("Nuit"), .bpm = 40, .speed = -3, .brightness = 1e300, .lampBatch = 0.985};
    ops().applyDiscoFavorite(favorite);
    settle();
    EXPECT_EQ(valueText("discoBpmSlider"), q("40 BPM"));
    // The slider stops at its lower end, position 0, which stands for 60 BPM, while the text
    // beside it gives the true 40.
    EXPECT_EQ(find<ThinHueSlider>(q("discoBpmSlider"))->value(), 0) << "the slider rests at 60";
    EXPECT_EQ(valueText("discoSpeedSlider"), q("x-3.0"));
    EXPECT_EQ(valueText("discoBrightnessSlider"), q("1e+300%"));
    // A share of 0.985 is 98.5 percent, shown rounded up.
    EXPECT_EQ(valueText("discoLampBatchSlider"), q("99%"));
    for (const char *name : {"discoSpeedButton-NORMAL", "discoSpeedButton-SPEED", "discoSpeedButton-MAX"})
        EXPECT_FALSE(find<DiscoChoiceButton>(q(name))->isChosen()) << name;
    // Showing the values wrote nothing back.
    EXPECT_DOUBLE_EQ(disco().discoBpm, 40);
    EXPECT_DOUBLE_EQ(disco().discoSpeed, -3);
    EXPECT_DOUBLE_EQ(disco().discoBrightness, 1e300);
    // The column keeps its width.
    EXPECT_LE(find(q("discoMixer"))->width(), find(q("discoBpmMicroPanel"))->width());
}

TEST_F(DiscoMixerTest, DisabledChoicesKeepTheirStoredValues)
{
    ZELVANE_REQUIRE_TEST_NETWORK();
    open({1280, 720});
    // One target only: ALTERNANCE cannot apply, ENSEMBLE shows as current.
    disco().update([&] { disco().discoMovement = q("alternate"); });
    settle();
    EXPECT_TRUE(find<DiscoChoiceButton>(q("disco-choice-together"))->isChosen());
    EXPECT_FALSE(find(q("disco-choice-alternate"))->isEnabled());
    // Only the display falls back to ENSEMBLE; the stored choice is left as it was.
    EXPECT_EQ(disco().discoMovement, q("alternate"));

    // Chill: the flashes buttons are off and say why.
    disco().update([&] { disco().discoFlashes = 2; });
    model().effects.update([&] { model().effects.discoMode = q("chill"); });
    settle();
    for (const char *name : {"disco-burst-1", "disco-burst-2", "disco-burst-3"})
        EXPECT_FALSE(find(q(name))->isEnabled()) << name;
    EXPECT_EQ(find<ZelvaneText>(q("discoBurstHelp"))->sourceText(),
              q("CHILL ZEN garde ses fondus. Ce réglage agit dans les autres modes."));
    EXPECT_EQ(disco().discoFlashes, 2);
    // Leaving chill enables the buttons again. The stored 2 went through the disabled phase
    // untouched, so the 3 below comes from the click.
    model().effects.update([&] { model().effects.discoMode = q("party"); });
    settle();
    click("disco-burst-3");
    EXPECT_EQ(disco().discoFlashes, 3);
    EXPECT_TRUE(find<DiscoChoiceButton>(q("disco-burst-3"))->isChosen());

    // The same band again still starts the detection over.
    disco().discoPulseDetector.firstSampleMs = 1000;
    // The detector is given values by hand so that a reset can be seen: without it the first
    // sample time would still be set and the level still 0.5.
    disco().discoPulseDetector.avgLevel = 0.5;
    click("disco-choice-mix");
    EXPECT_EQ(disco().discoAttackMode, q("mix"));
    EXPECT_FALSE(disco().discoPulseDetector.firstSampleMs.has_value());
    EXPECT_EQ(disco().discoPulseDetector.avgLevel, 0);

    // A speed button sets its speed.
    click("discoSpeedButton-MAX");
    EXPECT_DOUBLE_EQ(disco().discoSpeed, 5);
    EXPECT_EQ(valueText("discoSpeedSlider"), q("x5.0"));
}

TEST_F(DiscoMixerTest, KeyboardReachesEveryControlAndTheWheelNeedsTheFocus)
{
    ZELVANE_REQUIRE_TEST_NETWORK();
    open({1280, 720});
    auto *mixer = find(q("discoMixer"));
    QWidget *first = find(q("disco-tempo-auto"));
    first->setFocus(Qt::TabFocusReason);
    QSet<QWidget *> reached;
    // Qt's focus chain is a ring, so the walk ends on coming back to `first`; the cap on the set
    // is a second way out. Only widgets that Tab would stop at are collected: visible, enabled and
    // accepting Tab focus.
    for (QWidget *w = first; w && reached.size() < 400; w = w->nextInFocusChain()) {
        if (w->isVisible() && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus))
            reached.insert(w);
        if (w->nextInFocusChain() == first)
            break;
    }
    int controls = 0;
    // Looks at the buttons and sliders from the other side, through the widget tree, so an enabled
    // control left out of the focus chain is noticed. Disabled ones are passed over, as Tab passes
    // over them.
    for (QWidget *w : mixer->findChildren<QWidget *>()) {
        if (!qobject_cast<QAbstractButton *>(w) && !qobject_cast<QSlider *>(w))
            continue;
        if (!w->isEnabled())
            continue;
        ++controls;
        EXPECT_TRUE(reached.contains(w)) << w->objectName().toStdString();
    }
    // Keeps the loop from passing with nothing checked, for instance if the search found no
    // controls.
    EXPECT_GE(controls, 20);

    // Space and Return run a button.
    auto *max = find(q("discoSpeedButton-MAX"));
    max->setFocus(Qt::TabFocusReason);
    QTest::keyClick(max, Qt::Key_Return);
    settle();
    EXPECT_DOUBLE_EQ(disco().discoSpeed, 5);
    auto *normal = find(q("discoSpeedButton-NORMAL"));
    normal->setFocus(Qt::TabFocusReason);
    QTest::keyClick(normal, Qt::Key_Space);
    settle();
    EXPECT_DOUBLE_EQ(disco().discoSpeed, 1);

    // The wheel over a slider without the focus changes nothing.
    auto *brightness = find<ThinHueSlider>(q("discoBrightnessSlider"));
    // The focus is put on another control first, since the slider must be without it for the check
    // to mean anything.
    find(q("disco-tempo-auto"))->setFocus(Qt::TabFocusReason);
    const QPointF at(brightness->width() / 2.0, brightness->height() / 2.0);
    // A delta of -120 is one notch of a usual wheel, turned down. The event is sent straight to
    // the slider, so the pointer's real position plays no part.
    QWheelEvent wheel(at, brightness->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(brightness, &wheel);
    settle();
    // The value and the handle are both checked: a brightness of 100 stands at position 1000, and
    // neither may move.
    EXPECT_DOUBLE_EQ(disco().discoBrightness, 100);
    EXPECT_EQ(brightness->value(), 1000);
}

TEST_F(DiscoMixerTest, Pictures)
{
    ZELVANE_REQUIRE_TEST_NETWORK();
    for (const QSize size : {QSize(1280, 720), QSize(1459, 820), QSize(420, 860)}) {
        SCOPED_TRACE(size.width());
        open(size);
        // In manual rhythm the tempo slider is enabled, so the pictures show it in its working
        // state.
        disco().update([&] { disco().discoManualRhythm = true; });
        settle();
        scrollTo("discoMixer");
        const QString wide = QString::number(size.width());
        // Each picture first scrolls to a control of its own, because the mixer's top and bottom
        // needn't fit in the window together.
        scrollTo("disco-tempo-auto");
        savePicture(qPrintable(q("disco_mixer_") + wide + q("_top.png")), {q("disco-tempo-manual"), q("discoTapButton")});
        scrollTo("disco-burst-3");
        savePicture(qPrintable(q("disco_mixer_") + wide + q("_bottom.png")), {q("disco-burst-1"), q("disco-choice-random")});
        app.reset();
    }
}
} // namespace
