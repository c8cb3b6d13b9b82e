#include "support/manual_clock.h"

#include <algorithm>

QCoro::Task<> ManualClock::sleepFor(int64_t ms)
{
    if (ms <= 0)
        co_return;
    Awaiter wake{this, m_mono + ms * 1000}; // named: GCC 12 destroys a braced temporary awaiter twice
    co_await wake;
}

void ManualClock::advance(int64_t ms)
{
    const int64_t target = m_mono + ms * 1000;
    for (;;) {
        auto next = std::min_element(m_sleepers.begin(), m_sleepers.end(), [](const Sleeper &a, const Sleeper &b) {
            return a.deadline != b.deadline ? a.deadline < b.deadline : a.order < b.order;
        });
        if (next == m_sleepers.end() || next->deadline > target)
            break;
        const Sleeper due = *next;
        m_sleepers.erase(next);
        m_mono = std::max(m_mono, due.deadline);
        due.handle.resume();
    }
    m_mono = target;
}

ManualClock &installManualClock()
{
    auto clock = std::make_unique<ManualClock>();
    ManualClock &ref = *clock;
    zelvaneInstallClock(std::move(clock));
    return ref;
}
