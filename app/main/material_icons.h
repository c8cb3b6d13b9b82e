#pragma once
// The Material Icons glyphs of the main screen's frame, and the icon font.
#include "main/app_theme.h"

#include <QColor>
#include <QFont>
#include <QIcon>
#include <algorithm>
#include <QString>
#include <cstdint>

namespace material_icons {
inline constexpr char16_t home = 0xe88a;
inline constexpr char16_t lightbulb = 0xe0f0;
inline constexpr char16_t palette = 0xe40a;
inline constexpr char16_t equalizer = 0xe01d;
inline constexpr char16_t schedule = 0xe8b5;
inline constexpr char16_t tune = 0xe429;
inline constexpr char16_t cellTower = 0xebba;
inline constexpr char16_t router = 0xe328;
inline constexpr char16_t deviceHub = 0xe335;
inline constexpr char16_t cloudSync = 0xeb5a;
inline constexpr char16_t menu = 0xe5d2;
inline constexpr char16_t notificationsNone = 0xe7f5;
inline constexpr char16_t settings = 0xe8b8;
inline constexpr char16_t close = 0xe5cd;
inline constexpr char16_t arrowBack = 0xe5c4;
inline constexpr char16_t chevronRight = 0xe5cc;
} // namespace material_icons

inline QString zelvaneIconText(char16_t glyph) { return QString(QChar(glyph)); }

inline QFont zelvaneIconFont(int pixelSize)
{
    QFont font(kZelvaneIconFontFamily);
    font.setPixelSize(std::max(1, pixelSize));
    // Only this font's glyphs: a missing one must not come from another font.
    font.setStyleStrategy(QFont::StyleStrategy(QFont::PreferAntialias | QFont::NoFontMerging));
    return font;
}

// One glyph as an icon in `color` (disabled: the same at 38 % opacity),
// sharp at every size and scale.
QIcon zelvaneMaterialIcon(char16_t glyph, QColor color);
