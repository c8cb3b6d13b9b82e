// The setting actions on a running show, against the fake bridge and the
// synthetic host on the manual clock: MANUEL keeps the session and beats on
// the tapped tempo, AUTO puts the lamps back and listens again, a new mode
// ends the beat in flight, a favourite moves the chain to its tempo, a
// source step stops the show, and nothing changes while a start is on its
// way.
#include "disco/disco_operations.h"
#include "link/color_conversions.h"
#include "support/disco_audio_host.h"
#include "support/disco_fixture.h"
#include "support/record_printers.h"

#include <algorithm>

namespace {

QString q(const char *text) { return QString::fromUtf8(text); }

class DiscoSettingsTest : public DiscoBridgeTest {
protected:
    void SetUp() override
    {
        DiscoBridgeTest::SetUp();
        host.clock = clock;
        host.install();
    }
    void openMainScreen(bool manual)
    {
        DiscoBridgeTest::openMainScreen(main_pages::disco);
        model().discoManualRhythm = manual;
    }
    DiscoModel &model() { return ops().model; }

    // What reached the bridge for the lamps, in order.
    QList<FakeRequest> lampRequests() const { return bridge->requests("*", q("/api/") + key + q("/lights/*")); }
    // The restore's bodies carry the states read at the start.
    static bool isRestore(const FakeRequest &request)
    {
        const QString body = request.bodyText();
        return request.method == "PUT" && (body.contains(q("\"bri\":200")) || body.contains(q("\"ct\":366")));
    }
    int restorePuts() const
    {
        const QList<FakeRequest> requests = lampRequests();
        return int(std::count_if(requests.begin(), requests.end(), isRestore));
    }

    DiscoSyntheticHost host;
};

TEST_F(DiscoSettingsTest, ManualKeepsTheSessionAndBeatsOnTheTappedTempo)
{
    ZELVANE_REQUIRE_TEST_NETWORK();
    openMainScreen(false);
    press();
    ASSERT_TRUE(state->effects.discoRunning);
    advance(1500);
    ASSERT_FALSE(onTimes("1", 0).isEmpty()) << "the sound flashes the lamps";

    // Four presses 600 ms apart: the first leaves the sound rhythm.
    ops().tapDiscoBpm();
    EXPECT_TRUE(model().discoManualRhythm);
    EXPECT_FALSE(ops().discoAudioPollActive());
    EXPECT_EQ(host.calls.count(q("stop")), 1);
    for (int press = 1; press < 4; ++press) {
        advance(600);
        ops().tapDiscoBpm();
    }
    EXPECT_DOUBLE_EQ(model().discoBpm, 100);
    const qint64 lastTap = clock->monotonicMillis();
    const qsizetype features = host.calls.count(q("features"));
    advance(1900);
    QList<qint64> flashes = onTimes("1", lastTap);
    // The chain the last press replaced may have sent its beat at the press.
    if (!flashes.isEmpty() && flashes.first() == 0)
        flashes.removeFirst();
    EXPECT_EQ(flashes, (QList<qint64>{600, 1200, 1800})) << "one flash every 600 ms";
    EXPECT_TRUE(state->effects.discoRunning);
    EXPECT_EQ(host.calls.count(q("features")), features) << "the capture is no longer read";
    EXPECT_EQ(restorePuts(), 0) << "the show went on: nothing put back";
    EXPECT_EQ(bridge->requests("GET", lightPath("1")).size(), 1) << "the remembered states stay";

    // The stop puts back the states read at the start of the show.
    press();
    settleRestore();
    EXPECT_EQ(restorePuts(), 2);
    EXPECT_EQ(bridge->light(q("1"))["state"]["bri"], 200);
}

TEST_F(DiscoSettingsTest, AutoPutsTheLampsBackThenListensToTheSound)
{
    ZELVANE_REQUIRE_TEST_NETWORK();
    openMainScreen(true);
    model().discoTapTimes = {1};
    model().discoTapTempoSet = true;
    press();
    advance(1100);
    ASSERT_TRUE(host.calls.isEmpty());

    pumped(ops().changeDiscoRhythm(false));
    EXPECT_TRUE(state->effects.discoRunning);
    EXPECT_FALSE(state->effects.discoPreview);
    EXPECT_FALSE(model().discoManualRhythm);
    EXPECT_FALSE(model().discoTapTempoSet);
    EXPECT_TRUE(model().discoTapTimes.isEmpty());
    EXPECT_TRUE(ops().discoAudioPollActive());
    EXPECT_EQ(host.sources, QStringList{q("system")});

    // The lamps were put back before the new session read them again.
    const QList<FakeRequest> requests = lampRequests();
    qsizetype lastRestore = -1;
    QList<qsizetype> reads;
    for (qsizetype i = 0; i < requests.size(); ++i) {
        if (isRestore(requests[i]))
            lastRestore = i;
        if (requests[i].method == "GET")
            reads << i;
    }
    ASSERT_EQ(reads.size(), 4) << "each lamp read at each start";
    ASSERT_GE(lastRestore, 0);
    EXPECT_LT(lastRestore, reads[2]);
    EXPECT_EQ(restorePuts(), 2);

    // The new session flashes on the clicks.
    advance(3000);
    const QList<qint64> flashes = onTimes("1", host.startedAt);
    ASSERT_EQ(flashes.size(), 6) << "one flash per click in 3 s";
    const ClickTrack &track = host.capture->track();
    for (int beat = 0; beat < flashes.size(); ++beat) {
        EXPECT_GE(flashes[beat], track.onsetMs(beat)) << beat;
        EXPECT_LE(flashes[beat], track.onsetMs(beat) + 80) << beat;
    }

    // The same rhythm again changes nothing.
    pumped(ops().changeDiscoRhythm(false));
    EXPECT_EQ(host.sources.size(), 1);
}

TEST_F(DiscoSettingsTest, AModeChoiceEndsTheBeatInFlightAndSetsItsSpeed)
{
    ZELVANE_REQUIRE_TEST_NETWORK();
    openMainScreen(true);
    model().discoSpeed = 2; // a beat every 250 ms at 120 bpm
    press();
    advance(150); // both lamps lit, the on-time running
    ASSERT_EQ(lampRequests().size(), 4); // two reads, two flashes

    // The same mode again: the beat in flight sends nothing more (no off
    // frame) and a new chain starts from the first colour.
    ops().selectDiscoMode(q("classic"));
    const qint64 again = clock->monotonicMillis();
    EXPECT_EQ(model().discoSpeed, 2);
    advance(400); // the new chain's first beat lights both lamps
    QList<FakeRequest> after = lampRequests().mid(4);
    ASSERT_EQ(after.size(), 2);
    EXPECT_EQ(after.first().monotonicMs - again, 250) << "the next command is the new chain's first beat";
    EXPECT_EQ(after.first().path, lightPath("1") + q("/state"));
    const auto cyan = zelvaneXyFromColor(ArgbColor(0xFF00F5F5));
    EXPECT_EQ(after.first().bodyText(),
              hueJsonText(HueJson{{"on", true}, {"transitiontime", 0}, {"bri", 254}, {"xy", {cyan[0], cyan[1]}}}));
    EXPECT_EQ(after.last().path, lightPath("2") + q("/state"));

    // "strobe" while that beat is in flight: its speed, its white.
    ops().selectDiscoMode(q("strobe"));
    const qint64 changed = clock->monotonicMillis();
    EXPECT_EQ(model().discoSpeed, 5);
    advance(300);
    after = lampRequests().mid(6);
    ASSERT_FALSE(after.isEmpty());
    EXPECT_EQ(after.first().monotonicMs - changed, 240) << "no off frame of the beat in flight";
    EXPECT_EQ(after.first().path, lightPath("1") + q("/state"));
    const auto white = zelvaneXyFromColor(ArgbColor(0xFFFFFFFF));
    EXPECT_EQ(after.first().bodyText(),
              hueJsonText(HueJson{{"on", true}, {"transitiontime", 0}, {"bri", 254}, {"xy", {white[0], white[1]}}}));

    ops().selectDiscoMode(q("classic"));
    EXPECT_EQ(model().discoSpeed, 5) << "another mode keeps the speed";
    EXPECT_EQ(state->effects.discoMode, q("classic"));
}

TEST_F(DiscoSettingsTest, AFavouriteMovesTheRunningChainToItsTempo)
{
    ZELVANE_REQUIRE_TEST_NETWORK();
    openMainScreen(true);
    press();
    advance(1100);
    auto favorite = std::make_shared<DiscoFavorite>(DiscoFavorite{.name = q("Lent"), .bpm = 60, .mode = q("classic")});
    ops().applyDiscoFavorite(favorite);
    const qint64 applied = clock->monotonicMillis();
    advance(2100);
    EXPECT_EQ(onTimes("1", applied), (QList<qint64>{1000, 2000}));
}

TEST_F(DiscoSettingsTest, ASourceStepStopsTheShowAndGoesBackToTheSound)
{
    ZELVANE_REQUIRE_TEST_NETWORK();
    openMainScreen(true);
    const struct {
        const char *from;
        int step;
        const char *to;
    } steps[] = {{"system", 1, "micro"}, {"micro", -1, "system"}, {"ailleurs", 1, "system"}};
    int restores = 0;
    for (const auto &s : steps) {
        model().discoManualRhythm = true;
        model().discoAudioSource = q(s.from);
        press();
        ASSERT_TRUE(state->effects.discoRunning) << s.from;
        advance(600);
        ops().select(s.step);
        EXPECT_FALSE(state->effects.discoRunning) << s.from;
        EXPECT_EQ(model().discoAudioSource, q(s.to)) << s.from;
        EXPECT_FALSE(model().discoManualRhythm) << s.from;
        settleRestore();
        restores += 2;
        EXPECT_EQ(restorePuts(), restores) << s.from << ": the lamps are put back";
    }
    EXPECT_FALSE(host.calls.contains(q("start"))) << "no capture was started";
}

TEST_F(DiscoSettingsTest, TapAndTheRhythmWaitWhileAStartIsOnItsWay)
{
    ZELVANE_REQUIRE_TEST_NETWORK();
    openMainScreen(false);
    bridge->script("GET", lightPath("2"), {.body = QByteArray::fromStdString(bridge->light(q("2")).dump()), .delayMs = 400});
    bool started = false;
    [](MainScreenDiscoOperations &ops, bool &started) -> QCoro::Task<> {
        co_await ops.toggleDiscoBpm(false, true);
        started = true;
    }(ops(), started);
    ASSERT_TRUE(pumpUntil([&] { return model().discoStarting; }));
    ops().tapDiscoBpm();
    pumped(ops().changeDiscoRhythm(true));
    EXPECT_FALSE(model().discoManualRhythm);
    EXPECT_TRUE(model().discoTapTimes.isEmpty());
    EXPECT_FALSE(model().discoTapTempoSet);
    ASSERT_TRUE(pumpUntil([&] { return started; }));
    EXPECT_TRUE(state->effects.discoRunning);
    EXPECT_TRUE(ops().discoAudioPollActive()) << "the start went on in the sound rhythm";
}

} // namespace
