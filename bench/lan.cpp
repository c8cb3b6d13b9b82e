// LAN shared control: what the hop through the controller costs. Device B
// sends a light command through controller A (each device in its own network
// namespace on a veth LAN, A running it on the fake bridge with its key)
// against the same command sent by B straight to the bridge, 200 of each,
// interleaved; each command starts after the light pacing has passed, so
// only the hop is measured. Goal: median overhead < 10 ms.
//
// Run (no root needed; builds first): bash scripts/bench.sh lan
#include "bench_support.h"
#include "fakes/fake_bridge.h"
#include "link/connection_mode.h"
#include "link/hue_http.h"
#include "local_sync/local_sync_service.h"
#include "net/hue_http_client.h"
#include "store/preferences.h"
#include "support/lan_namespaces.h"
#include "support/zelvane_test.h"
#include "wiring/feature_wiring.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

constexpr int kEach = 200;

QCoro::Task<double> timedPut(QString url, bool direct, int bri)
{
    HueHttpOptions options{.method = QStringLiteral("PUT"),
                           .sendData = QStringLiteral(R"({"bri":%1})").arg(bri),
                           .localSyncBypass = direct};
    QElapsedTimer timer;
    timer.start();
    co_await hueHttpRequest(url, std::move(options));
    co_return timer.nsecsElapsed() / 1e6;
}

double median(std::vector<double> values)
{
    std::nth_element(values.begin(), values.begin() + values.size() / 2, values.end());
    return values[values.size() / 2];
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (!inTestNetwork()) {
        std::fprintf(stderr, "bench_lan needs the private test network; run it as: bash scripts/bench.sh lan\n");
        return 2;
    }
    LanNamespaces lan(2);
    if (!lan.ready()) {
        std::fprintf(stderr, "bench_lan: no LAN of namespaces (%s)\n", qPrintable(lan.problem()));
        return 2;
    }
    Program::setWiring(&zelvaneWireFeatures);
    QTemporaryDir dir;
    const BenchProgramScope programScope;
    zelvaneOpenPreferences(dir.filePath(QStringLiteral("preferences.json")));
    zelvaneInstallHttpClient(hueCreateHttpClient({TestPki::instance().ca()}));
    zelvaneSetConnectionMode(HueConnectionMode::local);

    FakeBridge bridge;
    bridge.addLight(QStringLiteral("1"));
    const QString keyA = bridge.addUser();
    const QString keyB = bridge.addUser();
    zelvanePrefs().setString(QStringLiteral("zelvane_bridge_ip"), bridge.host());
    zelvanePrefs().setString(QStringLiteral("zelvane_bridge_id"), bridge.bridgeId());
    zelvanePrefs().setString(QStringLiteral("zelvane_application_key"), keyB);

    HueLocalSyncService controller;
    const HueLocalSyncBridgeAccess accessA{bridge.host(), keyA};
    controller.setSocketScope(lan.scope(0));
    controller.setBridgeAccess([accessA] { return std::optional<HueLocalSyncBridgeAccess>(accessA); });
    controller.setCommandExecutor(
        [accessA](HueLocalSyncCommand command) { return hueLocalSyncRunOnBridge(accessA, std::move(command)); });
    runTask(controller.initialize(QStringLiteral("zelvane-1-a"), QStringLiteral("A"), true, bridge.bridgeId()), 60000);
    HueLocalSyncService &remote = hueLocalSync();
    remote.setCommandExecutor(&hueLocalSyncCommandExecutor);
    remote.setSocketScope(lan.scope(1));
    runTask(remote.initialize(QStringLiteral("zelvane-2-b"), QStringLiteral("B"), true, bridge.bridgeId()), 60000);
    if (!benchWaitUntil([&] { return !remote.peers().isEmpty() && !remote.isLeader(); }, 10000)) {
        std::fprintf(stderr, "bench_lan: B never heard A\n");
        return 1;
    }

    const QString url = QStringLiteral("http://") + bridge.host() + QStringLiteral("/api/") + keyB
                        + QStringLiteral("/lights/1/state");
    runTask(timedPut(url, true, 1), 60000); // learns the scheme, opens the connection
    benchRunFor(110);
    std::vector<double> through;
    std::vector<double> direct;
    for (int i = 0; i < 2 * kEach; ++i) {
        const bool straight = (i % 4 == 1 || i % 4 == 2); // ABBA order
        const double ms = runTask(timedPut(url, straight, 1 + i % 250), 60000);
        (straight ? direct : through).push_back(ms);
        benchRunFor(105); // past the light pacing
    }
    const qsizetype fromA = bridge.requests("PUT", QStringLiteral("/api/") + keyA + QStringLiteral("/*")).size();
    const double overhead = median(through) - median(direct);
    std::printf("LAN hop: through the controller %.2f ms, direct %.2f ms (medians of %d); overhead %.2f ms "
                "(goal < 10 ms) %s; %lld commands ran with the controller's key\n",
                median(through), median(direct), kEach, overhead, overhead < 10.0 ? "ok" : "MISSED",
                qlonglong(fromA));
    return 0;
}
