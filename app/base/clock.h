#pragma once
// All time goes through one Clock: wall time with microseconds, monotonic
// time and waits. Production uses Qt timers; tests install a ManualClock
// (tests/support) and move time by hand.
#include <QCoro/QCoroTask>
#include <cstdint>
#include <functional>
#include <memory>

// A running timer of the Clock; destroying it stops it (its callback never
// runs afterwards).
class ClockTimer {
public:
    virtual ~ClockTimer() = default;
};

class Clock {
public:
    virtual ~Clock() = default;
    // Wall time in microseconds since the Unix epoch (UTC).
    virtual int64_t nowMicros() const = 0;
    // Monotonic time in microseconds from an arbitrary origin.
    virtual int64_t monotonicMicros() const = 0;
    // Completes after `ms` milliseconds (at once for ms <= 0, after one
    // event-loop turn).
    virtual QCoro::Task<> sleepFor(int64_t ms) = 0;
    // Calls `onTimeout` after `ms` milliseconds, and again every `ms` when
    // `repeat`, until the returned timer is destroyed. Unlike a sleep, a timer
    // that is no longer wanted leaves nothing behind.
    virtual std::unique_ptr<ClockTimer> startTimer(int64_t ms, std::function<void()> onTimeout, bool repeat = false) = 0;

    int64_t nowMillis() const { return nowMicros() / 1000; }
    int64_t monotonicMillis() const { return monotonicMicros() / 1000; }
};

class SystemClock : public Clock {
public:
    SystemClock();
    int64_t nowMicros() const override;
    int64_t monotonicMicros() const override;
    QCoro::Task<> sleepFor(int64_t ms) override;
    std::unique_ptr<ClockTimer> startTimer(int64_t ms, std::function<void()> onTimeout, bool repeat = false) override;
};

// The program-wide clock: a SystemClock unless a test installed another one.
Clock &zelvaneClock();
void zelvaneInstallClock(std::unique_ptr<Clock> clock);
