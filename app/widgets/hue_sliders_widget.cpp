/*
 * Turns Qt's slider signals, key presses and wheel turns into three callbacks: start, change and
 * release. Drags arrive through the slider's signals; keys and wheel go through stepped(), which
 * gathers a run of steps into one delayed release. m_settle is the state between them: while it is
 * set, a run of steps is still waiting for its release. The two subclasses add only the track, and
 * place the thumb with the base's thumbX and drawThumb. The factory functions at the end build a
 * slider that already shows a rounded value within its range.
 */
#include "widgets/hue_sliders_widget.h"

#include "widgets/focus_ring.h"
#include "widgets/zelvane_pointer_widget.h"

#include <QKeyEvent>
#include <QLinearGradient>
#include <QPainter>
#include <QPointer>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

HueSliderBase::HueSliderBase(std::function<void(int)> onRelease, std::function<void(int)> onChange, int minimum,
                             QWidget *parent)
    : QSlider(Qt::Horizontal, parent), m_onRelease(std::move(onRelease)), m_onChange(std::move(onChange))
{
    setRange(minimum, 100);
    // The member is tested here and below, since the parameter of nearly the same name has been
    // moved from. Without a change callback the slider is disabled and takes no focus.
    setFocusPolicy(m_onChange ? Qt::StrongFocus : Qt::NoFocus);
    setEnabled(bool(m_onChange));
    setMinimumHeight(30);
    ZelvanePointer::apply(this, bool(m_onChange));
    // A drag that begins while steps are settling takes over from them: the pending handle is
    // dropped and the drag's own release reports the value.
    connect(this, &QSlider::sliderPressed, this, [this] {
        m_settle.reset();
        if (m_onChangeStart)
            m_onChangeStart();
    });
    connect(this, &QSlider::sliderMoved, this, [this](int value) {
        if (m_onChange)
            m_onChange(value);
    });
    connect(this, &QSlider::sliderReleased, this, &HueSliderBase::release);
    connect(this, &QSlider::valueChanged, this, &HueSliderBase::describe);
}

void HueSliderBase::setSemanticFormatter(std::function<QString(double)> formatter)
{
    m_formatter = std::move(formatter);
    describe();
}

void HueSliderBase::describe()
{
    if (m_formatter)
        setAccessibleDescription(m_formatter(value()));
}

void HueSliderBase::release()
{
    m_settle.reset();
    send();
}

void HueSliderBase::send()
{
    if (m_onRelease)
        m_onRelease(value());
}

void HueSliderBase::showValue(int value)
{
    // While the thumb is held the user's value wins, so an owner echoing back an older value
    // cannot pull the thumb away.
    if (isSliderDown())
        return;
    // Blocking the signals also silences valueChanged, which normally refreshes the accessible
    // description, so describe() is called by hand below.
    const QSignalBlocker blocker(this);
    setValue(value);
    describe();
    update();
}

QSize HueSliderBase::sizeHint() const { return {200, 30}; }

// Called after the base class has handled a key or wheel event, with the value from before it.
// Steps at 0, 100 and 250 ms give one start, three changes and one release at about 550 ms.
void HueSliderBase::stepped(int before)
{
    // A key that moves nothing, or a step against the end of the range, starts no run and sends
    // nothing.
    if (value() == before)
        return;
    // An empty handle marks the first step of a run. This has to be read before the timer is set
    // below.
    if (!m_settle && m_onChangeStart)
        m_onChangeStart();
    if (m_onChange)
        m_onChange(value());
    // One send for a run of steps: the last value once they have settled.
    const QPointer<HueSliderBase> self(this);
    // Each step replaces the timer, so the wait starts over.
    m_settle = zelvaneClock().startTimer(kSettleMs, [self] {
        if (!self)
            return;
        self->m_settle.reset();
        self->send();
    });
}

void HueSliderBase::keyPressEvent(QKeyEvent *event)
{
    const int before = value();
    QSlider::keyPressEvent(event);
    stepped(before);
}

void HueSliderBase::wheelEvent(QWheelEvent *event)
{
    if (!hasFocus()) {
        // A pointer passing over never changes a value: the page scrolls.
        event->ignore();
        return;
    }
    const int before = value();
    QSlider::wheelEvent(event);
    stepped(before);
}

double HueSliderBase::thumbX(double left, double right) const
{
    // At least 1, so a range whose minimum is 100 does not divide by zero. On a track from 10 to
    // 190 with range 0 to 100, value 25 lands at 10 + 180 * 25 / 100 = 55.
    const double span = std::max(1, maximum() - minimum());
    return left + (right - left) * (value() - minimum()) / span;
}

void HueSliderBase::drawThumb(QPainter &painter, double x) const
{
    const QPointF centre(x, height() / 2.0);
    if (isSliderDown()) {
        // The faint touch halo.
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(255, 255, 255, 40));
        painter.drawEllipse(centre, kThumbRadius + 8, kThumbRadius + 8);
    }
    QColor thumb = m_thumbColor;
    if (!isEnabled())
        thumb.setAlpha(90);
    painter.setBrush(thumb);
    painter.setPen(QPen(QColor(0, 0, 0, 90), 1));
    painter.drawEllipse(centre, kThumbRadius, kThumbRadius);
    if (hasFocus())
        zelvaneDrawFocusCircle(painter, centre, kThumbRadius + 4);
}

const QRgb RainbowHueSlider::kRainbow[6] = {0xFFFF1744, 0xFFFF9100, 0xFFFFFF00, 0xFF00E676, 0xFF00B0FF, 0xFFD500F9};

RainbowHueSlider::RainbowHueSlider(std::function<void(int)> onRelease, std::function<void(int)> onChange, int minimum,
                                   QWidget *parent)
    : HueSliderBase(std::move(onRelease), std::move(onChange), minimum, parent)
{
}

void RainbowHueSlider::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The thumb's radius plus 1 px for its outline, so the thumb is not cut off at either end of
    // the track.
    const double inset = kThumbRadius + 1;
    const QRectF line(inset, height() / 2.0 - 1.5, std::max(0.0, width() - 2 * inset), 3);
    QLinearGradient rainbow(line.topLeft(), line.topRight());
    // Six colours at 0, 0.2, 0.4, 0.6, 0.8 and 1, so the first and last sit exactly on the line's
    // ends.
    for (int i = 0; i < 6; ++i)
        rainbow.setColorAt(i / 5.0, QColor::fromRgba(kRainbow[i]));
    painter.setPen(Qt::NoPen);
    painter.setOpacity(isEnabled() ? 1.0 : 0.35);
    painter.setBrush(rainbow);
    painter.drawRoundedRect(line, 1.5, 1.5);
    // Back to full opacity before the thumb, which fades itself through its alpha when disabled
    // and would otherwise be dimmed twice.
    painter.setOpacity(1.0);
    drawThumb(painter, thumbX(line.left(), line.right()));
}

ThinHueSlider::ThinHueSlider(QColor trackColor, std::function<void(int)> onRelease, std::function<void(int)> onChange,
                             int minimum, QWidget *parent)
    : HueSliderBase(std::move(onRelease), std::move(onChange), minimum, parent), m_trackColor(trackColor)
{
}

void ThinHueSlider::setTrackColor(const QColor &color)
{
    m_trackColor = color;
    update();
}

void ThinHueSlider::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double inset = kThumbRadius + 1;
    const QRectF track(inset, height() / 2.0 - 1.5, std::max(0.0, width() - 2 * inset), 3);
    const double x = thumbX(track.left(), track.right());
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(255, 255, 255, 50));
    painter.drawRoundedRect(track, 1.5, 1.5);
    QColor active = m_trackColor;
    // Scales the colour's own alpha instead of replacing it, so a track colour at 0.8 fades to
    // 0.28.
    if (!isEnabled())
        active.setAlphaF(active.alphaF() * 0.35);
    painter.setBrush(active);
    // The active part ends at the thumb's centre, so its rounded right end is hidden under the
    // thumb.
    painter.drawRoundedRect(QRectF(track.left(), track.top(), x - track.left(), track.height()), 1.5, 1.5);
    drawThumb(painter, x);
}

namespace {
// Clamped first, then rounded with halves going up: 42.5 shows as 43, and 0.4 with a minimum of 1
// shows as 1. The minimum must not exceed 100, as std::clamp needs ordered bounds.
int shown(double value, int minimum) { return int(std::lround(std::clamp(value, double(minimum), 100.0))); }
} // namespace

RainbowHueSlider *rainbowHueSlider(double value, int minimum, std::function<void(int)> onChanged,
                                   std::function<void(int)> onChangeEnd, RainbowHueSliderOptions options,
                                   QWidget *parent)
{
    // The constructor takes the release callback before the change callback, the reverse of this
    // function's order. Both have the same type, so a mix-up would still compile.
    auto *slider = new RainbowHueSlider(std::move(onChangeEnd), std::move(onChanged), minimum, parent);
    slider->setOnChangeStart(std::move(options.onChangeStart));
    slider->showValue(shown(value, minimum));
    slider->setSemanticFormatter(std::move(options.semanticFormatterCallback));
    return slider;
}

ThinHueSlider *thinHueSlider(const QColor &trackColor, double value, int minimum, std::function<void(int)> onChanged,
                             std::function<void(int)> onChangeEnd, QWidget *parent)
{
    auto *slider = new ThinHueSlider(trackColor, std::move(onChangeEnd), std::move(onChanged), minimum, parent);
    slider->showValue(shown(value, minimum));
    return slider;
}
