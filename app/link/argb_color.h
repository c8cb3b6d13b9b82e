#pragma once
// A display colour: 32-bit ARGB with 8 bits per channel (0xAARRGGBB), the
// form colours are computed, compared and stored in. QColor keeps 16-bit
// channels and would not round-trip these values exactly.
#include <QString>
#include <cstdint>

struct ArgbColor {
    uint32_t argb = 0xFF000000u;

    constexpr ArgbColor() = default;
    constexpr explicit ArgbColor(uint32_t value) : argb(value) {}
    static constexpr ArgbColor fromArgb(int alpha, int red, int green, int blue)
    {
        return ArgbColor((uint32_t(alpha & 0xFF) << 24) | (uint32_t(red & 0xFF) << 16) | (uint32_t(green & 0xFF) << 8)
                         | uint32_t(blue & 0xFF));
    }
    static constexpr ArgbColor fromRgb(int red, int green, int blue) { return fromArgb(255, red, green, blue); }

    constexpr int alpha() const { return int((argb >> 24) & 0xFF); }
    constexpr int red() const { return int((argb >> 16) & 0xFF); }
    constexpr int green() const { return int((argb >> 8) & 0xFF); }
    constexpr int blue() const { return int(argb & 0xFF); }

    constexpr bool operator==(const ArgbColor &) const = default;

    // "0xAARRGGBB", upper-case digits.
    QString toHexString() const
    {
        return QStringLiteral("0x") + QString::number(argb, 16).rightJustified(8, QLatin1Char('0')).toUpper();
    }
};

inline constexpr ArgbColor kArgbWhite{0xFFFFFFFFu};
inline constexpr ArgbColor kArgbBlack{0xFF000000u};
