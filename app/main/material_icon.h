#pragma once
// Icons drawn from the Material Icons font: sharp at every size and scale.
#include <QColor>
#include <QFont>
#include <QIcon>

// The Material Icons font at `pixelSize`.
QFont zelvaneMaterialIconFont(int pixelSize);
// One glyph as an icon in `color` (disabled: the same at 38 % opacity).
QIcon zelvaneMaterialIcon(char16_t glyph, QColor color);
