#pragma once
// A clock that moves only when the test says so. Sleepers and timers wake in
// deadline order (ties in the order they started) while `advance` walks time
// forward.
#include "base/clock.h"

#include <coroutine>
#include <functional>
#include <memory>
#include <vector>

class ManualClock : public Clock {
public:
    // 2026-12-16 12:00:00 UTC.
    static constexpr int64_t kDefaultStartMicros = 1797422400LL * 1000000LL;

    explicit ManualClock(int64_t startMicros = kDefaultStartMicros) : m_wall(startMicros) {}

    int64_t nowMicros() const override { return m_wall + m_mono; }
    int64_t monotonicMicros() const override { return m_mono; }
    QCoro::Task<> sleepFor(int64_t ms) override;
    std::unique_ptr<ClockTimer> startTimer(int64_t ms, std::function<void()> onTimeout, bool repeat = false) override;

    // Moves time forward by `ms`, waking every sleeper and firing every timer
    // whose deadline falls inside, each at its own deadline.
    void advance(int64_t ms);
    // Wall time only (a clock change); monotonic time keeps its value.
    void setWallMicros(int64_t micros) { m_wall = micros - m_mono; }
    // The next sleepFor that actually waits is woken `ms` before its deadline
    // (at once when that is already past), as a system timer may: once, then
    // sleepers keep their time again. Timers are not affected.
    void wakeNextSleeperEarly(int64_t ms) { m_earlyWakeMicros = ms * 1000; }
    // Coroutines suspended in sleepFor.
    size_t sleepers() const;
    // Timers started and neither stopped nor (single-shot) fired.
    size_t timers() const;
    // Timer callbacks run so far (each firing of a repeating timer counts).
    size_t firings() const { return m_firings; }

private:
    size_t m_firings = 0;
    struct TimerState {
        std::function<void()> onTimeout;
        int64_t intervalMicros = 0;
        bool repeat = false;
        bool stopped = false;
    };
    class Timer;
    struct Sleeper {
        int64_t deadline;
        uint64_t order;
        std::coroutine_handle<> handle;       // a sleeper, or
        std::shared_ptr<TimerState> timer;    // a timer
        bool live() const { return handle || (timer && !timer->stopped); }
    };
    struct Awaiter {
        ManualClock *clock;
        int64_t deadline;
        bool await_ready() const noexcept { return deadline <= clock->m_mono; }
        void await_suspend(std::coroutine_handle<> handle)
        {
            clock->m_sleepers.push_back({deadline, clock->m_order++, handle, nullptr});
        }
        void await_resume() const noexcept {}
    };

    int64_t m_wall;
    int64_t m_mono = 0;
    uint64_t m_order = 0;
    int64_t m_earlyWakeMicros = 0;
    std::vector<Sleeper> m_sleepers;
};

// Installs a fresh manual clock as the program's clock and returns it.
ManualClock &installManualClock();
