#pragma once
// Waiting for work with a cap: the caller goes on when the work is done or
// when the cap is reached, whichever comes first; work still running at the
// cap goes on in the background.
#include <QCoro/QCoroTask>
#include <cstdint>

// True when `work` finished within `capMs` (on the program's clock). A
// failure of the work is reported as zelvaneSpawn reports it (label `what`)
// and counts as finished.
QCoro::Task<bool> zelvaneAwaitAtMost(QCoro::Task<> work, int64_t capMs, const char *what);
