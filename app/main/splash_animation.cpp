/*
 * Turns the intro's progress t into an opacity, a scale and a title gradient. Easing curves are
 * solved numerically on each call, and nothing is kept between calls.
 */
#include "main/splash_animation.h"

#include <algorithm>
#include <cmath>

namespace {
// One coordinate of the curve at parameter m; the end values 0 and 1 are built in.
double bezier(double a, double b, double m)
{
    return 3 * a * (1 - m) * (1 - m) * m + 3 * b * (1 - m) * m * m + m * m * m;
}

QColor lerp(const QColor &from, const QColor &to, double b)
{
    auto mix = [b](int x, int y) { return int(std::lround(x + (y - x) * b)); };
    return QColor(mix(from.red(), to.red()), mix(from.green(), to.green()), mix(from.blue(), to.blue()),
                  mix(from.alpha(), to.alpha()));
}
} // namespace

double EasingCubic::operator()(double t) const
{
    t = std::clamp(t, 0.0, 1.0);
    if (t == 0.0 || t == 1.0)
        return t;
    // Find the curve parameter whose x is t, then read its y.
    double low = 0.0;
    double high = 1.0;
    // Bisection works because x never falls as the parameter grows while x1 and x2 lie in 0..1.
    for (int i = 0; i < 60; ++i) {
        const double middle = (low + high) / 2;
        const double x = bezier(x1, x2, middle);
        if (std::abs(t - x) < 1e-9)
            return bezier(y1, y2, middle);
        if (x < t)
            low = middle;
        else
            high = middle;
    }
    return bezier(y1, y2, (low + high) / 2);
}

double splashFade(double t) { return 0.35 + 0.65 * kEaseOut(t); }

double splashScale(double t)
{
    // Stays 0 up to t = 0.08; t = 0.39 gives 0.5.
    const double local = std::clamp((t - 0.08) / (0.7 - 0.08), 0.0, 1.0);
    return 0.92 + 0.08 * kEaseOutCubic(local);
}

SplashTitleGradient splashTitleGradient(double t, const QColor &onColor)
{
    static const QRgb kColors[6] = {0xFF00E5FF, 0xFF7C4DFF, 0xFFFF2BD6, 0xFFFFA000, 0xFF00E676, 0xFF00E5FF};
    const double sweep = std::clamp(t / 0.84, 0.0, 1.0);
    const double blend = kEaseInOut(std::clamp((t - 0.84) / 0.16, 0.0, 1.0));
    SplashTitleGradient gradient;
    // At t = 0.84 this runs from 1 to 3, so the title has only the first colour when the blend
    // starts.
    gradient.startX = 2 * sweep - 1;
    gradient.endX = 2 * sweep + 1;
    for (size_t i = 0; i < gradient.colors.size(); ++i)
        gradient.colors[i] = lerp(QColor::fromRgba(kColors[i]), onColor, blend);
    return gradient;
}
