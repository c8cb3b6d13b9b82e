// Idle cost of the main screen: the real main screen (offscreen platform
// unless QT_QPA_PLATFORM says otherwise) shown on page 1 (lights and groups:
// no periodic redraw) against a fake bridge with 30 lights, with its 3 s live
// sync, local-return check and remote-OFF guard running on the real clock. Prints the process's CPU use over the measured window (user +
// system, every thread) as a share of one core, and its resident memory.
// Run (no root needed; see bench/README.md):
//   bash scripts/build.sh bench_idle_main_screen && cd build && unshare -rn sh -c 'ip link set lo up && ip addr add 192.168.77.1/24 dev lo && exec ./bench/bench_idle_main_screen [seconds]'
#include "bench_support.h"
#include "fakes/fake_bridge.h"
#include "fakes/fake_clip_v2.h"
#include "fakes/test_pki.h"
#include "main/main_screen.h"
#include "main_state/bridge_link.h"
#include "main_state/main_screen_state.h"
#include "net/hue_http_client.h"
#include "net/service_client.h"
#include "store/preferences.h"
#include "support/zelvane_test.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <cstdio>
#include <sys/resource.h>

namespace {

constexpr int kLights = 30;
constexpr int kGroups = 6;

double processCpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
           + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// "VmRSS" or "VmHWM" of /proc/self/status, in MB.
double memoryMb(const char *field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray prefix = QByteArray(field) + ':';
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith(prefix))
            return line.mid(prefix.size()).trimmed().split(' ').value(0).toDouble() / 1024.0;
    return -1;
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (!inTestNetwork()) {
        std::fprintf(stderr, "needs the private test network (see bench/README.md)\n");
        return 2;
    }
    const int seconds = argc > 1 ? std::max(1, atoi(argv[1])) : 60;
    QTemporaryDir dir;
    const BenchProgramScope programScope; // before the preference folder goes
    zelvaneOpenPreferences(dir.filePath(QStringLiteral("preferences.json")));
    zelvaneInstallHttpClient(hueCreateHttpClient({TestPki::instance().ca()}));
    zelvanePrefs().setString(kZelvaneServiceBaseKey, QStringLiteral("https://192.168.77.9"));

    FakeBridge bridge;
    FakeClipV2 clipV2(bridge);
    for (int i = 1; i <= kLights; ++i)
        bridge.addLight(QString::number(i), {{"name", QStringLiteral("Lampe %1").arg(i).toStdString()},
                                             {"state", {{"on", i % 2 == 0}}}});
    for (int g = 1; g <= kGroups; ++g) {
        QStringList members;
        for (int i = 1; i <= kLights / kGroups; ++i)
            members << QString::number((g - 1) * (kLights / kGroups) + i);
        bridge.addGroup(QString::number(g), QStringLiteral("Pièce %1").arg(g), members);
    }
    const QString key = bridge.addUser();
    zelvanePrefs().setString(QStringLiteral("zelvane_bridge_ip"), bridge.host());
    zelvanePrefs().setString(QStringLiteral("zelvane_bridge_id"), bridge.bridgeId().toUpper());
    zelvanePrefs().setString(QStringLiteral("zelvane_application_key"), key);

    MainScreen screen(main_pages::lightsAndGroups);
    screen.resize(1280, 720);
    screen.show();
    MainScreenState &state = screen.state();
    if (!benchWaitUntil([&] { return state.lights.size() == size_t(kLights) && !state.connection.bridgeBusy; }, 30000)) {
        std::fprintf(stderr, "the lights were not read: %s\n", qPrintable(state.status.statusText));
        return 1;
    }
    // Warm-up: the first full refresh and the CLIP v2 detection.
    benchWaitUntil([] { return false; }, 5000, 1000);

    const qsizetype requestsBefore = bridge.log().size();
    QElapsedTimer wall;
    wall.start();
    const double cpuBefore = processCpuSeconds();
    benchWaitUntil([] { return false; }, seconds * 1000, 1000);
    const double cpu = processCpuSeconds() - cpuBefore;
    const double elapsed = double(wall.elapsed()) / 1000.0;

    std::printf("idle main screen, page 1, %d lights, %.0f s\n", kLights, elapsed);
    std::printf("  bridge requests: %lld (live sync every 3 s)\n", static_cast<long long>(bridge.log().size() - requestsBefore));
    std::printf("  CPU use: %.2f %% of one core (goal < 1 %%)\n", 100.0 * cpu / elapsed);
    std::printf("  RSS: %.1f MB, peak %.1f MB (goal < 80 MB)\n", memoryMb("VmRSS"), memoryMb("VmHWM"));
    std::printf("  (the fake bridge answers from this process: its share is included)\n");
    return 0;
}
