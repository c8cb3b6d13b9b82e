/*
 * Runs the work and a cap timer side by side, and the first to end resumes the caller. Each side
 * shares ownership of the Race, so the later one still finds it after the caller has gone on.
 */
#include "base/capped_wait.h"

#include "base/async.h"
#include "base/clock.h"

#include <coroutine>
#include <memory>

namespace {
struct Race {
    bool finished = false;
    std::coroutine_handle<> waiter;

    void wake()
    {
        // Cleared before resuming, so the second wake() finds no waiter and the caller is not
        // resumed twice.
        if (auto handle = std::exchange(waiter, nullptr))
            handle.resume();
    }
};

struct RaceAwaiter {
    std::shared_ptr<Race> race;
    bool await_ready() const noexcept { return race->finished; }
    void await_suspend(std::coroutine_handle<> handle) noexcept { race->waiter = handle; }
    void await_resume() const noexcept {}
};

QCoro::Task<> runWork(QCoro::Task<> work, std::shared_ptr<Race> race, const char *what)
{
    try {
        co_await std::move(work);
    } catch (...) {
        zelvaneReportSpawnFailure(what, std::current_exception());
    }
    // Set before wake(), because the resumed caller reads it at once as its result; runCap leaves
    // it false.
    race->finished = true;
    race->wake();
}

QCoro::Task<> runCap(int64_t capMs, std::shared_ptr<Race> race)
{
    co_await zelvaneClock().sleepFor(capMs);
    race->wake();
}
} // namespace

QCoro::Task<bool> zelvaneAwaitAtMost(QCoro::Task<> work, int64_t capMs, const char *what)
{
    auto race = std::make_shared<Race>();
    runWork(std::move(work), race, what); // runs on by itself
    // Work that ended without suspending needs no timer.
    if (race->finished)
        co_return true;
    runCap(capMs, race);
    // Named, not a braced temporary: GCC 12 destroys a temporary awaiter
    // twice, which would drop the race's last reference too early.
    RaceAwaiter waiter{race};
    co_await waiter;
    co_return race->finished;
}
