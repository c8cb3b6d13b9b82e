#pragma once
// The animated borders of the effect cards and of the home page's active
// ambiance: pure functions of the wall-clock time (whole milliseconds since
// the epoch), which the main screen's periodic repaint moves.
#include "link/argb_color.h"
#include "link/color_conversions.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>

// The colour with its HSV value set to clamp(0.42 + 0.58 x (sin(t x 1.25 +
// index x 1.1) + 1) / 2, 0.35, 1), t in seconds.
ArgbColor zelvaneAmbianceAnimatedIntensity(ArgbColor color, int index, int64_t wallTimeMs);
// An opaque colour drawn from a generator seeded with the low 31 bits of
// `seed`: hue 360 x r1, saturation 0.78 + 0.2 x r2, value 0.88 + 0.12 x r3.
ArgbColor zelvaneAmbianceRandomColor(int64_t seed);

// The nine colours of the MAGIC ZONE border: six colours drifting to new
// random ones every 720 ms, two of them pulsing towards white twice a second.
QList<ArgbColor> magicZoneAnimatedBorderColors(int64_t wallTimeMs);
// The turn of its sweep gradient in degrees: a full turn every 880 ms.
double magicZoneAnimatedBorderTurnDegrees(int64_t wallTimeMs);
// The ZADAZ AZIVA DIV border: three colours around each selected group's
// colour (0.56, 0.93, 0.08 when nothing is selected), the first repeated at
// the end. `colorOf` gives a group's colour slider.
QList<ArgbColor> multiMagicOneBorderColors(const QStringList &groups, const std::function<double(const QString &)> &colorOf);
// The VOVIR ARU VID border: its colour through the animated intensity, index 0.
ArgbColor magicHueOneAnimatedBorderColor(double hueOneColorSlider, int64_t wallTimeMs);
