/*
 * Computes the colours, glow and letter sizes of an animated slogan as plain functions of a
 * position in its cycle, with no timer or painting. sloganFrame() turns the position into a colour
 * phase and a set of optional shine values. Those feed sloganWordGradient() for the words and the
 * zelvaneWord functions for single letters. An empty shine means at rest: no glow, no wave, white
 * letters, normal size.
 */
#include "widgets/slogan_animation.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {
// Shines start 0.073 apart and last 0.055, so each word's ends before the next begins: 0 to 0.055,
// then 0.073 to 0.128. The product's starts at 0.146, two steps in, and ends at 0.311.
constexpr double kWordShineStep = 0.073;
constexpr double kWordShineLength = 0.055;
constexpr double kProductShineStart = 0.146;
constexpr double kProductShineLength = 0.165;
constexpr double kShineHalfWidth = 0.18;
constexpr double kWaveHalfWidth = 0.22;
constexpr double kBulge = 0.18;
constexpr double kColorWavesPerCycle = 60;

// An empty result means no shine now, which differs from 0.0, a shine just starting. The clamp
// absorbs rounding at the window's edges.
std::optional<double> shineAt(double t, double start, double length, bool animating)
{
    if (!animating || t < start || t > start + length)
        return std::nullopt;
    return std::clamp((t - start) / length, 0.0, 1.0);
}

int blendChannel(int from, int to, double amount)
{
    return std::clamp(int(std::lround(from + (to - from) * amount)), 0, 255);
}
} // namespace

const QList<HeaderTitleStep> &headerTitleSteps()
{
    static const QList<HeaderTitleStep> steps = {
        {QStringLiteral("SIMPLE"), 1000},
        {QStringLiteral("FAST"), 1000},
        {QStringLiteral("ZELVANE"), 1000},
        {QStringLiteral("ZELVANE"), 60000},
    };
    return steps;
}

SloganFrame sloganFrame(double t, bool animating)
{
    SloganFrame frame;
    // The fraction of the current colour wave: at t = 0.01 it is 0.01 * 60 = 0.6.
    frame.colorPhase = animating ? std::fmod(t * kColorWavesPerCycle, 1.0) : 0.0;
    for (size_t i = 0; i < frame.wordShine.size(); ++i)
        frame.wordShine[i] = shineAt(t, kWordShineStep * double(i), kWordShineLength, animating);
    frame.productShine = shineAt(t, kProductShineStart, kProductShineLength, animating);
    return frame;
}

QColor blendColors(const QColor &from, const QColor &to, double amount)
{
    const QColor a = from.toRgb();
    const QColor b = to.toRgb();
    return QColor(blendChannel(a.red(), b.red(), amount), blendChannel(a.green(), b.green(), amount),
                  blendChannel(a.blue(), b.blue(), amount), blendChannel(a.alpha(), b.alpha(), amount));
}

QGradientStops sloganWordGradient(const std::array<QColor, 3> &colors, double colorPhase, std::optional<double> shine)
{
    // Phase 0 gives the three colours as passed in; as it grows each stop moves towards the next
    // colour, and the last towards the first.
    const QColor g0 = blendColors(colors[0], colors[1], colorPhase);
    const QColor g1 = blendColors(colors[1], colors[2], colorPhase);
    const QColor g2 = blendColors(colors[2], colors[0], colorPhase);
    if (!shine)
        return {{0.0, g0}, {0.5, g1}, {1.0, g2}};
    const double p = *shine;
    // Gradient positions must stay within 0..1, and the band around the shine can reach past
    // either end: at p = 0.1 its left edge would be -0.08 and becomes 0.
    const auto stop = [](double at) { return std::clamp(at, 0.0, 1.0); };
    return {{0.0, g0}, {stop(p - kShineHalfWidth), g1}, {stop(p), QColor(Qt::white)},
            {stop(p + kShineHalfWidth), g2}, {1.0, g0}};
}

const std::array<QColor, 7> &zelvaneWordRainbow()
{
    static const std::array<QColor, 7> rainbow = {
        QColor::fromRgba(0xFF00D4FF), QColor::fromRgba(0xFF7C4DFF), QColor::fromRgba(0xFFFF2BD6),
        QColor::fromRgba(0xFFFFA000), QColor::fromRgba(0xFFFFFF00), QColor::fromRgba(0xFF00E676),
        QColor::fromRgba(0xFF00D4FF),
    };
    return rainbow;
}

double zelvaneWordGlow(std::optional<double> shine)
{
    if (!shine)
        return 0.0;
    // Half a sine wave: no glow as the shine enters and leaves, full glow at 0.5.
    return std::clamp(std::sin(*shine * std::numbers::pi), 0.0, 1.0);
}

double zelvaneWordWave(std::optional<double> shine, int index, int count)
{
    if (!shine || count <= 0)
        return 0.0;
    // The middle of the letter's share of the word. With 7 letters, letter 3 is centred on 0.5, so
    // a shine of 0.5 gives it 1, while letter 2, centred on 0.357, gets about 0.35.
    const double centre = (index + 0.5) / count;
    return std::clamp(1.0 - std::abs(*shine - centre) / kWaveHalfWidth, 0.0, 1.0);
}

QColor zelvaneWordCharColor(std::optional<double> shine, int index, int count, const QColor &highlight)
{
    const QColor white(Qt::white);
    if (!shine || count <= 0)
        return white;
    // Spreads the letters over the rainbow by whole-number division: of 7 letters the first two
    // take entry 0 and the last takes entry 5. The min keeps an index outside the word within the
    // list.
    const size_t tint = std::min<size_t>(size_t(6 * index / count), zelvaneWordRainbow().size() - 1);
    const QColor glowing = blendColors(white, zelvaneWordRainbow()[tint], zelvaneWordGlow(shine));
    // Blended last, so the highlight covers the rainbow tint entirely where the wave is at 1.
    return blendColors(glowing, highlight, zelvaneWordWave(shine, index, count));
}

double zelvaneWordCharScale(std::optional<double> shine, int index, int count)
{
    // Between 1.0 away from the wave and 1.18 at its centre.
    return 1.0 + kBulge * zelvaneWordWave(shine, index, count);
}
