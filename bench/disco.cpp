// The disco on a manual tempo (120 BPM) against the fake bridge, which
// answers each lamp command 30 ms after it arrived, on the real clock.
// Prints
//   - on 1 lamp: the beats that reached the bridge (one flash each) against
//     the ideal (one every 500 ms); goal >= 98 %. A beat on 1 lamp (flash,
//     200 ms on-time, off frame, two answers) fits in its period; on 2 lamps
//     the pipeline's 100 ms pacing between lamp commands already makes a
//     beat longer than 500 ms,
//   - on 4 lamps, with a stop (the lamps put back) and a new start every
//     10 s: lamp commands that overlapped in the fake bridge's log (one
//     arriving before the previous one was answered); goal 0. The restores
//     that ended with their success notification are printed beside it,
//   - the beat's CPU time (the session's beat, the engine, the request
//     pipeline up to the network) on 1 lamp; goal < 0.5 ms. Measured apart
//     on 200 beats whose commands the pipeline answers before the network
//     (a before-send hook) on a manual clock, so that TLS, sockets, the fake
//     bridge and the waits are not counted.
// Each figure ends with "ok" or "MISSED", and so does the last line.
// Run (no root needed; see bench/README.md):
//   bash scripts/build.sh bench_disco && cd build && unshare -rn sh -c 'ip link set lo up && ip addr add 192.168.77.1/24 dev lo && exec ./bench/bench_disco [seconds]'
#include "bench_support.h"
#include "base/async.h"
#include "base/clock.h"
#include "diagnostics/notifications.h"
#include "disco/disco_operations.h"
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
#include "support/manual_clock.h"
#include "support/zelvane_test.h"
#include "wiring/feature_wiring.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <ctime>

namespace {

constexpr int kAnswerDelayMs = 30;
constexpr int kPeriodMs = 500; // 120 BPM
constexpr int kCpuBeats = 200;
constexpr int kRestartEveryMs = 10000;

double threadCpuMicros()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) * 1e6 + double(ts.tv_nsec) / 1e3;
}

QString q(const char *text) { return QString::fromUtf8(text); }

// The main screen without its periodic reads: the live sync and the
// reconnect would only add GETs to the log.
class QuietLink : public MainScreenBridgeLink {
public:
    using MainScreenBridgeLink::MainScreenBridgeLink;
    QCoro::Task<> loadHueLightsIntoOriginalLayout() override { co_return; }
    QCoro::Task<> syncHueBridgeState(HueLiveSyncOptions) override { co_return; }
    QCoro::Task<> verifyLocalBridgeReturn() override { co_return; }
    QCoro::Task<> refreshActiveBridgeIdentity() override { co_return; }
};

struct Bench {
    FakeBridge bridge;
    QString key;
    std::unique_ptr<MainScreenState> state;

    explicit Bench(int lamps)
    {
        for (int i = 1; i <= lamps; ++i)
            bridge.addLight(QString::number(i), {{"name", QStringLiteral("Lampe %1").arg(i).toStdString()},
                                                 {"state", {{"on", true}, {"bri", 120}, {"colormode", "xy"}}}});
        key = bridge.addUser();
        zelvanePrefs().setString(q("zelvane_bridge_ip"), bridge.host());
        zelvanePrefs().setString(q("zelvane_bridge_id"), bridge.bridgeId().toUpper());
        zelvanePrefs().setString(q("zelvane_application_key"), key);
        bridge.route("PUT", q("/api/") + key + q("/lights/*"), [this](const FakeRequest &r) {
            FakeResponse answer = bridge.serve(r);
            answer.delayMs = kAnswerDelayMs;
            return answer;
        });
        state = std::make_unique<MainScreenState>();
        state->setUp(main_pages::lightsAndGroups);
        bool read = false;
        [](MainScreenState &state, QString host, QString key, bool &read) -> QCoro::Task<> {
            co_await state.bridgeLink().readHueLightsFromIp(host, key);
            read = true;
        }(*state, bridge.host(), key, read);
        benchWaitUntil([&] { return read; }, 10000);
        ops().model.discoManualRhythm = true;
        ops().model.discoBpm = 120;
        bridge.clearLog();
    }
    ~Bench()
    {
        if (state)
            state->close();
        state.reset();
    }
    MainScreenDiscoOperations &ops() { return zelvaneDiscoOperations(*state); }
    // One press of START/STOP, waited for.
    bool press()
    {
        bool done = false;
        [](MainScreenDiscoOperations &ops, bool &done) -> QCoro::Task<> {
            co_await ops.toggleDiscoBpm(false, true);
            done = true;
        }(ops(), done);
        return benchWaitUntil([&] { return done; }, 20000);
    }
    QList<FakeRequest> lampPuts() const { return bridge.requests("PUT", q("/api/") + key + q("/lights/*")); }
};

bool isFlash(const FakeRequest &request) { return request.bodyText().startsWith(q(R"({"on":true,"transitiontime")")); }

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (!inTestNetwork()) {
        std::fprintf(stderr, "needs the private test network (see bench/README.md)\n");
        return 2;
    }
    const int seconds = argc > 1 ? std::max(10, atoi(argv[1])) : 60;
    QTemporaryDir dir;
    const BenchProgramScope programScope; // before the preference folder goes
    zelvaneOpenPreferences(dir.filePath(QStringLiteral("preferences.json")));
    // The bridge key is sealed with a key kept in memory: no keyring, no file.
    zelvaneInstallCredentialKeyProvider(std::make_unique<MemoryCredentialKeyProvider>());
    zelvaneWireFeatures();
    zelvaneInstallMainScreenGroups({.bridgeLink = [](MainScreenState &state) -> std::unique_ptr<MainScreenBridgeLink> {
        return std::make_unique<QuietLink>(state);
    }});
    zelvaneInstallHttpClient(hueCreateHttpClient({TestPki::instance().ca()}));
    zelvanePrefs().setString(kZelvaneServiceBaseKey, QStringLiteral("https://192.168.77.9"));
    zelvaneSetConnectionMode(HueConnectionMode::local);

    // 1. One lamp: the tempo holds.
    double beatShare = 0;
    int beats = 0;
    double ideal = 0;
    {
        Bench one(1);
        one.press();
        QElapsedTimer wall;
        wall.start();
        benchRunFor(seconds * 1000);
        const double elapsedMs = double(wall.elapsed());
        one.press();
        benchWaitUntil([&] { return one.ops().pendingWork().isReady(); }, 10000);
        const QList<FakeRequest> puts = one.lampPuts();
        const qint64 first = puts.isEmpty() ? 0 : puts.first().monotonicMs;
        for (const FakeRequest &request : puts)
            if (isFlash(request) && request.monotonicMs < first + qint64(elapsedMs))
                ++beats;
        ideal = elapsedMs / kPeriodMs;
        beatShare = 100.0 * beats / ideal;
    }

    // 2. Four lamps, stopped and started again every 10 s.
    int overlapped = 0;
    qint64 shortestGap = -1;
    int commands = 0;
    int restores = 0;
    int restarts = 0;
    auto confirmedRestores = [] {
        int count = 0;
        for (const auto &entry : readHueNotifications())
            if (entry.message == QStringLiteral("DISCO : état initial des lampes restauré"))
                ++count;
        return count;
    };
    {
        const int restoresBefore = confirmedRestores();
        Bench four(4);
        four.press();
        QElapsedTimer wall;
        wall.start();
        while (wall.elapsed() + kRestartEveryMs <= seconds * 1000) {
            benchRunFor(kRestartEveryMs);
            four.press(); // STOP: the lamps go back
            four.press(); // START again once they are back
            ++restarts;
        }
        four.press();
        benchWaitUntil([&] { return four.ops().pendingWork().isReady(); }, 10000);
        QList<qint64> arrivals;
        for (const FakeRequest &request : four.lampPuts())
            arrivals << request.monotonicMs;
        commands = int(arrivals.size());
        for (qsizetype i = 1; i < arrivals.size(); ++i) {
            const qint64 gap = arrivals[i] - arrivals[i - 1];
            if (gap < kAnswerDelayMs)
                ++overlapped;
            shortestGap = shortestGap < 0 ? gap : std::min(shortestGap, gap);
        }
        restores = confirmedRestores() - restoresBefore;
    }

    // 3. The beat's own CPU, answers before the network, on a manual clock.
    double cpuPerBeatMs = -1;
    int measuredBeats = 0;
    {
        hueAddBeforeSendInterceptor([](HuePipelineCommand command) -> QCoro::Task<std::optional<HueHttpResponse>> {
            // One lamp's state and its commands; the lists go to the bridge.
            const QString path = command.url.path();
            const QString id = path.section(QLatin1Char('/'), 4, 4);
            if (path.section(QLatin1Char('/'), 3, 3) != QStringLiteral("lights") || id.isEmpty())
                co_return std::nullopt;
            if (command.method == QStringLiteral("GET"))
                co_return HueHttpResponse{QStringLiteral(R"({"state":{"on":true,"bri":120,"colormode":"xy"}})")};
            const bool on = command.body && command.body->startsWith(QStringLiteral(R"({"on":true)"));
            co_return HueHttpResponse{QStringLiteral(R"([{"success":{"/lights/%1/state/on":%2}}])")
                                          .arg(id, on ? QStringLiteral("true") : QStringLiteral("false"))};
        });
        ManualClock &clock = installManualClock();
        Bench measured(1);
        measured.press();
        MainScreenDiscoOperations &ops = measured.ops();
        ops.cancelBeatTimers(); // the beats below are sent one by one
        auto settle = [&] {
            benchWaitUntil([&] {
                if (clock.sleepers() > 0)
                    clock.advance(250);
                return !ops.discoBeatInFlight() && clock.sleepers() == 0;
            }, 10000, 1);
        };
        settle();
        const int64_t before = ops.discoEngine.beatIndex();
        const double cpuBefore = threadCpuMicros();
        for (int i = 0; i < kCpuBeats; ++i) {
            zelvaneSpawn(ops.sendRestDiscoBeat(), "banc d’essai");
            settle();
        }
        const double cpuMicros = threadCpuMicros() - cpuBefore;
        measuredBeats = int(ops.discoEngine.beatIndex() - before);
        if (measuredBeats > 0)
            cpuPerBeatMs = cpuMicros / 1000.0 / measuredBeats;
    }

    const bool tempoOk = beatShare >= 98.0;
    const bool overlapOk = overlapped == 0 && commands > 0;
    const bool cpuOk = cpuPerBeatMs >= 0 && cpuPerBeatMs < 0.5;
    std::printf("disco, manual 120 BPM, fake bridge answering after %d ms, %d s\n", kAnswerDelayMs, seconds);
    std::printf("  1 lamp: beats %d of %.1f ideal (one every %d ms): %.1f %% (goal >= 98 %%) %s\n", beats, ideal,
                kPeriodMs, beatShare, tempoOk ? "ok" : "MISSED");
    std::printf("  4 lamps, %d stops and starts: lamp commands %d, overlapped %d (goal 0); shortest gap %lld ms; "
                "restores confirmed %d of %d %s\n",
                restarts, commands, overlapped, static_cast<long long>(shortestGap), restores, restarts + 1,
                overlapOk ? "ok" : "MISSED");
    std::printf("  beat CPU: %.3f ms over %d beats (goal < 0.5 ms) %s\n", cpuPerBeatMs, measuredBeats,
                cpuOk ? "ok" : "MISSED");
    std::printf("%s\n", tempoOk && overlapOk && cpuOk ? "ok" : "MISSED");
    return 0;
}
