/*
 * Keeps the interface colours in one PimpColors object obtained from program(), which the getters
 * and setters read and write directly. The derived colours are worked out from it at each call, so
 * they follow a change at once. The setters tell no observer; code that needs a redraw has to
 * announce the change itself. Only the ON colour is stored here, as an ARGB integer, and read back
 * by hueLoadStoredPimpOnColor().
 */
#include "store/preference_keys.h"
#include "pimp/pimp_colors.h"

#include "base/program.h"
#include "store/preferences.h"
#include "sync/sync_schedule.h"

#include <cmath>

namespace {
struct PimpColors {
    PimpThemeColors theme = huePimpDefaultTheme();
    std::optional<QList<QColor>> rainbow;
    bool homeTargetOn = true;
};

PimpColors &colors() { return program().get<PimpColors>(); }

// Takes a channel from 0 to 1, so 0.5 becomes 127.5 and then 128. The 64-bit result leaves room
// for the shift by 24 in colorToInt().
int64_t channel(double value) { return static_cast<int64_t>(std::round(value * 255.0)); }
} // namespace

PimpThemeColors huePimpDefaultTheme()
{
    // The two false values are the use flags: the menu colours are set, but both menus are drawn
    // white until a flag is raised.
    return {QColor::fromRgba(kHuePimpOnColorDefault), QColor::fromRgba(kHuePimpOffColorDefault),
            QColor::fromRgba(kHuePimpTopMenuColorDefault), QColor::fromRgba(kHuePimpDownMenuColorDefault), false,
            false};
}

QColor huePimpOnColor() { return colors().theme.onColor; }
void hueSetPimpOnColor(const QColor &color) { colors().theme.onColor = color; }
QColor huePimpOffColor() { return colors().theme.offColor; }
void hueSetPimpOffColor(const QColor &color) { colors().theme.offColor = color; }
QColor huePimpTopMenuColor() { return colors().theme.topMenuColor; }
void hueSetPimpTopMenuColor(const QColor &color) { colors().theme.topMenuColor = color; }
bool huePimpTopMenuUsed() { return colors().theme.topMenuUsed; }
void hueSetPimpTopMenuUsed(bool used) { colors().theme.topMenuUsed = used; }
QColor huePimpDownMenuColor() { return colors().theme.downMenuColor; }
void hueSetPimpDownMenuColor(const QColor &color) { colors().theme.downMenuColor = color; }
bool huePimpDownMenuUsed() { return colors().theme.downMenuUsed; }
void hueSetPimpDownMenuUsed(bool used) { colors().theme.downMenuUsed = used; }
std::optional<QList<QColor>> huePimpRainbowColors() { return colors().rainbow; }
void hueSetPimpRainbowColors(const std::optional<QList<QColor>> &rainbow) { colors().rainbow = rainbow; }
bool hueHomeTargetOn() { return colors().homeTargetOn; }
void hueSetHomeTargetOn(bool on) { colors().homeTargetOn = on; }

PimpThemeColors huePimpTheme() { return colors().theme; }
void hueSetPimpTheme(const PimpThemeColors &theme) { colors().theme = theme; }

QColor zelvaneCurrentColor() { return hueHomeTargetOn() ? huePimpOnColor() : huePimpOffColor(); }

QColor zelvaneTitleColor() { return huePimpTopMenuUsed() ? huePimpTopMenuColor() : huePimpOnColor(); }

QColor zelvaneTopMenuColor() { return huePimpTopMenuUsed() ? huePimpTopMenuColor() : QColor(Qt::white); }

QColor zelvaneDownMenuColor() { return huePimpDownMenuUsed() ? huePimpDownMenuColor() : QColor(Qt::white); }

QColor zelvaneDownMenuItemColor(int index)
{
    const std::optional<QList<QColor>> &rainbow = colors().rainbow;
    // An index outside the list is allowed: with six rainbow colours, index 6 gets the plain
    // bottom-bar colour.
    if (rainbow && index >= 0 && index < rainbow->size())
        return rainbow->at(index);
    return zelvaneDownMenuColor();
}

QColor hueColorFromStoredInt(int64_t value)
{
    // Negative integers work too, because only the low 32 bits count: -1 gives 0xFFFFFFFF, opaque
    // white.
    return QColor::fromRgba(static_cast<QRgb>(static_cast<uint64_t>(value) & 0xFFFFFFFFu));
}

int64_t colorToInt(const QColor &color)
{
    const QColor rgb = color.toRgb();
    // Packed in the order alpha, red, green, blue. An opaque colour comes out positive: 0xFF00F5F5
    // is 4278253045, which a signed 32-bit integer could not hold.
    return channel(rgb.alphaF()) << 24 | channel(rgb.redF()) << 16 | channel(rgb.greenF()) << 8 |
           channel(rgb.blueF());
}

void hueSavePimpOnColor()
{
    zelvanePrefs().setInt(zelvane_keys::kPimpOnColor, colorToInt(huePimpOnColor()));
    zelvaneScheduleSync();
}

std::optional<int64_t> hueReadPimpOnColor() { return zelvanePrefs().getInt(zelvane_keys::kPimpOnColor); }

void hueLoadStoredPimpOnColor()
{
    // With nothing stored the current colour stays. Loading neither writes the value back nor
    // schedules a sync.
    if (const auto stored = hueReadPimpOnColor())
        hueSetPimpOnColor(hueColorFromStoredInt(*stored));
}
