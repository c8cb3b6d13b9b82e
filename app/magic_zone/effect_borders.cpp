/*
 * Turns a clock reading, a slider or a group list into border colours and a sweep angle, keeping
 * no state between calls. Random colours come from seeds built on the time period, so repaints
 * within one period recompute the same endpoints and only the blend moves.
 */
#include "magic_zone/effect_borders.h"

#include "link/color_conversions.h"

#include <QColor>
#include <algorithm>
#include <cmath>
#include <numbers>
#include <random>

namespace {
// The ease-in-out curve, cubic Bézier (0.42, 0, 0.58, 1), at x in 0..1.
double easeInOut(double x)
{
    const double x1 = 0.42, y1 = 0.0, x2 = 0.58, y2 = 1.0;
    auto coordinate = [](double a, double b, double t) {
        return 3 * a * (1 - t) * (1 - t) * t + 3 * b * (1 - t) * t * t + t * t * t;
    };
    // The curve is parametric, so t is first found from x by bisection, which works because x
    // rises with t; 40 halvings narrow it to about 1e-12.
    double lo = 0, hi = 1, t = x;
    for (int i = 0; i < 40; ++i) {
        t = (lo + hi) / 2;
        if (coordinate(x1, x2, t) < x)
            lo = t;
        else
            hi = t;
    }
    return coordinate(y1, y2, t);
}

ArgbColor blend(ArgbColor from, ArgbColor to, double f)
{
    auto channel = [f](int a, int b) { return int(std::lround(a + (b - a) * f)); };
    return ArgbColor::fromArgb(channel(from.alpha(), to.alpha()), channel(from.red(), to.red()),
                               channel(from.green(), to.green()), channel(from.blue(), to.blue()));
}

// Rounds down where C++ truncates towards zero, so times before the epoch still animate forwards:
// floorDiv(-1, 720) is -1 and floorMod(-1, 720) is 719.
int64_t floorDiv(int64_t a, int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }
int64_t floorMod(int64_t a, int64_t b) { return a - floorDiv(a, b) * b; }
} // namespace

ArgbColor zelvaneAmbianceAnimatedIntensity(ArgbColor color, int index, int64_t wallTimeMs)
{
    const double t = double(wallTimeMs) / 1000.0;
    const double v = std::clamp(0.42 + 0.58 * (std::sin(t * 1.25 + index * 1.1) + 1) / 2, 0.35, 1.0);
    const QColor c = QColor::fromRgba(color.argb);
    float h = 0, s = 0, unused = 0, a = 0;
    c.getHsvF(&h, &s, &unused, &a);
    // Qt reports a negative hue for greys; their saturation is 0, so the substitute hue does not
    // show.
    QColor out = QColor::fromHsvF(h < 0 ? 0.0f : h, s, float(v), a);
    return ArgbColor::fromArgb(color.alpha(), out.red(), out.green(), out.blue());
}

ArgbColor zelvaneAmbianceRandomColor(int64_t seed)
{
    std::mt19937 generator(uint32_t(uint64_t(seed) & 0x7FFFFFFFu));
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    // Naming the draws fixes their order, which call arguments would leave unspecified.
    const double r1 = unit(generator), r2 = unit(generator), r3 = unit(generator);
    return zelvaneColorFromHsv(360.0 * r1, 0.78 + 0.2 * r2, 0.88 + 0.12 * r3);
}

QList<ArgbColor> magicZoneAnimatedBorderColors(int64_t wallTimeMs)
{
    const int64_t period = floorDiv(wallTimeMs, 720);
    const double f = easeInOut(double(floorMod(wallTimeMs, 720)) / 720.0);
    ArgbColor c[6];
    // Each period ends on the colours the next one starts from, so nothing jumps at the boundary.
    for (int i = 0; i < 6; ++i)
        c[i] = blend(zelvaneAmbianceRandomColor(97 * period + 31 * i), zelvaneAmbianceRandomColor(97 * (period + 1) + 31 * i),
                     f);
    // s swings from 0.25 to 0.9 while 1 - s swings from 0.75 to 0.1, so one highlight brightens as
    // the other fades.
    const double s = 0.25 + 0.65 * (std::sin(4 * std::numbers::pi * double(wallTimeMs) / 1000.0) + 1) / 2;
    return {c[0], blend(c[0], kArgbWhite, s), c[1], c[2], blend(c[3], kArgbWhite, 1 - s), c[3], c[4], c[5], c[0]};
}

double magicZoneAnimatedBorderTurnDegrees(int64_t wallTimeMs) { return 360.0 * double(floorMod(wallTimeMs, 880)) / 880.0; }

QList<ArgbColor> multiMagicOneBorderColors(const QStringList &groups, const std::function<double(const QString &)> &colorOf)
{
    QList<double> sliders;
    for (const QString &name : groups)
        sliders << (colorOf ? colorOf(name) : 0.56);
    if (sliders.isEmpty())
        sliders = {0.56, 0.93, 0.08};
    QList<ArgbColor> colors;
    for (double slider : sliders) {
        // Slider 0.56 gives hue 201.6, hence 185.6, 201.6 and 217.6.
        const double h = std::fmod(slider * 360.0, 360.0);
        for (double d : {-16.0, 0.0, 16.0})
            colors << zelvaneColorFromHsv(h + d, 0.88, 1.0);
    }
    // The default sliders keep the list non-empty, so first() is valid.
    colors << colors.first();
    return colors;
}

ArgbColor magicHueOneAnimatedBorderColor(double hueOneColorSlider, int64_t wallTimeMs)
{
    // The value 1.0 is a placeholder that the animated intensity replaces; hue and saturation
    // carry through.
    const ArgbColor color = zelvaneColorFromHsv(std::fmod(hueOneColorSlider * 360.0, 360.0), 0.88, 1.0);
    return zelvaneAmbianceAnimatedIntensity(color, 0, wallTimeMs);
}
