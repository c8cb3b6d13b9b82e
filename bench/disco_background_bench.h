#pragma once
// The disco's animated backgrounds in bench_disco_page: the time of one
// full-window paint per pattern, and segment F, the preview's cost on page 5
// during the show. Included by disco_page.cpp only.
#include "bench_support.h"
#include "disco/disco_background_patterns_widget.h"
#include "disco/disco_background_widget.h"
#include "disco/disco_operations.h"
#include "main_state/main_screen_state.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QScrollArea>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace disco_background_bench {

inline double medianOf(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// The median time of one paint of the ground and the pattern over `size`
// as the full-window view paints it (its kept ground, the pattern 18 in
// from the sides with the look of its transitions half way), over `steps`
// steps from step 40.
inline double paintMs(const QString &id, QSize size, int steps = 40)
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    const QRectF whole(image.rect());
    const QRectF area = whole.adjusted(18, 18, -18, -18);
    DiscoPatternMotion motion;
    std::vector<double> times;
    for (int64_t step = 40; step < 40 + steps; ++step) {
        motion.follow(id, step, step * 1000);
        const DiscoPatternLook look = motion.look(step * 1000 + 60);
        QElapsedTimer timer;
        timer.start();
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.drawPixmap(0, 0, discoBackgroundGroundPicture(id, size, 1, Qt::cyan));
        paintDiscoBackgroundPattern(painter, id, step, area, 2, Qt::cyan, &look);
        painter.end();
        times.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    return medianOf(times);
}

// `bench_disco_page --paint [id]`: each pattern's paint (or only `id`'s) at
// the three window sizes and in the preview, nothing else (no network).
inline void printPaints(const QString &only)
{
    for (const DiscoBackgroundChoice &choice : discoBackgroundChoices()) {
        if (choice.id == QStringLiteral("none") || (!only.isEmpty() && choice.id != only))
            continue;
        // A first paint fills the caches; the figures are the steady state.
        paintMs(choice.id, {1280, 720}, 2);
        std::printf("  paint %-9s: 1280x720 %.2f ms, 1459x820 %.2f ms, 420x860 %.2f ms, preview 300x120 %.2f ms\n",
                    qPrintable(choice.id), paintMs(choice.id, {1280, 720}), paintMs(choice.id, {1459, 820}),
                    paintMs(choice.id, {420, 860}), paintMs(choice.id, {300, 120}));
        std::fflush(stdout);
    }
}

struct PreviewFigures {
    double page5 = 0; // main-thread CPU, % of a core
    double page1 = 0;
    double previewFps = 0;
};

// Segment F: the 120 BPM manual show with the preview of `id` on page 5
// (scrolled into sight), then the same show on page 1, `rounds` pairs;
// medians. `measure` runs the loop for `ms` and gives the main thread's CPU
// share; `settle` lets the pages settle; `runShow` starts the show unless
// it runs.
inline PreviewFigures previewSegment(MainScreenState &state, const QString &id, int ms, int rounds,
                                     const std::function<double(int)> &measure, const std::function<void()> &settle,
                                     const std::function<void()> &runShow)
{
    DiscoModel &model = zelvaneDiscoOperations(state).model;
    model.update([&] {
        model.discoBackground = id;
        model.discoManualRhythm = true;
        model.discoBpm = 120;
    });
    state.setPage(main_pages::disco);
    runShow();
    std::vector<double> page5, page1, fps;
    for (int round = 0; round < rounds; ++round) {
        state.setPage(main_pages::disco);
        settle();
        DiscoBackgroundPreview *preview = nullptr;
        for (auto *candidate : QApplication::allWidgets())
            if (auto *found = qobject_cast<DiscoBackgroundPreview *>(candidate); found && found->isVisible())
                preview = found;
        if (preview)
            for (QWidget *up = preview->parentWidget(); up; up = up->parentWidget())
                if (auto *scroll = qobject_cast<QScrollArea *>(up)) {
                    scroll->ensureWidgetVisible(preview, 0, 40);
                    break;
                }
        benchRunFor(300);
        const int64_t paints = preview ? preview->paints() : 0;
        page5.push_back(measure(ms));
        fps.push_back(preview ? double(preview->paints() - paints) * 1000 / ms : 0);
        state.setPage(main_pages::lightsAndGroups);
        settle();
        page1.push_back(measure(ms));
    }
    model.update([&] { model.discoBackground = QStringLiteral("none"); });
    return {medianOf(page5), medianOf(page1), medianOf(fps)};
}

} // namespace disco_background_bench
