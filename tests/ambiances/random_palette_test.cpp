// The random lamp palette: sectors away from a saturated lamp's hue, the
// least used sectors first, the drawn ranges, and each colour at its lamp.
#include "ambiances/random_palette.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <random>
#include <set>

namespace {

class SeededRandom : public RandomSource {
public:
    explicit SeededRandom(uint32_t seed, bool centred = false) : m_engine(seed), m_centred(centred) {}
    int64_t bounded(int64_t bound) override
    {
        if (bound <= 0)
            return 0;
        return std::uniform_int_distribution<int64_t>(0, bound - 1)(m_engine);
    }
    // Centred: every real drawn is 0.5, so a colour's hue is its sector's centre.
    double unit() override { return m_centred ? 0.5 : std::uniform_real_distribution<double>(0.0, 1.0)(m_engine); }

private:
    std::mt19937_64 m_engine;
    bool m_centred;
};

struct Hsv {
    double hue, saturation, value;
};

Hsv hsvOf(ArgbColor c)
{
    const double r = c.red() / 255.0, g = c.green() / 255.0, b = c.blue() / 255.0;
    const double high = std::max({r, g, b}), low = std::min({r, g, b}), delta = high - low;
    double hue = 0;
    if (delta > 0) {
        if (high == r)
            hue = 60.0 * std::fmod((g - b) / delta + 6.0, 6.0);
        else if (high == g)
            hue = 60.0 * ((b - r) / delta + 2.0);
        else
            hue = 60.0 * ((r - g) / delta + 4.0);
    }
    return {hue, high > 0 ? delta / high : 0.0, high};
}

// The sector of a colour drawn with every real at 0.5 (hue at its centre).
int sectorOf(ArgbColor c) { return int(std::floor(hsvOf(c).hue / 30.0)) % 12; }

const ArgbColor kRed(0xFFFF0000u);
const ArgbColor kCyan(0xFF00FFFFu);
const ArgbColor kGrey(0xFF808080u);
// Saturation exactly 0.15: (200 - 170) / 200.
const ArgbColor kBarelyTinted = ArgbColor::fromRgb(200, 170, 170);

TEST(RandomLampPalette, ASaturatedLampLeavesItsNeighbourSectorsAndAPaleOneDoesNot)
{
    struct Case {
        ArgbColor now;
        std::set<int> reachable;
    };
    const std::set<int> all{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
    const std::vector<Case> cases = {
        {kRed, {2, 3, 4, 5, 6, 7, 8, 9}},      // hue 0: sectors 0, 1, 10, 11 left out
        {kCyan, {0, 1, 2, 3, 8, 9, 10, 11}},   // hue 180: sectors 4 to 7 left out
        {kBarelyTinted, all},                  // not saturated enough to count
        {kGrey, all},
        {kArgbWhite, all},
    };
    for (const Case &c : cases) {
        std::set<int> seen;
        for (uint32_t seed = 0; seed < 400; ++seed) {
            SeededRandom random(seed, true);
            const std::vector<ArgbColor> result = randomLampPalette({c.now}, random);
            ASSERT_EQ(result.size(), 1u);
            seen.insert(sectorOf(result[0]));
        }
        EXPECT_EQ(seen, c.reachable) << c.now.toHexString().toStdString();
    }
    // With the hue drawn freely, a red lamp's new hue lies from 60 to 300°.
    for (uint32_t seed = 0; seed < 400; ++seed) {
        SeededRandom random(seed);
        const double hue = hsvOf(randomLampPalette({kRed}, random)[0]).hue;
        EXPECT_GE(hue, 60.0 - 0.5) << seed;
        EXPECT_LT(hue, 300.0 + 0.5) << seed;
    }
}

TEST(RandomLampPalette, TheLeastUsedSectorsGoFirst)
{
    for (uint32_t seed = 0; seed < 50; ++seed) {
        for (const int lamps : {12, 13, 24}) {
            SeededRandom random(seed, true);
            const std::vector<ArgbColor> result = randomLampPalette(std::vector<ArgbColor>(size_t(lamps), kGrey), random);
            std::map<int, int> use;
            for (const ArgbColor &c : result)
                ++use[sectorOf(c)];
            ASSERT_EQ(use.size(), 12u) << lamps << " lamps, seed " << seed;
            const auto [low, high] = std::minmax_element(use.begin(), use.end(),
                                                         [](auto &a, auto &b) { return a.second < b.second; });
            EXPECT_EQ(low->second, lamps / 12) << lamps << " lamps, seed " << seed;
            EXPECT_EQ(high->second, (lamps + 11) / 12) << lamps << " lamps, seed " << seed;
        }
    }
    SeededRandom random(7);
    EXPECT_TRUE(randomLampPalette({}, random).empty());
}

TEST(RandomLampPalette, ColoursAreSaturatedAndBright)
{
    for (uint32_t seed = 0; seed < 200; ++seed) {
        SeededRandom random(seed);
        for (const ArgbColor &c : randomLampPalette({kRed, kGrey, kCyan, kArgbWhite, kBarelyTinted}, random)) {
            const Hsv hsv = hsvOf(c);
            EXPECT_EQ(c.alpha(), 255);
            // 8-bit rounding moves the values by at most half a step.
            EXPECT_GE(hsv.saturation, 0.75 - 0.01) << c.toHexString().toStdString();
            EXPECT_LE(hsv.saturation, 1.0);
            EXPECT_GE(hsv.value, 0.72 - 0.5 / 255) << c.toHexString().toStdString();
        }
    }
}

TEST(RandomLampPalette, EachColourStaysAtItsLamp)
{
    // Red and cyan lamps leave out opposite halves of the circle: a colour
    // handed to the other lamp would fall in the half its own lamp left out.
    auto redAllowed = [](int sector) { return sector >= 2 && sector <= 9; };
    auto cyanAllowed = [](int sector) { return sector <= 3 || sector >= 8; };
    for (uint32_t seed = 0; seed < 200; ++seed) {
        SeededRandom random(seed, true);
        const std::vector<ArgbColor> result = randomLampPalette({kRed, kCyan, kRed, kCyan, kRed}, random);
        for (size_t lamp = 0; lamp < result.size(); ++lamp) {
            const int sector = sectorOf(result[lamp]);
            EXPECT_TRUE(lamp % 2 == 0 ? redAllowed(sector) : cyanAllowed(sector))
                << "lamp " << lamp << " got sector " << sector << ", seed " << seed;
        }
    }
}

TEST(RandomLampWhite, AWhiteInTheLampsRange)
{
    for (uint32_t seed = 0; seed < 200; ++seed) {
        SeededRandom random(seed);
        const RandomWhite white = randomLampWhite(200, 454, random);
        EXPECT_GE(white.mired, 200);
        EXPECT_LE(white.mired, 454);
        // Between cold white and 0xFFFFC16B: red full, blue falling with mired.
        EXPECT_EQ(white.color.red(), 255);
        EXPECT_GE(white.color.blue(), 0x6B);
    }
    SeededRandom random(1);
    EXPECT_EQ(randomLampWhite(300, 300, random).mired, 366) << "an empty range";
    EXPECT_EQ(randomLampWhite(153, 500, random).color.alpha(), 255);
}

} // namespace
