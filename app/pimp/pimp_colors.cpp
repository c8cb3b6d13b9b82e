#include "store/preference_keys.h"
#include "pimp/pimp_colors.h"

#include "base/program.h"
#include "store/preferences.h"

namespace {
struct PimpColors {
    QColor on = QColor::fromRgba(kHuePimpOnColorDefault);
    QColor off = QColor::fromRgba(kHuePimpOffColorDefault);
};
} // namespace

QColor huePimpOnColor() { return program().get<PimpColors>().on; }
void hueSetPimpOnColor(const QColor &color) { program().get<PimpColors>().on = color; }
QColor huePimpOffColor() { return program().get<PimpColors>().off; }
void hueSetPimpOffColor(const QColor &color) { program().get<PimpColors>().off = color; }

QColor hueColorFromStoredInt(int64_t value)
{
    return QColor::fromRgba(static_cast<QRgb>(static_cast<uint64_t>(value) & 0xFFFFFFFFu));
}

void hueLoadStoredPimpOnColor()
{
    if (const auto stored = zelvanePrefs().getInt(zelvane_keys::kPimpOnColor))
        hueSetPimpOnColor(hueColorFromStoredInt(*stored));
}
