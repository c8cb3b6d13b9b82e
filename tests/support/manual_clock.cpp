/*
 * Time here is a counter that moves only inside advance. Sleeping coroutines and timers wait
 * together in one list, m_sleepers, and advance repeatedly takes the earliest entry that is due,
 * sets the time to its deadline and resumes or calls it. Work started by a wake-up joins the same
 * list, so it runs within the same advance when its own deadline falls inside.
 */
#include "support/manual_clock.h"

#include <algorithm>
#include <utility>

// Stopping only marks the shared state: the clock drops the entry when it
// meets it, so a timer may outlive its clock.
class ManualClock::Timer : public ClockTimer {
public:
    explicit Timer(std::shared_ptr<TimerState> state) : m_state(std::move(state)) {}
    ~Timer() override
    {
        m_state->stopped = true;
        m_state->onTimeout = nullptr;
    }

private:
    std::shared_ptr<TimerState> m_state;
};

QCoro::Task<> ManualClock::sleepFor(int64_t ms)
{
    if (ms <= 0)
        co_return;
    // Read after the early return, so a sleep of 0 ms does not use up the early wake.
    const int64_t early = std::exchange(m_earlyWakeMicros, 0);
    Awaiter wake{this, m_mono + ms * 1000 - early}; // named: GCC 12 destroys a braced temporary awaiter twice
    co_await wake;
}

std::unique_ptr<ClockTimer> ManualClock::startTimer(int64_t ms, std::function<void()> onTimeout, bool repeat)
{
    auto state = std::make_shared<TimerState>();
    state->onTimeout = std::move(onTimeout);
    // A repeating timer of 0 ms would fire forever inside one advance.
    state->intervalMicros = std::max<int64_t>(ms, repeat ? 1 : 0) * 1000;
    state->repeat = repeat;
    m_sleepers.push_back({m_mono + state->intervalMicros, m_order++, nullptr, state});
    return std::make_unique<Timer>(state);
}

void ManualClock::advance(int64_t ms)
{
    const int64_t target = m_mono + ms * 1000;
    for (;;) {
        std::erase_if(m_sleepers, [](const Sleeper &s) { return !s.live(); });
        auto next = std::min_element(m_sleepers.begin(), m_sleepers.end(), [](const Sleeper &a, const Sleeper &b) {
            return a.deadline != b.deadline ? a.deadline < b.deadline : a.order < b.order;
        });
        if (next == m_sleepers.end() || next->deadline > target)
            break;
        // Copied and erased before it runs: the resumed coroutine or callback may add entries and
        // move the vector's storage.
        const Sleeper due = *next;
        m_sleepers.erase(next);
        m_mono = std::max(m_mono, due.deadline);
        if (due.handle) {
            due.handle.resume();
            continue;
        }
        // Queued again before the callback, counted from the deadline: a 100 ms timer fires at
        // 100, 200 and 300 in one advance(300). A callback that stops it marks the shared state,
        // and the next pass drops the new entry.
        if (due.timer->repeat)
            m_sleepers.push_back({due.deadline + due.timer->intervalMicros, m_order++, nullptr, due.timer});
        else
            due.timer->stopped = true;
        // A copy: the callback may stop (destroy) its own timer.
        const std::function<void()> onTimeout = due.timer->onTimeout;
        ++m_firings;
        if (onTimeout)
            onTimeout();
    }
    m_mono = target;
}

size_t ManualClock::sleepers() const
{
    return std::count_if(m_sleepers.begin(), m_sleepers.end(), [](const Sleeper &s) { return bool(s.handle); });
}

size_t ManualClock::timers() const
{
    return std::count_if(m_sleepers.begin(), m_sleepers.end(),
                         [](const Sleeper &s) { return s.timer && !s.timer->stopped; });
}

ManualClock &installManualClock()
{
    auto clock = std::make_unique<ManualClock>();
    ManualClock &ref = *clock;
    zelvaneInstallClock(std::move(clock));
    return ref;
}
