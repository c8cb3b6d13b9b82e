// The effect engine under load: MAGIC ZONE on 30 lamps against the fake
// bridge on the real clock. Prints
//   - the frames completed against the paced ideal (30 lamps x 100 ms of
//     pacing per frame: one frame every 3 s),
//   - the lamp commands that overlapped: the fake bridge answers each lamp
//     command 30 ms after it arrived, and from its log a command that arrived
//     before the previous one was answered overlapped it (two commands in
//     flight at once); goal 0. The shortest gap between two arrivals is
//     printed beside it (the pipeline paces them 100 ms apart),
//   - the engine's CPU time per frame (goal < 0.5 ms), measured apart on 200
//     frames whose commands the pipeline answers before the network (a
//     before-send hook), so that TLS, sockets and the fake bridge, which
//     share this thread, are not counted; the whole thread's CPU per frame of
//     the real run is printed beside it.
// Run (no root needed; see bench/README.md):
//   bash scripts/build.sh bench_effect && cd build && unshare -rn sh -c 'ip link set lo up && ip addr add 192.168.77.1/24 dev lo && exec ./bench/bench_effect [seconds]'
#include "bench_support.h"
#include "base/async.h"
#include "fakes/fake_bridge.h"
#include "fakes/test_pki.h"
#include "link/connection_mode.h"
#include "link/hue_http.h"
#include "magic_zone/magic_zone_controller.h"
#include "net/hue_http_client.h"
#include "net/service_client.h"
#include "store/preferences.h"
#include "support/zelvane_test.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <ctime>

namespace {

constexpr int kLamps = 30;
constexpr int kPacingMs = 100;
constexpr int kCpuFrames = 200;
constexpr int kAnswerDelayMs = 30;

double threadCpuMicros()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) * 1e6 + double(ts.tv_nsec) / 1e3;
}

// Frames whose lamp commands all went through (or failed) since the start.
int framesDone(const ZelvaneMagicZoneController &engine)
{
    return engine.frameIndex() - (engine.frameInFlight() ? 1 : 0);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (!inTestNetwork()) {
        std::fprintf(stderr, "needs the private test network (see bench/README.md)\n");
        return 2;
    }
    const int seconds = argc > 1 ? std::max(3, atoi(argv[1])) : 60;
    QTemporaryDir dir;
    const BenchProgramScope programScope; // before the preference folder goes
    zelvaneOpenPreferences(dir.filePath(QStringLiteral("preferences.json")));
    zelvaneInstallHttpClient(hueCreateHttpClient({TestPki::instance().ca()}));
    zelvanePrefs().setString(kZelvaneServiceBaseKey, QStringLiteral("https://192.168.77.9"));
    zelvaneSetConnectionMode(HueConnectionMode::local);

    FakeBridge bridge;
    LightList lights;
    QStringList names;
    for (int i = 1; i <= kLamps; ++i) {
        const QString name = QStringLiteral("Lampe %1").arg(i);
        bridge.addLight(QString::number(i), {{"name", name.toStdString()}, {"state", {{"on", true}}}});
        auto light = std::make_shared<LightItem>();
        light->id = QString::number(i);
        light->name = name;
        light->supportsColor = true;
        light->supportsCt = true;
        lights.push_back(light);
        names << name;
    }
    const QString key = bridge.addUser();
    zelvanePrefs().setString(QStringLiteral("zelvane_bridge_ip"), bridge.host());
    zelvanePrefs().setString(QStringLiteral("zelvane_bridge_id"), bridge.bridgeId().toUpper());
    zelvanePrefs().setString(QStringLiteral("zelvane_application_key"), key);
    bridge.route("PUT", QStringLiteral("/api/") + key + QStringLiteral("/lights/*"), [&bridge](const FakeRequest &r) {
        FakeResponse answer = bridge.serve(r);
        answer.delayMs = kAnswerDelayMs;
        return answer;
    });
    auto group = std::make_shared<GroupItem>(QStringLiteral("Maison"), true, names, QStringLiteral("1"));

    // 1. The real run: frames back to back (a 1 s period; ticks that meet a
    // frame in flight are dropped), paced by the pipeline.
    ZelvaneMagicZoneController engine;
    const qsizetype logBefore = bridge.log().size();
    QElapsedTimer wall;
    wall.start();
    const double cpuBefore = threadCpuMicros();
    engine.start(group, lights, QStringLiteral("banc d’essai"), {.speedSeconds = 1});
    benchWaitUntil([] { return false; }, seconds * 1000, 1000);
    const int frames = framesDone(engine);
    const double elapsed = double(wall.elapsed()) / 1000.0;
    const double runCpuMicros = threadCpuMicros() - cpuBefore;
    engine.stop(QStringLiteral("fin du banc d’essai"));
    benchWaitUntil([&] { return !engine.frameInFlight(); }, 10000);

    QList<qint64> arrivals;
    const QString prefix = QStringLiteral("/api/") + key + QStringLiteral("/lights/");
    const QList<FakeRequest> log = bridge.log();
    for (qsizetype i = logBefore; i < log.size(); ++i)
        if (log[i].method == "PUT" && log[i].path.startsWith(prefix))
            arrivals << log[i].monotonicMs;
    int overlapped = 0;
    qint64 shortestGap = -1;
    for (qsizetype i = 1; i < arrivals.size(); ++i) {
        const qint64 gap = arrivals[i] - arrivals[i - 1];
        if (gap < kAnswerDelayMs)
            ++overlapped;
        shortestGap = shortestGap < 0 ? gap : std::min(shortestGap, gap);
    }
    const double ideal = elapsed * 1000.0 / double(kLamps * kPacingMs);

    // 2. The engine's own CPU: answers given before the network, no pacing.
    hueAddBeforeSendInterceptor([](HuePipelineCommand command) -> QCoro::Task<std::optional<HueHttpResponse>> {
        if (!command.fromMagicZone)
            co_return std::nullopt;
        co_return HueHttpResponse{QStringLiteral("[{\"success\":{\"/lights/1/state/bri\":200}}]")};
    });
    ZelvaneMagicZoneController measured;
    measured.start(group, lights, QStringLiteral("banc d’essai"), {.speedSeconds = 8});
    benchWaitUntil([&] { return !measured.frameInFlight(); }, 10000, 1);
    const int startIndex = measured.frameIndex();
    const double engineCpuBefore = threadCpuMicros();
    for (int i = 0; i < kCpuFrames; ++i) {
        zelvaneSpawn(measured.sendFrame(), "banc d’essai");
        if (measured.frameInFlight())
            benchWaitUntil([&] { return !measured.frameInFlight(); }, 10000, 1);
    }
    const double engineCpuMicros = threadCpuMicros() - engineCpuBefore;
    const int measuredFrames = measured.frameIndex() - startIndex;
    measured.stop(QStringLiteral("fin du banc d’essai"));

    std::printf("effect engine, MAGIC ZONE on %d lamps, %.0f s\n", kLamps, elapsed);
    std::printf("  frames completed: %d of %.1f paced ideal (%d x %d ms per frame): %.1f %%\n", frames, ideal, kLamps,
                kPacingMs, 100.0 * frames / ideal);
    std::printf("  lamp commands: %lld, overlapped: %d (goal 0); shortest gap between two: %lld ms\n",
                static_cast<long long>(arrivals.size()), overlapped, static_cast<long long>(shortestGap));
    std::printf("  engine CPU per frame: %.3f ms over %d frames (goal < 0.5 ms)\n",
                measuredFrames > 0 ? engineCpuMicros / 1000.0 / measuredFrames : -1.0, measuredFrames);
    std::printf("  (whole thread in the real run, with TLS and the fake bridge: %.3f ms per frame)\n",
                frames > 0 ? runCpuMicros / 1000.0 / frames : -1.0);
    return 0;
}
