#pragma once
// The app's theme: a dark theme, buttons in the app's cyan, and the
// "ZelvaneWebRoboto" font for every text.
//
// Buttons (QPushButton): filled and raised buttons (the default, or
// property zelvaneButton = "filled" / "raised") have the cyan background and
// black text; outlined buttons (zelvaneButton = "outlined") and text buttons
// (flat, or zelvaneButton = "text") have cyan text.
#include "widgets/zelvane_fonts.h"

#include <QColor>
#include <QFont>
#include <QPalette>
#include <QString>

inline constexpr QRgb kZelvaneButtonColor = 0xFF00F5F5;

struct ZelvaneTheme {
    QPalette palette;
    QFont font;
    QString styleSheet;
    // Theme changes are animated over this time.
    int changeAnimationMs = 200;
};

ZelvaneTheme zelvaneAppTheme();

// Makes the app's fonts available: the Roboto faces under the family name
// "ZelvaneWebRoboto" and the Material Icons font. Safe to call more than
// once; false when a font could not be loaded.
bool zelvaneInstallAppFonts();
// The same a font file at a time, for a caller that spreads the work over
// turns of the event loop: registers the next file and says whether any is
// left. zelvaneInstallAppFonts() registers whatever is left.
bool zelvaneInstallNextAppFont();
