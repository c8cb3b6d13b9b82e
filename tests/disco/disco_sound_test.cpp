// The disco on the sound, against the fake bridge on the manual clock: a
// synthetic host measures a 120 BPM click track the way the real one does,
// the 35 ms poll reads it through the channel client, and every pulse
// flashes the lamp; a preview sends nothing, a failed reading stops the show
// and puts the lamp back, a capture that cannot start touches no lamp.
#include "base/method_channel.h"
#include "diagnostics/notifications.h"
#include "disco/disco_operations.h"
#include "fakes/fake_bridge.h"
#include "link/connection_mode.h"
#include "link/hue_http.h"
#include "main_state/bridge_link.h"
#include "main_state/main_screen_state.h"
#include "net/hue_http_client.h"
#include "net/service_client.h"
#include "store/preferences.h"
#include "support/click_track.h"
#include "support/manual_clock.h"
#include "support/zelvane_test.h"

#include <QVariantMap>
#include <limits>

namespace {

QString q(const char *text) { return QString::fromUtf8(text); }

class QuietLink : public MainScreenBridgeLink {
public:
    using MainScreenBridgeLink::MainScreenBridgeLink;
    QCoro::Task<> loadHueLightsIntoOriginalLayout() override { co_return; }
    QCoro::Task<> syncHueBridgeState(HueLiveSyncOptions) override { co_return; }
    QCoro::Task<> verifyLocalBridgeReturn() override { co_return; }
    QCoro::Task<> refreshActiveBridgeIdentity() override { co_return; }
};

// The host's side of "zelvane/disco_audio": the click track from the moment
// of "start", measured every 25 ms of the manual clock.
struct SyntheticHost {
    ManualClock *clock = nullptr;
    std::optional<ClickTrackHost> capture;
    int64_t startedAt = 0;
    QString startError;   // "start" fails with this code
    QString readingError; // "features" fails with this code
    QVariant levelOverride;
    QStringList calls;

    QCoro::Task<QVariant> serve(QString channel, QString method, QVariant arguments)
    {
        if (channel != q("zelvane/disco_audio"))
            throw MethodChannelException(q("MISSING_PLUGIN"), q("no handler"));
        calls << method;
        if (method == q("start")) {
            if (!startError.isEmpty())
                throw MethodChannelException(startError, q("Périphérique audio indisponible (6)."));
            EXPECT_EQ(arguments.toString(), q("system"));
            capture.emplace();
            startedAt = clock->monotonicMillis();
            co_return QVariant();
        }
        if (method == q("stop")) {
            capture.reset();
            co_return QVariant();
        }
        if (method == q("features")) {
            if (!readingError.isEmpty())
                throw MethodChannelException(readingError, q("Capture arrêtée"));
            if (!capture)
                throw MethodChannelException(q("STOPPED"), q("Capture arrêtée"));
            const AudioReadings r = capture->readingsAt(clock->monotonicMillis() - startedAt);
            QVariantMap map{{q("level"), r.level}, {q("bass"), r.bass}, {q("percussion"), r.percussion}};
            if (levelOverride.isValid())
                map[q("level")] = levelOverride;
            co_return map;
        }
        throw MethodChannelException(q("MISSING_PLUGIN"), q("no handler"));
    }
};

class DiscoSoundTest : public ZelvaneTest {
protected:
    void SetUp() override
    {
        ZelvaneTest::SetUp();
        clock = &installManualClock();
        host.clock = clock;
        zelvaneSetMethodChannelTransport([this](const QString &channel, const QString &method, const QVariant &arguments) {
            return host.serve(channel, method, arguments);
        });
        if (!inTestNetwork())
            return;
        zelvaneInstallHttpClient(hueCreateHttpClient({TestPki::instance().ca()}));
        zelvanePrefs().setString(kZelvaneServiceBaseKey, q("https://192.168.77.9"));
        zelvaneSetConnectionMode(HueConnectionMode::local);
        bridge = std::make_unique<FakeBridge>();
        bridge->addLight(q("1"), {{"name", "Lampe 1"},
                                  {"state", {{"on", true}, {"bri", 200}, {"xy", {0.4, 0.5}}, {"colormode", "xy"},
                                             {"effect", "none"}}}});
        key = bridge->addUser();
        zelvanePrefs().setString(q("zelvane_bridge_ip"), bridge->host());
        zelvanePrefs().setString(q("zelvane_bridge_id"), bridge->bridgeId().toUpper());
        zelvanePrefs().setString(q("zelvane_application_key"), key);
        zelvaneInstallMainScreenGroups(
            {.bridgeLink = [](MainScreenState &state) { return std::make_unique<QuietLink>(state); }});
    }
    void TearDown() override
    {
        state.reset();
        bridge.reset();
        ZelvaneTest::TearDown();
    }

    void openMainScreen()
    {
        state = std::make_unique<MainScreenState>();
        state->setUp(main_pages::lightsAndGroups);
        ASSERT_TRUE(runTask(state->bridgeLink().readHueLightsFromIp(bridge->host(), key), 30000));
        ops().model.discoManualRhythm = false;
        bridge->clearLog();
    }
    MainScreenDiscoOperations &ops() { return zelvaneDiscoOperations(*state); }

    bool pumpUntil(const std::function<bool()> &done, int limitMs = 30000)
    {
        return waitUntil([&] {
            processPendingEvents();
            if (done())
                return true;
            if (clock->sleepers() > 0 || hueLightCommandsInFlight() == 0)
                clock->advance(1);
            return false;
        }, limitMs);
    }
    void advance(int64_t ms)
    {
        const int64_t until = clock->monotonicMillis() + ms;
        ASSERT_TRUE(pumpUntil([&] { return clock->monotonicMillis() >= until; }));
    }
    void press(bool preview = false)
    {
        bool done = false;
        [](MainScreenDiscoOperations &ops, bool preview, bool &done) -> QCoro::Task<> {
            co_await ops.toggleDiscoBpm(preview, true);
            done = true;
        }(ops(), preview, done);
        ASSERT_TRUE(pumpUntil([&] { return done; }));
    }
    QString lightPath(const char *id) const { return q("/api/") + key + q("/lights/") + q(id); }
    QList<FakeRequest> allPuts() const { return bridge->requests("PUT", q("/api/") + key + q("/lights/*")); }
    // When each flash reached the bridge, on the track's time.
    QList<qint64> flashTimes() const
    {
        QList<qint64> times;
        for (const FakeRequest &request : bridge->requests("PUT", lightPath("1") + q("/state")))
            if (request.bodyText().startsWith(q(R"({"on":true,"transitiontime")")))
                times << request.monotonicMs - host.startedAt;
        return times;
    }
    QStringList notificationTexts() const
    {
        QStringList texts;
        for (const auto &entry : readHueNotifications())
            texts << entry.message;
        return texts;
    }

    ManualClock *clock = nullptr;
    SyntheticHost host;
    std::unique_ptr<FakeBridge> bridge;
    std::unique_ptr<MainScreenState> state;
    QString key;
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
    const QList<qint64> flashes = flashTimes();
    const ClickTrack &track = host.capture->track();
    ASSERT_EQ(flashes.size(), 10) << "one flash per click in 5 s";
    for (int beat = 0; beat < flashes.size(); ++beat) {
        EXPECT_GE(flashes[beat], track.onsetMs(beat)) << beat;
        EXPECT_LE(flashes[beat], track.onsetMs(beat) + 80) << beat;
    }
    ASSERT_TRUE(ops().model.discoDetectedBpm.has_value());
    EXPECT_NEAR(*ops().model.discoDetectedBpm, 120, 5);
    EXPECT_GT(ops().model.discoAudioLevel, 0);

    // A level the host gives as NaN reads as 0, never reaching the lamps'
    // brightness.
    host.levelOverride = std::numeric_limits<double>::quiet_NaN();
    advance(100);
    EXPECT_EQ(ops().model.discoAudioLevel, 0);
    host.levelOverride = {};

    press();
    EXPECT_FALSE(state->effects.discoRunning);
    EXPECT_FALSE(ops().discoAudioPollActive());
    EXPECT_EQ(host.calls.count(q("stop")), 1);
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
    EXPECT_GT(host.calls.count(q("features")), 50);
    ASSERT_TRUE(ops().model.discoDetectedBpm.has_value());
    EXPECT_TRUE(bridge->log().isEmpty());
}

TEST_F(DiscoSoundTest, AFailedReadingStopsTheShowAndPutsTheLampBack)
{
    ZELVANE_REQUIRE_TEST_NETWORK();
    openMainScreen();
    press();
    advance(1500);
    ASSERT_FALSE(flashTimes().isEmpty());
    host.readingError = q("WASAPI");
    advance(100);
    EXPECT_FALSE(state->effects.discoRunning);
    EXPECT_FALSE(ops().discoAudioPollActive());
    EXPECT_TRUE(ops().model.discoStatusText.startsWith(
        q("Capture arrêtée. L’accès au son a été refusé, interrompu ou est indisponible. ")));
    EXPECT_EQ(ops().model.discoStatusText, discoAudioRecoveryMessage(q("Capture arrêtée"), q("system")));
    const SharedResult<bool> pending = ops().pendingWork();
    ASSERT_TRUE(pumpUntil([&] { return pending.isReady(); }));
    EXPECT_EQ(allPuts().last().bodyText(), q(R"({"on":true,"bri":200,"xy":[0.4,0.5],"effect":"none","transitiontime":0})"));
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
    EXPECT_EQ(host.calls, (QStringList{q("start"), q("stop")}));
}

TEST_F(DiscoSoundTest, AHostWithoutTheBandsGivesItsLevelAsAReading)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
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
        EXPECT_FALSE(reading.bass.has_value());
        EXPECT_FALSE(reading.percussion.has_value());
    }
    // Other failures of "features" are passed on.
    zelvaneSetMethodChannelTransport([](const QString &, const QString &, const QVariant &) -> QCoro::Task<QVariant> {
        throw MethodChannelException(q("STOPPED"), q("Capture arrêtée"));
        co_return QVariant();
    });
    DiscoAudioCapture capture;
    EXPECT_THROW(runTask(capture.features(), 5000), MethodChannelException);
}

} // namespace
