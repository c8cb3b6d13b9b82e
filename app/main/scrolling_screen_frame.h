#pragma once
// The frame of a screen that is one scrolling list (the settings, the about
// screen): on black; pushed full screen, the app header above the list, the
// bottom bar under it and the navigation drawer; embedded in the wide
// frame's centre, the list alone.
#include <QString>
#include <functional>

class QVBoxLayout;
class QWidget;

struct ZelvaneScrollingFrame {
    QWidget *content = nullptr; // the list's page
    QVBoxLayout *column = nullptr; // its entries, 20 px margins
};

// Lays out `screen`: the header (its title tap runs `onTitleTap`) when not
// embedded, then the scrolling list named `name` + "Scroll" / "List".
ZelvaneScrollingFrame zelvaneScrollingFrame(QWidget *screen, bool embedded, std::function<void()> onTitleTap,
                                            const QString &name);
// Adds what goes under the list: `below` (may be null), then the bottom bar
// and the drawer when not embedded.
void zelvaneFinishScrollingFrame(QWidget *screen, bool embedded, QWidget *below = nullptr);
