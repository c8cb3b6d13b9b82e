#pragma once
// The wide home's ambiance controls as operations on the main screen's
// model: the stop / relaunch button (it keeps what it stopped, so that it
// can start it again), the four effect shortcuts (each from a general stop,
// so that one thing runs afterwards) and the direct choice of a personal
// ambiance or a bridge scene.
#include "link/ambiance_item.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>

class MainScreenState;

// "MAGIC ZONE", "VOVIR ARU VID", "ZADAZ AZIVA DIV", "ZELVANE DISCO".
const QStringList &desktopAmbianceShortcuts();

// The stop button kept something to relaunch.
bool desktopAmbiancePaused(const MainScreenState &state);

// What runs stops and is kept (the general OFF); with nothing running,
// what was kept starts again and is forgotten once it started. Nothing
// while one of them runs.
QCoro::Task<> toggleDesktopAmbiancePlayback(MainScreenState &state);

// The home shows the shortcut's controls and the shortcut starts (not
// awaited).
void selectDesktopZelvaneAmbiance(MainScreenState &state, const QString &name);

// The general OFF, then the shortcut's effect. A newer general OFF (another
// shortcut's, a stop) during its waits leaves it unstarted. ZADAZ AZIVA DIV
// runs on the target's groups: two at least, no lamp shared.
QCoro::Task<> applyDesktopAmbianceShortcut(MainScreenState &state, QString name);

// A personal ambiance or a bridge scene chosen on the wide home: what was
// kept to relaunch is forgotten, then the ambiance is applied.
QCoro::Task<> applyDesktopDirectAmbiance(MainScreenState &state, AmbianceItemPtr ambiance);

// Forgets what the stop button kept.
void clearDesktopPausedAmbiance(MainScreenState &state);
