#pragma once
// The notification history: at most 30 recent informational and success
// messages, newest first, in the synced preference "zelvane_notifications_v1"
// (it follows the user's account). Errors and warnings go to the error
// journal only (diagnostics/error_journal.h).
#include "store/preference_keys.h"
#include "diagnostics/error_journal.h"
#include "diagnostics/notification_item.h"
#include "base/revision_notifier.h"

#include <QCoro/QCoroTask>

inline const QString kHueNotificationsKey = zelvane_keys::kNotifications;
constexpr int kHueNotificationHistoryLimit = 30;
// Two equal messages closer than this are one notification.
constexpr int64_t kHueNotificationRepeatMicros = 1800000000LL;

struct HueNotificationOptions {
    bool deduplicate = true;
    QString level = QStringLiteral("info");
};

// Posts one notification; returns at once. Errors and warnings go to the
// journal only. With `deduplicate`, the same message posted within 30
// minutes of a visible one is dropped; without it the entry gets an id
// "app:<microseconds>:<n>" and is always added.
void addHueNotification(const QString &message, HueNotificationOptions options = {});

struct HueNotificationReadOptions {
    bool includeOverflow = false;
};
// The history, newest first; without overflow only entries that are not
// journal-only, at most 30.
QList<HueNotificationItem> readHueNotifications(HueNotificationReadOptions options = {});
// The stored form: newest first, no journal-only entry, no repeat (same id,
// or same message within 30 minutes), at most 30 entries.
QString encodeHueNotifications(const QList<HueNotificationItem> &entries);
// Copies the kept entries to the journal, writes the history (an account
// sync follows) and increases the revision.
void saveHueNotifications(const QList<HueNotificationItem> &entries);
// Copies the whole history to the journal and stores an empty history
// through the synced path, so that the account receives the cleared state.
void clearHueNotifications();
// Moves stored journal-only entries into the journal and rewrites the
// history in its encoded form (a local write; no account sync).
QCoro::Task<> normalizeHueNotificationHistory();
// Increased whenever the history changes.
RevisionNotifier &hueNotificationsRevision();

// Start-up, right after the preference store has been opened: installs the
// error journal as the problem sink (zelvaneInstallErrorJournalSink) and
// moves stored error and warning notifications into the journal
// (normalizeHueNotificationHistory). Await it before the translations start.
QCoro::Task<> zelvaneStartNotifications();
