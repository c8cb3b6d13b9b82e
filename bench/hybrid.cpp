// A HYBRID AMBY preset under load against the fake bridge on the real clock:
// three MAGIC ZONE zones of 8 lamps, one VOVIR ARU VID zone of 2 and two
// ZADAZ AZIVA DIV zones of 2 (30 lamps, four private engine instances), the
// bridge answering every lamp command 30 ms after it arrived. Prints
//   - the time from the launch to the last first colour the bridge received,
//     and to the preset being recorded as running,
//   - the frames each instance sent (its lamps' commands over its lamp
//     count) against its own period and against
//     the paced ideal (the pipeline lets one lamp command out every 100 ms,
//     shared by all instances: the frames a lamp count allows when the
//     commands are shared out in proportion),
//   - the lamp commands that overlapped (one arrived before the previous one
//     was answered; goal 0) and the shortest gap between two arrivals,
//   - the engines' CPU time per frame (goal < 0.5 ms), measured apart on 200
//     frames per instance answered before the network (a before-send hook).
// Run (no root needed; see bench/README.md):
//   bash scripts/build.sh bench_hybrid && cd build && unshare -rn sh -c 'ip link set lo up && ip addr add 192.168.77.1/24 dev lo && exec ./bench/bench_hybrid [seconds]'
#include "bench_support.h"
#include "ambiances/ambiance_operations.h"
#include "base/async.h"
#include "base/clock.h"
#include "fakes/fake_bridge.h"
#include "fakes/test_pki.h"
#include "link/connection_mode.h"
#include "link/hue_http.h"
#include "magic_zone/magic_zone_controller.h"
#include "main_state/bridge_link.h"
#include "main_state/main_screen_state.h"
#include "net/hue_http_client.h"
#include "net/service_client.h"
#include "store/preferences.h"
#include "support/zelvane_test.h"
#include "wiring/feature_wiring.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <algorithm>
#include <numeric>
#include <cstdio>
#include <ctime>

namespace {

constexpr int kPacingMs = 100;
constexpr int kAnswerDelayMs = 30;
constexpr int kCpuFrames = 200;

double threadCpuMicros()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) * 1e6 + double(ts.tv_nsec) / 1e3;
}

// The bridge link without the reconnect and the periodic reads, which would
// add their own requests to what is measured.
class QuietLink : public MainScreenBridgeLink {
public:
    using MainScreenBridgeLink::MainScreenBridgeLink;
    QCoro::Task<> loadHueLightsIntoOriginalLayout() override { co_return; }
    QCoro::Task<> syncHueBridgeState(HueLiveSyncOptions) override { co_return; }
    QCoro::Task<> verifyLocalBridgeReturn() override { co_return; }
    QCoro::Task<> refreshDistantPageMetadata() override { co_return; }
    QCoro::Task<> refreshActiveBridgeIdentity() override { co_return; }
};

HybridAmbyZone groupZone(const QString &group, HybridAmbyMode mode, double color)
{
    HybridAmbyZone zone;
    zone.id = QStringLiteral("zone_") + group;
    zone.targetType = HybridAmbyTargetType::group;
    zone.targetName = group;
    zone.mode = mode;
    zone.colorSlider = color;
    zone.speedSeconds = 1;
    return zone;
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
    Program::setWiring(&zelvaneWireFeatures);
    const BenchProgramScope programScope; // before the preference folder goes
    zelvaneOpenPreferences(dir.filePath(QStringLiteral("preferences.json")));
    zelvaneInstallHttpClient(hueCreateHttpClient({TestPki::instance().ca()}));
    zelvanePrefs().setString(kZelvaneServiceBaseKey, QStringLiteral("https://192.168.77.9"));
    zelvaneSetConnectionMode(HueConnectionMode::local);

    // 30 lamps in six groups: 8, 8, 8, 2, 2, 2.
    FakeBridge bridge;
    const QList<QPair<QString, int>> groups = {{QStringLiteral("Salon"), 8},   {QStringLiteral("Cuisine"), 8},
                                               {QStringLiteral("Jardin"), 8},  {QStringLiteral("Bureau"), 2},
                                               {QStringLiteral("Chambre"), 2}, {QStringLiteral("Entrée"), 2}};
    int lampNumber = 0;
    for (int g = 0; g < groups.size(); ++g) {
        QStringList ids;
        for (int i = 0; i < groups[g].second; ++i) {
            const QString id = QString::number(++lampNumber);
            bridge.addLight(id, {{"name", QStringLiteral("Lampe %1").arg(id).toStdString()}, {"state", {{"on", true}}}});
            ids << id;
        }
        bridge.addGroup(QString::number(g + 1), groups[g].first, ids);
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

    MainScreenGroupMakers makers;
    makers.bridgeLink = [](MainScreenState &s) { return std::make_unique<QuietLink>(s); };
    zelvaneInstallMainScreenGroups(makers);
    MainScreenState state;
    state.setUp(main_pages::ambiances);
    bool read = false;
    zelvaneSpawn([](MainScreenState &s, QString host, QString k, bool &done) -> QCoro::Task<> {
        co_await s.bridgeLink().readHueLightsFromIp(host, k);
        done = true;
    }(state, bridge.host(), key, read), "banc d’essai");
    benchWaitUntil([&] { return read; }, 30000);
    if (state.lights.size() != size_t(lampNumber)) {
        std::fprintf(stderr, "the lamps were not read (%zu)\n", state.lights.size());
        return 1;
    }
    MainScreenAmbianceOperations &operations = zelvaneAmbianceOperations(state);

    auto preset = std::make_shared<HybridAmbyPreset>();
    preset->id = QStringLiteral("hybrid_bench");
    preset->name = QStringLiteral("Banc d’essai");
    preset->zones = {groupZone(QStringLiteral("Salon"), HybridAmbyMode::magicZone, 0.1),
                     groupZone(QStringLiteral("Cuisine"), HybridAmbyMode::magicZone, 0.4),
                     groupZone(QStringLiteral("Jardin"), HybridAmbyMode::magicZone, 0.7),
                     groupZone(QStringLiteral("Bureau"), HybridAmbyMode::magicHueOne, 0.5),
                     groupZone(QStringLiteral("Chambre"), HybridAmbyMode::multiMagicOne, 0.2),
                     groupZone(QStringLiteral("Entrée"), HybridAmbyMode::multiMagicOne, 0.9)};

    // 1. The launch and the run.
    const qsizetype logBefore = bridge.log().size();
    qsizetype recordedAt = -1;
    double recordedMs = -1;
    QElapsedTimer wall;
    QObject::connect(&operations.model, &AmbianceModel::activeHybridPresetChanged, [&] {
        if (recordedAt < 0 && operations.model.activeHybridPreset) {
            recordedAt = bridge.log().size();
            recordedMs = double(wall.nsecsElapsed()) / 1e6;
        }
    });
    wall.start();
    const int64_t launchAtMs = zelvaneClock().monotonicMillis();
    zelvaneSpawn(operations.applyHybridAmby(preset), "banc d’essai");
    benchWaitUntil([&] { return recordedAt >= 0; }, 60000);
    if (recordedAt < 0) {
        std::fprintf(stderr, "the preset did not start\n");
        return 1;
    }
    const double cpuBefore = threadCpuMicros();
    QElapsedTimer run;
    run.start();
    benchWaitUntil([] { return false; }, seconds * 1000, 1000);
    const double elapsed = double(run.elapsed()) / 1000.0;
    const double runCpuMicros = threadCpuMicros() - cpuBefore;
    const qsizetype runEnd = bridge.log().size();
    zelvaneSpawn(operations.stopHybridAmby(QStringLiteral("fin du banc d’essai"), false), "banc d’essai");
    benchWaitUntil([&] { return operations.hybridZoneControllers.empty(); }, 10000);
    benchWaitUntil([] { return false; }, 300);

    const QString prefix = QStringLiteral("/api/") + key + QStringLiteral("/lights/");
    const QList<FakeRequest> log = bridge.log();
    qint64 lastFirstColour = -1;
    QList<qint64> arrivals;
    for (qsizetype i = logBefore; i < log.size(); ++i) {
        if (log[i].method != "PUT" || !log[i].path.startsWith(prefix))
            continue;
        arrivals << log[i].monotonicMs;
        if (i < recordedAt)
            lastFirstColour = log[i].monotonicMs;
    }
    // Frames of each instance, from the commands its lamps received after
    // the launch: lamps 1-8, 9-16, 17-24, 25-26 and 27-30.
    const int firstLamp[] = {1, 9, 17, 25, 27, 31};
    std::vector<double> frames(5, 0.0);
    for (qsizetype i = std::max(recordedAt, logBefore); i < runEnd && i < log.size(); ++i) {
        if (log[i].method != "PUT" || !log[i].path.startsWith(prefix))
            continue;
        const int lamp = log[i].path.mid(prefix.size()).section(QLatin1Char('/'), 0, 0).toInt();
        for (int k = 0; k < 5; ++k)
            if (lamp >= firstLamp[k] && lamp < firstLamp[k + 1])
                frames[size_t(k)] += 1.0 / (firstLamp[k + 1] - firstLamp[k]);
    }
    int overlapped = 0;
    qint64 shortestGap = -1;
    for (qsizetype i = 1; i < arrivals.size(); ++i) {
        const qint64 gap = arrivals[i] - arrivals[i - 1];
        if (gap < kAnswerDelayMs)
            ++overlapped;
        shortestGap = shortestGap < 0 ? gap : std::min(shortestGap, gap);
    }

    // 2. The engines' own CPU: answers given before the network.
    hueAddBeforeSendInterceptor([](HuePipelineCommand command) -> QCoro::Task<std::optional<HueHttpResponse>> {
        if (!command.fromMagicZone)
            co_return std::nullopt;
        co_return HueHttpResponse{QStringLiteral("[{\"success\":{\"/lights/1/state/bri\":200}}]")};
    });
    zelvaneSpawn(operations.applyHybridAmby(preset), "banc d’essai");
    benchWaitUntil([&] { return operations.hybridZoneControllers.size() == 4; }, 60000);
    double engineCpuMicros = 0;
    int measuredFrames = 0;
    for (const auto &engine : operations.hybridZoneControllers) {
        benchWaitUntil([&] { return !engine->frameInFlight(); }, 10000, 1);
        const int startIndex = engine->frameIndex();
        const double before = threadCpuMicros();
        for (int i = 0; i < kCpuFrames; ++i) {
            zelvaneSpawn(engine->sendFrame(), "banc d’essai");
            if (engine->frameInFlight())
                benchWaitUntil([&] { return !engine->frameInFlight(); }, 10000, 1);
        }
        engineCpuMicros += threadCpuMicros() - before;
        measuredFrames += engine->frameIndex() - startIndex;
    }
    operations.close();
    state.close();

    std::printf("HYBRID AMBY: 3 MAGIC ZONE x 8 lamps, 1 VOVIR ARU VID x 2, 2 ZADAZ AZIVA DIV x 2; %.0f s\n", elapsed);
    std::printf("  last first colour received %.0f ms after the launch; preset recorded after %.0f ms\n",
                lastFirstColour >= 0 ? double(lastFirstColour - launchAtMs) : -1.0, recordedMs);
    const char *names[] = {"MAGIC ZONE Salon (8)", "MAGIC ZONE Cuisine (8)", "MAGIC ZONE Jardin (8)",
                           "VOVIR ARU VID Bureau (2)", "ZADAZ AZIVA DIV x2 (4)"};
    const double commandsPerSecond = 1000.0 / kPacingMs;
    const double lampsPerRound = 8 + 8 + 8 + 2 + 4;
    for (size_t i = 0; i < frames.size() && i < 5; ++i) {
        // Every zone steps once a second (the multi instance ticks every
        // 250 ms and sends its due zones); the pipeline shares 10 commands
        // a second among the 30 lamps.
        const double ownIdeal = i == 4 ? elapsed * 1000.0 / ZelvaneMagicZoneController::kMultiTickMs : elapsed;
        const double pacedIdeal = elapsed * commandsPerSecond / lampsPerRound;
        std::printf("  %-26s frames %6.1f: %5.1f %% of its own period, %5.1f %% of the paced ideal (%.1f)\n", names[i],
                    frames[i], 100.0 * frames[i] / ownIdeal, 100.0 * frames[i] / pacedIdeal, pacedIdeal);
    }
    std::printf("  lamp commands: %lld, overlapped: %d (goal 0); shortest gap between two: %lld ms\n",
                static_cast<long long>(arrivals.size()), overlapped, static_cast<long long>(shortestGap));
    std::printf("  engine CPU per frame: %.3f ms over %d frames (goal < 0.5 ms)\n",
                measuredFrames > 0 ? engineCpuMicros / 1000.0 / measuredFrames : -1.0, measuredFrames);
    const double allFrames = std::accumulate(frames.begin(), frames.end(), 0.0);
    std::printf("  (whole thread in the real run, with TLS and the fake bridge: %.3f ms per frame)\n",
                allFrames > 0 ? runCpuMicros / 1000.0 / allFrames : -1.0);
    return 0;
}
