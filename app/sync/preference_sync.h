#pragma once
// The fifteen synced preferences kept in step with the user's account.
//
// Every synced key also has, in a local key, a digest of its value as last
// confirmed with the service (a PUT the service accepted, or a snapshot
// applied). A key whose stored value differs from its digest holds a change
// the service has not confirmed yet ("unsent"): pulls keep it (merging it
// with the service's value when the service changed the key too), a push
// carries it, and a failed push is retried while one is left. Only a
// restore (a new restore revision, "restore_once", a fixed backup) replaces
// unsent values, and it resets the digests.
//
// A push first reads the account's snapshot and takes the service's value
// for every key that is not unsent, so that it never overwrites what other
// devices sent meanwhile. One synchronisation or push runs at a time.
#include "base/errors.h"
#include "link/hue_json.h"
#include "sync/sync_operation.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <functional>
#include <optional>

inline const QString kZelvaneLastSyncKey = QStringLiteral("zelvane_last_sync_v1");
inline const QString kZelvaneRestoreRevisionKey = QStringLiteral("zelvane_account_restore_revision_v1");
// Local only: synced key -> digest of its last confirmed value.
inline const QString kZelvaneSyncConfirmedKey = QStringLiteral("zelvane_sync_confirmed_v1");

// A failure whose message is the complete French text for the user; also
// what a push answered 409 throws.
class HueFixedBackupException : public ZelvaneUserError {
public:
    using ZelvaneUserError::ZelvaneUserError;
};

// What the features above the sync plug in at start-up (the sync cannot
// reach them): the reloads after values were applied, and the bridge
// inventory refresh.
struct PreferenceSyncHooks {
    // After values were written: `notifications` says whether the
    // notifications were among them.
    std::function<QCoro::Task<>(bool notifications)> afterApply;
    // Counts of lights, groups and scenes into the synced bridge list; true
    // when the list changed.
    std::function<QCoro::Task<bool>(SyncToken)> refreshInventory;
};
PreferenceSyncHooks &zelvanePreferenceSyncHooks();

// Program-wide state of the sync (fresh with every program).
struct PreferenceSyncState {
    std::unique_ptr<ClockTimer> pushTimer; // the pending debounced push, or its retry
    int64_t retryDelayMs = 30000;
    bool syncRequestBusy = false;
    std::optional<QString> lastSyncRequest;
    bool automationRefreshBusy = false;
    std::optional<QString> automationEtag, automationEtagToken, automationEtagDocument;
    std::optional<SharedResult<bool>> running; // the synchronisation or push under way
    int scheduledPushes = 0;                    // debounced pushes (and their follow-up) running
};
PreferenceSyncState &zelvanePreferenceSync();

struct SynchronizeOptions {
    bool refreshInventory = true;
};

// The full synchronisation; a French result text, or a ZelvaneUserError
// with a French message (time-outs and network errors too).
QCoro::Task<QString> zelvaneSynchronizeNow(SynchronizeOptions options = {}, SyncToken token = {});
// Reads the snapshot, then sends this device's values; a French result text.
// Throws HueFixedBackupException when a backup was restored in the account.
QCoro::Task<QString> zelvanePushPreferences(SyncToken token = {});

// The synced keys the store holds, in list order, as JSON values.
HueJson zelvaneLocalSyncPayload();
// {"preferences": payload, "restore_revision": stored revision or ""}.
HueJson zelvanePreferenceUpload(const HueJson &payload);
// Merge of two stored values, the local one winning; absent = nullopt.
HueJson zelvaneMergeStoredValue(const std::optional<HueJson> &remote, const std::optional<HueJson> &local);

// Writes received values by type (never schedules a push) and runs the
// reloads. Does not touch the digests.
QCoro::Task<> zelvaneApplySyncedPreferences(HueJson values);
// Whether the snapshot carries a restore revision this device has not accepted.
bool zelvaneAccountRestorePending(const HueJson &snapshot);
// Takes a snapshot: a pending restore replaces every synced key and resets
// the digests (and drops the pending push); otherwise unsent keys are kept.
QCoro::Task<> zelvaneAcceptAccountSnapshot(HueJson snapshot, HueJson preferences);
// The snapshot's "preferences" as a map: an object, or an empty list (an
// empty account); none for anything else.
std::optional<HueJson> zelvaneSnapshotPreferences(const HueJson &snapshot);

// True when the stored value of `key` differs from its last confirmed one.
bool zelvaneSyncKeyUnsent(const QString &key);
bool zelvaneAnySyncKeyUnsent();

// Stops the pending debounced push (or its retry); true when one was pending.
bool zelvaneStopPendingPush();
// Starts the debounced push again (when signed in), as after a change.
void zelvaneRestartPendingPush();

// Takes a restored backup's snapshot: `preferences` must be a map
// (zelvaneSnapshotPreferences); the restore replaces every synced key, resets
// the digests and stores the time of the synchronisation.
QCoro::Task<> zelvaneAcceptRestoredBackup(HueJson snapshot, HueJson preferences);

// Start-up wiring: a change of a synced key schedules the debounced push.
void zelvaneInstallPreferenceSync();

// "05.03.2026 à 09:07"; "Jamais synchronisé" when absent or empty; a text
// that is no date comes back unchanged.
QString zelvaneReadableSyncDate(const std::optional<QString> &text);
