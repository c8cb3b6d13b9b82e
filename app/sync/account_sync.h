#pragma once
// What start-up and the start screen use of the account sync.
//
// The account's network side is not built yet. Until it is, the calls below
// that would talk to the service behave as they do for a device that is not
// signed in: nothing to restore, nothing to sync, no sync requested.
#include <QCoro/QCoroTask>
#include <QString>
#include "store/preference_keys.h"
#include <optional>

inline const QString kZelvaneAccountNameKey = QStringLiteral("zelvane_account_name_v1");
inline const QString kZelvaneSyncTokenKey = zelvane_keys::kSyncToken;

// The first non-empty part of the stored account name split at blanks and
// hyphens; none when no name is stored.
std::optional<QString> zelvaneAccountFirstName();

// Completes with the account's first name (the stored one for now).
QCoro::Task<std::optional<QString>> zelvaneRefreshAccountName();

// Restores the account's preferences before the interface shows; false when
// nothing was restored. Never throws.
QCoro::Task<bool> zelvaneRestorePreferencesBeforeUi();

// One run of the bridge access vault; never throws.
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
