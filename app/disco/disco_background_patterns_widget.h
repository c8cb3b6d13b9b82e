#pragma once
// The disco's animated backgrounds: the choices, their labels and grounds,
// and each pattern painted from one integer step into any area. Plain
// functions, no widget: the preview and the full-window view both call them.
#include <QBrush>
#include <QColor>
#include <QFont>
#include <QList>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <array>
#include <cstdint>

class QPainter;

struct DiscoBackgroundChoice {
    QString id;
    QString label;
    char16_t icon; // a glyph of the icon font
};

// The eight choices in the panel's order, "none" first.
const QList<DiscoBackgroundChoice> &discoBackgroundChoices();
// The label of an id; any unknown id reads "NO SCREEN".
QString discoBackgroundLabel(const QString &id);
// The ground behind the pattern, over `area`; an unknown id gets the accent.
QBrush discoBackgroundGradient(const QString &id, const QRectF &area, QColor accent);

// The full-window view's step period: four steps per beat of the tempo,
// clamped to 60..360 BPM (a tempo that is not finite counts as 120).
int discoFullScreenStepMs(double bpm);

// `color` at `alpha` (0..1), and the icon font at a pixel size.
QColor discoWithAlpha(QColor color, double alpha);
QFont discoIconFont(double pixelSize);

// The neon palette entry k (mod 6, never negative).
QColor discoNeon(int64_t k);

// The bulbs: centres and the bulbs' size for `targets` lights in `size`.
struct DiscoBulbLayout {
    QList<QPointF> centres;
    double size = 0;
};
DiscoBulbLayout discoBulbLayout(int targets, QSizeF size, int64_t step);

// The casino's reels at a step: the symbol shown and whether it spins.
struct DiscoReel {
    QString symbol;
    bool spinning = false;
};
std::array<DiscoReel, 3> discoCasinoReels(int64_t step);
// The slot symbol k (mod 9).
QString discoSlotSymbol(int64_t k);

// The laser beams' widths: vertical beam i (0..11), horizontal beam j (0..16).
double discoLaserBeamWidth(int64_t step, int i);
double discoLaserBeamHeight(int64_t step, int j);

// Paints the pattern of `id` (unknown ids: the equalizer) at `step` into
// `area`, `targets` being the number of lights the disco aims at.
void paintDiscoBackgroundPattern(QPainter &painter, const QString &id, int64_t step, const QRectF &area, int targets,
                                 QColor accent);
