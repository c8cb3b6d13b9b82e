/*
 * Turns a stream of slider values into few bridge commits. A change stores the value as pending
 * and starts a timer if none runs; the timer or the release calls flushInner, which starts commit,
 * and commit restarts the timer if a newer value came in meanwhile. All of them share one Inner,
 * which the timer and the commit hold only weakly.
 */
#include "lights/brightness_coalescer.h"

#include "base/async.h"
#include "base/clock.h"
#include "bridge/bridge_selection.h"
#include "link/hue_http.h"

struct HueBrightnessCoalescer::Inner {
    Hooks hooks;
    std::unique_ptr<ClockTimer> commitTimer;
    // Holds just the newest value; an overwritten one is never sent.
    std::optional<double> pending;
    bool sending = false;
    bool dragging = false;
    // Both revisions are noted when a drag starts and compared before each send.
    int64_t dragOffRevision = 0;
    int64_t dragSelectionRevision = 0;
};

namespace {

using InnerPtr = std::shared_ptr<HueBrightnessCoalescer::Inner>;

void flushInner(const InnerPtr &inner);

void startCommitTimer(const InnerPtr &inner)
{
    // The timer sits inside Inner, so a strong pointer here would make a cycle that keeps both
    // alive.
    std::weak_ptr<HueBrightnessCoalescer::Inner> weak = inner;
    inner->commitTimer = zelvaneClock().startTimer(kHueBrightnessCommitIntervalMs, [weak] {
        if (const InnerPtr alive = weak.lock())
            flushInner(alive);
    });
}

QCoro::Task<> commit(std::weak_ptr<HueBrightnessCoalescer::Inner> weak, double percent)
{
    // The hook is copied so that no strong pointer is held during the wait and setHooks can
    // replace the hooks meanwhile. A failure is then reported through the hooks in place at that
    // time.
    std::function<QCoro::Task<>(double)> onCommit;
    if (const InnerPtr inner = weak.lock())
        onCommit = inner->hooks.onCommit;
    bool failed = false;
    try {
        if (onCommit)
            co_await onCommit(percent);
    } catch (...) {
        failed = true;
    }
    const InnerPtr inner = weak.lock();
    if (!inner)
        co_return;
    if (failed && inner->hooks.onCommitFailed)
        inner->hooks.onCommitFailed(QStringLiteral("Erreur de connexion Hue"));
    inner->sending = false;
    // What arrived meanwhile goes 300 ms after this commit ended.
    if (inner->pending)
        startCommitTimer(inner);
}

void flushInner(const InnerPtr &inner)
{
    inner->commitTimer.reset();
    // While a commit runs the value stays pending, and the end of that commit starts the timer for
    // it.
    if (inner->sending || !inner->pending)
        return;
    if (hueOffRevision() != inner->dragOffRevision
        || zelvaneBridgeSelectionRevision().value() != inner->dragSelectionRevision) {
        // The drag began before a general OFF or on another bridge.
        inner->pending.reset();
        return;
    }
    const double percent = *inner->pending;
    inner->pending.reset();
    // Set before the call because a QCoro task runs at once up to its first wait: a commit that
    // ends immediately clears the flag, and setting it afterwards would block all later sends.
    inner->sending = true;
    zelvaneSpawn(commit(inner, percent), "luminosité de la barre");
}

} // namespace

HueBrightnessCoalescer::HueBrightnessCoalescer() : m_inner(std::make_shared<Inner>()) {}

HueBrightnessCoalescer::HueBrightnessCoalescer(Hooks hooks) : HueBrightnessCoalescer() { m_inner->hooks = std::move(hooks); }

HueBrightnessCoalescer::~HueBrightnessCoalescer()
{
    m_inner->commitTimer.reset();
    // A commit calling onCommitFailed still holds Inner if that hook destroys this object; with
    // nothing pending it starts no new timer.
    m_inner->pending.reset();
}

void HueBrightnessCoalescer::setHooks(Hooks hooks) { m_inner->hooks = std::move(hooks); }

void HueBrightnessCoalescer::dragStarted()
{
    m_inner->dragging = true;
    m_inner->dragOffRevision = hueOffRevision();
    m_inner->dragSelectionRevision = zelvaneBridgeSelectionRevision().value();
}

void HueBrightnessCoalescer::changed(double percent)
{
    // A change that no drag start announced (a key press) begins its own.
    if (!m_inner->dragging)
        dragStarted();
    if (m_inner->hooks.onChanged)
        m_inner->hooks.onChanged(percent);
    m_inner->pending = percent;
    // A running timer is not restarted, so values still go out during a steady drag: 20, 30 and 45
    // at 0, 100 and 250 ms send only 45, at 300 ms.
    if (!m_inner->commitTimer)
        startCommitTimer(m_inner);
}

void HueBrightnessCoalescer::changeEnded(double percent)
{
    if (!m_inner->dragging)
        dragStarted();
    m_inner->dragging = false;
    m_inner->pending = percent;
    // The final value skips the 300 ms wait, but not a commit in flight.
    flushInner(m_inner);
}

void HueBrightnessCoalescer::flush() { flushInner(m_inner); }

std::optional<double> HueBrightnessCoalescer::pendingValue() const { return m_inner->pending; }
bool HueBrightnessCoalescer::sending() const { return m_inner->sending; }
bool HueBrightnessCoalescer::commitTimerRunning() const { return bool(m_inner->commitTimer); }
