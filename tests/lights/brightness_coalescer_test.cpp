// The brightness bar's drag on the manual clock: previews at every change,
// at most one commit per 300 ms with the latest value, never two in flight,
// the final value at the release, nothing after a general OFF or a bridge
// change. The commits are completed by the test, by hand.
#include "bridge/bridge_selection.h"
#include "lights/brightness_coalescer.h"
#include "link/hue_http.h"
#include "support/manual_clock.h"
#include "support/zelvane_test.h"

#include <coroutine>
#include <deque>

namespace {

// Commits that stay in flight until the test ends them.
class HandCommits {
public:
    // Equality is exact on both fields, so a timeline passes only if each commit starts at the
    // very millisecond listed and carries the value unrounded.
    struct Sent {
        int64_t at;
        double percent;
        bool operator==(const Sent &) const = default;
    };

    // The task starts running as soon as it is called, so the send is logged at the moment the
    // coalescer asks for it. It then stays suspended until complete() resumes it, and ends
    // normally or by throwing.
    QCoro::Task<> commit(double percent)
    {
        sent.push_back({zelvaneClock().monotonicMillis(), percent});
        ++inFlight;
        maxInFlight = std::max(maxInFlight, inFlight);
        // The wait lives in this coroutine's frame and the queue holds a bare pointer to it, which
        // is valid only while the commit is suspended.
        Wait wait{this};
        co_await wait;
        // Counted down before the throw, so a failed commit also leaves the count at zero.
        --inFlight;
        if (wait.fail)
            throw HueRequestError(QStringLiteral("HTTP 500"), 500);
    }
    // Ends the oldest commit in flight.
    void complete(bool ok)
    {
        // A timeline with a done or fail step at a moment when nothing is in flight fails here
        // instead of reading an empty queue.
        ASSERT_FALSE(waiting.empty()) << "no commit in flight";
        Wait *wait = waiting.front();
        // Taken off the queue, and given its outcome, before the resume: resuming runs the rest of
        // commit() at once, which reads the outcome and may free the wait.
        waiting.pop_front();
        wait->fail = !ok;
        wait->handle.resume();
    }

    std::vector<Sent> sent;
    int inFlight = 0;
    int maxInFlight = 0;

private:
    struct Wait {
        HandCommits *owner;
        bool fail = false;
        std::coroutine_handle<> handle;
        // Always suspends, so no commit can end inside the call that started it.
        bool await_ready() const noexcept { return false; }
        void await_suspend(std::coroutine_handle<> h)
        {
            handle = h;
            owner->waiting.push_back(this);
        }
        void await_resume() const noexcept {}
    };
    std::deque<Wait *> waiting;
};

enum class Step { start, change, end, done, fail, off, bridge };
struct Event {
    // Absolute milliseconds from the start of the timeline, in rising order within it. The value
    // is read only for change and end.
    int64_t at;
    Step step;
    double value = 0;
};

class BrightnessCoalescerTest : public ZelvaneTest {
protected:
    void SetUp() override
    {
        // The base set-up runs first, then the manual clock goes in, before any coalescer is
        // built.
        ZelvaneTest::SetUp();
        clock = &installManualClock();
    }
    ManualClock *clock = nullptr;
};

TEST_F(BrightnessCoalescerTest, DragTimelines)
{
    using S = HandCommits::Sent;
    // In the first timeline the change at 0 starts the 300 ms wait and 40 is the newest value at
    // 300. After the commit ends at 310, the change at 400 starts another wait, so 60 leaves at
    // 700. The release at 800 finds nothing in flight and sends 70 without waiting. In the second,
    // the commit ends late, at 900, so the wait counts from there: 30 leaves at 1200.
    const struct {
        const char *why;
        std::vector<Event> events;
        std::vector<S> commits;
        int failures = 0;
    } cases[] = {
        {"a steady drag: one commit per 300 ms with the latest value, the final one at the release",
         {{0, Step::start}, {0, Step::change, 10}, {100, Step::change, 20}, {200, Step::change, 30},
          {250, Step::change, 40}, {310, Step::done}, {400, Step::change, 50}, {650, Step::change, 60},
          {710, Step::done}, {800, Step::end, 70}, {810, Step::done}},
         {{300, 40}, {700, 60}, {800, 70}}},
        {"a slow commit holds the next one back until 300 ms after it ended",
         {{0, Step::start}, {0, Step::change, 10}, {350, Step::change, 20}, {500, Step::change, 30},
          {900, Step::done}, {1210, Step::done}, {1300, Step::end, 35}, {1310, Step::done}},
         {{300, 10}, {1200, 30}, {1300, 35}}},
        {"the release sends at once and the running timer sends nothing more",
         {{0, Step::start}, {0, Step::change, 10}, {100, Step::change, 20}, {200, Step::end, 25}, {210, Step::done}},
         {{200, 25}}},
        {"a release during a commit is sent 300 ms after it ended",
         {{0, Step::start}, {0, Step::change, 10}, {400, Step::end, 50}, {500, Step::done}, {810, Step::done}},
         {{300, 10}, {800, 50}}},
        {"a general OFF during the drag: nothing more, not even the final value",
         {{0, Step::start}, {0, Step::change, 10}, {310, Step::done}, {400, Step::change, 20}, {500, Step::off},
          {600, Step::change, 30}, {700, Step::end, 40}},
         {{300, 10}}},
        {"a bridge change during the drag: nothing more",
         {{0, Step::start}, {0, Step::change, 10}, {310, Step::done}, {400, Step::change, 20}, {450, Step::bridge},
          {700, Step::end, 40}},
         {{300, 10}}},
        {"a failing commit, then the newer value 300 ms later",
         {{0, Step::start}, {0, Step::change, 10}, {350, Step::change, 20}, {400, Step::fail}, {710, Step::done},
          {800, Step::end, 30}, {810, Step::done}},
         {{300, 10}, {700, 20}, {800, 30}},
         1},
        {"a change without a drag start (the keyboard) still commits",
         {{0, Step::change, 10}, {310, Step::done}},
         {{300, 10}}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.why);
        // Declared outside the inner block because the hooks refer to them: they must outlive the
        // coalescer.
        HandCommits commits;
        std::vector<double> previews;
        QStringList failures;
        {
            // The inner block destroys the coalescer before the next clock is installed, so no
            // timer of one timeline reaches into the next.
            HueBrightnessCoalescer coalescer({
                .onChanged = [&](double v) { previews.push_back(v); },
                .onCommit = [&](double v) { return commits.commit(v); },
                .onCommitFailed = [&](const QString &message) { failures << message; },
            });
            std::vector<double> changes;
            for (const Event &event : c.events) {
                // The clock takes a step, not a time: from 250 to 310 it moves 60. A timer due at
                // 300 goes off during that step, so its commit is already in flight when the done
                // at 310 ends it.
                clock->advance(event.at - clock->monotonicMillis());
                switch (event.step) {
                case Step::start: coalescer.dragStarted(); break;
                case Step::change:
                    coalescer.changed(event.value);
                    // Only changes are noted, not the release: changeEnded() is expected to add no
                    // preview of its own.
                    changes.push_back(event.value);
                    break;
                case Step::end: coalescer.changeEnded(event.value); break;
                case Step::done: commits.complete(true); break;
                case Step::fail: commits.complete(false); break;
                // Neither this step nor the bridge one calls the coalescer: it has to learn of
                // them by itself and drop what is pending.
                case Step::off: hueAdvanceOffRevision(); break;
                case Step::bridge: zelvaneNotifyBridgeSelectionChanged(); break;
                }
            }
            // Ten times the 300 ms wait, so that a timer left running would show up as an extra
            // commit.
            clock->advance(3000);
            EXPECT_EQ(commits.sent, c.commits);
            // Exactly one: every timeline commits at least once, and two together would give 2.
            EXPECT_EQ(commits.maxInFlight, 1);
            EXPECT_EQ(commits.inFlight, 0);
            // Holds after a general OFF too: the change to 30 at 600 is still previewed although
            // it is not committed.
            EXPECT_EQ(previews, changes) << "every change previews at once";
            EXPECT_EQ(failures.size(), c.failures);
            // The hook gets a fixed text for the user, not the "HTTP 500" that the commit threw.
            for (const QString &message : failures)
                EXPECT_EQ(message, QStringLiteral("Erreur de connexion Hue"));
            EXPECT_FALSE(coalescer.pendingValue());
            EXPECT_FALSE(coalescer.commitTimerRunning());
        }
        // Each timeline starts on a fresh clock origin.
        clock = &installManualClock();
    }
}

TEST_F(BrightnessCoalescerTest, ABarThatGoesAwayLeavesNothingBehind)
{
    // Outlives the coalescer on purpose: its commit is still suspended when the bar goes away.
    HandCommits commits;
    int previews = 0;
    auto coalescer = std::make_unique<HueBrightnessCoalescer>(HueBrightnessCoalescer::Hooks{
        .onChanged = [&](double) { ++previews; },
        .onCommit = [&](double v) { return commits.commit(v); },
        .onCommitFailed = {},
    });
    coalescer->dragStarted();
    coalescer->changed(10);
    // Exactly the wait's length, which is enough for the commit of 10 to start.
    clock->advance(300);
    ASSERT_EQ(commits.inFlight, 1);
    coalescer->changed(20); // pending, its timer running
    EXPECT_TRUE(coalescer->commitTimerRunning());
    // Destroyed in its busiest state: one commit in flight, a newer value pending and a timer
    // running.
    coalescer.reset();
    EXPECT_EQ(clock->timers(), 0u) << "the timer goes with the bar";
    // The commit fails after its coalescer is gone, so whatever waits for it must not touch the
    // destroyed object or its hooks.
    commits.complete(false);
    clock->advance(3000);
    EXPECT_EQ(commits.sent.size(), 1u) << "the pending value went with the bar";
}

} // namespace
