// The manual clock's early wake: one sleeper wakes before its deadline, the
// next ones keep their time.
#include "support/manual_clock.h"
#include "support/zelvane_test.h"

namespace {

class ManualClockTest : public ZelvaneTest {};

TEST_F(ManualClockTest, OneSleeperWakesEarlyThenTheClockKeepsTime)
{
    ManualClock &clock = installManualClock();
    std::vector<int64_t> wokeAt;
    const auto sleeper = [](ManualClock &c, std::vector<int64_t> &log, int64_t ms) -> QCoro::Task<> {
        co_await c.sleepFor(ms);
        log.push_back(c.monotonicMillis());
    };
    clock.wakeNextSleeperEarly(300);
    auto immediate = sleeper(clock, wokeAt, 0); // waits for nothing: does not use the early wake
    auto early = sleeper(clock, wokeAt, 1000);
    auto onTime = sleeper(clock, wokeAt, 1000);
    EXPECT_EQ(wokeAt, (std::vector<int64_t>{0}));
    clock.advance(699);
    EXPECT_EQ(wokeAt, (std::vector<int64_t>{0}));
    clock.advance(1);
    EXPECT_EQ(wokeAt, (std::vector<int64_t>{0, 700}));
    clock.advance(299);
    EXPECT_EQ(clock.sleepers(), 1u);
    clock.advance(1);
    EXPECT_EQ(wokeAt, (std::vector<int64_t>{0, 700, 1000}));
}

} // namespace
