/*
 * Pins the conversions between xy colour points, mired colour temperatures, warmth percentages and
 * 8-bit ARGB colours to known numbers. The tables cover ordinary values along with the edges,
 * where inputs are clamped or a fixed fallback is returned. One test goes from a point to a colour
 * and back, tying two of the conversions together within a tolerance. A change of rounding,
 * clamping or fallback shows up here as a changed expectation.
 */
#include "link/color_conversions.h"
#include "support/record_printers.h"

#include <gtest/gtest.h>

namespace {

TEST(ColorConversions, ColorFromXy)
{
    struct Case {
        double x, y, brightness;
        uint32_t expected;
    };
    // Going from xy to a colour normally divides by y. Zero and negative values are answered with
    // white, and so is 1e-320, which is positive but so small that 1 divided by it overflows to
    // infinity.
    const Case cases[] = {
        {0.3227, 0.329, 1.0, 0xFFFFFFFF}, // the white point
        {0.7, 0.3, 1.0, 0xFFFF0900},      // scaled down so the largest channel is 1
        {0.17, 0.7, 1.0, 0xFF00FF43},     // negative linear red clamps to 0
        {0.4573, 0.41, 1.0, 0xFFFFCF79},
        {0.5, 0.4, 0.5, 0xFFEAA858},
        {0.3, 0.3, 0.01, 0xFF19191E},
        {0.3227, 0.329, 0.0, 0xFF000000}, // no brightness: black
        {0.3, 0.0, 1.0, 0xFFFFFFFF},      // y = 0: white
        {0.3, -0.2, 1.0, 0xFFFFFFFF},
        {0.3, 1e-320, 1.0, 0xFFFFFFFF},   // degenerate point: white, not garbage
    };
    for (const Case &c : cases)
        EXPECT_EQ(zelvaneColorFromXy(c.x, c.y, c.brightness), ArgbColor(c.expected))
            << c.x << "," << c.y << " at " << c.brightness;
}

TEST(ColorConversions, GammaCorrect)
{
    // The threshold itself belongs to the straight segment. The curved branch gives a slightly
    // different number there, which this exact comparison would notice.
    EXPECT_DOUBLE_EQ(zelvaneGammaCorrect(0.0031308), 12.92 * 0.0031308);
    // From the curved branch: 1.055 * 0.5^(1/2.4) - 0.055.
    EXPECT_NEAR(zelvaneGammaCorrect(0.5), 0.735356983, 1e-9);
    EXPECT_NEAR(zelvaneGammaCorrect(1.0), 1.0, 1e-12);
    EXPECT_DOUBLE_EQ(zelvaneGammaCorrect(0.0), 0.0);
}

TEST(ColorConversions, ColorFromMired)
{
    // Values below 153 and above 500 are clamped to those ends. In between each channel is
    // interpolated: 326.5 is the midpoint, so green is (255 + 193) / 2 = 224 (E0) and blue (255 +
    // 107) / 2 = 181 (B5).
    const std::pair<double, uint32_t> cases[] = {
        {100, 0xFFFFFFFF}, {153, 0xFFFFFFFF}, {326.5, 0xFFFFE0B5}, {500, 0xFFFFC16B}, {900, 0xFFFFC16B},
    };
    for (const auto &[mired, expected] : cases)
        EXPECT_EQ(zelvaneColorFromMired(mired), ArgbColor(expected)) << mired;
}

TEST(ColorConversions, XyFromColor)
{
    // Black has no chromaticity: the fixed default point.
    EXPECT_EQ(zelvaneXyFromColor(kArgbBlack), (std::array<double, 2>{0.3227, 0.329}));
    // White is the white point the matrix gives, not the default point.
    const auto white = zelvaneXyFromColor(kArgbWhite);
    // The divisor is X + Y + Z for white. The result, about 0.32273 and 0.32902, lies so near the
    // default point that only the inequality below tells the two apart.
    EXPECT_NEAR(white[0], 0.980863 / 3.039299, 1e-9);
    EXPECT_NEAR(white[1], 0.999999 / 3.039299, 1e-9);
    EXPECT_NE(white, (std::array<double, 2>{0.3227, 0.329}));
    // The primaries land on the wide gamut's corners.
    const std::pair<uint32_t, std::array<double, 2>> primaries[] = {
        {0xFFFF0000, {0.700606, 0.299301}},
        {0xFF00FF00, {0.172416, 0.746797}},
        {0xFF0000FF, {0.135503, 0.039879}},
    };
    for (const auto &[color, xy] : primaries) {
        // The expected corners are written to six decimals, hence the tolerance.
        const auto got = zelvaneXyFromColor(ArgbColor(color));
        EXPECT_NEAR(got[0], xy[0], 1e-6) << std::hex << color;
        EXPECT_NEAR(got[1], xy[1], 1e-6) << std::hex << color;
    }
    // Alpha plays no part.
    EXPECT_EQ(zelvaneXyFromColor(ArgbColor(0x00FF8000)), zelvaneXyFromColor(ArgbColor(0xFFFF8000)));
}

TEST(ColorConversions, XyRoundTripThroughAColor)
{
    // Points inside the wide gamut come back within what 8-bit channels keep.
    const std::array<double, 2> points[] = {
        {0.3227, 0.329}, {0.4573, 0.41}, {0.5, 0.4}, {0.2, 0.3}, {0.6, 0.35},
        {0.25, 0.55},    {0.18, 0.1},    {0.4, 0.5}, {0.68, 0.3}, {0.15, 0.06},
    };
    for (const auto &point : points) {
        const auto back = zelvaneXyFromColor(zelvaneColorFromXy(point[0], point[1], 1.0));
        EXPECT_NEAR(back[0], point[0], 0.01) << point[0] << "," << point[1];
        EXPECT_NEAR(back[1], point[1], 0.01) << point[0] << "," << point[1];
    }
}

TEST(ColorConversions, WarmthAndColourTemperature)
{
    struct WarmthCase {
        std::optional<int> ct;
        int minCt, maxCt;
        double expected;
    };
    // Warmth is the position in the range as a percentage: 250 in 200..300 gives 50. Values
    // outside are clamped to 0 or 100, and a missing value or an unusable range gives 55.
    const WarmthCase warmth[] = {
        {600, 153, 500, 100}, {std::nullopt, 153, 500, 55}, {100, 153, 500, 0},
        {153, 153, 500, 0},   {500, 153, 500, 100},         {250, 200, 300, 50},
        {300, 300, 300, 55},  {300, 400, 200, 55},          // empty or reversed range
    };
    for (const WarmthCase &c : warmth)
        EXPECT_DOUBLE_EQ(zelvaneWarmthFromCt(c.ct, c.minCt, c.maxCt), c.expected)
            << c.ct.value_or(-1) << " in " << c.minCt << ".." << c.maxCt;

    struct CtCase {
        int minCt, maxCt;
        double warmth;
        int expected;
    };
    // The middle of 153..500 is 153 + 347 * 0.5 = 326.5; rounding halves to even would give 326
    // instead of 327. Warmth is clamped to 0..100 and NaN counts as the cold end. An empty or
    // reversed range gives 366, even where that lies outside the bounds.
    const CtCase ct[] = {
        {153, 500, 50, 327},   // 326.5: halves go away from zero
        {153, 454, 50, 304},   // 303.5
        {153, 500, 0, 153},    {153, 500, 100, 500}, {153, 500, -20, 153}, {153, 500, 180, 500},
        {153, 153, 50, 366},   {500, 153, 50, 366},  {153, 500, std::nan(""), 153},
    };
    for (const CtCase &c : ct)
        EXPECT_EQ(zelvaneCtFromWarmth(c.minCt, c.maxCt, c.warmth), c.expected)
            << c.warmth << " in " << c.minCt << ".." << c.maxCt;
}

TEST(ColorConversions, CtFromColor)
{
    struct Case {
        uint32_t color;
        int minCt, maxCt, expected;
    };
    // The results fit a position of one half shifted by half the red-minus-blue difference. For
    // 0xFF80FFC0 that is 0.5 + (128 - 192) / 255 / 2 = 0.3745, and 153 + 347 * 0.3745 rounds to
    // 283. An empty range falls back to 366 here too.
    const Case cases[] = {
        {0xFFFF0000, 153, 500, 500}, // red-heavy: warm
        {0xFF0000FF, 153, 500, 153}, // blue-heavy: cold
        {0xFFFFFFFF, 153, 500, 327}, // balanced: the middle (326.5 rounded up)
        {0xFFFF8000, 200, 400, 400}, {0xFF80FFC0, 153, 500, 283},
        {0xFFFFFFFF, 300, 300, 366},
    };
    for (const Case &c : cases)
        EXPECT_EQ(zelvaneCtFromColor(ArgbColor(c.color), c.minCt, c.maxCt), c.expected) << std::hex << c.color;
}

} // namespace
