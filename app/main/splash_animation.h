#pragma once
// The start screen's intro: a 700 ms run of t from 0 to 1 that fades the
// group in, grows it and sweeps a colour gradient across the title.
#include <QColor>
#include <array>

inline constexpr int kSplashIntroMs = 700;

// A cubic Bézier easing curve through (0,0) and (1,1).
struct EasingCubic {
    double x1, y1, x2, y2;
    double operator()(double t) const;
};
inline constexpr EasingCubic kEaseOut{0.0, 0.0, 0.58, 1.0};
inline constexpr EasingCubic kEaseOutCubic{0.215, 0.61, 0.355, 1.0};
inline constexpr EasingCubic kEaseInOut{0.42, 0.0, 0.58, 1.0};

// Opacity: 0.35 -> 1 on the ease-out curve.
double splashFade(double t);
// Scale: 0.92 -> 1 on the ease-out-cubic curve over 0.08..0.7 of the intro.
double splashScale(double t);

// The title's gradient: six colours spread evenly from `startX` to `endX`,
// in units of the title's box (-1 its left edge, +1 its right edge).
struct SplashTitleGradient {
    double startX = -1;
    double endX = 1;
    std::array<QColor, 6> colors;
};
// The gradient sweeps across the title during the first 84 % of the intro,
// then its colours turn into `onColor` during the last 16 %.
SplashTitleGradient splashTitleGradient(double t, const QColor &onColor);
