/*
 * Turns Qt's widget events into a single seen or unseen state, and runs animation frames only
 * while that state allows. The watch filters the events of the widget and its whole parent chain,
 * and signals only when the state flips. The ticker listens to that signal and calls sync(), which
 * drops the timer or runs a frame and starts the beat. A change in what `wanted` returns sends no
 * signal, so the owner must call sync() itself.
 */
#include "widgets/on_screen_watch.h"

#include "base/clock.h"

#include <QEvent>
#include <QWidget>

bool zelvaneOnScreen(const QWidget *widget)
{
    return widget && widget->isVisible() && !widget->window()->isMinimized() && !widget->visibleRegion().isEmpty();
}

ZelvaneOnScreenWatch::ZelvaneOnScreenWatch(QWidget *widget) : QObject(widget), m_widget(widget)
{
    watchAncestors();
    m_onScreen = zelvaneOnScreen(m_widget);
}

void ZelvaneOnScreenWatch::watchAncestors()
{
    // The old chain's filters go first, or former parents would still report here. QPointer skips
    // any ancestor destroyed meanwhile.
    for (const QPointer<QWidget> &watched : std::as_const(m_watched))
        if (watched)
            watched->removeEventFilter(this);
    m_watched.clear();
    for (QWidget *w = m_widget; w; w = w->parentWidget()) {
        w->installEventFilter(this);
        m_watched << w;
    }
}

void ZelvaneOnScreenWatch::check()
{
    const bool now = zelvaneOnScreen(m_widget);
    if (now == m_onScreen)
        return;
    m_onScreen = now;
    Q_EMIT onScreenChanged(now);
}

bool ZelvaneOnScreenWatch::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::ParentChange:
        watchAncestors();
        check();
        break;
    case QEvent::Hide:
        // Also when the window is minimised: the widgets keep their shown
        // flag then, but the hide says they can no longer be seen.
        if (m_onScreen) {
            m_onScreen = false;
            Q_EMIT onScreenChanged(false);
        }
        break;
    case QEvent::Show:
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::WindowStateChange:
        check();
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

ZelvaneSeenTicker::ZelvaneSeenTicker(QWidget *widget, int frameMs, std::function<bool()> wanted,
                                     std::function<void()> onFrame)
    : QObject(widget), m_watch(new ZelvaneOnScreenWatch(widget)), m_frameMs(frameMs), m_wanted(std::move(wanted)),
      m_onFrame(std::move(onFrame))
{
    connect(m_watch, &ZelvaneOnScreenWatch::onScreenChanged, this, [this] { sync(); });
}

ZelvaneSeenTicker::~ZelvaneSeenTicker() = default;

void ZelvaneSeenTicker::sync()
{
    if (!m_wanted() || !m_watch->onScreen()) {
        m_timer.reset();
        return;
    }
    if (m_timer)
        return;
    // Reached only when no timer runs, so repeated sync() calls neither add frames nor shift the
    // beat.
    m_onFrame();
    beat();
}

void ZelvaneSeenTicker::beat()
{
    m_timer = zelvaneClock().startTimer(m_frameMs, [this] { m_onFrame(); }, true);
}

void ZelvaneSeenTicker::restFor(int ms)
{
    if (!m_timer || ms <= m_frameMs)
        return;
    // (The timer replaced may be the one whose frame runs now: a clock timer
    // may go inside its own callback.)
    m_timer = zelvaneClock().startTimer(ms, [this] {
        // The beat starts before the frame runs, so a frame that calls restFor() or stops the
        // ticker has the last word; in the other order beat() would undo it.
        beat();
        m_onFrame();
    });
}

void ZelvaneSeenTicker::restart()
{
    m_timer.reset();
    sync();
}
