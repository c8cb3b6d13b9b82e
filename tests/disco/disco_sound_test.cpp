// The disco on the sound, against the fake bridge on the manual clock: a
// synthetic host measures a 120 BPM click track the way the real one does,
// the 35 ms poll reads it through the channel client, and every pulse
// flashes the lamp; a preview sends nothing, a failed reading stops the show
// and puts the lamp back, a capture that cannot start touches no lamp.
#include "base/method_channel.h"
#include "diagnostics/notifications.h"
#include "disco/disco_operations.h"
#include "support/disco_audio_host.h"
#include "support/disco_fixture.h"

#include <QVariantMap>
#include <limits>

namespace {

// Decoding as UTF-8 keeps the accents of literals such as "Écoute" intact when they are compared
// with the model's text.
QString q(const char *text) { return QString::fromUtf8(text); }

// Puts a synthetic audio host under the disco fixture. press() toggles the show and advance()
// moves the manual clock, so a test decides exactly how much sound the polls get to hear.
class DiscoSoundTest : public DiscoBridgeTest {
protected:
    DiscoSoundTest() : DiscoBridgeTest(false) {}
    // The host receives the fixture's clock before it is installed, so that its sound and the
    // app's polls share one time base.
    void SetUp() override
    {
        DiscoBridgeTest::SetUp();
        host.clock = clock;
        host.install();
    }
    // Hides the base version to switch manual rhythm off as well; these tests need the beat to
    // come from the sound.
    void openMainScreen()
    {
        DiscoBridgeTest::openMainScreen();
        ops().model.discoManualRhythm = false;
    }

    // When each flash reached the bridge, on the track's time.
    QList<qint64> flashTimes() const { return onTimes("1", host.startedAt); }

    DiscoSyntheticHost host;
};

TEST_F(DiscoSoundTest, EveryPulseOfTheMusicFlashesTheLamp)
{
    ZELVANE_REQUIRE_TEST_NETWORK();
    openMainScreen();
    press();
    ASSERT_TRUE(state->effects.discoRunning);
    EXPECT_TRUE(ops().discoAudioPollActive());
    EXPECT_EQ(ops().model.discoStatusText, q("Écoute · les impulsions du son déclenchent les couleurs."));
    EXPECT_EQ(notificationTexts().value(0), q("DISCO lancé · Classique"));

    advance(5000);
    // At 120 BPM the clicks are 60000 / 120 = 500 ms apart, so 5000 ms hold ten of them. The size
    // is asserted first because the loop below indexes both lists by beat.
    const QList<qint64> flashes = flashTimes();
    const ClickTrack &track = host.capture->track();
    ASSERT_EQ(flashes.size(), 10) << "one flash per click in 5 s";
    for (int beat = 0; beat < flashes.size(); ++beat) {
        EXPECT_GE(flashes[beat], track.onsetMs(beat)) << beat;
        // A flash cannot precede its click, and it may trail it by the wait for the next poll. Two
        // polls of 35 ms take 70 ms, which fits in the 80 ms allowed.
        EXPECT_LE(flashes[beat], track.onsetMs(beat) + 80) << beat;
    }
    ASSERT_TRUE(ops().model.discoDetectedBpm.has_value());
    EXPECT_NEAR(*ops().model.discoDetectedBpm, 120, 5);
    EXPECT_GT(ops().model.discoAudioLevel, 0);

    // A level the host gives as NaN reads as 0, never reaching the lamps'
    // brightness.
    host.levelOverride = std::numeric_limits<double>::quiet_NaN();
    // 100 ms covers at least two polls of 35 ms, so the overridden level has been read before the
    // check.
    advance(100);
    EXPECT_EQ(ops().model.discoAudioLevel, 0);
    host.levelOverride = {};

    press();
    EXPECT_FALSE(state->effects.discoRunning);
    EXPECT_FALSE(ops().discoAudioPollActive());
    // The second press ends the capture exactly once, and the source list shows that it was opened
    // once, on the system sound.
    EXPECT_EQ(host.calls.count(q("stop")), 1);
    EXPECT_EQ(host.sources, QStringList{q("system")});
}

TEST_F(DiscoSoundTest, APreviewListensWithoutCommandingTheLamps)
{
    ZELVANE_REQUIRE_TEST_NETWORK();
    openMainScreen();
    press(true);
    ASSERT_TRUE(state->effects.discoRunning);
    EXPECT_TRUE(state->effects.discoPreview);
    EXPECT_EQ(ops().model.discoStatusText, q("Test audio seul · aucune commande aux lampes."));
    advance(3000);
    // 3000 ms hold about 85 polls of 35 ms; more than 50 shows that the preview keeps reading
    // instead of stopping after the start.
    EXPECT_GT(host.calls.count(q("features")), 50);
    ASSERT_TRUE(ops().model.discoDetectedBpm.has_value());
    // The whole log is checked, not only the PUTs, after a tempo has been found: the beat was
    // detected and still nothing was sent.
    EXPECT_TRUE(bridge->log().isEmpty());
}

TEST_F(DiscoSoundTest, AFailedReadingStopsTheShowAndPutsTheLampBack)
{
    ZELVANE_REQUIRE_TEST_NETWORK();
    openMainScreen();
    press();
    // Three beats pass first, so the lamp has really been changed and there is something to put
    // back.
    advance(1500);
    ASSERT_FALSE(flashTimes().isEmpty());
    host.readingError = q("WASAPI");
    advance(100);
    EXPECT_FALSE(state->effects.discoRunning);
    EXPECT_FALSE(ops().discoAudioPollActive());
    EXPECT_TRUE(ops().model.discoStatusText.startsWith(
        q("Capture arrêtée. L’accès au son a été refusé, interrompu ou est indisponible. ")));
    EXPECT_EQ(ops().model.discoStatusText, discoAudioRecoveryMessage(q("Capture arrêtée"), q("system")));
    // The show is already marked as stopped while the restore may still be under way, so its task
    // is awaited before the last PUT is read.
    const SharedResult<bool> pending = ops().pendingWork();
    ASSERT_TRUE(pumpUntil([&] { return pending.isReady(); }));
    EXPECT_EQ(allPuts().last().bodyText(), q(R"({"on":true,"bri":200,"xy":[0.4,0.5],"effect":"none","transitiontime":0})"));
    // The count is taken after the restore; a further second without a new PUT proves that no late
    // beat undoes it.
    const qsizetype after = allPuts().size();
    advance(1000);
    EXPECT_EQ(allPuts().size(), after);
}

TEST_F(DiscoSoundTest, NoAudioSourceTouchesNoLamp)
{
    ZELVANE_REQUIRE_TEST_NETWORK();
    openMainScreen();
    host.startError = q("WASAPI");
    press();
    EXPECT_FALSE(state->effects.discoRunning);
    EXPECT_FALSE(ops().discoAudioPollActive());
    EXPECT_EQ(ops().model.discoStatusText, discoAudioRecoveryMessage(q("Audio indisponible"), q("system")));
    EXPECT_FALSE(notificationTexts().contains(q("DISCO lancé · Classique")));
    advance(1000);
    EXPECT_TRUE(allPuts().isEmpty());
    // A failed start is still followed by a stop, and "features" is never asked for.
    EXPECT_EQ(host.calls, (QStringList{q("start"), q("stop")}));
}

TEST_F(DiscoSoundTest, AHostWithoutTheBandsGivesItsLevelAsAReading)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Each row gives the two replies and the level expected from them. Levels end up within 0 to
    // 1: 7 becomes 1, -0.2 becomes 0, and NaN, infinity or a missing value becomes 0. In the last
    // row 0.3 is expected, not 0.9, so a "features" reply of the wrong type is dropped in favour
    // of the level.
    const struct {
        QVariant featuresReply; // invalid: "features" is not served
        QVariant levelReply;
        double level;
    } cases[] = {
        {{}, 0.4, 0.4},
        {{}, nan, 0},
        {{}, std::numeric_limits<double>::infinity(), 0},
        {{}, 7, 1},
        {{}, -0.2, 0},
        {{}, QVariant(), 0},
        {QVariant(0.9), 0.3, 0.3}, // a reply that is not a map
    };
    for (const auto &c : cases) {
        // The transport refers to the current row, so runTask must finish the reading within the
        // same turn of the loop.
        zelvaneSetMethodChannelTransport([&](const QString &, const QString &method, const QVariant &) -> QCoro::Task<QVariant> {
            if (method == q("features")) {
                if (!c.featuresReply.isValid())
                    throw MethodChannelException(q("MISSING_PLUGIN"), q("no handler"));
                co_return c.featuresReply;
            }
            co_return c.levelReply;
        });
        DiscoAudioCapture capture;
        const DiscoAudioFeatures reading = runTask(capture.features(), 5000);
        EXPECT_EQ(reading.level, c.level) << c.levelReply.toString().toStdString();
        // Bands the host does not give stay empty instead of reading 0, which would look like
        // silence.
        EXPECT_FALSE(reading.bass.has_value());
        EXPECT_FALSE(reading.percussion.has_value());
    }
    // Other failures of "features" are passed on.
    zelvaneSetMethodChannelTransport([](const QString &, const QString &, const QVariant &) -> QCoro::Task<QVariant> {
        throw MethodChannelException(q("STOPPED"), q("Capture arrêtée"));
        // Never reached, but the co_return makes the lambda a coroutine, so the exception travels
        // through the task and not straight out of the call.
        co_return QVariant();
    });
    DiscoAudioCapture capture;
    EXPECT_THROW(runTask(capture.features(), 5000), MethodChannelException);
}

} // namespace
