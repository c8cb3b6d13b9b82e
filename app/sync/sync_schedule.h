#pragma once
// Marks that the synced preferences changed and an account sync is due. The
// account sync installs its handler when it starts; until then the request
// is only recorded.
#include <functional>

struct SyncScheduleState {
    int requests = 0;      // calls since start
    bool due = false;      // a sync has been asked for and not yet taken
    std::function<void()> handler;
};

void zelvaneScheduleSync();
SyncScheduleState &zelvaneSyncSchedule();

// Start-up wiring: a synced key written to the store schedules a sync.
void zelvaneScheduleSyncOnSyncedWrites();
