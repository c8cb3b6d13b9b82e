#pragma once
// What runs on the lamps, named in one place for every screen that shows it
// (the AMBIANCES page, the home pages and the wide home's ambiance panel),
// and the wide home's view of it: a name that falls back on the mode label,
// a description and the colours of the lit target lamps.
#include <QColor>
#include <QList>
#include <QString>

class MainScreenState;

// What runs, named for the user ("Aucune" when nothing runs): the disco
// (not a preview), the hybrid preset, the shared engine's effect, the
// active ambiance.
QString activeAmbianceName(const MainScreenState &state);
// One line about what runs.
QString activeAmbianceDescription(const MainScreenState &state);

// The wide home's name: what runs, else the home mode label when it is not
// "Normal", else "Aucune".
QString desktopActiveAmbianceName(const MainScreenState &state);
// The wide home's line: what runs, else "Aucune ambiance active" in mode
// "Normal", else the target the lamps were synchronised on.
QString desktopActiveAmbianceDescription(const MainScreenState &state);
// The colours of the lit target lamps, each once, in first-seen order;
// none while nothing is named.
QList<QColor> desktopActiveAmbianceColors(const MainScreenState &state);
// The wide home names something that runs.
bool desktopAmbianceActive(const MainScreenState &state);
