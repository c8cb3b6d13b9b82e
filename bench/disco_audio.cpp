// The disco on the sound against the fake bridge (answering each lamp
// command 30 ms after it arrived), on the real clock: the host's audio
// handler captures a synthetic 120 BPM click track (its capture thread, its
// 25 ms cycles), the application polls it every 35 ms through the channel
// and flashes 1 lamp on each pulse. Prints
//   - onset to flash: from each click of the track to its lamp command
//     arriving at the bridge; goal median <= 80 ms, max <= 150 ms (a click
//     without a flash counts as missed and fails the goal),
//   - lamp commands that overlapped in the bridge's log (one arriving before
//     the previous one was answered); goal 0,
//   - the measure's CPU per second of 48 kHz stereo sound; goal <= 2 ms,
//   - the poll's and the detector's CPU per second of polling (28 readings
//     on a manual clock, answered by a host stand-in without sockets or
//     threads, a preview so that no beat is sent); goal <= 1 ms.
// Each figure ends with "ok" or "MISSED", and so does the last line.
// Run (no root needed; see bench/README.md):
//   bash scripts/build.sh bench_disco_audio && cd build && unshare -rn sh -c 'ip link set lo up && ip addr add 192.168.77.1/24 dev lo && exec ./bench/bench_disco_audio [seconds]'
#include "bench_support.h"
#include "base/clock.h"
#include "base/method_channel.h"
#include "base/method_channel_transport.h"
#include "disco/disco_operations.h"
#include "disco_audio_handler.h"
#include "fakes/fake_bridge.h"
#include "fakes/test_pki.h"
#include "link/connection_mode.h"
#include "link/hue_http.h"
#include "main_state/bridge_link.h"
#include "main_state/main_screen_state.h"
#include "net/hue_http_client.h"
#include "net/service_client.h"
#include "store/credential_protection.h"
#include "store/preferences.h"
#include "support/click_track.h"
#include "support/manual_clock.h"
#include "support/zelvane_test.h"
#include "wiring/feature_wiring.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <ctime>

namespace {

constexpr int kAnswerDelayMs = 30;

double threadCpuMicros()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) * 1e6 + double(ts.tv_nsec) / 1e3;
}

int64_t steadyMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

QString q(const char *text) { return QString::fromUtf8(text); }

class QuietLink : public MainScreenBridgeLink {
public:
    using MainScreenBridgeLink::MainScreenBridgeLink;
    QCoro::Task<> loadHueLightsIntoOriginalLayout() override { co_return; }
    QCoro::Task<> syncHueBridgeState(HueLiveSyncOptions) override { co_return; }
    QCoro::Task<> verifyLocalBridgeReturn() override { co_return; }
    QCoro::Task<> refreshActiveBridgeIdentity() override { co_return; }
};

// The click track as a sound source: each drain takes the frames that the
// real clock says have been played since the previous one.
class ClickSource : public AudioCaptureSource {
public:
    explicit ClickSource(std::atomic<int64_t> &originMs) : m_originMs(originMs) {}
    int32_t Open(bool, AudioFormat &format, const std::atomic<bool> &) override
    {
        format = AudioFormat{AudioSampleKind::Float, 32, m_track.channels, m_track.rate};
        m_origin = std::chrono::steady_clock::now();
        m_originMs = steadyMs();
        return 0;
    }
    int32_t Drain(DiscoAudioAnalysis &analysis, const std::atomic<bool> &) override
    {
        const auto elapsed = std::chrono::steady_clock::now() - m_origin;
        const int64_t end = std::chrono::duration_cast<std::chrono::microseconds>(elapsed).count() * m_track.rate / 1000000;
        if (end > m_frame) {
            m_track.render(m_frame, size_t(end - m_frame), m_buffer);
            analysis.AddPacket(reinterpret_cast<const uint8_t *>(m_buffer.data()), size_t(end - m_frame), false);
            m_frame = end;
        }
        return 0;
    }

private:
    std::atomic<int64_t> &m_originMs;
    ClickTrack m_track;
    std::chrono::steady_clock::time_point m_origin;
    int64_t m_frame = 0;
    std::vector<float> m_buffer;
};

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (!inTestNetwork()) {
        std::fprintf(stderr, "needs the private test network (see bench/README.md)\n");
        return 2;
    }
    const int seconds = argc > 1 ? std::max(10, atoi(argv[1])) : 30;
    QTemporaryDir dir;
    const BenchProgramScope programScope;
    zelvaneOpenPreferences(dir.filePath(QStringLiteral("preferences.json")));
    zelvaneInstallCredentialKeyProvider(std::make_unique<MemoryCredentialKeyProvider>());
    zelvaneWireFeatures();
    zelvaneInstallMainScreenGroups({.bridgeLink = [](MainScreenState &state) -> std::unique_ptr<MainScreenBridgeLink> {
        return std::make_unique<QuietLink>(state);
    }});
    zelvaneInstallHttpClient(hueCreateHttpClient({TestPki::instance().ca()}));
    zelvanePrefs().setString(kZelvaneServiceBaseKey, QStringLiteral("https://192.168.77.9"));
    zelvaneSetConnectionMode(HueConnectionMode::local);

    // 1. The live chain: host capture thread, channel, poll, detector, lamp.
    std::vector<int64_t> latencies;
    int clicks = 0;
    int overlapped = 0;
    int commands = 0;
    {
        std::atomic<int64_t> originMs{0};
        PortMessenger hostSide, appSide;
        hostSide.Connect(appSide.LocalPort());
        appSide.Connect(hostSide.LocalPort());
        HostLoop loop;
        loop.post = [](std::function<void()> task) {
            QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(task), Qt::QueuedConnection);
        };
        loop.postAfter = [](int ms, std::function<void()> task) {
            QTimer::singleShot(ms, QCoreApplication::instance(), std::move(task));
        };
        DiscoAudioHandler handler(&hostSide, loop, [&originMs] { return std::make_unique<ClickSource>(originMs); });
        zelvaneInstallMessengerTransport(&appSide);

        FakeBridge bridge;
        bridge.addLight(q("1"), {{"name", "Lampe 1"}, {"state", {{"on", true}, {"bri", 120}, {"colormode", "xy"}}}});
        const QString key = bridge.addUser();
        zelvanePrefs().setString(q("zelvane_bridge_ip"), bridge.host());
        zelvanePrefs().setString(q("zelvane_bridge_id"), bridge.bridgeId().toUpper());
        zelvanePrefs().setString(q("zelvane_application_key"), key);
        bridge.route("PUT", q("/api/") + key + q("/lights/*"), [&bridge](const FakeRequest &r) {
            FakeResponse answer = bridge.serve(r);
            answer.delayMs = kAnswerDelayMs;
            return answer;
        });
        auto state = std::make_unique<MainScreenState>();
        state->setUp(main_pages::lightsAndGroups);
        bool read = false;
        [](MainScreenState &state, QString host, QString key, bool &read) -> QCoro::Task<> {
            co_await state.bridgeLink().readHueLightsFromIp(host, key);
            read = true;
        }(*state, bridge.host(), key, read);
        benchWaitUntil([&] { return read; }, 10000);
        MainScreenDiscoOperations &ops = zelvaneDiscoOperations(*state);
        ops.model.discoManualRhythm = false;
        bridge.clearLog();
        auto press = [&] {
            bool done = false;
            [](MainScreenDiscoOperations &ops, bool &done) -> QCoro::Task<> {
                co_await ops.toggleDiscoBpm(false, true);
                done = true;
            }(ops, done);
            benchWaitUntil([&] { return done; }, 20000);
        };
        press();
        benchRunFor(seconds * 1000);
        const int64_t endMs = steadyMs();
        press();
        benchWaitUntil([&] { return ops.pendingWork().isReady(); }, 10000);

        QList<qint64> flashes, arrivals;
        for (const FakeRequest &request : bridge.requests("PUT", q("/api/") + key + q("/lights/*"))) {
            arrivals << request.monotonicMs;
            if (request.bodyText().startsWith(q(R"({"on":true,"transitiontime")")))
                flashes << request.monotonicMs;
        }
        commands = int(arrivals.size());
        for (qsizetype i = 1; i < arrivals.size(); ++i)
            if (arrivals[i] - arrivals[i - 1] < kAnswerDelayMs)
                ++overlapped;
        const ClickTrack track;
        for (int beat = 0;; ++beat) {
            const int64_t onset = originMs + int64_t(track.onsetMs(beat));
            if (onset + int64_t(track.intervalMs) > endMs)
                break;
            ++clicks;
            for (const qint64 flash : flashes)
                if (flash >= onset && flash < onset + int64_t(track.intervalMs)) {
                    latencies.push_back(flash - onset);
                    break;
                }
        }
        state->close();
        state.reset();
        zelvaneSetMethodChannelTransport(nullptr);
    }

    // 2. The measure's CPU per second of sound.
    double analysisMsPerSecond = 0;
    {
        ClickTrack track;
        constexpr int kSeconds = 60;
        std::vector<float> sound;
        track.render(0, size_t(kSeconds * track.rate), sound);
        DiscoAudioAnalysis analysis(AudioFormat{AudioSampleKind::Float, 32, track.channels, track.rate});
        const size_t cycleFrames = size_t(track.rate / 40);
        double sink = 0;
        const double before = threadCpuMicros();
        for (size_t frame = 0; frame + cycleFrames <= sound.size() / 2; frame += cycleFrames) {
            analysis.BeginCycle();
            analysis.AddPacket(reinterpret_cast<const uint8_t *>(sound.data() + frame * 2), cycleFrames, false);
            sink += analysis.Readings().level;
        }
        analysisMsPerSecond = (threadCpuMicros() - before) / 1000.0 / kSeconds;
        if (sink < 0)
            std::printf("%f\n", sink);
    }

    // 3. The poll and the detector, per second of polling.
    double pollMsPerSecond = -1;
    {
        constexpr int kPolledSeconds = 60;
        // The readings are measured beforehand: the measure is counted above.
        ManualClock &clock = installManualClock();
        const int64_t startMs = clock.monotonicMillis();
        std::vector<QVariantMap> readings;
        {
            ClickTrackHost host;
            for (int64_t ms = 0; ms <= (kPolledSeconds + 2) * 1000; ms += 5) {
                const AudioReadings r = host.readingsAt(ms);
                readings.push_back({{q("level"), r.level}, {q("bass"), r.bass}, {q("percussion"), r.percussion}});
            }
        }
        zelvaneSetMethodChannelTransport([&](const QString &, const QString &method, const QVariant &) -> QCoro::Task<QVariant> {
            if (method == QStringLiteral("features")) {
                const size_t at = size_t(std::max<int64_t>(0, clock.monotonicMillis() - startMs) / 5);
                co_return readings[std::min(at, readings.size() - 1)];
            }
            co_return QVariant();
        });
        auto state = std::make_unique<MainScreenState>();
        state->setUp(main_pages::lightsAndGroups);
        MainScreenDiscoOperations &ops = zelvaneDiscoOperations(*state);
        ops.model.discoManualRhythm = false;
        bool done = false;
        [](MainScreenDiscoOperations &ops, bool &done) -> QCoro::Task<> {
            co_await ops.toggleDiscoBpm(true, true);
            done = true;
        }(ops, done);
        benchWaitUntil([&] { return done; }, 5000);
        const double before = threadCpuMicros();
        for (int i = 0; i < kPolledSeconds * 1000 / 35; ++i) {
            clock.advance(35);
            QCoreApplication::processEvents();
        }
        pollMsPerSecond = (threadCpuMicros() - before) / 1000.0 / kPolledSeconds;
        if (!ops.model.discoDetectedBpm)
            pollMsPerSecond = -1; // the polls did not reach the detector
        state->close();
        state.reset();
    }

    std::vector<int64_t> sorted = latencies;
    std::sort(sorted.begin(), sorted.end());
    const int64_t median = sorted.empty() ? -1 : sorted[sorted.size() / 2];
    const int64_t worst = sorted.empty() ? -1 : sorted.back();
    const int missed = clicks - int(latencies.size());
    const bool latencyOk = !sorted.empty() && missed == 0 && median <= 80 && worst <= 150;
    const bool overlapOk = overlapped == 0 && commands > 0;
    const bool analysisOk = analysisMsPerSecond <= 2.0;
    const bool pollOk = pollMsPerSecond >= 0 && pollMsPerSecond <= 1.0;
    std::printf("disco on the sound, 120 BPM click track, 1 lamp, fake bridge answering after %d ms, %d s\n",
                kAnswerDelayMs, seconds);
    std::printf("  onset to flash: %d clicks, %d missed, median %lld ms (goal <= 80), max %lld ms (goal <= 150) %s\n",
                clicks, missed, static_cast<long long>(median), static_cast<long long>(worst),
                latencyOk ? "ok" : "MISSED");
    std::printf("  lamp commands %d, overlapped %d (goal 0) %s\n", commands, overlapped, overlapOk ? "ok" : "MISSED");
    std::printf("  measure CPU: %.3f ms per second of 48 kHz stereo (goal <= 2 ms) %s\n", analysisMsPerSecond,
                analysisOk ? "ok" : "MISSED");
    std::printf("  poll and detector CPU: %.3f ms per second (goal <= 1 ms) %s\n", pollMsPerSecond,
                pollOk ? "ok" : "MISSED");
    std::printf("%s\n", latencyOk && overlapOk && analysisOk && pollOk ? "ok" : "MISSED");
    return 0;
}
