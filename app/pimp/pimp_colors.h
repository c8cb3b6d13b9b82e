#pragma once
// The program-wide interface colours of the colour theme ("PIMP ZELVANE").
// Screens read them while they build.
#include <QColor>
#include <cstdint>

inline constexpr QRgb kHuePimpOnColorDefault = 0xFF00F5F5;
inline constexpr QRgb kHuePimpOffColorDefault = 0xFFFF1493;

// The ON colour: the interface's accent and the colour of things that are on.
QColor huePimpOnColor();
void hueSetPimpOnColor(const QColor &color);
QColor huePimpOffColor();
void hueSetPimpOffColor(const QColor &color);

// A stored 32-bit ARGB integer as a colour (bits above 31 are ignored).
QColor hueColorFromStoredInt(int64_t value);

// Start-up: takes the stored "zelvane_pimp_on_color_v1" into the ON colour
// when an integer is stored there.
void hueLoadStoredPimpOnColor();

