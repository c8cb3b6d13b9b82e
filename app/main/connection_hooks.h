#pragma once
// Where the main screen's frame shows the connection-mode card: the header's
// drawer and the desktop navigation pane put its compact form at their top.
// The card is made by the connection feature's screens, which install the
// maker at start-up; until then the place stays empty.
#include "base/program.h"

#include <QWidget>
#include <functional>

class MainScreenState;

struct ZelvaneConnectionHooks {
    // Makes the compact connection-mode card for `state`; null (or no
    // maker) leaves the place empty.
    std::function<QWidget *(MainScreenState &state, QWidget *parent)> compactConnectionModeCard;
};

inline ZelvaneConnectionHooks &zelvaneConnectionHooks() { return program().get<ZelvaneConnectionHooks>(); }

inline QWidget *zelvaneMakeCompactConnectionModeCard(MainScreenState &state, QWidget *parent)
{
    const ZelvaneConnectionHooks &hooks = zelvaneConnectionHooks();
    return hooks.compactConnectionModeCard ? hooks.compactConnectionModeCard(state, parent) : nullptr;
}
