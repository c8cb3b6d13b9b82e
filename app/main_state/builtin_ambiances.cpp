/*
 * Builds the fixed set of ambiances from two tables of constants, ARGB colours and icon code
 * points. Each call wraps them in newly allocated shared records, so a caller that changes one
 * record leaves the next call's list untouched. The order of the entries is the order callers
 * receive.
 */
#include "main_state/builtin_ambiances.h"

namespace {
// Material palette.
constexpr ArgbColor kOrange{0xFFFF9800u};
constexpr ArgbColor kDeepOrange{0xFFFF5722u};
constexpr ArgbColor kPurple{0xFF9C27B0u};
constexpr ArgbColor kRed{0xFFF44336u};
constexpr ArgbColor kYellow{0xFFFFEB3Bu};
constexpr ArgbColor kCyan{0xFF00BCD4u};
constexpr ArgbColor kGreen{0xFF4CAF50u};
constexpr ArgbColor kAmber{0xFFFFC107u};
constexpr ArgbColor kPink{0xFFE91E63u};
constexpr ArgbColor kBlue{0xFF2196F3u};
constexpr ArgbColor kBlueGrey{0xFF607D8Bu};
constexpr ArgbColor kLightBlue{0xFF03A9F4u};
// The top byte is the alpha: 0xB3 is 179, and 179 / 255 gives about 70 % opaque white.
constexpr ArgbColor kWhite70{0xB3FFFFFFu};

// Material Icons code points.
constexpr uint32_t kIconTwilight = 0xe1c6;
constexpr uint32_t kIconFire = 0xef55;
constexpr uint32_t kIconBeachUmbrella = 0xeb3e;
constexpr uint32_t kIconPark = 0xea63;
constexpr uint32_t kIconCelebration = 0xea65;
constexpr uint32_t kIconSpa = 0xeb4c;
constexpr uint32_t kIconLightMode = 0xe518;
} // namespace

AmbianceList zelvaneBuiltInAmbiances()
{
    // The names hold accented letters ("Noël", "Détente"), so they are decoded as UTF-8; a Latin-1
    // conversion would garble them.
    auto make = [](const char *name, uint32_t icon, std::vector<ArgbColor> colors) {
        return std::make_shared<AmbianceItem>(QString::fromUtf8(name), icon, std::move(colors));
    };
    return {
        make("Coucher de soleil", kIconTwilight, {kOrange, kDeepOrange, kPurple}),
        make("Feu de cheminée", kIconFire, {kRed, kOrange, kYellow}),
        make("Tropical", kIconBeachUmbrella, {kCyan, kGreen, kOrange}),
        make("Noël", kIconPark, {kRed, kGreen, kAmber}),
        make("Party", kIconCelebration, {kPink, kBlue, kPurple, kGreen}),
        make("Détente", kIconSpa, {kBlueGrey, kLightBlue, kArgbWhite}),
        make("Lumière blanche", kIconLightMode, {kArgbWhite, kWhite70}),
    };
}
