/*
 * Supplies the Qt-backed clock and the program-wide slot that holds it. The first zelvaneClock()
 * call creates a SystemClock unless zelvaneInstallClock() has filled the slot before.
 */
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

class QtClockTimer : public ClockTimer {
public:
    QtClockTimer(int64_t ms, std::function<void()> onTimeout, bool repeat)
    {
        m_timer.setSingleShot(!repeat);
        m_timer.setTimerType(Qt::PreciseTimer);
        // The connection ends with its sender m_timer, so destroying this object also ends the
        // callbacks.
        QObject::connect(&m_timer, &QTimer::timeout, std::move(onTimeout));
        m_timer.start(std::chrono::milliseconds(std::max<int64_t>(ms, 0)));
    }

private:
    QTimer m_timer;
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
    // The steady clock does not jump when the system time is set, so intervals are measured with
    // it.
    return duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count();
}

QCoro::Task<> SystemClock::sleepFor(int64_t ms)
{
    // A precise timer: a coarse one may fire up to 5 % early or late, which
    // would break the command spacing.
    QTimer timer;
    // The timer lives in the coroutine's frame and so lasts through the wait.
    timer.setSingleShot(true);
    timer.setTimerType(Qt::PreciseTimer);
    timer.start(std::chrono::milliseconds(ms > 0 ? ms : 0));
    co_await timer;
}

std::unique_ptr<ClockTimer> SystemClock::startTimer(int64_t ms, std::function<void()> onTimeout, bool repeat)
{
    return std::make_unique<QtClockTimer>(ms, std::move(onTimeout), repeat);
}

Clock &zelvaneClock()
{
    auto &slot = program().get<ClockSlot>();
    if (!slot.clock)
        slot.clock = std::make_unique<SystemClock>();
    // The reference is valid until another clock is installed, which destroys this one; fetch it
    // anew rather than keep it.
    return *slot.clock;
}

void zelvaneInstallClock(std::unique_ptr<Clock> clock) { program().get<ClockSlot>().clock = std::move(clock); }
