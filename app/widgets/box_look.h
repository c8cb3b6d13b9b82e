#pragma once
// A rounded fill and outline behind a widget's own painting (a dialog, a
// card, a label), in place of a style sheet's background and border.
#include <QColor>
#include <QMetaType>

class QPainter;
class QRect;
class QWidget;

// The outline lies inside the widget's rectangle; `focusBorder` (when valid)
// takes its place while the widget has the keyboard focus.
struct ZelvaneBoxLook {
    QColor fill = Qt::transparent;
    QColor border;
    int borderWidth = 0;
    int radius = 0;
    QColor focusBorder;
    // The fill stays clear of the outer half of a drawn outline, as a style
    // sheet's background does of its border (a see-through outline then
    // shows there what is behind the widget, not the fill).
    bool fillInsideBorder = false;
};
Q_DECLARE_METATYPE(ZelvaneBoxLook)

// Draws the fill (as ZelvanePanel does), then the outline, `radius` at the
// outside corners.
void zelvaneDrawBox(QPainter &painter, const QRect &rect, int radius, const QColor &fill, const QColor &border,
                    int borderWidth);

// Gives `widget` the box, drawn before its own painting, and repaints it.
// The contents do not move: a widget whose contents must keep clear of the
// outline sets its contents margins. A window (a dialog) also takes the fill
// as its background colour, around the rounded corners too.
void zelvaneSetBoxLook(QWidget *widget, const ZelvaneBoxLook &look);
