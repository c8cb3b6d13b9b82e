#pragma once
// What start-up and the start screen use of the account sync.
//
// The preference sync itself is in sync/preference_sync.h; the account
// link and the bridge access vault in account_session.h and account/.
#include "sync/account_session.h"

#include <QCoro/QCoroTask>
#include <QString>
#include "store/preference_keys.h"
#include <optional>

inline const QString kZelvaneAccountNameKey = QStringLiteral("zelvane_account_name_v1");
inline const QString kZelvaneSyncTokenKey = zelvane_keys::kSyncToken;

// zelvaneRefreshAccountNameIn outside any operation.
QCoro::Task<std::optional<QString>> zelvaneRefreshAccountName();

// Restores the account's preferences before the interface shows; false when
// nothing was restored. Never throws.
QCoro::Task<bool> zelvaneRestorePreferencesBeforeUi();

// The bridge access vault brought into step, outside any operation: callers
// that come while a run is under way wait for that same run. Never throws.
// (account/bridge_access_vault.h has the rest of the vault.)
QCoro::Task<> zelvaneSyncBridgeAccess();

// The automatic sync after the start screen; failures are swallowed.
QCoro::Task<> zelvaneAutoSync();

// Whether the service asks this device to sync.
QCoro::Task<> zelvaneCheckRequestedSync();

// Starts, once per run, a 12 s periodic check of zelvaneCheckRequestedSync
// and runs one check at once.
void zelvaneStartSyncRequestPolling();

// Grow by 1 when the account changed the stored automation settings; the
// main screen reloads them.
class RevisionNotifier;
RevisionNotifier &zelvaneAutomationRevision();

// Reads the automation part of the account's preferences and applies a
// changed automation record, unless a local change is not confirmed yet.
// Never throws.
QCoro::Task<> zelvaneRefreshAutomationSettings();
bool zelvaneSyncRequestPollingStarted();
