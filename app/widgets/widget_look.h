#pragma once
// Looks from the window's one style sheet. A widget that needs more than the
// theme's defaults names its look (and, for the coloured looks, its tint) in
// dynamic properties that the window's sheet selects on, e.g.
// QPushButton[zelvaneLook="bridgeAction"][zelvaneTint="cyan"]. No widget
// carries a sheet of its own: setting one restyles the widget and every
// widget below it, and a refresh that did so polished again each time.
#include <QColor>
#include <QString>
#include <span>

class QScrollArea;
class QWidget;

inline constexpr char kZelvaneLookProperty[] = "zelvaneLook";
inline constexpr char kZelvaneTintProperty[] = "zelvaneTint";

// Names the widget's look. Set before the widget is first styled; the sheet
// reads it then. A widget styles its children as they are made only when it
// is already in the window: a look that reaches children made by the
// widget's own constructor is named before the widget joins the window.
void zelvaneSetLook(QWidget *widget, const char *look);

// A scroll area in `look`, made without a parent (it sizes, and so styles,
// its scroll bars as it is made): the layout it is added to places it in
// the window, where it and its bars are styled with their look.
QScrollArea *zelvaneLookScrollArea(const char *look);

// Names the widget's tint. Before the widget is first styled this only sets
// the property; afterwards the widget alone is styled again, and only when
// the tint changed.
void zelvaneSetTint(QWidget *widget, const QString &tint);

// The colours the tinted looks come in, each with its name in the sheet.
struct ZelvaneLookTint {
    const char *name;
    QRgb color;
};
std::span<const ZelvaneLookTint> zelvaneLookTints();

// The name of the tint of `color` (alpha ignored), or an empty string when
// the sheet has no tint of that colour.
QString zelvaneLookTintName(const QColor &color);
