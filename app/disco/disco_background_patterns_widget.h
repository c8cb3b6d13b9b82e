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
#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>

class QPainter;
class QPixmap;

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

// The ground over black, drawn once per id, size and accent and kept.
QPixmap discoBackgroundGroundPicture(const QString &id, QSize size, double ratio, QColor accent);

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

// ---- Transitions ---------------------------------------------------------------------------------------

// The straight mix of two values at t (0..1), and the ease in and out curve.
double discoLerp(double a, double b, double t);
QPointF discoLerp(QPointF a, QPointF b, double t);
QColor discoLerp(const QColor &a, const QColor &b, double t);
double discoEaseInOut(double t);

// A value that moves to each new target in `durationMs` on the program's
// clock, from wherever it stands when the target changes.
template <typename T> class DiscoTween {
public:
    explicit DiscoTween(int durationMs, bool easeInOut = false) : m_durationMs(durationMs), m_ease(easeInOut) {}
    // Jumps to `value`.
    void reset(const T &value)
    {
        m_from = m_to = value;
        m_startMs = std::numeric_limits<int64_t>::min() / 2;
    }
    void moveTo(const T &target, int64_t nowMs)
    {
        if (target == m_to)
            return;
        m_from = value(nowMs);
        m_to = target;
        m_startMs = nowMs;
    }
    // 0 at the change, 1 once the target is reached.
    double progress(int64_t nowMs) const
    {
        const double t = std::clamp(double(nowMs - m_startMs) / std::max(1, m_durationMs), 0.0, 1.0);
        return m_ease ? discoEaseInOut(t) : t;
    }
    T value(int64_t nowMs) const { return moving(nowMs) ? T(discoLerp(m_from, m_to, progress(nowMs))) : m_to; }
    bool moving(int64_t nowMs) const { return nowMs - m_startMs < m_durationMs; }
    const T &target() const { return m_to; }

private:
    int m_durationMs;
    bool m_ease;
    T m_from{};
    T m_to{};
    int64_t m_startMs = std::numeric_limits<int64_t>::min() / 2;
};

// What a pattern's transitions move, at one moment: the laser's disc, the
// lamp's aura and the casino's reels (their symbol cross-fades from the one
// before, their box follows the spin).
struct DiscoReelLook {
    QString symbol;
    QColor colour;
    QString previousSymbol;
    QColor previousColour;
    double fade = 1; // the weight of `symbol` against `previousSymbol`
    bool spinning = false;
    QColor border;
    double borderWidth = 2;
    double glowAlpha = 0.3;
    double glowBlur = 8;
};
struct DiscoPatternLook {
    double discDiameter = 38;
    QColor discColour;
    QPointF auraCentre; // an alignment, -1..1 across the area
    QColor auraInner;
    QColor auraMiddle;
    std::array<DiscoReelLook, 3> reels;
};
// The look at rest at a step.
DiscoPatternLook discoPatternLook(int64_t step);

// Follows a pattern from step to step: the disc changes over 120 ms, the
// aura over 420 ms, a reel's symbol over 240 ms and its box over 130 ms.
class DiscoPatternMotion {
public:
    // The first step of an id (or after `reset`) is a jump.
    void follow(const QString &id, int64_t step, int64_t nowMs);
    void reset() { m_id.clear(); }
    DiscoPatternLook look(int64_t nowMs) const;
    // Whether what the pattern of the followed id shows is still moving.
    bool moving(int64_t nowMs) const;

private:
    struct Reel {
        DiscoReelLook rest;
        QString previousSymbol;
        QColor previousColour;
        DiscoTween<double> fade{240};
        DiscoTween<QColor> border{130};
        DiscoTween<double> borderWidth{130};
        DiscoTween<double> glowAlpha{130};
        DiscoTween<double> glowBlur{130};
    };
    QString m_id;
    int64_t m_step = 0;
    DiscoTween<double> m_disc{120};
    DiscoTween<QColor> m_discColour{120};
    DiscoTween<QPointF> m_auraCentre{420};
    DiscoTween<QColor> m_auraInner{420};
    DiscoTween<QColor> m_auraMiddle{420};
    std::array<Reel, 3> m_reels;
};

// Paints the pattern of `id` (unknown ids: the equalizer) at `step` into
// `area`, `targets` being the number of lights the disco aims at; `look`
// (when given) is the moment of the transitions, else the step's rest.
void paintDiscoBackgroundPattern(QPainter &painter, const QString &id, int64_t step, const QRectF &area, int targets,
                                 QColor accent, const DiscoPatternLook *look = nullptr);
