#pragma once
// What start-up and the start screen use of the account sync.
//
// The account's preference sync is not built yet. Until it is, the calls
// below that would talk to it behave as they do for a device that is not
// signed in: nothing to restore, nothing to sync, no sync requested. The
// account link and the bridge access vault are built (account_session.h,
// account/).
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
// changed automation record. Idle until the account's network side and the
// automation land: completes at once.
QCoro::Task<> zelvaneRefreshAutomationSettings();
bool zelvaneSyncRequestPollingStarted();
