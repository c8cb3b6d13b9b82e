#pragma once
// The local error journal: at most 1000 errors, warnings and presence
// events, newest first, masked, kept on this device only
// ("zelvane_local_error_journal_v1"). Every write goes through one chain of
// pending results, so merges run one after the other and never lose each
// other's entries; whoever must be sure the journal is on disk awaits the
// chain's current result.
#include "diagnostics/notification_item.h"
#include "base/revision_notifier.h"
#include "base/shared_result.h"

#include <QCoro/QCoroTask>

inline const QString kHueErrorJournalKey = QStringLiteral("zelvane_local_error_journal_v1");
constexpr int kHueErrorJournalLimit = 1000;

// Errors and warnings: they never enter the notification history.
bool hueNotificationJournalOnly(const HueNotificationItem &entry);
// Errors, warnings, and messages that begin with "PRÉSENCE" (case and
// leading spaces ignored).
bool hueJournalKeeps(const HueNotificationItem &entry);

// Queues a merge of the kept entries into the journal. The result is true
// when the journal is stored, already up to date, or there was nothing to
// keep; false when the write failed. With nothing to keep the chain is not
// touched.
SharedResult<bool> rememberHueErrorJournal(const QList<HueNotificationItem> &entries);
// The chain's current result (complete and true at start).
SharedResult<bool> hueErrorJournalWrite();
// The stored journal, newest first, without duplicates; never fails.
QList<HueNotificationItem> readHueErrorJournal();
// Increased after each write that changed the stored journal.
RevisionNotifier &hueErrorJournalRevision();

// Start-up: makes the journal the sink of the problems the program reports
// on its own (an unreadable preference file, a changed certificate pin, ...):
// warnings and errors are journaled from now on, and those reported before
// (while only stderr had them) are journaled with their own times. Needs the
// preference store to be open.
void zelvaneInstallErrorJournalSink();
