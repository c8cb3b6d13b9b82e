// The disco page's setting actions that a running show follows at once: TAP,
// the manual or sound rhythm, the mode and the audio source.
#include "disco/disco_operations.h"

#include "base/clock.h"
#include "main_state/main_screen_state.h"

#include <QPointer>
#include <algorithm>

namespace {
// Presses older than this start a new series.
constexpr int64_t kTapWindowMicros = 3'000'000;
constexpr qsizetype kTapPresses = 8;
} // namespace

void MainScreenDiscoOperations::tapDiscoBpm()
{
    if (model.discoStarting)
        return;
    if (!model.discoManualRhythm)
        switchToManualRhythm();
    // Monotonic time: a clock set back would leave presses in the future,
    // which the window never drops and which make the mean negative.
    const int64_t now = zelvaneClock().monotonicMicros();
    QList<int64_t> &taps = model.discoTapTimes;
    taps.removeIf([now](int64_t press) { return now - press > kTapWindowMicros; });
    taps.append(now);
    if (taps.size() > kTapPresses)
        taps.remove(0, taps.size() - kTapPresses);
    if (taps.size() < 2) {
        repaint({});
        return;
    }
    int64_t totalMs = 0;
    for (qsizetype i = 1; i < taps.size(); ++i)
        totalMs += (taps[i] - taps[i - 1]) / 1000;
    const double meanMs = double(totalMs) / double(taps.size() - 1);
    if (meanMs <= 0) {
        repaint({});
        return;
    }
    repaint([&] {
        model.discoManualRhythm = true;
        model.discoTapTempoSet = true;
        model.discoBpm = std::clamp(60000.0 / meanMs, 60.0, 360.0);
    });
    if (m_state.effects.discoRunning)
        startDiscoTimer();
}

void MainScreenDiscoOperations::switchToManualRhythm()
{
    // The capture stops; the show, its session and its remembered states stay.
    const bool running = m_state.effects.discoRunning;
    if (running)
        stopDiscoAudio();
    repaint([this] {
        model.discoManualRhythm = true;
        model.discoTapTempoSet = true;
        model.discoPulseDetector = AudioPulseDetector();
    });
    if (running)
        startDiscoTimer();
}

QCoro::Task<> MainScreenDiscoOperations::changeDiscoRhythm(bool manual)
{
    if (manual == model.discoManualRhythm || model.discoStarting)
        co_return;
    if (manual) {
        switchToManualRhythm();
        co_return;
    }
    const bool running = m_state.effects.discoRunning;
    const bool preview = m_state.effects.discoPreview;
    stopDiscoBpm();
    repaint([this] {
        model.discoManualRhythm = false;
        model.discoTapTempoSet = false;
        model.discoTapTimes.clear();
        model.discoPulseDetector = AudioPulseDetector();
    });
    // Starts again on the sound once the lights are back (the start waits
    // for the restore).
    if (running)
        co_await toggleDiscoBpm(preview, true);
}

void MainScreenDiscoOperations::selectDiscoMode(const QString &mode)
{
    repaint([&] {
        model.discoActiveFavorite.reset();
        m_state.effects.discoMode = mode;
        ++model.discoTimerGeneration;
        discoEngine.cancel();
        if (mode == QStringLiteral("strobe"))
            model.discoSpeed = 5;
        else if (mode == QStringLiteral("flash"))
            model.discoSpeed = 3;
        model.discoBeatIndex = 0;
    });
    if (m_state.effects.discoRunning)
        startDiscoTimer();
}

void MainScreenDiscoOperations::select(int step)
{
    static const QStringList sources{QStringLiteral("micro"), QStringLiteral("system")};
    const qsizetype count = sources.size();
    const qsizetype position = std::max<qsizetype>(0, sources.indexOf(model.discoAudioSource));
    const qsizetype next = ((position + step) % count + count) % count;
    stopDiscoBpm();
    repaint([&] {
        model.discoAudioSource = sources.at(next);
        model.discoManualRhythm = false;
        model.discoTapTimes.clear();
        model.discoTapTempoSet = false;
    });
}
