/*
 * Checks that a guard reports a move when a counter it watches changes or its owner is destroyed,
 * and otherwise stays still.
 */
#include "base/stale_guard.h"

#include <gtest/gtest.h>
#include <memory>

namespace {

TEST(StaleGuardTest, MovesWhenAWatchedGenerationChangesOrTheOwnerGoes)
{
    struct Case {
        const char *name;
        bool bumpFirst;
        bool bumpSecond;
        bool dropOwner;
        bool moved;
    };
    const Case cases[] = {
        {"nothing changed", false, false, false, false},
        {"first generation", true, false, false, true},
        {"second generation", false, true, false, true},
        {"owner destroyed", false, false, true, true},
    };
    for (const Case &c : cases) {
        int64_t first = 7;
        int64_t second = -3;
        auto owner = std::make_unique<QObject>();
        StaleGuard guard(owner.get());
        // The counters are captured by reference, so the guard can see increments made after this
        // line.
        guard.watch([&first] { return first; }).watch([&second] { return second; });
        if (c.bumpFirst)
            ++first;
        if (c.bumpSecond)
            ++second;
        // The owner's end must suffice by itself, with the counters still at 7 and -3.
        if (c.dropOwner)
            owner.reset();
        EXPECT_EQ(guard.moved(), c.moved) << c.name;
    }
}

} // namespace
