#include "base/capped_wait.h"
#include "support/manual_clock.h"
#include "support/zelvane_test.h"

#include <algorithm>
#include <array>
#include <memory>
#include <vector>

namespace {

QCoro::Task<> cappedSleep(int64_t workMs, int64_t capMs, std::optional<bool> &finished)
{
    QCoro::Task<> work = zelvaneClock().sleepFor(workMs);
    QCoro::Task<bool> waiting = zelvaneAwaitAtMost(std::move(work), capMs, "test work");
    finished = co_await std::move(waiting);
}

TEST(CappedWait, WhicheverEndsFirstTheOtherEndsWithoutTouchingFreedMemory)
{
    using Block = std::array<uint64_t, 4>; // the size of the wait's shared state
    const struct {
        int64_t workMs;
        int64_t capMs;
        bool finished;
    } cases[] = {
        {50, 100, true},  // the work ends first; the cap ends later
        {100, 50, false}, // the cap ends first; the work goes on and ends later
    };
    for (const auto &c : cases) {
        ManualClock &clock = installManualClock();
        std::optional<bool> finished;
        {
            QCoro::Task<> waiting = cappedSleep(c.workMs, c.capMs, finished);
            clock.advance(std::min(c.workMs, c.capMs));
            EXPECT_EQ(finished, c.finished) << c.workMs;
        }
        // The waiter is gone. Freed blocks of the state's size are taken
        // again here: the side that ends later must not write into any.
        std::vector<std::unique_ptr<Block>> blocks;
        for (int i = 0; i < 256; ++i)
            blocks.push_back(std::make_unique<Block>(Block{}));
        clock.advance(std::max(c.workMs, c.capMs));
        EXPECT_TRUE(std::all_of(blocks.begin(), blocks.end(), [](const auto &block) { return *block == Block{}; }))
            << c.workMs;
    }
}

} // namespace
