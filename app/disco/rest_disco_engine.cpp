/*
 * Turns a beat into light commands: it picks the lights and their colours, sends them in small
 * groups and, for hard flashes, sends a darker or off frame after a short on time. beat() cleans
 * the settings and passes them to a coroutine that shares ownership of the Core, so a suspended
 * beat does not depend on the engine object. One beat runs at a time, and one that arrives
 * meanwhile is refused, not queued. cancel() interrupts nothing itself: it raises the generation,
 * which the running beat compares between its steps, and idle() waits for that beat to end.
 */
#include "disco/rest_disco_engine.h"

#include "base/clock.h"
#include "base/random.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <exception>
#include <vector>

namespace {
// Counted from the return of a group's last off frame; no gap follows the last pulse.
constexpr int64_t kPulseGapMs = 80;

double finiteOr(double value, double fallback) { return std::isfinite(value) ? value : fallback; }

// Rounds a value already clamped into int range; halves away from zero.
int roundedInt(double value) { return int(std::round(value)); }

// Null means the mode has no fixed palette, and color() then computes a hue instead. The lists are
// static, so the returned pointer stays valid.
const QList<int> *paletteOf(const QString &mode)
{
    static const QList<int> chill{0x7DE7FF, 0xB9F6CA, 0xE1BEE7, 0xFFF3B0};
    static const QList<int> fire{0xFF3B00, 0xFF8A00, 0xFFD000, 0xB51600};
    static const QList<int> storm{0x001A66, 0x062A8F, 0x003BC4};
    static const QList<int> police{0xFF0000, 0x004CFF};
    static const QList<int> classic{0x00F5F5, 0xFF1493, 0x7C4DFF, 0x00FF66};
    static const QList<int> party{0x00F5F5, 0xFF1493, 0xFFFF00, 0x7C4DFF, 0x00FF66, 0xFF4B00};
    if (mode == QStringLiteral("chill"))
        return &chill;
    if (mode == QStringLiteral("fire"))
        return &fire;
    if (mode == QStringLiteral("storm"))
        return &storm;
    if (mode == QStringLiteral("police"))
        return &police;
    if (mode == QStringLiteral("classic"))
        return &classic;
    if (mode == QStringLiteral("party"))
        return &party;
    return nullptr;
}

// The % operator keeps the sign of the dividend, which would give a negative list index: -1 % 4 is
// -1, and this returns 3.
int64_t positiveModulo(int64_t value, int64_t modulus)
{
    const int64_t r = value % modulus;
    return r < 0 ? r + modulus : r;
}
} // namespace

// Has to come before the clamps: std::clamp lets NaN through, and converting NaN to int is
// undefined.
RestDiscoSettings RestDiscoSettings::finite() const
{
    RestDiscoSettings s = *this;
    const RestDiscoSettings defaults;
    s.floor = finiteOr(floor, defaults.floor);
    s.bpm = finiteOr(bpm, defaults.bpm);
    s.speed = finiteOr(speed, defaults.speed);
    s.brightness = finiteOr(brightness, defaults.brightness);
    s.flashOnMs = finiteOr(flashOnMs, defaults.flashOnMs);
    s.smooth = finiteOr(smooth, defaults.smooth);
    s.lampBatch = finiteOr(lampBatch, defaults.lampBatch);
    return s;
}

// A soft step lasts four beats, a hard one a single beat, both divided by the speed. At 120 bpm
// and speed 1 that is 2000 ms soft and 500 ms hard; at 360 bpm and speed 5 a hard step would be 33
// ms and is raised to 240.
int RestDiscoSettings::periodMs() const
{
    const RestDiscoSettings s = finite();
    const double b = std::clamp(s.bpm, 40.0, 360.0);
    const double v = std::clamp(s.speed, 1.0, 5.0);
    if (soft())
        return std::clamp(roundedInt(4 * 60000.0 / b / v), 1200, 8000);
    return std::clamp(roundedInt(60000.0 / b / v), 240, 2000);
}

int RestDiscoSettings::pulseCount() const
{
    if (soft())
        return 1;
    return std::clamp(flashes, 1, 3);
}

// Picks a random share of the distinct ids, rounded up: 5 ids at 0.5 give 3. A share that is not
// finite counts as all of them.
QSet<QString> DiscoBurstTargetSelector::choose(const QStringList &ids, double share)
{
    QStringList unique;
    for (const QString &id : ids)
        if (!unique.contains(id))
            unique << id;
    const double q = std::isfinite(share) ? std::clamp(share, 0.0, 1.0) : 1.0;
    const qsizetype count = unique.size();
    const qsizetype a = qsizetype(std::ceil(double(count) * q));
    RandomSource &random = zelvaneRandom();
    // Fisher-Yates shuffle: afterwards the first `a` entries are the pick and the rest are those
    // left out.
    for (qsizetype i = count - 1; i > 0; --i)
        unique.swapItemsAt(i, qsizetype(random.bounded(i + 1)));
    QStringList chosen = unique.mid(0, a);
    // Equal size and full containment mean the same set as last time. One member is then exchanged
    // for a light left out, so the set changes whenever there is another light to take.
    if (a > 0 && a < count && m_lastSet.size() == a
        && std::all_of(chosen.begin(), chosen.end(), [this](const QString &id) { return m_lastSet.contains(id); }))
        chosen.last() = unique[a + qsizetype(random.bounded(count - a))];
    m_lastSet = QSet<QString>(chosen.begin(), chosen.end());
    return m_lastSet;
}

int MacDiscoEngine::color(const QString &mode, int64_t beatIndex, int lightIndex)
{
    if (mode == QStringLiteral("strobe"))
        return 0xFFFFFF;
    if (mode == QStringLiteral("storm") && positiveModulo(beatIndex, 4) == 3)
        return 0xFFFFFF;
    if (const QList<int> *palette = paletteOf(mode))
        return palette->at(qsizetype(positiveModulo(beatIndex + lightIndex, palette->size())));
    // Without a palette the hue comes from the beat and the light, then becomes RGB at full
    // saturation. Beat 0, light 0 gives hue 35: sector 0, x = 0.583, so red 255, green 149, blue
    // 0.
    const double hue = std::fmod(double(beatIndex) * 137.508 + double(lightIndex) * 67 + 35, 360.0);
    const double h = hue < 0 ? hue + 360.0 : hue;
    const double x = 1 - std::abs(std::fmod(h / 60.0, 2.0) - 1);
    std::array<double, 3> rgb;
    switch (int(std::floor(h / 60.0))) {
    case 0: rgb = {1, x, 0}; break;
    case 1: rgb = {x, 1, 0}; break;
    case 2: rgb = {0, 1, x}; break;
    case 3: rgb = {0, x, 1}; break;
    case 4: rgb = {x, 0, 1}; break;
    default: rgb = {1, 0, x}; break;
    }
    return (roundedInt(rgb[0] * 255) << 16) | (roundedInt(rgb[1] * 255) << 8) | roundedInt(rgb[2] * 255);
}

RestDiscoEngine::RestDiscoEngine() : m_core(std::make_shared<Core>()) {}

// Leaves `busy` and `inFlight` alone, since the running beat clears them itself. A new beat is
// therefore still refused until that one has ended; wait on idle() first.
void RestDiscoEngine::cancel()
{
    ++m_core->generation;
    m_core->beatIndex = 0;
    m_core->cursor = 0;
    m_core->lastBeatMs.reset();
    m_core->lastRandomLight.reset();
}

QCoro::Task<> RestDiscoEngine::idle() const
{
    const std::shared_ptr<Core> core = m_core;
    // A loop, because another beat may have started by the time this resumes. The result is copied
    // since the beat resets the optional before completing it.
    while (core->inFlight) {
        const SharedResult<bool> open = *core->inFlight;
        co_await open;
    }
}

QCoro::Task<bool> RestDiscoEngine::beat(int64_t nowMs, Send send, RestDiscoSettings settings, QStringList lightIds,
                                        std::function<bool()> valid)
{
    return run(m_core, nowMs, std::move(send), settings.finite(), std::move(lightIds), std::move(valid));
}

// True only when the whole beat went out and is still current. A refusal returns false and leaves
// the cursor and beat index as they were; a failed send is thrown once the engine has been
// released.
QCoro::Task<bool> RestDiscoEngine::run(std::shared_ptr<Core> core, int64_t nowMs, Send send, RestDiscoSettings s,
                                       QStringList targets, std::function<bool()> valid)
{
    const bool soft = s.soft();
    if (core->busy || targets.isEmpty() || !valid())
        co_return false;
    // Soft steps are longer than a beat, so early calls are turned away. With a 2000 ms period and
    // a call every 500 ms, one call in four gets through.
    if (soft && core->lastBeatMs && nowMs - *core->lastBeatMs < s.periodMs())
        co_return false;
    const int64_t g = core->generation;
    const int count = int(targets.size());

    // A soft beat moves on through the lights: 10 lights at 0.25 give batches of 3, starting at 0,
    // 3, 6, 9, then 2. A hard beat takes them all.
    const int n = soft ? std::max(1, int(std::ceil(double(count) * std::clamp(s.lampBatch, 0.01, 1.0)))) : count;
    QStringList batch;
    for (int i = 0; i < n; ++i)
        batch << targets[(core->cursor + i) % count];

    QStringList beatList;
    std::optional<QString> randomLight;
    // Even beats take the first group and odd beats the second, limited to targeted lights.
    // Without exactly two groups the plain batch is used.
    if (s.movement == QStringLiteral("alternate") && s.movementGroups.size() == 2) {
        for (const QString &id : s.movementGroups[int(positiveModulo(core->beatIndex, 2))])
            if (targets.contains(id) && !beatList.contains(id))
                beatList << id;
    } else if (s.movement == QStringLiteral("random")) {
        QStringList candidates;
        if (count == 1)
            candidates = targets;
        else
            for (const QString &id : targets)
                if (id != core->lastRandomLight)
                    candidates << id;
        // Happens when the list has several entries that all repeat the last random light.
        if (candidates.isEmpty())
            candidates = targets;
        randomLight = candidates[qsizetype(zelvaneRandom().bounded(candidates.size()))];
        beatList << *randomLight;
    } else {
        beatList = batch;
    }
    if (beatList.isEmpty())
        co_return false;
    if (randomLight)
        core->lastRandomLight = randomLight;
    core->cursor = (core->cursor + n) % count;

    const int pulseCount = s.pulseCount();
    // In hard modes lampBatch is the share of lights that repeat the pulse. With 4 lights, 0.5 and
    // 3 flashes, two lights flash three times and the others once.
    const QSet<QString> burst =
        soft || pulseCount < 2 ? QSet<QString>() : core->burstSelector.choose(beatList, s.lampBatch);

    const int64_t k = core->beatIndex;
    ++core->beatIndex;
    core->lastBeatMs = nowMs;
    // Nothing suspends between the busy test above and this line, so two beats can't both get past
    // it.
    core->busy = true;
    const SharedResult<bool> inFlight;
    core->inFlight = inFlight;

    const int size = int(beatList.size());
    // Hard flashes go in pairs, and a pair finishes all its pulses before the next one starts.
    const int chunk = soft ? size : std::min(2, size);
    const double h = std::clamp(s.brightness, 1.0, 100.0);
    const int t = soft ? roundedInt(std::clamp(s.smooth, 6.0, 10.0)) : 0;
    const int periodMs = s.periodMs();
    // At most half the period: 300 ms asked with a 500 ms period gives 250. A request of 20 ms is
    // raised to 40.
    const int64_t onTimeMs =
        std::clamp<int64_t>(std::min<int64_t>(roundedInt(std::clamp(s.flashOnMs, 10.0, 500.0)), periodMs / 2), 40, 500);
    // The higher of the two floors wins: fire at brightness 80 keeps 16, or 24 with a floor of
    // 0.3. Zero makes the off frame switch the light off.
    const double offBrightness = std::max(s.mode == QStringLiteral("fire") ? s.brightness * 0.2 : 0.0,
                                          s.brightness * std::clamp(s.floor, 0.0, 0.3));
    std::function<bool()> current = [core, g, valid] { return core->generation == g && valid(); };

    bool stopped = false;
    std::exception_ptr failure;
    try {
        for (int a = 0; a < size && !stopped && !failure; a += chunk) {
            const int end = std::min(a + chunk, size);
            bool chunkBursts = false;
            for (int j = a; j < end; ++j)
                chunkBursts = chunkBursts || burst.contains(beatList[j]);
            // One bursting light is enough for the pair to repeat; its partner is skipped after
            // the first pulse.
            const int pulses = chunkBursts ? pulseCount : 1;
            for (int p = 0; p < pulses; ++p) {
                if (!current()) {
                    stopped = true;
                    break;
                }
                std::vector<int> sent;
                std::exception_ptr error;
                for (int j = a; j < end; ++j) {
                    if (p > 0 && !burst.contains(beatList[j]))
                        continue;
                    if (!current()) {
                        stopped = true;
                        break;
                    }
                    // Noted before the send, so a light whose command failed still gets its off
                    // frame.
                    sent.push_back(j);
                    const RestDiscoFrame frame{.on = true, .brightness = h, .color = MacDiscoEngine::color(s.mode, k, j),
                                               .transitionTime = t};
                    try {
                        co_await send(beatList[j], frame, current);
                    } catch (...) {
                        error = std::current_exception();
                        break;
                    }
                }
                // Once stopped, no further frame is sent, not even the off frames of lights
                // already lit.
                if (stopped)
                    break;
                if (!soft && current()) {
                    // After an error the on time is skipped and the lights already sent go
                    // straight to their off frame.
                    if (!error)
                        co_await zelvaneClock().sleepFor(onTimeMs);
                    for (const int j : sent) {
                        if (!current()) {
                            stopped = true;
                            break;
                        }
                        const RestDiscoFrame frame{.on = offBrightness > 0, .brightness = offBrightness,
                                                   .color = MacDiscoEngine::color(s.mode, k, j), .transitionTime = 0};
                        try {
                            co_await send(beatList[j], frame, current);
                        } catch (...) {
                            if (!error)
                                error = std::current_exception();
                        }
                    }
                }
                if (error) {
                    failure = error;
                    break;
                }
                if (stopped)
                    break;
                if (p + 1 < pulses && current())
                    co_await zelvaneClock().sleepFor(kPulseGapMs);
            }
        }
    } catch (...) {
        // Catches what the inner handlers do not, such as a throwing sleep, so that the release
        // below still runs.
        failure = std::current_exception();
    }
    const bool result = !stopped && !failure && core->generation == g && valid();
    // Released before completing, so that a waiter resuming in idle() finds no beat in flight and
    // a new one can start.
    core->busy = false;
    core->inFlight.reset();
    inFlight.complete(result);
    if (failure)
        std::rethrow_exception(failure);
    co_return result;
}
