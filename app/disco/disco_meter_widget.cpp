/*
 * Draws a small five-bar pulse meter and runs start and stop callbacks as a view comes on and off
 * screen. In the meter, configure() stores the inputs and sync() decides whether the ticker lives;
 * the ticker asks for a repaint when barHeights(), worked out from phase(), differ from the last
 * painted ones. In the monitor, follow() notes a start as pending, the panel's next paint releases
 * it, and hiding or destruction runs the stop. Both learn about visibility from a
 * ZelvaneOnScreenWatch.
 */
#include "disco/disco_meter_widget.h"

#include "base/clock.h"
#include "disco/disco_page_values.h"
#include "widgets/neon_action_widget.h"
#include "widgets/on_screen_watch.h"

#include <QEvent>
#include <QMetaObject>
#include <QPainter>
#include <QPainterPath>
#include <cmath>

namespace {
// 20 frames a second of its own: with the repaints the page asks for on
// each beat (its gradient follows the live colour), under 30 at most.
constexpr int64_t kFrameMs = 50;

// A function-local static is built on first use, so a reader can be installed even while other
// globals are still being initialised.
DiscoReducedMotionReader &reducedMotionReader()
{
    static DiscoReducedMotionReader reader;
    return reader;
}
} // namespace

// An empty function puts the platform's answer back in force.
void zelvaneSetReducedMotionReader(DiscoReducedMotionReader reader) { reducedMotionReader() = std::move(reader); }

bool zelvaneReducedMotion()
{
    if (reducedMotionReader())
        return reducedMotionReader()();
    // Qt 6.4 has no reduced-motion setting of its own; the platform's
    // animation switch is the nearest one (false where it says nothing).
    return !zelvaneAnimationsAllowed();
}

// ---- The meter ------------------------------------------------------------------------

DiscoLiveConsoleMeter::DiscoLiveConsoleMeter(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("discoLiveConsoleMeter"));
    setFixedSize(19, 19);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAccessibleName(discoMeterAccessibleName(false));
    m_watch = new ZelvaneOnScreenWatch(this);
    connect(m_watch, &ZelvaneOnScreenWatch::onScreenChanged, this, [this] { sync(); });
    for (int i = 0; i < 5; ++i) {
        // These children only carry names; paintEvent() draws the bars without them.
        auto *bar = new QObject(this);
        bar->setObjectName(QStringLiteral("disco-live-bar-") + QString::number(i));
    }
    // The starting heights count as painted, so that the first configure() has something to
    // compare with.
    m_painted = barHeights();
}

DiscoLiveConsoleMeter::~DiscoLiveConsoleMeter() = default;

void DiscoLiveConsoleMeter::configure(bool active, bool manualRhythm, double level, double tempo, QColor color)
{
    // NaN never equals itself, so two NaN levels or tempos are matched by hand; otherwise a
    // repeated NaN would look like a change on each call.
    const bool same = active == m_active && manualRhythm == m_manual && color == m_color
        && (level == m_level || (std::isnan(level) && std::isnan(m_level)))
        && (tempo == m_tempo || (std::isnan(tempo) && std::isnan(m_tempo)));
    if (same)
        return;
    m_active = active;
    m_manual = manualRhythm;
    m_level = level;
    m_tempo = tempo;
    m_color = color;
    setAccessibleName(discoMeterAccessibleName(manualRhythm));
    sync();
    // While the ticker runs it does this check itself; a resting meter has nobody else to ask for
    // the repaint.
    if (!animating() && barHeights() != m_painted)
        update();
}

// The position in the pulse, from 0 up to but not including 1 while it runs. With a rest value of
// 0.25, a period of 500 ms and 600 ms elapsed: 0.25 + 1.2 = 1.45, which wraps to 0.45.
double DiscoLiveConsoleMeter::phase() const
{
    if (!m_ticker)
        return m_restValue;
    const double elapsed = double(zelvaneClock().monotonicMillis() - m_startedMs) / double(m_periodMs);
    return std::fmod(m_restValue + elapsed, 1.0);
}

std::array<double, 5> DiscoLiveConsoleMeter::barHeights() const
{
    return discoMeterBarHeights(m_active, m_manual, m_level, phase());
}

void DiscoLiveConsoleMeter::sync()
{
    const int period = discoMeterPeriodMs(m_manual, m_tempo);
    if (period != m_periodMs) {
        // A running pulse takes the new period at once.
        const double value = phase();
        // The phase was taken with the old period just above; making it the new rest value,
        // counted from now, lets the pulse go on without a jump.
        m_periodMs = period;
        m_restValue = value;
        m_startedMs = zelvaneClock().monotonicMillis();
    }
    const bool wanted = discoMeterSignal(m_active, m_manual, m_level) && !zelvaneReducedMotion();
    if (!wanted) {
        m_ticker.reset();
        // An unwanted pulse goes back to the start, unlike one that is merely out of sight.
        m_restValue = 0;
        return;
    }
    if (!m_watch->onScreen()) {
        // Out of sight: the pulse rests where it is.
        if (m_ticker) {
            // Read before the ticker goes: without one, phase() returns the old rest value.
            m_restValue = phase();
            m_ticker.reset();
        }
        return;
    }
    if (!m_ticker) {
        m_startedMs = zelvaneClock().monotonicMillis();
        m_ticker = zelvaneClock().startTimer(kFrameMs, [this] {
            if (barHeights() != m_painted)
                update();
        }, true);
        // The first frame does not wait for the first tick.
        update();
    }
}

void DiscoLiveConsoleMeter::paintEvent(QPaintEvent *)
{
    ++m_paints;
    // Stored before drawing, so the bars on screen and the later comparisons use the same heights.
    m_painted = barHeights();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(m_color);
    // Five bars 2 wide, spread evenly across the width, centred vertically.
    const double step = (width() - 2.0) / 4.0;
    // At 19 wide the step is 17 / 4 = 4.25: the bars start at 0, 4.25, 8.5, 12.75 and 17, and the
    // last ends at the right edge.
    for (int i = 0; i < 5; ++i) {
        const double h = m_painted[size_t(i)];
        painter.drawRoundedRect(QRectF(i * step, (height() - h) / 2.0, 2.0, h), 1.0, 1.0);
    }
}

// ---- The microphone monitor ---------------------------------------------------------------

DiscoMicroMonitor::DiscoMicroMonitor(QWidget *view, QWidget *panel, std::function<void()> onStart,
                                     std::function<void()> onStop, std::function<void(bool)> onShown)
    : QObject(view), m_panel(panel), m_onStart(std::move(onStart)), m_onStop(std::move(onStop)),
      m_onShown(std::move(onShown))
{
    m_watch = new ZelvaneOnScreenWatch(view);
    connect(m_watch, &ZelvaneOnScreenWatch::onScreenChanged, this, &DiscoMicroMonitor::follow);
    if (m_panel)
        m_panel->installEventFilter(this);
    // The signal reports changes only, so a view that is already on screen is picked up here. A
    // hidden one matches the initial state and runs no rule.
    follow(m_watch->onScreen());
}

DiscoMicroMonitor::~DiscoMicroMonitor()
{
    // Only a monitor still shown owes a stop; follow(false) has already run it otherwise.
    if (m_shown) {
        m_shown = false;
        if (m_onShown)
            m_onShown(false);
        if (m_onStop)
            m_onStop();
    }
}

void DiscoMicroMonitor::follow(bool shown)
{
    if (shown == m_shown)
        return;
    m_shown = shown;
    if (m_onShown)
        m_onShown(shown);
    if (shown) {
        m_startPending = true;
        // Asks for a paint, since the start waits for one in eventFilter().
        if (m_panel)
            m_panel->update();
        return;
    }
    // A view hidden before its panel painted loses the pending start.
    m_startPending = false;
    if (m_onStop)
        m_onStop();
}

void DiscoMicroMonitor::restart()
{
    // The stop rule runs even when the view is hidden; the new start needs a shown view.
    if (m_onStop)
        m_onStop();
    if (!m_shown)
        return;
    m_startPending = true;
    if (m_panel)
        m_panel->update();
}

bool DiscoMicroMonitor::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_panel && event->type() == QEvent::Paint && m_startPending) {
        // Cleared at once, so that several paints in a row give a single start.
        m_startPending = false;
        // After the frame: the paint ends before the rule runs.
        QMetaObject::invokeMethod(this, [this] {
            if (m_shown && m_onStart)
                m_onStart();
        }, Qt::QueuedConnection);
    }
    // The paint is only observed; the panel still receives it.
    return QObject::eventFilter(watched, event);
}
