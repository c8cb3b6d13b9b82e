/*
 * Counts the request and sets the due flag before the handler runs, so a handler that reads the
 * shared state sees both.
 */
#include "sync/sync_schedule.h"

#include "base/program.h"
#include "store/preferences.h"

SyncScheduleState &zelvaneSyncSchedule() { return program().get<SyncScheduleState>(); }

void zelvaneScheduleSync()
{
    auto &state = zelvaneSyncSchedule();
    ++state.requests;
    state.due = true;
    if (state.handler)
        state.handler();
}

void zelvaneScheduleSyncOnSyncedWrites()
{
    zelvaneOnSyncedKeyWritten([](const QString &) { zelvaneScheduleSync(); });
}
