// The account operation's time limit runs on the program's clock.
#include "support/manual_clock.h"
#include "support/zelvane_test.h"
#include "sync/sync_operation.h"

#include <QString>
#include <optional>
#include <vector>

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
        const std::function<QCoro::Task<>(SyncToken)> body = [&bodyEnded](SyncToken) { return sleepThenMark(&bodyEnded); };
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

// Two steps, each after a wait of one second; `steps` counts those done.
QCoro::Task<> twoSteps(SyncToken token, int *steps)
{
    co_await zelvaneClock().sleepFor(1000);
    token.check();
    ++*steps;
    co_await zelvaneClock().sleepFor(1000);
    token.check();
    ++*steps;
}

TEST_F(SyncOperationTest, InterleavedOperationsOnlySeeTheirOwnCancellation)
{
    const struct {
        const char *name;
        bool cancelFirst; // else the one started second is cancelled
    } cases[] = {
        {"the one started first is cancelled", true},
        {"the one started second is cancelled", false},
    };
    for (const auto &c : cases) {
        ManualClock &clock = installManualClock();
        SyncOperation first(60'000);
        SyncOperation second(60'000);
        int firstSteps = 0;
        int secondSteps = 0;
        std::optional<bool> firstCancelled;
        std::optional<bool> secondCancelled;
        const auto caller = [](SyncOperation *operation, int *steps, std::optional<bool> *cancelled) -> QCoro::Task<> {
            std::function<QCoro::Task<>(SyncToken)> body = [steps](SyncToken token) { return twoSteps(token, steps); };
            try {
                co_await operation->run<void>(std::move(body));
                *cancelled = false;
            } catch (const SyncOperationCancelled &) {
                *cancelled = true;
            }
        };
        QCoro::Task<> runningFirst = caller(&first, &firstSteps, &firstCancelled);
        clock.advance(500);
        QCoro::Task<> runningSecond = caller(&second, &secondSteps, &secondCancelled);
        // Both bodies are waiting for their first step; one is cancelled.
        (c.cancelFirst ? first : second).cancel();
        clock.advance(5000);
        ASSERT_TRUE(waitUntil([&] { return firstCancelled.has_value() && secondCancelled.has_value(); })) << c.name;
        runTask(std::move(runningFirst));
        runTask(std::move(runningSecond));

        EXPECT_EQ(*firstCancelled, c.cancelFirst) << c.name;
        EXPECT_EQ(*secondCancelled, !c.cancelFirst) << c.name;
        EXPECT_EQ(firstSteps, c.cancelFirst ? 0 : 2) << c.name;
        EXPECT_EQ(secondSteps, c.cancelFirst ? 2 : 0) << c.name;
    }
}

TEST_F(SyncOperationTest, BodyCapturesOutliveTheCancelledRun)
{
    ManualClock &clock = installManualClock();
    SyncOperation operation(60'000);
    QString seen;
    bool caught = false;
    const auto caller = [](SyncOperation *op, QString *out, bool *cancelled) -> QCoro::Task<> {
        // The body captures by value and reads its captures after its wait,
        // once the caller has already been given the cancellation.
        const QString text(64, QChar(u'x'));
        std::function<QCoro::Task<>(SyncToken)> body = [text, out](SyncToken) -> QCoro::Task<> {
            co_await zelvaneClock().sleepFor(10'000);
            *out = text;
        };
        try {
            co_await op->run<void>(std::move(body));
        } catch (const SyncOperationCancelled &) {
            *cancelled = true;
        }
    };
    QCoro::Task<> running = caller(&operation, &seen, &caught);
    clock.advance(1000);
    operation.cancel();
    ASSERT_TRUE(waitUntil([&caught] { return caught; }));
    runTask(std::move(running));
    processPendingEvents();

    clock.advance(10'000);
    EXPECT_EQ(seen, QString(64, QChar(u'x')));
}

} // namespace
