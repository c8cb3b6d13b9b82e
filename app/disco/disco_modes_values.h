#pragma once
// What the disco's "MODE & FAVORIS" block shows, worked out from the model's
// values (no widgets): the nine modes with their tiles' texts and icons, the
// tiles' live colours and look, the colour power applied to a colour, and a
// favourite card's summary.
#include "disco/disco_favorite.h"

#include <QColor>
#include <QString>
#include <array>
#include <cstdint>

// One mode of the modes panel, in the panel's order.
struct DiscoModeEntry {
    QString id;
    QString title;
    char16_t icon;
    QString description;
};
const std::array<DiscoModeEntry, 9> &discoModes();

// The mode's description under its tile's title (empty for an unknown id).
QString discoModeDescription(const QString &mode);

// `color` with its saturation multiplied by the colour power (clamped to
// 0..1); hue, value and alpha unchanged. A power that is not a number
// leaves the colour as it is.
QColor discoColor(const QColor &color, double colorPower);

// The colour of `mode`'s tile: near-black 0xFF111111 for a mode that is not
// the current one, else its palette's colour at the beat (the beat index
// modulo the palette's length, taken non-negative), with the colour power.
QColor discoModeLiveColor(const QString &mode, const QString &currentMode, int64_t beatIndex, double colorPower);

// A tile's look: selected is the current mode, live the current mode while
// the disco runs.
struct DiscoModeTileLook {
    QColor background;
    QColor border;
    QColor text;
    QColor description;
    bool glow = false;
};
DiscoModeTileLook discoModeTileLook(bool selected, bool live, const QColor &liveColor, const QColor &accent);

// A favourite card's three summary lines, joined by line breaks:
// "Party  120 BPM  x1.0", "Lum 100%  Coul 100%  Smooth 0",
// "Flash 200 ms · Rafale 1  Lampes TOUTES".
QString discoFavoriteSummary(const DiscoFavorite &favorite);
