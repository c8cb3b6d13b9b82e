#pragma once
// The families of the program's two fonts (loaded by the app's theme,
// main/app_theme.h): the text face and the Material Icons glyphs.
#include <QString>

inline const QString kZelvaneFontFamily = QStringLiteral("ZelvaneWebRoboto");
inline const QString kZelvaneIconFontFamily = QStringLiteral("Material Icons");
