// Idle cost of the main screen: the real main screen (offscreen platform
// unless QT_QPA_PLATFORM says otherwise) left open against a fake bridge with
// 30 lights, with its 3 s live sync, local-return check and remote-OFF guard
// running on the real clock. Measured on the home page (page 0) in the wide
// frame, which is what a user leaves open (goals: CPU <= 1 % of one core,
// resident memory <= 60 MB), then on page 1 in the wide frame and on the home
// page in the phone frame, on page 3 (the automation) with its RÉVEIL
// frame in sight, so that the state's 160 ms repaint runs (goal: no
// event-loop stall over 16 ms), and on the home page with the colour-theme
// panel open in the wide frame, and on page 2 (the AMBIANCES list) with 30
// personal and 60 bridge-scene cards under the same repaint. Each case runs in a child process of its own, so
// that its memory is its own. The CPU figure is user + system time of every
// thread of the process over the measured window, as a share of one core.
// Run (no root needed; see bench/README.md):
//   bash scripts/build.sh bench_idle_main_screen && cd build && unshare -rn sh -c 'ip link set lo up && ip addr add 192.168.77.1/24 dev lo && exec ./bench/bench_idle_main_screen [seconds]'
// `--ci` measures each case for 5 s after a short warm-up, for the CI output.
#include "bench_support.h"
#include "ambiance_screens/ambiances_page.h"
#include "entry/screen_wiring.h"
#include "fakes/fake_bridge.h"
#include "link/ambiance_item.h"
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
#include <QProcess>
#include <QScrollArea>
#include <QTimer>
#include <QTemporaryDir>
#include <cstdio>
#include <sys/resource.h>

namespace {

constexpr int kLights = 30;
constexpr int kGroups = 6;
constexpr double kCpuGoalPercent = 1.0;
constexpr double kRssGoalMb = 60.0;

struct IdleCase {
    const char *label;
    int page;
    QSize size;
    bool pimpPanel = false;
    // Personal ambiances and bridge-scene ambiances added to the list.
    int personalAmbiances = 0;
    int sceneAmbiances = 0;
    // A personal ambiance runs on lamps of several colours: the wide home's
    // orb cycles through them and its random button moves.
    bool ambianceRunning = false;
};
const IdleCase kCases[] = {
    {"home page (page 0), wide frame 1280 x 720", main_pages::home, {1280, 720}},
    {"lights and groups (page 1), wide frame 1280 x 720", main_pages::lightsAndGroups, {1280, 720}},
    {"home page (page 0), phone frame 420 x 860", main_pages::home, {420, 860}},
    {"automation (page 3), RÉVEIL in sight, wide frame 1280 x 720", main_pages::automation, {1280, 720}},
    {"home page with the PIMP panel open, wide frame 1280 x 720", main_pages::home, {1280, 720}, true},
    {"ambiances (page 2), 30 personal and 60 scene cards, wide frame 1280 x 720", main_pages::ambiances,
     {1280, 720}, false, 30, 60},
    {"home page (page 0) with an ambiance running (orb and random button moving), wide frame 1280 x 720",
     main_pages::home, {1280, 720}, false, 0, 0, true},
};
constexpr double kStallGoalMs = 16.0;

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

const char *verdict(bool ok) { return ok ? "ok" : "MISSED"; }

// A personal ambiance shown as running, on lamps lit in several colours.
void startBenchAmbiance(MainScreenState &state)
{
    state.update([&] {
        auto ambiance = std::make_shared<AmbianceItem>(QStringLiteral("Soirée"), 0xe40a,
                                                       std::vector<ArgbColor>{ArgbColor(0xFFFF4081), ArgbColor(0xFF7C4DFF)});
        ambiance->custom = true;
        state.lightsModel.ambiances.push_back(ambiance);
        state.effects.activeAmbiance = ambiance;
        for (size_t i = 0; i < state.lights.size(); ++i) {
            state.lights[i]->on = true;
            state.lights[i]->color = ArgbColor(QColor::fromHsv(int(i * 47 % 360), 220, 255).rgba());
        }
    });
}

// One case in this process; prints "figures <cpu %> <rss MB> <peak MB>
// <requests> <seconds> <longest stall ms> <repaint running 0/1>".
int runCase(const IdleCase &idle, int seconds, int warmUpMs)
{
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
    // The bridge's scenes, read by the program as it starts.
    for (int i = 1; i <= idle.sceneAmbiances; ++i) {
        const int group = (i - 1) % kGroups + 1;
        bridge.scenes()[QStringLiteral("scene%1").arg(i).toStdString()] = {
            {"name", QStringLiteral("Scène %1").arg(i).toStdString()},
            {"type", "GroupScene"},
            {"group", std::to_string(group)},
            {"lights", {std::to_string((group - 1) * (kLights / kGroups) + 1)}}};
    }
    const QString key = bridge.addUser();
    zelvanePrefs().setString(QStringLiteral("zelvane_bridge_ip"), bridge.host());
    zelvanePrefs().setString(QStringLiteral("zelvane_bridge_id"), bridge.bridgeId().toUpper());
    zelvanePrefs().setString(QStringLiteral("zelvane_application_key"), key);

    MainScreen screen(idle.page);
    screen.resize(idle.size);
    screen.show();
    MainScreenState &state = screen.state();
    if (!benchWaitUntil([&] { return state.lights.size() == size_t(kLights) && !state.connection.bridgeBusy; }, 30000)) {
        std::fprintf(stderr, "the lights were not read: %s\n", qPrintable(state.status.statusText));
        return 1;
    }
    if (idle.page == main_pages::automation) {
        auto *scroll = screen.findChild<QScrollArea *>(QStringLiteral("autoScroll"));
        QWidget *wake = screen.findChild<QWidget *>(QStringLiteral("wakeBlock"));
        if (!benchWaitUntil([&] { return (wake = screen.findChild<QWidget *>(QStringLiteral("wakeBlock"))); }, 5000)
            || !scroll) {
            std::fprintf(stderr, "the automation page was not built\n");
            return 1;
        }
        scroll->ensureWidgetVisible(wake);
    }
    if (idle.pimpPanel)
        state.update([&] { state.shell.pimpPanelOpen = true; });
    if (idle.personalAmbiances > 0) {
        state.update([&] {
            for (int i = 0; i < idle.personalAmbiances; ++i)
                state.lightsModel.ambiances.push_back(std::make_shared<AmbianceItem>(
                    QStringLiteral("Perso %1").arg(i + 1), 0xe40a,
                    std::vector<ArgbColor>{ArgbColor(0xFF000000u | uint32_t(0x10000 * (i * 37 % 255))),
                                           ArgbColor(0xFF0000FFu)},
                    AmbianceOptions{.custom = true}));
        });
    }
    if (idle.ambianceRunning)
        startBenchAmbiance(state);
    // Warm-up: the first full refresh and the CLIP v2 detection.
    benchWaitUntil([] { return false; }, warmUpMs, 1000);


    const qsizetype requestsBefore = bridge.log().size();
    QElapsedTimer wall;
    wall.start();
    const double cpuBefore = processCpuSeconds();
    benchWaitUntil([] { return false; }, seconds * 1000, 1000);
    const double cpu = processCpuSeconds() - cpuBefore;
    const double elapsed = double(wall.elapsed()) / 1000.0;
    // Then, apart from the CPU window (the probe costs CPU of its own): the
    // longest gap between two turns of a 4 ms timer, less its period.
    QElapsedTimer beat;
    beat.start();
    int64_t lastBeat = 0;
    int64_t longestStall = 0;
    QTimer stallProbe;
    stallProbe.setTimerType(Qt::PreciseTimer);
    QObject::connect(&stallProbe, &QTimer::timeout, [&] {
        const int64_t now = beat.elapsed();
        longestStall = std::max(longestStall, now - lastBeat - 4);
        lastBeat = now;
    });
    stallProbe.start(4);
    benchWaitUntil([] { return false; }, std::min(seconds, 5) * 1000, 1000);
    stallProbe.stop();
    if (idle.personalAmbiances + idle.sceneAmbiances > 0) {
        int personal = 0, scenes = 0, others = 0;
        for (const AmbianceCard *card : screen.findChildren<AmbianceCard *>())
            ++(card->ambiance()->custom ? personal : card->ambiance()->hueSceneId ? scenes : others);
        std::fprintf(stderr, "    (cards on the page: %d personal, %d scenes, %d built-in)\n", personal, scenes, others);
    }
    std::printf("figures %.3f %.1f %.1f %lld %.0f %lld %d\n", 100.0 * cpu / elapsed, memoryMb("VmRSS"),
                memoryMb("VmHWM"), static_cast<long long>(bridge.log().size() - requestsBefore), elapsed,
                static_cast<long long>(longestStall), state.repaintRunning() ? 1 : 0);
    std::fflush(stdout);
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // The whole application's wiring: the pages and the automation as the
    // program has them.
    Program::setWiring(&zelvaneWireApp);
    if (!inTestNetwork()) {
        std::fprintf(stderr, "needs the private test network (see bench/README.md)\n");
        return 2;
    }
    QStringList arguments = app.arguments().mid(1);
    const bool ci = arguments.removeAll(QStringLiteral("--ci")) > 0;
    int seconds = ci ? 5 : 60;
    int warmUpMs = ci ? 2000 : 5000;
    if (const qsizetype at = arguments.indexOf(QStringLiteral("--case")); at >= 0 && at + 3 < arguments.size()) {
        const int index = std::clamp(arguments[at + 1].toInt(), 0, int(std::size(kCases)) - 1);
        return runCase(kCases[index], std::max(1, arguments[at + 2].toInt()), arguments[at + 3].toInt());
    }
    if (!arguments.isEmpty() && arguments.first().toInt() > 0)
        seconds = arguments.first().toInt();

    std::printf("idle main screen, %d lights, %d s per case%s (the fake bridge answers from the same process: its "
                "share is included)\n",
                kLights, seconds, ci ? ", brief CI run" : "");
    bool allOk = true;
    for (int index = 0; index < int(std::size(kCases)); ++index) {
        const IdleCase &idle = kCases[index];
        QProcess child;
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        child.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--case"), QString::number(index), QString::number(seconds),
                     QString::number(warmUpMs)});
        if (!child.waitForFinished((seconds + 120) * 1000) || child.exitCode() != 0) {
            std::printf("  %s: the run failed MISSED\n", idle.label);
            allOk = false;
            continue;
        }
        const QList<QByteArray> words = child.readAllStandardOutput().trimmed().split('\n').last().split(' ');
        if (words.size() != 8 || words[0] != "figures") {
            std::printf("  %s: no figures MISSED\n", idle.label);
            allOk = false;
            continue;
        }
        const double cpu = words[1].toDouble();
        const double rss = words[2].toDouble();
        const bool cpuOk = cpu <= kCpuGoalPercent;
        const bool rssOk = rss <= kRssGoalMb;
        const double stall = words[6].toDouble();
        const bool stallOk = stall <= kStallGoalMs;
        allOk = allOk && cpuOk && rssOk && stallOk;
        std::printf("  %s, %s s: %s bridge requests (live sync every 3 s)\n", idle.label, words[5].constData(),
                    words[4].constData());
        std::printf("    CPU use: %.2f %% of one core (goal <= %.0f %%) %s\n", cpu, kCpuGoalPercent, verdict(cpuOk));
        std::printf("    RSS: %.1f MB, peak %s MB (goal <= %.0f MB) %s\n", rss, words[3].constData(), kRssGoalMb,
                    verdict(rssOk));
        std::printf("    longest event-loop stall: %.0f ms (goal <= %.0f ms) %s; 160 ms repaint %s\n", stall,
                    kStallGoalMs, verdict(stallOk), words[7] == "1" ? "running" : "stopped");
    }
    std::printf("%s\n", verdict(allOk));
    return 0;
}
