// The account operation's time limit runs on the program's clock.
#include "support/manual_clock.h"
#include "support/zelvane_test.h"
#include "sync/sync_operation.h"

#include <optional>

namespace {

class SyncOperationTest : public ZelvaneTest {};

QCoro::Task<> sleepThenMark(bool *ended)
{
    co_await zelvaneClock().sleepFor(60'000);
    *ended = true;
}

TEST_F(SyncOperationTest, TimeLimitRunsOnTheProgramClock)
{
    const struct {
        const char *name;
        std::optional<int64_t> cancelAtMs; // the user cancels first
        bool timedOut;
    } cases[] = {
        {"runs out", std::nullopt, true},
        {"cancelled before the limit", 3000, false},
    };
    for (const auto &c : cases) {
        ManualClock &clock = installManualClock();
        SyncOperation operation(5000);
        bool bodyEnded = false;
        std::optional<bool> caught; // timedOut() of the cancellation the caller got
        // The body outlives run(), and with it the function object it came
        // from: what it needs is a parameter of the coroutine, not a capture.
        const std::function<QCoro::Task<>()> body = [&bodyEnded] { return sleepThenMark(&bodyEnded); };
        const auto caller = [&operation, &body, &caught]() -> QCoro::Task<> {
            try {
                co_await operation.run<void>(body);
            } catch (const SyncOperationCancelled &e) {
                caught = e.timedOut();
            }
        };
        QCoro::Task<> running = caller();

        if (c.cancelAtMs) {
            clock.advance(*c.cancelAtMs);
            operation.cancel();
        }
        clock.advance(4999 - c.cancelAtMs.value_or(0));
        EXPECT_EQ(operation.isCancelled(), c.cancelAtMs.has_value()) << c.name << ": 1 ms before the limit";
        clock.advance(1);
        ASSERT_TRUE(operation.isCancelled()) << c.name;
        EXPECT_EQ(operation.cancellation()->timedOut(), c.timedOut) << c.name;
        ASSERT_TRUE(waitUntil([&caught] { return caught.has_value(); })) << c.name;
        EXPECT_EQ(*caught, c.timedOut) << c.name;
        // The body is left to stop by itself.
        EXPECT_FALSE(bodyEnded) << c.name;
        clock.advance(60'000);
        EXPECT_TRUE(bodyEnded) << c.name;
        runTask(std::move(running));
    }
}

} // namespace
