/*
 * Draws new lamp colours from the colours shown now and a random source, keeping nothing between
 * calls. For coloured lamps it shuffles the lamps, then gives each one a sector of the hue circle
 * while counting how often each sector was taken. The counts link the lamps of one call, so a
 * lamp's colour depends on those handled before it. Whites are drawn one lamp at a time, without
 * such a link.
 */
#include "ambiances/random_palette.h"

#include "link/color_conversions.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numeric>

namespace {
constexpr int kSectors = 12;
constexpr double kSectorWidth = 30.0;
constexpr double kSaturatedAbove = 0.15;
constexpr double kNearHue = 75.0;

struct HueSaturation {
    double hue = 0;        // degrees, 0 for greys
    double saturation = 0; // 0..1
};

// For channels 200, 100, 50 the spread is 150, so the saturation is 0.75 and the hue 60 * 50 / 150
// = 20.
HueSaturation hueSaturationOf(ArgbColor color)
{
    // On the 8-bit channels, so that a saturation such as 30/200 is exactly 0.15.
    const int r = color.red();
    const int g = color.green();
    const int b = color.blue();
    const int high = std::max({r, g, b});
    const int delta = high - std::min({r, g, b});
    HueSaturation result;
    result.saturation = high > 0 ? double(delta) / double(high) : 0.0;
    // A grey has no spread between its channels, and the divisions below would be by zero.
    if (delta == 0)
        return result;
    double hue = 0;
    if (high == r)
        hue = 60.0 * double(g - b) / delta;
    else if (high == g)
        hue = 60.0 * (double(b - r) / delta + 2.0);
    else
        hue = 60.0 * (double(r - g) / delta + 4.0);
    // Happens when red is highest and blue exceeds green: 200, 50, 100 gives -20, hence 340.
    if (hue < 0)
        hue += 360.0;
    result.hue = hue;
    return result;
}

// Distance on the circle from sector j's centre to `hue`, 0 to 180.
double distanceToSector(int sector, double hue)
{
    // Adding 540 keeps the fmod argument positive. Sector 0 (centre 15) and hue 350: 205 - 180 =
    // 25 degrees, the short way round.
    const double centre = kSectorWidth * sector + kSectorWidth / 2;
    return std::abs(std::fmod(centre - hue + 540.0, 360.0) - 180.0);
}
} // namespace

std::vector<ArgbColor> randomLampPalette(const std::vector<ArgbColor> &current, RandomSource &random)
{
    const size_t count = current.size();
    std::vector<ArgbColor> result(count, kArgbWhite);
    std::vector<size_t> order(count);
    std::iota(order.begin(), order.end(), size_t(0));
    // Fisher–Yates: every order equally likely.
    for (size_t i = count; i > 1; --i) {
        const size_t j = size_t(random.bounded(int64_t(i)));
        std::swap(order[i - 1], order[j]);
    }
    std::array<int, kSectors> used{};
    for (const size_t lamp : order) {
        const HueSaturation now = hueSaturationOf(current[lamp]);
        const bool saturated = now.saturation > kSaturatedAbove;
        std::vector<int> candidates;
        int lowestUse = 0;
        for (int sector = 0; sector < kSectors; ++sector) {
            // For hue 0 this drops the centres 15, 45, 315 and 345; 75 and 285 lie exactly at the
            // limit and stay.
            if (saturated && distanceToSector(sector, now.hue) < kNearHue)
                continue;
            // A lower count restarts the list, an equal one extends it. With counts 2, 1, 1 the
            // list goes from {0} to {1} to {1, 2}.
            if (candidates.empty() || used[size_t(sector)] < lowestUse) {
                candidates.assign(1, sector);
                lowestUse = used[size_t(sector)];
            } else if (used[size_t(sector)] == lowestUse) {
                candidates.push_back(sector);
            }
        }
        // At most five sector centres lie within 75° of a hue: never empty.
        const int sector = candidates[size_t(random.bounded(int64_t(candidates.size())))];
        ++used[size_t(sector)];
        // Drawn in separate statements because C++ doesn't fix the order in which arguments are
        // evaluated; this keeps the same draws giving the same colour.
        const double u1 = random.unit();
        const double u2 = random.unit();
        const double u3 = random.unit();
        result[lamp] = zelvaneColorFromHsv(kSectorWidth * sector + kSectorWidth * u1, 0.75 + 0.25 * u2, 0.72 + 0.28 * u3);
    }
    return result;
}

RandomWhite randomLampWhite(int minCt, int maxCt, RandomSource &random)
{
    const double warmth = random.unit() * 100.0;
    RandomWhite white;
    white.mired = zelvaneCtFromWarmth(minCt, maxCt, warmth);
    white.color = zelvaneColorFromMired(white.mired);
    return white;
}
