#pragma once
// This device's display name, as the account and the synced bridge list show it.
#include "sync/sync_operation.h"

#include <QCoro/QCoroTask>
#include "store/preference_keys.h"
#include <QString>

inline const QString kZelvaneDeviceNameKey = zelvane_keys::kDeviceName;

// The stored name ("PC — Windows" when none, or a phone default), replaced
// by the name and platform the native host reports on "zelvane/device";
// stored (awaited) and returned. A failing channel keeps the stored name.
QCoro::Task<QString> zelvaneEnsureDeviceName(SyncToken token = {});
