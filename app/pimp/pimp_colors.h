#pragma once
// The program-wide interface colours of the colour theme ("PIMP ZELVANE").
// Screens read them while they build; the derived colours are computed at
// every read. They never touch the lights.
#include "main_state/pimp_preset.h"

#include <QColor>
#include <QList>
#include <cstdint>
#include <optional>

inline constexpr QRgb kHuePimpOnColorDefault = 0xFF00F5F5;
inline constexpr QRgb kHuePimpOffColorDefault = 0xFFFF1493;
inline constexpr QRgb kHuePimpTopMenuColorDefault = 0xFF00F5F5;
inline constexpr QRgb kHuePimpDownMenuColorDefault = 0xFF00F5F5;

// The ON colour: the interface's accent and the colour of things that are on.
QColor huePimpOnColor();
void hueSetPimpOnColor(const QColor &color);
// The OFF colour: things that are off, closing and erasing actions.
QColor huePimpOffColor();
void hueSetPimpOffColor(const QColor &color);
// The top bar's colour, in force only while its use flag is set.
QColor huePimpTopMenuColor();
void hueSetPimpTopMenuColor(const QColor &color);
bool huePimpTopMenuUsed();
void hueSetPimpTopMenuUsed(bool used);
// The bottom bar's colour, in force only while its use flag is set.
QColor huePimpDownMenuColor();
void hueSetPimpDownMenuColor(const QColor &color);
bool huePimpDownMenuUsed();
void hueSetPimpDownMenuUsed(bool used);
// Per-item bottom-bar colours while the colour animation runs.
std::optional<QList<QColor>> huePimpRainbowColors();
void hueSetPimpRainbowColors(const std::optional<QList<QColor>> &colors);
// Whether the home target is fully on; the main screen sets it at every
// build. True until then.
bool hueHomeTargetOn();
void hueSetHomeTargetOn(bool on);

// The four colours and two use flags in force, and all of them at once.
PimpThemeColors huePimpTheme();
void hueSetPimpTheme(const PimpThemeColors &theme);
// The start values.
PimpThemeColors huePimpDefaultTheme();

// Derived colours.
// ON while the home target is on, else OFF.
QColor zelvaneCurrentColor();
// Titles: the top-bar colour when in force, else the ON colour.
QColor zelvaneTitleColor();
// The top bar's icons: the top-bar colour when in force, else white.
QColor zelvaneTopMenuColor();
// The bottom bar: its colour when in force, else white.
QColor zelvaneDownMenuColor();
// Bottom-bar item `index`: its rainbow colour while there is one, else
// zelvaneDownMenuColor().
QColor zelvaneDownMenuItemColor(int index);

// A stored 32-bit ARGB integer as a colour (bits above 31 are ignored).
QColor hueColorFromStoredInt(int64_t value);
// A colour as its 32-bit ARGB integer: each channel times 255, rounded
// halves away from zero.
int64_t colorToInt(const QColor &color);

// Stores the ON colour under "zelvane_pimp_on_color_v1" (not awaited) and
// schedules the account sync.
void hueSavePimpOnColor();
// The stored ON colour's integer, when an integer is stored.
std::optional<int64_t> hueReadPimpOnColor();
// Start-up: takes the stored "zelvane_pimp_on_color_v1" into the ON colour
// when an integer is stored there.
void hueLoadStoredPimpOnColor();
