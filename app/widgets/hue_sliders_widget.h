#pragma once
// The two percent sliders the light screens share: the rainbow one (a thin
// rainbow line under a transparent track) and the thin one (its active part
// in a given colour). Both run from a minimum to 100 with a white round
// thumb. Neither keeps a value of its own: the owner shows a value with
// `showValue` and gets the user's changes.
//
// `onChange` runs on every move of a drag, `onRelease` once when it ends. A
// step by keyboard or wheel runs `onChange` at once and `onRelease` once with
// the last value, `kSettleMs` after the last step. `onChangeStart` runs when
// a drag or a run of steps begins. The wheel moves a slider only while it
// has the focus (from a click or the keyboard); otherwise the wheel scrolls
// the page under it. Without `onChange` a slider is inert.
#include "base/clock.h"

#include <QColor>
#include <QSlider>
#include <functional>
#include <memory>

class HueSliderBase : public QSlider {
    Q_OBJECT
public:
    static constexpr int kSettleMs = 300;
    HueSliderBase(std::function<void(int)> onRelease, std::function<void(int)> onChange, int minimum, QWidget *parent);

    void setOnChangeStart(std::function<void()> onChangeStart) { m_onChangeStart = std::move(onChangeStart); }
    // What assistive technologies say of a value ("42 %").
    void setSemanticFormatter(std::function<QString(double)> formatter);
    // The thumb's fill (white unless set).
    void setThumbColor(const QColor &color)
    {
        m_thumbColor = color;
        update();
    }
    // Sets the shown value without running a callback (ignored during a drag).
    void showValue(int value);
    QSize sizeHint() const override;

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    // The thumb's centre for the current value on a track from `left` to `right`.
    double thumbX(double left, double right) const;
    void drawThumb(QPainter &painter, double x) const;
    static constexpr double kThumbRadius = 9;

private:
    void stepped(int before);
    void release();
    void send();
    void describe();
    std::function<void(int)> m_onRelease;
    std::function<void(int)> m_onChange;
    std::function<void()> m_onChangeStart;
    std::function<QString(double)> m_formatter;
    std::unique_ptr<ClockTimer> m_settle;
    QColor m_thumbColor = Qt::white;
};

// The rainbow slider: a hairline with round ends filled left to right with
// red, orange, yellow, green, blue and violet.
class RainbowHueSlider : public HueSliderBase {
    Q_OBJECT
public:
    RainbowHueSlider(std::function<void(int)> onRelease, std::function<void(int)> onChange, int minimum = 1,
                     QWidget *parent = nullptr);
    static const QRgb kRainbow[6];

protected:
    void paintEvent(QPaintEvent *event) override;
};

// The thin slider: its active part in `trackColor`, the rest faint white.
class ThinHueSlider : public HueSliderBase {
    Q_OBJECT
public:
    ThinHueSlider(QColor trackColor, std::function<void(int)> onRelease, std::function<void(int)> onChange,
                  int minimum = 0, QWidget *parent = nullptr);
    void setTrackColor(const QColor &color);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QColor m_trackColor;
};

struct RainbowHueSliderOptions {
    std::function<void()> onChangeStart;
    std::function<QString(double)> semanticFormatterCallback;
};
// A rainbow slider showing `value` (rounded, within minimum..100).
RainbowHueSlider *rainbowHueSlider(double value, int minimum, std::function<void(int)> onChanged,
                                   std::function<void(int)> onChangeEnd, RainbowHueSliderOptions options = {},
                                   QWidget *parent = nullptr);
// A thin slider showing `value` (rounded, within minimum..100).
ThinHueSlider *thinHueSlider(const QColor &trackColor, double value, int minimum, std::function<void(int)> onChanged,
                             std::function<void(int)> onChangeEnd = {}, QWidget *parent = nullptr);
