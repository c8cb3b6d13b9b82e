/*
 * Converts between display colours, CIE xy, hue with saturation, and mired. The state readers take
 * numbers out of a v1 state object, scale them and pass them to the converters. A missing colour
 * member gives no colour, while a missing brightness counts as full. Channel values are clamped to
 * 0..1 before they are rounded to 0..255.
 */
#include "link/color_conversions.h"

#include <algorithm>
#include <cmath>

namespace {

// Clamp that sends NaN to the lower bound.
double clampReal(double value, double low, double high)
{
    // std::clamp would hand NaN back, because comparisons with NaN are false, and NaN has no valid
    // conversion to an integer channel.
    if (std::isnan(value))
        return low;
    return std::clamp(value, low, high);
}

int channelFromUnit(double value) { return hueRoundToInt(clampReal(value, 0.0, 1.0) * 255.0); }

// The inverse of zelvaneGammaCorrect: from a companded sRGB channel to linear light, with the
// straight segment near black.
double linearize(double c) { return c > 0.04045 ? std::pow((c + 0.055) / 1.055, 2.4) : c / 12.92; }

// Brightness of a v1 state: "bri" / 254 (full when it is not a number).
double stateBrightness(const HueJson &state) { return hueNumberMember(state, "bri").value_or(254.0) / 254.0; }

ArgbColor colorFromHsv(double hueDegrees, double saturation, double value)
{
    // fmod keeps the sign of its input, so -30 stays -30 and becomes 330 with the addition below.
    double h = std::fmod(hueDegrees, 360.0);
    if (h < 0)
        h += 360.0;
    const double chroma = value * saturation;
    // Each sector spans 60 degrees. Hue 90 at full saturation and value gives sector 1.5 and
    // second 0.5, so red is 0.5 and green 1, which is (128, 255, 0).
    const double sector = h / 60.0;
    const double second = chroma * (1.0 - std::fabs(std::fmod(sector, 2.0) - 1.0));
    const double match = value - chroma;
    double r = 0, g = 0, b = 0;
    if (sector < 1) {
        r = chroma, g = second;
    } else if (sector < 2) {
        r = second, g = chroma;
    } else if (sector < 3) {
        g = chroma, b = second;
    } else if (sector < 4) {
        g = second, b = chroma;
    } else if (sector < 5) {
        r = second, b = chroma;
    } else {
        r = chroma, b = second;
    }
    return ArgbColor::fromRgb(channelFromUnit(r + match), channelFromUnit(g + match), channelFromUnit(b + match));
}

} // namespace

double zelvaneGammaCorrect(double linear)
{
    return linear <= 0.0031308 ? 12.92 * linear : 1.055 * std::pow(linear, 1.0 / 2.4) - 0.055;
}

ArgbColor zelvaneColorFromXy(double x, double y, double brightness)
{
    // Written as a negation so that a NaN y is caught together with zero and negative values
    // before the division.
    if (!(y > 0))
        return kArgbWhite;
    const double Y = brightness;
    const double X = (Y / y) * x;
    const double Z = (Y / y) * (1.0 - x - y);
    double r = 1.656492 * X - 0.354851 * Y - 0.255038 * Z;
    double g = -0.707196 * X + 1.655397 * Y + 0.036152 * Z;
    double b = 0.051713 * X - 0.121364 * Y + 1.011530 * Z;
    if (!std::isfinite(r) || !std::isfinite(g) || !std::isfinite(b))
        return kArgbWhite; // a degenerate point (y vanishingly small): no colour to show
    r = zelvaneGammaCorrect(r);
    g = zelvaneGammaCorrect(g);
    b = zelvaneGammaCorrect(b);
    const double largest = std::max({r, g, b});
    // Dividing all three by the largest keeps their proportions, where clamping each would shift
    // the hue: 1.25, 1.0, 0.5 becomes 1.0, 0.8, 0.4. Negative channels are left for
    // channelFromUnit to raise to 0.
    if (largest > 1.0) {
        r /= largest;
        g /= largest;
        b /= largest;
    }
    return ArgbColor::fromRgb(channelFromUnit(r), channelFromUnit(g), channelFromUnit(b));
}

ArgbColor zelvaneColorFromMired(double mired)
{
    constexpr ArgbColor warm{0xFFFFC16Bu};
    // 326.5 mired gives t = 0.5, halfway to the warm end: green 224 and blue 181, with red staying
    // at 255.
    const double t = (clampReal(mired, 153.0, 500.0) - 153.0) / 347.0;
    auto blend = [t](int from, int to) { return hueRoundToInt(from + (to - from) * t); };
    return ArgbColor::fromArgb(255, blend(255, warm.red()), blend(255, warm.green()), blend(255, warm.blue()));
}

std::array<double, 2> zelvaneXyFromColor(ArgbColor color)
{
    const double r = linearize(color.red() / 255.0);
    const double g = linearize(color.green() / 255.0);
    const double b = linearize(color.blue() / 255.0);
    const double X = 0.664511 * r + 0.154324 * g + 0.162028 * b;
    const double Y = 0.283881 * r + 0.668433 * g + 0.047685 * b;
    const double Z = 0.000088 * r + 0.07231 * g + 0.986039 * b;
    const double sum = X + Y + Z;
    // For black all three sums are 0 and the ratios below would be NaN.
    if (!(sum > 0))
        return {0.3227, 0.329};
    return {X / sum, Y / sum};
}

int zelvaneCtFromColor(ArgbColor color, int minCt, int maxCt)
{
    // Red minus blue runs from -255 to 255 and is shifted to 0..100. Equal red and blue give 50,
    // pure red gives 100 and so maxCt; green plays no part.
    const double warmth = clampReal((color.red() - color.blue() + 255) / 510.0 * 100.0, 0.0, 100.0);
    return zelvaneCtFromWarmth(minCt, maxCt, warmth);
}

double zelvaneWarmthFromCt(std::optional<int> ct, int minCt, int maxCt)
{
    // An empty range would divide by zero below, and std::clamp requires its low bound not to
    // exceed its high one.
    if (!ct || minCt >= maxCt)
        return 55.0;
    const double position = double(std::clamp(*ct, minCt, maxCt) - minCt) / double(maxCt - minCt) * 100.0;
    return clampReal(position, 0.0, 100.0);
}

int zelvaneCtFromWarmth(int minCt, int maxCt, double warmth)
{
    if (minCt >= maxCt)
        return 366;
    // For 153..500, a warmth of 50 gives 326.5, which rounds to 327.
    const double ct = minCt + clampReal(warmth, 0.0, 100.0) / 100.0 * double(maxCt - minCt);
    return std::clamp(hueRoundToInt(ct), minCt, maxCt);
}

std::optional<ArgbColor> zelvaneColorFromXyState(const HueJson &state)
{
    const HueJson *xy = hueArrayMember(state, "xy");
    if (!xy || xy->size() < 2)
        return std::nullopt;
    const auto x = hueNumber((*xy)[0]);
    const auto y = hueNumber((*xy)[1]);
    if (!x || !y)
        return std::nullopt;
    // At brightness 0 any point would come out black; the floor of 0.01 keeps some of its colour.
    return zelvaneColorFromXy(*x, *y, clampReal(stateBrightness(state), 0.01, 1.0));
}

std::optional<ArgbColor> zelvaneColorFromHueSaturationState(const HueJson &state)
{
    const auto hue = hueNumberMember(state, "hue");
    const auto sat = hueNumberMember(state, "sat");
    if (!hue || !sat)
        return std::nullopt;
    // The v1 hue covers the circle in 0..65535, so 32768 is about 180 degrees. The brightness
    // floor is higher here than for xy: "bri" 10 is about 0.04 and is raised to 0.25.
    return colorFromHsv(*hue / 65535.0 * 360.0, clampReal(*sat / 254.0, 0.0, 1.0),
                        clampReal(stateBrightness(state), 0.25, 1.0));
}

std::optional<ArgbColor> zelvaneColorFromCtState(const HueJson &state)
{
    const auto ct = hueNumberMember(state, "ct");
    if (!ct)
        return std::nullopt;
    return zelvaneColorFromMired(*ct);
}

ArgbColor zelvaneColorFromHsv(double hue, double saturation, double value)
{
    // An infinite hue would turn into NaN in fmod, and the sector could not be converted to int
    // below, so non-finite input counts as 0.
    double h = std::fmod(std::isfinite(hue) ? hue : 0.0, 360.0);
    if (h < 0)
        h += 360.0;
    const double s = std::clamp(std::isfinite(saturation) ? saturation : 0.0, 0.0, 1.0);
    const double v = std::clamp(std::isfinite(value) ? value : 0.0, 0.0, 1.0);
    const double chroma = v * s;
    const double sector = h / 60.0;
    const double x = chroma * (1.0 - std::abs(std::fmod(sector, 2.0) - 1.0));
    double r = 0, g = 0, b = 0;
    // A tiny negative hue plus 360 can round to exactly 360, which is sector 6; the remainder
    // brings it back to case 0.
    switch (int(sector) % 6) {
    case 0: r = chroma, g = x; break;
    case 1: r = x, g = chroma; break;
    case 2: g = chroma, b = x; break;
    case 3: g = x, b = chroma; break;
    case 4: r = x, b = chroma; break;
    default: r = chroma, b = x; break;
    }
    const double m = v - chroma;
    auto channel = [m](double c) { return int(std::lround(std::clamp(c + m, 0.0, 1.0) * 255.0)); };
    return ArgbColor::fromRgb(channel(r), channel(g), channel(b));
}
