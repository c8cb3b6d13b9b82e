#pragma once
// The arithmetic of the animated titles: the header title's word cycle, the
// slogan's colour waves and light sweeps, and the colours of each word.
#include <QColor>
#include <QGradientStops>
#include <QList>
#include <QString>
#include <array>
#include <cstdint>
#include <optional>

// One step of the header title: the word, then how long it stays.
struct HeaderTitleStep {
    QString word;
    int64_t holdMs;
};
// "SIMPLE" 1 s, "FAST" 1 s, "ZELVANE" 1 s, "ZELVANE" 60 s, then again.
const QList<HeaderTitleStep> &headerTitleSteps();

// One cycle of the slogan's animation clock.
inline constexpr int64_t kSloganCycleMs = 12100;

// What the slogan's words show at clock value t (0..1).
struct SloganFrame {
    double colorPhase = 0;
    // "Simple." and "Fast.".
    std::array<std::optional<double>, 2> wordShine;
    // The product word.
    std::optional<double> productShine;
};
SloganFrame sloganFrame(double t, bool animating);

// Each ARGB channel of `from` moved towards `to` by `amount` (0..1).
QColor blendColors(const QColor &from, const QColor &to, double amount);

// The left-to-right gradient of a slogan word with colours c0, c1, c2.
QGradientStops sloganWordGradient(const std::array<QColor, 3> &colors, double colorPhase,
                                  std::optional<double> shine);

// The product word's rainbow, in order.
const std::array<QColor, 7> &zelvaneWordRainbow();
// The glow of the whole word during the sweep (0 without one).
double zelvaneWordGlow(std::optional<double> shine);
// How much character `index` of `count` bulges (0 without a sweep).
double zelvaneWordWave(std::optional<double> shine, int index, int count);
// The colour of character `index` of `count`.
QColor zelvaneWordCharColor(std::optional<double> shine, int index, int count, const QColor &highlight);
// The size of character `index` relative to the font size.
double zelvaneWordCharScale(std::optional<double> shine, int index, int count);
