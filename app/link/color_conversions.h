#pragma once
// Colour maths between display colours, CIE xy (wide-gamut D65) and colour
// temperature in mired. Pure functions; rounding is half away from zero.
#include "link/hue_json.h"
#include "link/argb_color.h"

#include <array>
#include <optional>

// Display colour of an xy point at brightness Y (0..1). White when y <= 0.
ArgbColor zelvaneColorFromXy(double x, double y, double brightness);
// sRGB companding of one linear channel value.
double zelvaneGammaCorrect(double linear);
// Straight blend from white (153 mired and below) to 0xFFFFC16B (500 and above).
ArgbColor zelvaneColorFromMired(double mired);
// CIE xy of a colour; [0.3227, 0.329] for black. No gamut clipping.
std::array<double, 2> zelvaneXyFromColor(ArgbColor color);
// A white between minCt and maxCt: red-heavy colours give warm (high mired)
// whites, blue-heavy ones cold whites.
int zelvaneCtFromColor(ArgbColor color, int minCt, int maxCt);
// Position of ct between minCt and maxCt in percent; 55 when ct is absent or
// the range is empty.
double zelvaneWarmthFromCt(std::optional<int> ct, int minCt, int maxCt);
// The mired value at a warmth percent; 366 when the range is empty.
int zelvaneCtFromWarmth(int minCt, int maxCt, double warmth);

// Colours of a CLIP v1 "state" object, each absent when the state lacks the
// members it needs.
std::optional<ArgbColor> zelvaneColorFromXyState(const HueJson &state);
std::optional<ArgbColor> zelvaneColorFromHueSaturationState(const HueJson &state);
std::optional<ArgbColor> zelvaneColorFromCtState(const HueJson &state);

// The opaque colour of a hue (degrees, any value), saturation and value (0..1).
ArgbColor zelvaneColorFromHsv(double hue, double saturation, double value);
