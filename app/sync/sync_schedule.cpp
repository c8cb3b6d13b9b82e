#include "sync/sync_schedule.h"

#include "base/program.h"

SyncScheduleState &zelvaneSyncSchedule() { return program().get<SyncScheduleState>(); }

void zelvaneScheduleSync()
{
    auto &state = zelvaneSyncSchedule();
    ++state.requests;
    state.due = true;
    if (state.handler)
        state.handler();
}
