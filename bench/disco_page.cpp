// The DISCO page's cost on the main thread: the real main screen at
// 1280 x 720 (offscreen unless QT_QPA_PLATFORM says otherwise) over a fake
// bridge with 2 lamps that answers every request 30 ms after it arrived, on
// the real clock. Alternating segments of 10 s, three rounds:
//   A  the home page, nothing runs;
//   B  a 120 BPM manual show, page 5 shown;
//   C  the same show, page 1 shown;
//   D  the sound rhythm (a synthetic 120 BPM click track served as the
//      host's audio channel), page 5 shown.
// Then, three more rounds of the same 120 BPM show: on page 1, and on page 5
// with the modes panel unfolded 200 ms into the segment (built by the first
// round's unfold) and scrolled into sight: F - C' <= 3 % of a core, the
// longest stall <= 16 ms, the first unfold included.
// Per segment: the main thread's CPU time as a share of one core, the
// longest stall (the lateness of a 2 ms timer) and the LIVE CONSOLE meter's
// frames a second. Printed: the medians over the rounds and the goals
// B - C <= 3 %, C - A <= 2 %, D - A <= 5 % of a core, stalls <= 16 ms,
// meter <= 30 frames a second. Each figure ends with "ok" or "MISSED".
// Run (no root needed; see bench/README.md):
//   bash scripts/build.sh bench_disco_page && cd build && unshare -rn sh -c 'ip link set lo up && ip addr add 192.168.77.1/24 dev lo && exec ./bench/bench_disco_page [seconds per segment]'
// Then E, each full-window background at 360 BPM, and G, the previews
// "galaxy" and "casino" on page 5 during the show against page 1 (goal <= 4 %
// of a core); `--paint` prints each background's paint time alone.
// `--ci` runs one round of 3 s segments. With DISCO_BENCH_STILL set, the
// platform is said to ask for reduced motion (the meter stays still): the
// page's cost without its animation.
// Last, on the bridge grown to 60 lamps and 20 groups, the same show with
// page 5's light choice unfolded on the lamps' tab (the first unfold inside
// the first segment) against page 1: <= 3 % of a core, stalls <= 16 ms.
#include "bench_support.h"
#include "disco_background_bench.h"
#include "base/async.h"
#include "base/clock.h"
#include "base/method_channel.h"
#include "disco/disco_background_patterns_widget.h"
#include "disco/disco_background_widget.h"
#include "disco/disco_meter_widget.h"
#include "disco/disco_modes_widget.h"
#include "disco/disco_operations.h"
#include "disco/disco_page.h"
#include "disco/disco_panel_widget.h"
#include "entry/screen_wiring.h"
#include "fakes/fake_bridge.h"
#include "fakes/test_pki.h"
#include "link/connection_mode.h"
#include "main/main_screen.h"
#include "main_state/main_screen_state.h"
#include "net/hue_http_client.h"
#include "net/service_client.h"
#include "store/credential_protection.h"
#include "store/preferences.h"
#include "support/click_track.h"
#include "support/zelvane_test.h"
#include "disco_light_choice_bench.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPainter>
#include <QScrollArea>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <optional>
#include <vector>

namespace {

constexpr int kAnswerDelayMs = 30;
constexpr double kPageGoal = 3.0;   // B - C
constexpr double kShowGoal = 2.0;   // C - A
constexpr double kSoundGoal = 5.0;  // D - A
constexpr double kStallGoalMs = 16.0;
constexpr double kMeterGoalFps = 30.0;
constexpr double kViewGoal = 15.0;    // a full-window background above the idle home page
constexpr double kPaintGoalMs = 5.0;  // one full-window paint
constexpr double kPreviewGoal = 4.0;  // a preview on page 5 during the show, against page 1

QString q(const char *text) { return QString::fromUtf8(text); }

double threadCpuSeconds()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

const char *verdict(bool ok) { return ok ? "ok" : "MISSED"; }

double median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// The host's audio channel in real time: a 120 BPM click track from "start".
struct RealTimeClickHost {
    std::optional<ClickTrackHost> capture;
    int64_t startedAt = 0;

    QCoro::Task<QVariant> serve(QString channel, QString method, QVariant)
    {
        if (channel != q("zelvane/disco_audio"))
            throw MethodChannelException(q("MISSING_PLUGIN"), q("no handler"));
        if (method == q("start")) {
            capture.emplace();
            startedAt = zelvaneClock().monotonicMillis();
            co_return QVariant();
        }
        if (method == q("stop")) {
            capture.reset();
            co_return QVariant();
        }
        if (method == q("features")) {
            if (!capture)
                throw MethodChannelException(q("STOPPED"), q("Capture arrêtée"));
            const AudioReadings r = capture->readingsAt(zelvaneClock().monotonicMillis() - startedAt);
            co_return QVariantMap{{q("level"), r.level}, {q("bass"), r.bass}, {q("percussion"), r.percussion}};
        }
        throw MethodChannelException(q("MISSING_PLUGIN"), q("no handler"));
    }
};

struct Figures {
    double cpu = 0;      // % of one core
    double stallMs = 0;  // longest lateness of the 2 ms timer
    double meterFps = 0; // meter frames a second
};

// Runs the event loop for `ms` while measuring.
Figures measure(int ms, const DiscoLiveConsoleMeter *meter)
{
    QElapsedTimer wall;
    QElapsedTimer tick;
    double longest = 0;
    QTimer probe;
    probe.setTimerType(Qt::PreciseTimer);
    QObject::connect(&probe, &QTimer::timeout, [&] {
        const double gap = double(tick.nsecsElapsed()) / 1e6;
        tick.restart();
        longest = std::max(longest, gap - 2.0);
    });
    const int64_t paintsBefore = meter ? meter->paints() : 0;
    const double cpuBefore = threadCpuSeconds();
    wall.start();
    tick.start();
    probe.start(2);
    benchRunFor(ms);
    probe.stop();
    const double elapsed = double(wall.nsecsElapsed()) / 1e9;
    Figures f;
    f.cpu = 100.0 * (threadCpuSeconds() - cpuBefore) / elapsed;
    f.stallMs = longest;
    f.meterFps = meter ? double(meter->paints() - paintsBefore) / elapsed : 0;
    return f;
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (app.arguments().value(1) == q("--paint")) {
        disco_background_bench::printPaints(app.arguments().value(2));
        return 0;
    }
    if (!inTestNetwork()) {
        std::fprintf(stderr, "needs the private test network (see bench/README.md)\n");
        return 2;
    }
    QStringList arguments = app.arguments().mid(1);
    const bool ci = arguments.removeAll(q("--ci")) > 0;
    const int segmentMs = 1000 * (ci ? 3 : (!arguments.isEmpty() && arguments.first().toInt() > 0 ? arguments.first().toInt() : 10));
    const int rounds = ci ? 1 : 3;

    QTemporaryDir dir;
    const BenchProgramScope programScope; // before the preference folder goes
    zelvaneOpenPreferences(dir.filePath(q("preferences.json")));
    zelvaneInstallCredentialKeyProvider(std::make_unique<MemoryCredentialKeyProvider>());
    zelvaneWireApp();
    zelvaneInstallHttpClient(hueCreateHttpClient({TestPki::instance().ca()}));
    zelvanePrefs().setString(kZelvaneServiceBaseKey, q("https://192.168.77.9"));
    zelvaneSetConnectionMode(HueConnectionMode::local);

    FakeBridge bridge;
    for (int i = 1; i <= 2; ++i)
        bridge.addLight(QString::number(i), {{"name", QStringLiteral("Lampe %1").arg(i).toStdString()},
                                             {"state", {{"on", true}, {"bri", 120}, {"colormode", "xy"}}}});
    const QString key = bridge.addUser();
    bridge.route("*", q("/api/*"), [&bridge](const FakeRequest &r) {
        FakeResponse answer = bridge.serve(r);
        answer.delayMs = kAnswerDelayMs;
        return answer;
    });
    // The fake answers from a thread of its own: the figures are the
    // program's main thread alone.
    QThread fakeThread;
    fakeThread.start();
    bridge.moveToThread(&fakeThread);
    zelvanePrefs().setString(q("zelvane_bridge_ip"), bridge.host());
    zelvanePrefs().setString(q("zelvane_bridge_id"), bridge.bridgeId().toUpper());
    zelvanePrefs().setString(q("zelvane_application_key"), key);
    RealTimeClickHost host;
    zelvaneSetMethodChannelTransport([&host](const QString &channel, const QString &method, const QVariant &arguments) {
        return host.serve(channel, method, arguments);
    });

    if (qEnvironmentVariableIsSet("DISCO_BENCH_STILL"))
        zelvaneSetReducedMotionReader([] { return true; });
    MainScreen screen(main_pages::home);
    screen.resize(1280, 720);
    screen.show();
    MainScreenState &state = screen.state();
    if (!benchWaitUntil([&] { return state.lights.size() == 2 && !state.connection.bridgeBusy; }, 30000)) {
        std::fprintf(stderr, "the lights were not read: %s\n", qPrintable(state.status.statusText));
        return 1;
    }
    MainScreenDiscoOperations &ops = zelvaneDiscoOperations(state);
    const auto toggle = [&] {
        bool done = false;
        [](MainScreenDiscoOperations &ops, bool &done) -> QCoro::Task<> {
            co_await ops.toggleDiscoBpm(false, true);
            done = true;
        }(ops, done);
        benchWaitUntil([&] { return done; }, 20000);
    };
    const auto showRuns = [&] { return state.effects.discoRunning && !state.effects.discoPreview; };
    // Page 5 is built when first shown; the meter is its LIVE CONSOLE's.
    state.setPage(main_pages::disco);
    benchRunFor(500);
    auto *page = screen.findChild<DiscoPage *>();
    if (!page) {
        std::fprintf(stderr, "page 5 was not built\n");
        return 1;
    }
    const DiscoLiveConsoleMeter *meter = page->sectionHeader()->meter();
    const auto settle = [&] {
        benchWaitUntil([&] { return ops.pendingWork().isReady(); }, 10000);
        benchRunFor(1000);
    };

    // A 120 BPM manual show started on page 5.
    const auto startManualShow = [&] {
        ops.model.update([&] {
            ops.model.discoManualRhythm = true;
            ops.model.discoBpm = 120;
        });
        state.setPage(main_pages::disco);
        toggle();
        settle();
    };

    std::vector<double> a, b, c, d, stalls, meterB, meterD;
    for (int round = 0; round < rounds; ++round) {
        // A: the home page, nothing runs.
        state.setPage(main_pages::home);
        settle();
        const Figures fa = measure(segmentMs, nullptr);
        // B: 120 BPM manual show on page 5.
        startManualShow();
        const Figures fb = measure(segmentMs, meter);
        // C: the same show on page 1.
        state.setPage(main_pages::lightsAndGroups);
        settle();
        const Figures fc = measure(segmentMs, nullptr);
        // D: the sound rhythm on page 5.
        state.setPage(main_pages::disco);
        if (showRuns())
            toggle();
        settle();
        ops.model.update([&] { ops.model.discoManualRhythm = false; });
        toggle();
        settle();
        const bool soundRuns = showRuns() && ops.discoAudioPollActive();
        const Figures fd = measure(segmentMs, meter);
        if (showRuns())
            toggle();
        a.push_back(fa.cpu);
        b.push_back(fb.cpu);
        c.push_back(fc.cpu);
        d.push_back(fd.cpu);
        stalls.push_back(std::max({fa.stallMs, fb.stallMs, fc.stallMs, fd.stallMs}));
        meterB.push_back(fb.meterFps);
        meterD.push_back(fd.meterFps);
        std::printf("  round %d: A %.2f %%, B %.2f %%, C %.2f %%, D %.2f %%%s; stalls A %.1f B %.1f C %.1f D %.1f ms; "
                    "meter B %.1f D %.1f frames/s\n",
                    round + 1, fa.cpu, fb.cpu, fc.cpu, fd.cpu, soundRuns ? "" : " (the sound show did not run)",
                    fa.stallMs, fb.stallMs, fc.stallMs, fd.stallMs, fb.meterFps, fd.meterFps);
        std::fflush(stdout);
    }
    settle();

    // F: the modes panel unfolded during the show on page 5, against C': the
    // same show on page 1.
    std::vector<double> modesC, modesF, modesStalls;
    {
        auto *section = page->findChild<DiscoModesFavoritesSection *>();
        auto *scroll = page->findChild<QScrollArea *>(q("discoScroll"));
        if (!section || !scroll) {
            std::fprintf(stderr, "the modes block is missing\n");
            return 1;
        }
        if (showRuns())
            toggle();
        settle();
        startManualShow();
        for (int round = 0; round < rounds; ++round) {
            state.setPage(main_pages::lightsAndGroups);
            settle();
            const Figures fc = measure(segmentMs, nullptr);
            state.setPage(main_pages::disco);
            ops.model.update([&] { ops.model.discoModesOpen = false; });
            settle();
            scroll->ensureWidgetVisible(section->modeToggle(), 0, 0);
            QTimer::singleShot(200, section, [section, scroll] {
                section->modeToggle()->click();
                QTimer::singleShot(0, scroll, [section, scroll] {
                    if (section->modesPanel())
                        scroll->ensureWidgetVisible(section->modesPanel()->tiles().first(), 0, 0);
                });
            });
            const Figures ff = measure(segmentMs, meter);
            const bool unfolded = section->modesPanel() && section->modesPanel()->isVisible();
            modesC.push_back(fc.cpu);
            modesF.push_back(ff.cpu);
            modesStalls.push_back(ff.stallMs);
            std::printf("  modes round %d: C' %.2f %%, F %.2f %%%s; stalls C' %.1f F %.1f ms\n", round + 1, fc.cpu,
                        ff.cpu, unfolded ? "" : " (the modes panel did not unfold)", fc.stallMs, ff.stallMs);
            std::fflush(stdout);
        }
        if (showRuns())
            toggle();
        ops.model.update([&] { ops.model.discoModesOpen = false; });
        settle();
    }
    const double modesCost = median(modesF) - median(modesC);
    // The longest stall of the F segments: the first unfold's counts whatever
    // the median says.
    const double modesStall = *std::max_element(modesStalls.begin(), modesStalls.end());
    const bool modesOk = modesCost <= kPageGoal && modesStall <= kStallGoalMs;

    // E: each full-window background at 360 BPM (42 ms steps) over the idle
    // home page; its CPU above A's, its frames a second, the median time of
    // one paint at 1280 x 720 and the longest stall.
    state.setPage(main_pages::home);
    settle();
    bool viewsOk = true;
    for (const DiscoBackgroundChoice &choice : discoBackgroundChoices()) {
        if (choice.id == q("none"))
            continue;
        auto *view = new DiscoBackgroundFullScreen(choice.id, 0, 360, 2, QColor(0xFF00F5F5), &screen);
        view->open();
        benchRunFor(300);
        const int64_t paintsBefore = view->paints();
        const Figures fe = measure(segmentMs, nullptr);
        const double fps = double(view->paints() - paintsBefore) / (segmentMs / 1000.0);
        view->closeFullScreen();
        view->deleteLater();
        const double cost = fe.cpu - median(a);
        const double paint = disco_background_bench::paintMs(choice.id, {1280, 720});
        const bool ok = cost <= kViewGoal && fps <= kMeterGoalFps && paint <= kPaintGoalMs && fe.stallMs <= kStallGoalMs;
        viewsOk = viewsOk && ok;
        std::printf("  full window %-9s: +%.2f %% of a core (goal <= %.0f), %.1f frames/s, median paint %.2f ms (goal <= "
                    "%.0f), longest stall %.1f ms %s\n",
                    qPrintable(choice.id), cost, kViewGoal, fps, paint, kPaintGoalMs, fe.stallMs, verdict(ok));
        std::fflush(stdout);
        benchRunFor(300);
    }

    // G: the previews "galaxy" and "casino" on page 5 during the 120 BPM
    // show, against the same show on page 1.
    bool previewsOk = true;
    for (const QString &id : {q("galaxy"), q("casino")}) {
        const auto f = disco_background_bench::previewSegment(
            state, id, segmentMs, rounds, [&](int ms) { return measure(ms, nullptr).cpu; }, settle, [&] {
                if (!showRuns())
                    toggle();
            });
        const bool ok = f.page5 - f.page1 <= kPreviewGoal;
        previewsOk = previewsOk && ok;
        std::printf("  preview %-6s on page 5 during the show: %.2f %%, page 1 %.2f %%: +%.2f %% of a core (goal <= "
                    "%.0f), %.1f preview frames/s %s\n",
                    qPrintable(id), f.page5, f.page1, f.page5 - f.page1, kPreviewGoal, f.previewFps, verdict(ok));
        std::fflush(stdout);
    }
    if (showRuns())
        toggle();
    settle();
    viewsOk = viewsOk && previewsOk;

    const double ma = median(a), mb = median(b), mc = median(c), md = median(d);
    const double stall = median(stalls);
    const double fps = std::max(median(meterB), median(meterD));
    const bool pageOk = mb - mc <= kPageGoal;
    const bool showOk = mc - ma <= kShowGoal;
    const bool soundOk = md - ma <= kSoundGoal;
    const bool stallOk = stall <= kStallGoalMs;
    const bool fpsOk = fps <= kMeterGoalFps;
    std::printf("disco page, 1280 x 720, 2 lamps answering in %d ms, %d round(s) of %d s segments (main thread)\n",
                kAnswerDelayMs, rounds, segmentMs / 1000);
    std::printf("  A idle home %.2f %%, B show on page 5 %.2f %%, C show on page 1 %.2f %%, D sound on page 5 %.2f %%\n",
                ma, mb, mc, md);
    std::printf("  page cost B - C: %.2f %% of a core (goal <= %.0f) %s\n", mb - mc, kPageGoal, verdict(pageOk));
    std::printf("  show cost C - A: %.2f %% of a core (goal <= %.0f) %s\n", mc - ma, kShowGoal, verdict(showOk));
    std::printf("  sound cost D - A: %.2f %% of a core (goal <= %.0f) %s\n", md - ma, kSoundGoal, verdict(soundOk));
    std::printf("  longest stall: %.1f ms (goal <= %.0f) %s\n", stall, kStallGoalMs, verdict(stallOk));
    std::printf("  meter: %.1f frames a second (goal <= %.0f) %s\n", fps, kMeterGoalFps, verdict(fpsOk));
    std::printf("  modes panel open F - C': %.2f %% of a core (goal <= %.0f), longest stall %.1f ms with the first "
                "unfold (goal <= %.0f) %s\n",
                modesCost, kPageGoal, modesStall, kStallGoalMs, verdict(modesOk));

    // The light choice on 60 lamps and 20 groups (last: the bridge keeps its
    // new lamps). Stalls as above, the median of the rounds, and the round
    // of the first unfold on its own.
    disco_light_choice_bench::Figures choice;
    const bool choiceRan = disco_light_choice_bench::run(
        bridge, key, state, *page, segmentMs, rounds,
        [&](int ms, bool onPage5) {
            const Figures f = measure(ms, onPage5 ? meter : nullptr);
            return std::pair(f.cpu, f.stallMs);
        },
        [&] {
            if (!showRuns())
                toggle();
        },
        settle, choice);
    if (showRuns())
        toggle();
    const double choiceCost = median(choice.page5Cpu) - median(choice.page1Cpu);
    const double choiceStall = choiceRan ? std::max(median(choice.page5StallMs), choice.page5StallMs.front()) : 0;
    const bool choiceOk = choiceRan && choiceCost <= kPageGoal && choiceStall <= kStallGoalMs;
    std::printf("  light choice unfolded (%d lamps, %d groups), page 5 - page 1: %.2f %% of a core (goal <= %.0f); "
                "longest stall on page 5 %.1f ms, %.1f in the first unfold's round (goal <= %.0f) %s\n",
                disco_light_choice_bench::kLamps, disco_light_choice_bench::kGroups, choiceCost, kPageGoal,
                choiceRan ? median(choice.page5StallMs) : 0.0, choiceRan ? choice.page5StallMs.front() : 0.0,
                kStallGoalMs, choiceRan ? verdict(choiceOk) : "MISSED (the lamps were not read)");
    std::printf("%s\n", verdict(pageOk && showOk && soundOk && stallOk && fpsOk && viewsOk && modesOk && choiceOk));
    QMetaObject::invokeMethod(&bridge, [&] { bridge.moveToThread(app.thread()); }, Qt::BlockingQueuedConnection);
    fakeThread.quit();
    fakeThread.wait();
    return 0;
}
