#pragma once
// The round "RANDOM AMBIANCE" button of the wide window's ambiance panel: a
// disc whose 1-pixel ring and glow turn through the colour wheel once in
// 6 s, holding a round 52 × 52 button with a white shuffle icon. While a
// random ambiance runs (`active`) the 6 s cycle has four steps of 1.5 s at
// hues 0, 137.5, 275 and 52.5 degrees: black for 1 s, then a flash of the
// step's hue that fades to black in 0.5 s.
//
// Its frames come from the program clock, only while it can be seen and
// motion is allowed; with reduced motion it stands still at the first frame.
// Each frame repaints the button alone. Tab reaches it; Space, Return and
// Enter run it like a click.
#include <QAbstractButton>
#include <QColor>
#include <QFont>
#include <QImage>
#include <QStaticText>
#include <cstdint>

class QPainter;
class ZelvaneSeenTicker;

// The ring's and the inner button's colours at the value `v` (0..1) of the
// 6 s cycle.
struct RandomButtonFrame {
    QColor ring;
    QColor fill;
};
RandomButtonFrame zelvaneRandomButtonFrame(double v, bool active);

class ZelvaneRandomButton : public QAbstractButton {
    Q_OBJECT
public:
    static constexpr int kCycleMs = 6000;
    // Frames while a random ambiance runs: 20 a second, so the steps'
    // times (1000, 1500 ms) and the flash's fade fall on frames.
    static constexpr int kFrameMs = 50;
    // Frames of the idle colour wheel: 15 a second, 4 degrees of hue each.
    static constexpr int kWheelFrameMs = 66;
    static constexpr int kInnerSize = 52;
    static constexpr int kDiscSize = 58;
    static constexpr int kGlowMargin = 16;

    explicit ZelvaneRandomButton(bool active = false, QWidget *parent = nullptr);
    ~ZelvaneRandomButton() override;

    // A random ambiance runs; a change restarts the cycle at its start.
    void setActive(bool active);
    bool isActive() const { return m_active; }
    // Back to the cycle's start; repeats unless motion is reduced or the
    // button cannot be seen (then it stands at that first frame).
    void updateMotion();

    // The plain colour the button stands on. Once known, the button draws it
    // under its glow itself, so that its frames repaint nothing beneath it.
    void setGround(const QColor &ground);

    // The cycle's value (0..1) at its last frame and the colours drawn.
    double value() const { return m_value; }
    RandomButtonFrame shownFrame() const { return zelvaneRandomButtonFrame(m_value, m_active); }
    // The cycle repeats (motion allowed); its clock timer runs (and it can
    // be seen).
    bool moving() const { return m_moving; }
    bool ticking() const;
    int64_t paints() const { return m_paints; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

Q_SIGNALS:
    // A click, or Space / Return / Enter while it has the focus.
    void tapped();

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void changeEvent(QEvent *event) override;
    bool hitButton(const QPoint &pos) const override;

private:
    void frame();
    void applyGround();

    bool m_active = false;
    bool m_moving = false;
    double m_value = 0;
    int64_t m_startedMs = 0;
    RandomButtonFrame m_painted;
    // The glow tinted for the ring colour it was last drawn in.
    QImage m_glow;
    QColor m_glowTint;
    // Drawn once per pixel ratio: the glow's and the ring's masks, the icon,
    // and the still disc with its icon.
    void prepareLayers(qreal ratio);
    void drawIcon(QPainter &painter, const QPointF &centre) const;
    qreal m_layersRatio = 0;
    QImage m_glowMask;
    QImage m_ringMask;
    QImage m_ring;
    QImage m_still;
    QColor m_ground;
    QStaticText m_icon;
    QFont m_iconFont;
    int64_t m_paints = 0;
    ZelvaneSeenTicker *m_ticker = nullptr;
};
