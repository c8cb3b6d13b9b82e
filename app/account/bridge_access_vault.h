#pragma once
// The account's vault of bridge keys: this device's saved bridges and the
// vault brought into step, so that the user's other devices reach the same
// bridges without pairing again.
//
// A run records the current bridge as a saved bridge; when the device is
// linked to the account it reads the vault, restores the bridges marked
// ready, may make one of them the current bridge, then uploads the saved
// bridges whose key the vault lacks or that wait for upload. A run never
// takes a working local key away: a vault key replaces a different local key
// only when the bridge refuses the local key and accepts the vault's.
// Failures never reach the caller: their message is kept
// (zelvaneBridgeAccessError).
//
// Outside an operation, zelvaneSyncBridgeAccess (sync/account_sync.h) shares
// one run among its callers.
#include "bridge/bridge_profiles.h"
#include "sync/account_sync.h"
#include "sync/sync_operation.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

// One run of its own inside the operation of `token` (its requests are
// aborted when that operation is cancelled). Throws only that cancellation.
QCoro::Task<> zelvaneSyncBridgeAccessIn(SyncToken token);

// The failure message of the latest run; none when it went through (or none
// ran yet).
std::optional<QString> zelvaneBridgeAccessError();

// The saved bridges to upload, in their order: those with a bridge id and a
// local key (not a relay key) whose id the vault does not know yet or that
// wait for upload.
QList<HuePrivateBridgeProfile> zelvaneBridgeAccessProfilesToUpload(const QList<HuePrivateBridgeProfile> &profiles,
                                                                  const QStringList &pendingIds,
                                                                  const QStringList &vaultIds);

// The key a vault entry restores: the local key of a bridge waiting for
// upload; else the vault's key when it is 8 to 128 of [A-Za-z0-9_-] and no
// relay key; else the local key (possibly empty).
QString zelvaneRestoredApplicationKey(const QString &localKey, bool waiting, const QString &vaultKey);

// What the device stores of its current bridge.
struct HueStoredBridge {
    QString id;      // as stored
    QString address; // as stored
    QString key;     // as stored
};

// Which restored bridge becomes the current one. A device that stores no
// current address and no key takes the primary bridge of the synced list,
// else the first restored bridge. A device that drives a bridge keeps it:
// its profile by id, else (no id stored) by address when that profile
// carries the device's local key, else none.
// `byId`: the restored bridges in order, one per normalised id.
std::optional<HuePrivateBridgeProfile> zelvaneRestoredBridgeSelection(const QList<HuePrivateBridgeProfile> &byId,
                                                                     const HueStoredBridge &current,
                                                                     const QString &primaryId);

// True when making `profile` current changes the stored address, key or
// (normalised) id.
bool zelvaneDidBridgeSelectionChange(const QString &currentKey, const QString &currentId, const QString &currentAddress,
                                     const HuePrivateBridgeProfile &profile);

// Whether a vault entry's "ip" may receive a key: a bare private IPv4
// address, a link-local or unique-local IPv6 address (in brackets when a
// port follows) or a ".local" name, each with an optional port; no scheme,
// path, user part or blanks.
bool zelvaneIsLanBridgeAddress(const QString &address);
