#pragma once
// Fresh colours for lamps: every lamp gets a saturated colour away from the
// one it shows now, with the hues spread over the colour circle. Pure
// functions of their inputs and the random source.
#include "base/random.h"
#include "link/argb_color.h"

#include <vector>

// One new colour per current colour, same order. The circle is cut into
// twelve 30° sectors; a saturated lamp (saturation above 0.15) avoids the
// sectors whose centre lies within 75° of its hue, and among the sectors a
// lamp may take, the least used so far wins (ties drawn at random). Lamps
// are handled in a random order; lamp a's colour is still at index a.
std::vector<ArgbColor> randomLampPalette(const std::vector<ArgbColor> &current, RandomSource &random);

// A random white for a lamp that takes colour temperatures only: a warmth
// drawn in [0, 100), its mired value in the lamp's range and how it looks.
struct RandomWhite {
    int mired = 366;
    ArgbColor color;
};
RandomWhite randomLampWhite(int minCt, int maxCt, RandomSource &random);
