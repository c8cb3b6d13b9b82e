#include "base/clock.h"

#include "base/program.h"

#include <QCoro/QCoroTimer>
#include <QTimer>
#include <QElapsedTimer>
#include <chrono>

namespace {
struct ClockSlot {
    std::unique_ptr<Clock> clock;
};
} // namespace

SystemClock::SystemClock() = default;

int64_t SystemClock::nowMicros() const
{
    using namespace std::chrono;
    return duration_cast<microseconds>(system_clock::now().time_since_epoch()).count();
}

int64_t SystemClock::monotonicMicros() const
{
    using namespace std::chrono;
    return duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count();
}

QCoro::Task<> SystemClock::sleepFor(int64_t ms)
{
    // A precise timer: a coarse one may fire up to 5 % early or late, which
    // would break the command spacing.
    QTimer timer;
    timer.setSingleShot(true);
    timer.setTimerType(Qt::PreciseTimer);
    timer.start(std::chrono::milliseconds(ms > 0 ? ms : 0));
    co_await timer;
}

Clock &zelvaneClock()
{
    auto &slot = program().get<ClockSlot>();
    if (!slot.clock)
        slot.clock = std::make_unique<SystemClock>();
    return *slot.clock;
}

void zelvaneInstallClock(std::unique_ptr<Clock> clock) { program().get<ClockSlot>().clock = std::move(clock); }
