#pragma once
// Text colours through the palette, not a style sheet per widget (setting a
// widget's sheet restyles it and its children).
//
// Below the window's style sheet, a palette set after the widget was first
// styled is put back to its first value whenever the widget is styled again
// (moved to another frame, a sheet above it changed): the colour is kept on
// the widget and set again after each restyle.
#include <QColor>
#include <QWidget>

// Sets the text colour (window text, text and button text, every state).
// Cheap when the colour is the one already set.
void zelvaneSetTextColor(QWidget *widget, const QColor &color);
