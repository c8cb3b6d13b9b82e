// The journal screen with a large journal: the real HueErrorJournalScreen
// (offscreen platform unless QT_QPA_PLATFORM says otherwise) in the phone
// frame (420 x 860), over a stored journal of 1000 entries (the journal's
// cap) and of 10,000 (a stored journal is read whole, whatever its size).
// Figures, medians of 5 runs:
//   - open: from building the screen to the end of the list's first paint
//     (goals 150 ms for 1000 entries, 400 ms for 10,000);
//   - paging: the longest stall while paging down to the end with
//     Page Down, each key handled and painted (goal 16 ms);
//   - refresh: from the journal's revision after one new entry to the end
//     of the paint that shows it (goal 50 ms).
// Run: bash scripts/build.sh bench_journal_screen && build/bench/bench_journal_screen [--ci]
// `--ci` runs 3 times instead of 5 for the CI output.
#include "bench_support.h"
#include "diagnostics/error_journal.h"
#include "diagnostics/journal_list_model.h"
#include "diagnostics/notification_item.h"
#include "main/app_theme.h"
#include "notification_screens/error_journal_screen.h"
#include "store/preferences.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QScrollBar>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <optional>
#include <time.h>
#include <vector>

namespace {

// Processor time of this thread (the event loop's), in nanoseconds.
qint64 threadCpuNs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return qint64(now.tv_sec) * 1000000000 + now.tv_nsec;
}

// Marks the end of each paint of a widget.
class PaintWatch : public QObject {
public:
    explicit PaintWatch(QWidget *widget) { widget->installEventFilter(this); }
    int paints = 0;
    qint64 lastEndNs = 0;
    qint64 lastEndCpuNs = 0;
    QElapsedTimer *timer = nullptr;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::Paint || m_inside)
            return false;
        m_inside = true;
        watched->event(event); // QObject::event is public: the paint itself
        m_inside = false;
        ++paints;
        if (timer)
            lastEndNs = timer->nsecsElapsed();
        lastEndCpuNs = threadCpuNs();
        return true;
    }

private:
    bool m_inside = false;
};

QString storedJournal(int count, int64_t newestMicros)
{
    QList<HueNotificationItem> entries;
    entries.reserve(count);
    for (int i = 0; i < count; ++i) {
        QString message = QStringLiteral("Commande impossible pour Lampe %1 : Bridge Hue inaccessible (délai dépassé)").arg(i % 97);
        if (i % 10 == 3)
            message += QStringLiteral("\nDeuxième ligne du message, plus longue, qui passe à la ligne dans le cadre du téléphone");
        // Presence events are the journal's only entries of another level.
        const bool presence = i % 5 == 0 && i % 3 != 0;
        if (presence)
            message = QStringLiteral("PRÉSENCE : attente de la lampe %1").arg(i % 97);
        entries.append({message, i % 3 == 0 ? QStringLiteral("warning") : presence ? QStringLiteral("info") : QStringLiteral("error"),
                        ZelvaneDateTime{newestMicros - int64_t(i) * 1000000, true}, std::nullopt});
    }
    return hueEncodeNotificationArray(entries);
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// Wall time, and the event loop's processor time beside it (what the
// figure would be on a machine with nothing else to run).
struct Figures {
    double openMs = 0;
    double pagingMaxMs = 0;
    double refreshMs = 0;
    double openCpuMs = 0;
    double pagingMaxCpuMs = 0;
    double refreshCpuMs = 0;
};

std::optional<Figures> runOnce(int count)
{
    QTemporaryDir dir;
    const BenchProgramScope programScope;
    zelvaneOpenPreferences(dir.filePath(QStringLiteral("preferences.json")));
    const int64_t now = ZelvaneDateTime::nowLocal().micros;
    zelvanePrefs().setString(kHueErrorJournalKey, storedJournal(count, now - 3600000000LL));

    Figures figures;
    if (qEnvironmentVariableIsSet("ZELVANE_BENCH_DETAIL")) {
        QElapsedTimer read;
        read.start();
        const qint64 readCpu = threadCpuNs();
        const auto journal = readHueErrorJournal();
        std::fprintf(stderr, "read %lld entries: %.1f ms (processor %.1f ms)\n", (long long)journal.size(),
                     read.nsecsElapsed() / 1e6, (threadCpuNs() - readCpu) / 1e6);
        const qint64 decodeCpu = threadCpuNs();
        const auto decoded = hueDecodeNotificationArray(zelvanePrefs().getString(kHueErrorJournalKey));
        std::fprintf(stderr, "  of which decoding %lld entries: processor %.1f ms\n", (long long)decoded.size(),
                     (threadCpuNs() - decodeCpu) / 1e6);
    }
    QElapsedTimer timer;
    timer.start();
    const qint64 openCpu = threadCpuNs();
    auto *screen = new HueErrorJournalScreen;
    screen->resize(420, 860);
    PaintWatch watch(screen->list()->viewport());
    watch.timer = &timer;
    screen->show();
    if (!benchWaitUntil([&] { return watch.paints > 0; }, 10000, 1)) {
        delete screen;
        return std::nullopt;
    }
    figures.openMs = double(watch.lastEndNs) / 1e6;
    figures.openCpuMs = double(watch.lastEndCpuNs - openCpu) / 1e6;
    if (screen->model()->rowCount() != count)
        std::fprintf(stderr, "listed %d of %d\n", screen->model()->rowCount(), count);

    // Paging to the end: each Page Down handled and painted.
    QScrollBar *bar = screen->list()->verticalScrollBar();
    screen->list()->setFocus();
    int guard = 0;
    while (bar->value() < bar->maximum() && guard++ < 100000) {
        const qint64 start = timer.nsecsElapsed();
        const qint64 startCpu = threadCpuNs();
        QKeyEvent press(QEvent::KeyPress, Qt::Key_PageDown, Qt::NoModifier);
        QApplication::sendEvent(screen->list(), &press);
        screen->list()->viewport()->repaint();
        QCoreApplication::processEvents();
        const double stall = double(timer.nsecsElapsed() - start) / 1e6;
        if (qEnvironmentVariableIsSet("ZELVANE_BENCH_DETAIL") && stall > 10)
            std::fprintf(stderr, "stall %.1f ms at step %d\n", stall, guard);
        figures.pagingMaxMs = std::max(figures.pagingMaxMs, stall);
        figures.pagingMaxCpuMs = std::max(figures.pagingMaxCpuMs, double(threadCpuNs() - startCpu) / 1e6);
    }

    // One new entry at the top of the stored journal.
    QList<HueNotificationItem> entries =
        hueDecodeNotificationArray(zelvanePrefs().getString(kHueErrorJournalKey));
    entries.prepend({QStringLiteral("Nouvelle erreur"), QStringLiteral("error"), ZelvaneDateTime{now, true}, std::nullopt});
    zelvanePrefs().setString(kHueErrorJournalKey, hueEncodeNotificationArray(entries));
    bar->setValue(0);
    QCoreApplication::processEvents();
    const int paintsBefore = watch.paints;
    const qint64 start = timer.nsecsElapsed();
    const qint64 startCpu = threadCpuNs();
    hueErrorJournalRevision().increment();
    if (!benchWaitUntil([&] { return screen->model()->rowCount() == entries.size() && watch.paints > paintsBefore; },
                        10000, 1)) {
        delete screen;
        return std::nullopt;
    }
    figures.refreshMs = double(watch.lastEndNs - start) / 1e6;
    figures.refreshCpuMs = double(watch.lastEndCpuNs - startCpu) / 1e6;
    delete screen;
    return figures;
}

const char *verdict(bool ok) { return ok ? "ok" : "MISSED"; }

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    zelvaneInstallAppFonts();
    const bool ci = app.arguments().contains(QStringLiteral("--ci"));
    const int runs = ci ? 3 : 5;
    const struct {
        int count;
        double openGoalMs;
    } cases[] = {{1000, 150}, {10000, 400}};
    constexpr double kPagingGoalMs = 16;
    constexpr double kRefreshGoalMs = 50;
    std::printf("journal screen, phone frame 420 x 860, median of %d runs\n", runs);
    for (const auto &c : cases) {
        std::vector<double> open, paging, refresh, openCpu, pagingCpu, refreshCpu;
        for (int run = 0; run < runs; ++run) {
            const std::optional<Figures> figures = runOnce(c.count);
            if (!figures) {
                std::printf("  %d entries: the list was not painted\n", c.count);
                return 1;
            }
            open.push_back(figures->openMs);
            paging.push_back(figures->pagingMaxMs);
            refresh.push_back(figures->refreshMs);
            openCpu.push_back(figures->openCpuMs);
            pagingCpu.push_back(figures->pagingMaxCpuMs);
            refreshCpu.push_back(figures->refreshCpuMs);
        }
        const double o = median(open), p = median(paging), r = median(refresh);
        std::printf("  %5d entries: open %.1f ms (goal %.0f, %s), longest paging stall %.1f ms (goal %.0f, %s), "
                    "refresh after one entry %.1f ms (goal %.0f, %s)\n",
                    c.count, o, c.openGoalMs, verdict(o <= c.openGoalMs), p, kPagingGoalMs, verdict(p <= kPagingGoalMs), r,
                    kRefreshGoalMs, verdict(r <= kRefreshGoalMs));
        std::printf("  %5d entries, event loop's processor time: open %.1f ms, longest paging step %.1f ms, refresh %.1f ms\n",
                    c.count, median(openCpu), median(pagingCpu), median(refreshCpu));
    }
    return 0;
}
