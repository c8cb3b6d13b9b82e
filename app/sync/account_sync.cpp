/*
 * Runs the periodic check for requested syncs and offers the account name refresh outside an
 * operation. The timer and the automation notifier are held in the program object, where the
 * functions here reach the same instance.
 */
#include "sync/account_sync.h"

#include "base/revision_notifier.h"

#include "base/program.h"
#include "base/async.h"
#include "store/preferences.h"
#include "base/clock.h"

#include <memory>

namespace {
constexpr int64_t kSyncRequestPollMs = 12000;

struct SyncRequestPolling {
    std::unique_ptr<ClockTimer> timer; // on the program's clock
};
} // namespace

QCoro::Task<std::optional<QString>> zelvaneRefreshAccountName()
{
    // A default token belongs to no operation, so nothing cancels this refresh.
    const SyncToken outside;
    std::optional<QString> firstName = co_await zelvaneRefreshAccountNameIn(outside);
    co_return firstName;
}


void zelvaneStartSyncRequestPolling()
{
    auto &polling = program().get<SyncRequestPolling>();
    // The timer marks the polling as started: a second call neither replaces it nor runs another
    // check.
    if (polling.timer)
        return;
    polling.timer = zelvaneClock().startTimer(
        kSyncRequestPollMs, [] { zelvaneSpawn(zelvaneCheckRequestedSync(), "sync request check"); }, true);
    zelvaneSpawn(zelvaneCheckRequestedSync(), "sync request check");
}

bool zelvaneSyncRequestPollingStarted()
{
    return program().has<SyncRequestPolling>() && program().get<SyncRequestPolling>().timer != nullptr;
}

namespace {
struct AutomationRevision {
    RevisionNotifier notifier;
};
} // namespace

RevisionNotifier &zelvaneAutomationRevision() { return program().get<AutomationRevision>().notifier; }
