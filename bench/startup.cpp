// Start-up and event-loop figures of the real program start, against the
// fake service on the private test network:
//   1. window mapped -> start screen painted (goal: <= 150 ms);
//   2. the hand-over to the main screen: the longest event-loop stall from
//      the window's mapping until the home page is drawn on the window
//      (goal: <= 50 ms, stretch 16 ms), and the time from the mapping to the
//      home page drawn, less the start screen's minimum time and the fade
//      (goal: <= 400 ms);
//   3. the longest event-loop stall during the first 10 s, once the window
//      is mapped (goal: <= 16 ms; the turn that builds the engine and the
//      window before it is shown is printed apart);
//   4. the longest event-loop stall during a translation refresh (goal:
//      <= 16 ms).
// It opens the window as the Linux host does (the engine from data/app.so,
// the window shown once the engine has drawn its first frame), on the Qt
// platform in force: offscreen by default, or an X server (Xvfb) when
// QT_QPA_PLATFORM=xcb and DISPLAY are set. Each start runs in a child process
// of its own; the figures are the medians over the starts.
//
// Run (no root needed; see bench/README.md):
//   bash scripts/build.sh bench_startup && cd build && unshare -rn sh -c 'ip link set lo up && ip addr add 192.168.77.1/24 dev lo && exec ./bench/bench_startup'
// Options: --runs N (starts, default 5); --ci (2 starts, for the CI output);
// --roots-on-ui-thread reads the
// system's certificate roots on the event loop at every service request, as
// the program once did, for comparison.
#include "bench_support.h"
#include "fakes/fake_service.h"
#include "fakes/test_pki.h"
#include "localization/published_texts.h"
#include "main/splash_screen.h"
#include "store/credential_protection.h"
#include "net/service_client.h"
#include "store/preferences.h"
#include "support/zelvane_test.h"
#include "view_controller.h"
#include "window_settings.h"

#include <QApplication>
#include <QCoro/QCoroTimer>
#include <QElapsedTimer>
#include <QPromise>
#include <QProcess>
#include <QSslConfiguration>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <QWidget>
#include <QWindow>
#include <QtConcurrent/QtConcurrentRun>
#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

constexpr double kPaintGoalMs = 150;
constexpr double kStallGoalMs = 16;
constexpr double kHandOverStallGoalMs = 50;
constexpr double kHandOverGoalMs = 400;
constexpr int kFirstSecondsMs = 10000;
constexpr int kRefreshes = 5;
constexpr int kProbeMs = 2;

QElapsedTimer &processClock()
{
    static QElapsedTimer clock;
    return clock;
}
double nowMs() { return processClock().nsecsElapsed() / 1e6; }

// The event loop's stalls: a precise 2 ms timer notes how late each tick
// comes; a late tick is a turn of the loop that ran that long.
class StallProbe : public QObject {
public:
    StallProbe()
    {
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(kProbeMs);
        QObject::connect(&m_timer, &QTimer::timeout, this, [this] { tick(); });
    }
    void start()
    {
        m_last = nowMs();
        m_timer.start();
    }
    // The longest stall since the last call, and when it ended.
    std::pair<double, double> takeWorst()
    {
        tick();
        return std::exchange(m_worst, {0.0, 0.0});
    }

private:
    void tick()
    {
        const double now = nowMs();
        const double stall = now - m_last - kProbeMs;
        if (stall > m_worst.first)
            m_worst = {stall, now};
        m_last = now;
    }
    QTimer m_timer;
    double m_last = 0;
    std::pair<double, double> m_worst{0.0, 0.0};
};

// Notes when the window is mapped and when the start screen is first painted
// on it (the off-screen frame drawn before the window is shown does not
// count).
class StartWatch : public QObject {
public:
    explicit StartWatch(StallProbe &probe) : m_probe(probe) {}
    double mappedMs = -1;
    double startScreenPaintedMs = -1;
    double stallBeforeMappedMs = -1;
    double homePaintedMs = -1;
    double handOverStallMs = -1;
    double handOverStallAt = -1;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Expose && mappedMs < 0 && watched->isWindowType() &&
            static_cast<QWindow *>(watched)->isExposed()) {
            mappedMs = nowMs();
            stallBeforeMappedMs = m_probe.takeWorst().first;
        }
        if (event->type() == QEvent::Paint && mappedMs >= 0 && startScreenPaintedMs < 0 &&
            watched->inherits("ZelvaneSplashScreen")) {
            // Painted once the widget has handled the event.
            watched->event(event);
            startScreenPaintedMs = nowMs();
            return true;
        }
        // The home page drawn on the window: not the picture the fade takes
        // of it, nor while the fade still covers it.
        if (event->type() == QEvent::Paint && mappedMs >= 0 && homePaintedMs < 0 &&
            (watched->inherits("DesktopHomePage") || watched->inherits("HomePage"))) {
            auto *page = static_cast<QWidget *>(watched);
            const QWidget *cover = page->window()->findChild<QWidget *>(QStringLiteral("routeFadeCover"));
            if (page->isVisible() && page->window()->isVisible() && !(cover && cover->isVisible())) {
                watched->event(event);
                homePaintedMs = nowMs();
                std::tie(handOverStallMs, handOverStallAt) = m_probe.takeWorst();
                return true;
            }
        }
        return false;
    }

private:
    StallProbe &m_probe;
};

// ZELVANE_BENCH_DETAIL=1: the application notes how long each outermost
// event delivery took (a turn of the loop is one or more of them), and each
// start prints its longest deliveries and those that made its longest stall
// until the home page was drawn.
struct Delivery {
    double endMs = 0;
    double ms = 0;
    QByteArray what; // receiver class, object name, event type
};

class TimedApplication : public QApplication {
public:
    using QApplication::QApplication;
    bool timing = false;
    std::vector<Delivery> deliveries; // those of 0.05 ms or more

    bool notify(QObject *receiver, QEvent *event) override
    {
        if (!timing || m_depth > 0)
            return QApplication::notify(receiver, event);
        ++m_depth;
        const double started = nowMs();
        // Named before: the receiver may be gone after.
        QByteArray what = QByteArray(receiver->metaObject()->className()) + " '" + receiver->objectName().toUtf8() +
                          "' event " + QByteArray::number(int(event->type()));
        const bool handled = QApplication::notify(receiver, event);
        const double ended = nowMs();
        --m_depth;
        if (ended - started >= 0.05)
            deliveries.push_back({ended, ended - started, std::move(what)});
        return handled;
    }

private:
    int m_depth = 0;
};

QByteArray publication()
{
    // A publication of the size the service serves: a few hundred texts in
    // the seven languages.
    nlohmann::ordered_json entries = nlohmann::ordered_json::array();
    for (int i = 0; i < 400; ++i) {
        const std::string source = "Texte numéro " + std::to_string(i) + " de l’interface, avec {valeur}";
        nlohmann::ordered_json texts = nlohmann::ordered_json::object();
        for (const char *language : {"fr", "en", "es", "de", "it", "pt", "nl"})
            texts[language] = std::string(language) + " " + source;
        entries.push_back({{"section", "remote"}, {"id", "text." + std::to_string(i)}, {"source", source},
                           {"texts", texts}});
    }
    const std::string text = nlohmann::ordered_json{{"schema", 1}, {"entries", entries}}.dump();
    return QByteArray(text.data(), qsizetype(text.size()));
}

QList<QSslCertificate> systemRootsAndTestCa()
{
    QList<QSslCertificate> roots = QSslConfiguration::systemCaCertificates();
    roots.append(TestPki::instance().ca());
    return roots;
}

// The program's own read of the roots (once, on a worker thread), with the
// test CA that the fake service's certificate chains to.
void rootsOnWorkerThread()
{
    zelvaneSetServiceRootsLoader([] { return QtConcurrent::run(&systemRootsAndTestCa); });
}

// What the program once did: the list read on the event loop for the
// request that asks for it.
void rootsOnUiThread()
{
    zelvaneSetServiceRootsLoader([] {
        QPromise<QList<QSslCertificate>> promise;
        promise.start();
        promise.addResult(systemRootsAndTestCa());
        promise.finish();
        return promise.future();
    });
}

// The key store answers as the desktop's keyring does: after a round trip
// through the event loop, not at once.
class KeyringLikeProvider : public CredentialKeyProvider {
public:
    QCoro::Task<std::optional<QList<QByteArray>>> obtainKeys() override
    {
        QTimer reply;
        reply.setSingleShot(true);
        reply.start(5);
        co_await qCoro(reply).waitForTimeout();
        co_return QList<QByteArray>{m_key.key()};
    }

private:
    MemoryCredentialKeyProvider m_key;
};

struct Figures {
    double paintMs = -1;
    double handOverStallMs = -1;
    double handOverMs = -1;
    double firstStallMs = -1;
    double firstStallAtMs = -1;
    double beforeMappedMs = -1;
    double refreshStallMs = -1;
};

// One start of the program in this process; prints one "figures" line.
int runOnce(bool rootsOnEventLoop)
{
    QTemporaryDir dir;
    zelvaneOpenPreferences(dir.filePath(QStringLiteral("preferences.json")));
    zelvaneInstallCredentialKeyProvider(std::make_unique<KeyringLikeProvider>());
    FakeService service;
    service.script("GET", PublishedTexts::kPublicationPath, {.status = 200, .body = publication()});
    zelvanePrefs().setString(kZelvaneServiceBaseKey, service.baseUrl());
    if (rootsOnEventLoop)
        rootsOnUiThread();
    else
        rootsOnWorkerThread();

    StallProbe probe;
    probe.start();
    StartWatch watch(probe);
    qApp->installEventFilter(&watch);
    const double startedMs = nowMs();

    // The Linux host's window: hidden until the engine has drawn a frame.
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    window.setWindowTitle(QString::fromUtf8(kWindowTitle));
    window.move(kWindowOriginX, kWindowOriginY);
    window.resize(kWindowWidth, kWindowHeight);
    EngineProject project = EngineProject::FromDirectory("../data");
    const qreal ratio = window.devicePixelRatioF();
    auto controller = std::make_unique<ViewController>(qRound(window.width() * ratio),
                                                       qRound(window.height() * ratio), project);
    if (!controller->engine() || !controller->view()) {
        std::fprintf(stderr, "the engine did not start: %s\n", controller->error().c_str());
        return 1;
    }
    auto *view = reinterpret_cast<QWidget *>(controller->view()->NativeHandle());
    view->setParent(&window);
    layout->addWidget(view);
    view->setGeometry(window.rect());
    view->show();
    controller->engine()->SetNextFrameCallback([&window] { window.showNormal(); });
    controller->ForceRedraw();

    Figures figures;
    benchWaitUntil([&] { return watch.mappedMs >= 0; }, kFirstSecondsMs);
    figures.beforeMappedMs = watch.stallBeforeMappedMs;
    benchWaitUntil([&] { return watch.startScreenPaintedMs >= 0; }, kFirstSecondsMs);
    if (watch.startScreenPaintedMs >= 0)
        figures.paintMs = watch.startScreenPaintedMs - watch.mappedMs;
    benchWaitUntil([&] { return watch.homePaintedMs >= 0; }, kFirstSecondsMs);
    if (watch.homePaintedMs >= 0) {
        figures.handOverStallMs = watch.handOverStallMs;
        figures.handOverMs = watch.homePaintedMs - watch.mappedMs - kSplashMinimumMs - kSplashToMainFadeMs;
    }
    benchRunFor(int(std::max(0.0, startedMs + kFirstSecondsMs - nowMs())));
    const auto [firstStall, firstStallAt] = probe.takeWorst();
    figures.firstStallMs = std::max(firstStall, figures.handOverStallMs);
    figures.firstStallAtMs = firstStall >= figures.handOverStallMs ? firstStallAt - startedMs
                                                                    : watch.homePaintedMs - startedMs;

    // The 300-second refresh, started at once.
    for (int i = 0; i < kRefreshes; ++i) {
        if (rootsOnEventLoop)
            rootsOnUiThread(); // the list was read again at every request
        benchRunFor(200);
        probe.takeWorst();
        bool done = false;
        bool accepted = false;
        [](bool *finished, bool *ok) -> QCoro::Task<> {
            *ok = co_await PublishedTexts::instance().refresh();
            *finished = true;
        }(&done, &accepted);
        benchWaitUntil([&] { return done; }, 20000, 1);
        figures.refreshStallMs = std::max(figures.refreshStallMs, probe.takeWorst().first);
        if (!accepted) {
            std::fprintf(stderr, "a translation refresh failed\n");
            return 1;
        }
    }
    if (auto *timed = dynamic_cast<TimedApplication *>(qApp); timed && timed->timing) {
        std::vector<Delivery> longest;
        for (const Delivery &d : timed->deliveries)
            if (d.endMs > watch.mappedMs)
                longest.push_back(d);
        std::sort(longest.begin(), longest.end(), [](const Delivery &a, const Delivery &b) { return a.ms > b.ms; });
        longest.resize(std::min<std::size_t>(longest.size(), 8));
        for (const Delivery &d : longest)
            std::fprintf(stderr, "    %.1f ms ending %.0f ms after the mapping: %s\n", d.ms, d.endMs - watch.mappedMs,
                         d.what.constData());
        std::fprintf(stderr, "    the longest stall until the home page was drawn, %.1f ms ending %.0f ms after the "
                             "mapping, held:\n",
                     watch.handOverStallMs, watch.handOverStallAt - watch.mappedMs);
        for (const Delivery &d : timed->deliveries)
            if (d.endMs > watch.handOverStallAt - watch.handOverStallMs - kProbeMs && d.endMs - d.ms <= watch.handOverStallAt)
                std::fprintf(stderr, "      %.2f ms: %s\n", d.ms, d.what.constData());
    }
    std::printf("figures %.1f %.1f %.0f %.1f %.1f %.1f %.1f\n", figures.paintMs, figures.firstStallMs,
                figures.firstStallAtMs, figures.refreshStallMs, figures.beforeMappedMs, figures.handOverStallMs,
                figures.handOverMs);
    std::fflush(stdout);
    controller.reset();
    qApp->removeEventFilter(&watch);
    return figures.paintMs < 0 ? 1 : 0;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? -1 : values[values.size() / 2];
}

const char *verdict(double value, double goal) { return value >= 0 && value <= goal ? "ok" : "MISSED"; }

} // namespace

int main(int argc, char **argv)
{
    processClock().start();
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    TimedApplication app(argc, argv);
    app.timing = qEnvironmentVariableIntValue("ZELVANE_BENCH_DETAIL") > 0;
    const BenchProgramScope programScope;
    app.setQuitOnLastWindowClosed(false);
    if (!inTestNetwork()) {
        std::fprintf(stderr, "bench_startup needs the private test network; run it as:\n"
                             "  unshare -rn sh -c 'ip link set lo up && ip addr add 192.168.77.1/24 dev lo && exec "
                             "./bench/bench_startup'\n");
        return 2;
    }
    const QStringList arguments = app.arguments().mid(1);
    const bool rootsOnEventLoop = arguments.contains(QStringLiteral("--roots-on-ui-thread"));
    if (arguments.contains(QStringLiteral("--once")))
        return runOnce(rootsOnEventLoop);

    int runs = arguments.contains(QStringLiteral("--ci")) ? 2 : 5;
    if (const qsizetype at = arguments.indexOf(QStringLiteral("--runs")); at >= 0 && at + 1 < arguments.size())
        runs = std::max(1, arguments[at + 1].toInt());
    std::printf("start-up on the %s platform, %d starts%s\n", qPrintable(QGuiApplication::platformName()), runs,
                rootsOnEventLoop ? ", certificate roots read on the event loop at every request" : "");
    std::vector<double> paint, firstStall, refreshStall, handOverStall, handOver;
    for (int run = 0; run < runs; ++run) {
        QProcess child;
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        QStringList childArguments{QStringLiteral("--once")};
        if (rootsOnEventLoop)
            childArguments << QStringLiteral("--roots-on-ui-thread");
        child.start(QCoreApplication::applicationFilePath(), childArguments);
        if (!child.waitForFinished(120000) || child.exitCode() != 0) {
            std::fprintf(stderr, "start %d failed\n", run + 1);
            return 1;
        }
        const QList<QByteArray> words = child.readAllStandardOutput().trimmed().split('\n').last().split(' ');
        if (words.size() != 8 || words[0] != "figures") {
            std::fprintf(stderr, "start %d printed no figures\n", run + 1);
            return 1;
        }
        paint.push_back(words[1].toDouble());
        firstStall.push_back(words[2].toDouble());
        refreshStall.push_back(words[4].toDouble());
        handOverStall.push_back(words[6].toDouble());
        handOver.push_back(words[7].toDouble());
        std::printf("  start %d: start screen painted %.1f ms after the window was mapped; home page drawn %.1f ms "
                    "after the minimum start-screen time and the fade, longest stall until then %.1f ms; longest "
                    "stall in the first 10 s %.1f ms (ending at %s ms; before the window was mapped: %s ms); during "
                    "a translation refresh %.1f ms\n",
                    run + 1, paint.back(), handOver.back(), handOverStall.back(), firstStall.back(),
                    words[3].constData(), words[5].constData(), refreshStall.back());
    }
    const double paintMedian = median(paint);
    const double firstMedian = median(firstStall);
    const double refreshMedian = median(refreshStall);
    std::printf("window mapped -> start screen painted: %.1f ms median (goal <= %.0f ms) %s\n", paintMedian,
                kPaintGoalMs, verdict(paintMedian, kPaintGoalMs));
    const double handOverStallMedian = median(handOverStall);
    const double handOverMedian = median(handOver);
    std::printf("longest event-loop stall from the window's mapping to the home page drawn: %.1f ms median (goal <= "
                "%.0f ms, stretch %.0f ms) %s\n",
                handOverStallMedian, kHandOverStallGoalMs, kStallGoalMs,
                verdict(handOverStallMedian, kHandOverStallGoalMs));
    std::printf("window mapped -> home page drawn, less the start screen's %d ms and the %d ms fade: %.1f ms median "
                "(goal <= %.0f ms) %s\n",
                kSplashMinimumMs, kSplashToMainFadeMs, handOverMedian, kHandOverGoalMs,
                verdict(handOverMedian, kHandOverGoalMs));
    std::printf("longest event-loop stall in the first 10 s, window mapped: %.1f ms median (goal <= %.0f ms) %s\n",
                firstMedian,
                kStallGoalMs, verdict(firstMedian, kStallGoalMs));
    std::printf("longest event-loop stall during a translation refresh: %.1f ms median of the worst of %d refreshes "
                "(goal <= %.0f ms) %s\n",
                refreshMedian, kRefreshes, kStallGoalMs, verdict(refreshMedian, kStallGoalMs));
    return 0;
}
