#pragma once
// The families of the program's two fonts (loaded by the app's theme,
// main/app_theme.h): the text face and the Material Icons glyphs.
#include <QFont>
#include <QString>

inline const QString kZelvaneFontFamily = QStringLiteral("ZelvaneWebRoboto");
inline const QString kZelvaneIconFontFamily = QStringLiteral("Material Icons");

// The text face at `pixelSize` and `weight`.
inline QFont zelvaneFont(int pixelSize, QFont::Weight weight = QFont::Normal)
{
    QFont font(kZelvaneFontFamily);
    font.setPixelSize(pixelSize);
    font.setWeight(weight);
    return font;
}
