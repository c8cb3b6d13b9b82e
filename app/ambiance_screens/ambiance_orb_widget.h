#pragma once
// The two small live elements of the wide window's "AMBIANCE ACTIVE" panel:
// the orb, a glowing disc that shows the colours of the lit lamps one after
// the other, and the round "RANDOM AMBIANCE" button (random_ambiance_button_widget.h).
//
// The orb's cycle is 3200 ms per colour: the colour for 3 s, a flash to
// white in 0.1 s, then the next colour in 0.1 s. Its frames come from the
// program clock, only while the orb can be seen and has colours; each
// frame repaints the orb alone, and only when its colour changed. The
// colour switch happens in the frame, never while painting.
#include <QColor>
#include <QImage>
#include <QList>
#include <QWidget>
#include <cstdint>

class ZelvaneSeenTicker;

// A soft glow around a disc of `discSize`, as a shadow of that blur radius
// and spread draws it: an alpha mask `discSize + 2 * margin` square, built
// once per shape and kept.
QImage zelvaneGlowSprite(int discSize, double blurRadius, double spread, int margin);
// `sprite` in `color` at `opacity`, into `into` (reused when its size fits).
void zelvaneTintGlow(const QImage &sprite, const QColor &color, double opacity, QImage &into);

// The orb's disc colour `ms` into its 3200 ms cycle: `current` up to 3000,
// then towards white by 3100, then from white to `next` by 3200.
QColor desktopAmbianceOrbColor(const QColor &current, const QColor &next, double ms);

class DesktopAmbianceOrb : public QWidget {
    Q_OBJECT
public:
    static constexpr int kCycleMs = 3200;
    // Where the colour starts to change in each cycle (the white flash).
    static constexpr int kFlashStartMs = 3000;
    // Frames of the cycle: 20 a second, a divisor of the cycle's steps
    // (3000, 3100, 3200), so the flash's ends are drawn exactly.
    static constexpr int kFrameMs = 50;
    // The disc's diameter; the widget adds room for its glow on each side.
    static constexpr int kDiscSize = 116;
    static constexpr int kGlowMargin = 36;

    explicit DesktopAmbianceOrb(const QList<QColor> &colors = {}, QWidget *parent = nullptr);
    ~DesktopAmbianceOrb() override;

    // A new list of colours. Empty: the cycle stops and the disc turns black
    // (with a deep purple glow). From empty to some colours: the cycle starts
    // at the first one. Otherwise the cycle goes on and takes the new list
    // from its next wrap (the index taken modulo the new length).
    void setColors(const QList<QColor> &colors);
    const QList<QColor> &colors() const { return m_colors; }
    // Back to the first colour at the cycle's start (nothing without colours).
    void start();

    // The cycle's value (0..1) at its last frame, the index of the current
    // colour and the two colours the cycle blends.
    double value() const { return m_value; }
    int colorIndex() const { return m_index; }
    QColor currentColor() const { return m_current; }
    QColor nextColor() const { return m_next; }
    // The disc's colour and its glow's as drawn now.
    QColor discColor() const;
    QColor glowColor() const;
    // The cycle repeats (some colours); its clock timer runs (and it can be
    // seen).
    bool running() const { return m_running; }
    bool ticking() const;
    // Frames painted so far (the benchmark counts them).
    int64_t paints() const { return m_paints; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void frame();
    void stopBlack();

    QList<QColor> m_colors;
    int m_index = 0;
    double m_value = 0;
    QColor m_current = Qt::black;
    QColor m_next = Qt::black;
    bool m_running = false;
    // Clock time of the cycle's value 0.
    int64_t m_startedMs = 0;
    QColor m_painted;
    // The glow tinted for the colour it was last drawn in.
    QImage m_glow;
    QColor m_glowTint;
    int64_t m_paints = 0;
    ZelvaneSeenTicker *m_ticker = nullptr;
};
