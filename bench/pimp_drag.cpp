// A drag on the colour-theme panel's wheel: the real main screen in the wide
// frame (1280 x 720, offscreen unless QT_QPA_PLATFORM says otherwise) with
// the panel open, and a mouse dragged round the wheel for 2 s at 120 moves a
// second. Each point recolours the whole window (at most once a frame); the
// figure is the longest event-loop stall during the drag (goal: 33 ms, two
// frames at 60 Hz), the median of 5 drags. Also printed: the colours the
// wheel applied and the store's saves (one per drag, after its release).
// Run: bash scripts/build.sh bench_pimp_drag && cd build && ./bench/bench_pimp_drag [drags]
// `--ci` runs 3 drags.
#include "bench_support.h"
#include "entry/screen_wiring.h"
#include "main/main_screen.h"
#include "main/pimp_zelvane_panel.h"
#include "main_state/main_screen_state.h"
#include "store/preferences.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

namespace {

constexpr double kStallGoalMs = 33;
constexpr int kDragMs = 2000;
constexpr int kMovesPerSecond = 120;
constexpr int kProbeMs = 2;

struct DragFigures {
    double worstStallMs = 0;
    int applied = 0;
    int saves = 0;
};

void sendMouse(QWidget *wheel, QEvent::Type type, QPointF at)
{
    QMouseEvent event(type, at, wheel->mapToGlobal(at), type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                      type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(wheel, &event);
}

DragFigures drag(MainScreen &screen)
{
    DragFigures figures;
    auto *panel = screen.findChild<PimpZelvanePanel *>(QStringLiteral("homePimpPanel"));
    QWidget *wheel = panel->wheel();
    QObject counter;
    QObject::connect(&screen.state().theme, &MainScreenPart::changed, &counter, [&] { ++figures.applied; });
    QObject::connect(&zelvanePrefs(), &PreferenceStore::saved, &counter, [&] { ++figures.saves; });

    // A precise 2 ms probe: a late tick is a turn of the loop that ran long.
    QElapsedTimer clock;
    clock.start();
    double last = 0;
    QTimer probe;
    probe.setTimerType(Qt::PreciseTimer);
    QObject::connect(&probe, &QTimer::timeout, [&] {
        const double now = clock.nsecsElapsed() / 1e6;
        figures.worstStallMs = std::max(figures.worstStallMs, now - last - kProbeMs);
        last = now;
    });

    int move = 0;
    const int moves = kDragMs * kMovesPerSecond / 1000;
    QTimer mover;
    mover.setTimerType(Qt::PreciseTimer);
    QObject::connect(&mover, &QTimer::timeout, [&] {
        ++move;
        const double angle = move * 4 * M_PI / moves;
        const double radius = 20 + 70 * std::abs(std::sin(move * 0.05));
        sendMouse(wheel, QEvent::MouseMove, {95 + radius * std::cos(angle), 95 + radius * std::sin(angle)});
        if (move >= moves)
            mover.stop();
    });
    sendMouse(wheel, QEvent::MouseButtonPress, {95 + 40, 95});
    last = clock.nsecsElapsed() / 1e6;
    probe.start(kProbeMs);
    mover.start(1000 / kMovesPerSecond);
    benchWaitUntil([&] { return !mover.isActive(); }, kDragMs + 5000);
    sendMouse(wheel, QEvent::MouseButtonRelease, {95 + 40, 95});
    benchRunFor(200);
    probe.stop();
    return figures;
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QStringList arguments = app.arguments().mid(1);
    const bool ci = arguments.removeAll(QStringLiteral("--ci")) > 0;
    const int drags = !arguments.isEmpty() && arguments.first().toInt() > 0 ? arguments.first().toInt() : (ci ? 3 : 5);

    // The whole application's wiring: the colour-theme operations among them.
    Program::setWiring(&zelvaneWireApp);
    QTemporaryDir dir;
    const BenchProgramScope programScope;
    zelvaneOpenPreferences(dir.filePath(QStringLiteral("preferences.json")));
    MainScreen screen(main_pages::home);
    screen.resize(1280, 720);
    screen.show();
    benchRunFor(500);
    screen.state().update([&] { screen.state().shell.pimpPanelOpen = true; });
    benchRunFor(500);

    std::printf("PIMP wheel drag, wide frame 1280 x 720: %d drags of %d ms at %d moves/s\n", drags, kDragMs,
                kMovesPerSecond);
    std::vector<double> stalls;
    for (int i = 0; i < drags; ++i) {
        const DragFigures f = drag(screen);
        stalls.push_back(f.worstStallMs);
        std::printf("  drag %d: longest stall %.1f ms, %d colours applied, %d store save(s)\n", i + 1, f.worstStallMs,
                    f.applied, f.saves);
        benchRunFor(300);
    }
    std::sort(stalls.begin(), stalls.end());
    const double median = stalls[stalls.size() / 2];
    std::printf("  median longest stall: %.1f ms (goal <= %.0f ms) %s\n", median, kStallGoalMs,
                median <= kStallGoalMs ? "ok" : "MISSED");
    return 0;
}
