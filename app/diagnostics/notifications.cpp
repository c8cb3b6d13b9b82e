/*
 * Keeps the visible notification history as one JSON text in the preferences and hands entries to
 * the error journal. Adding an entry reads the stored list, prepends to it and saves it. Saving
 * journals the entries, stores the filtered and shortened list, then increments the revision. At
 * start, a coroutine rewrites the stored history in that same form, giving way to whatever was
 * stored while it waited.
 */
#include "diagnostics/notifications.h"

#include "base/problem_log.h"
#include "base/program.h"
#include "store/preferences.h"

#include <memory>

namespace {

struct NotificationState {
    RevisionNotifier revision;
    int64_t idCounter = 0;
    // Only its lifetime matters: a coroutine holds a weak_ptr to it and, once that has expired
    // after a co_await, no longer touches this state.
    std::shared_ptr<int> alive = std::make_shared<int>(0);
};

NotificationState &notificationState() { return program().get<NotificationState>(); }

bool repeats(const HueNotificationItem &a, const HueNotificationItem &b)
{
    // The distance can have either sign, hence the two comparisons; entries exactly
    // kHueNotificationRepeatMicros apart are not repeats.
    const int64_t distance = a.date.micros - b.date.micros;
    return a.message == b.message && distance < kHueNotificationRepeatMicros && distance > -kHueNotificationRepeatMicros;
}

} // namespace

RevisionNotifier &hueNotificationsRevision() { return notificationState().revision; }

void addHueNotification(const QString &message, HueNotificationOptions options)
{
    if (!zelvanePrefsOpen()) {
        zelvaneDevLog(QStringLiteral("Notification ignorée avant l'ouverture des préférences"));
        return;
    }
    HueNotificationItem entry{message, options.level, ZelvaneDateTime::nowLocal(), std::nullopt};
    if (hueNotificationJournalOnly(entry)) {
        rememberHueErrorJournal({entry});
        return;
    }
    QList<HueNotificationItem> visible = readHueNotifications();
    if (options.deduplicate) {
        for (const auto &shown : std::as_const(visible))
            if (repeats(shown, entry))
                return;
    } else {
        // The counter keeps ids apart when two entries share a microsecond. Having an id also
        // exempts the entry from the repeat test by time in encodeHueNotifications.
        entry.id = QStringLiteral("app:%1:%2").arg(entry.date.micros).arg(++notificationState().idCounter);
    }
    visible.prepend(entry);
    saveHueNotifications(visible);
}

QList<HueNotificationItem> readHueNotifications(HueNotificationReadOptions options)
{
    if (!zelvanePrefsOpen())
        return {};
    QList<HueNotificationItem> entries = hueDecodeNotificationArray(hueGetString(kHueNotificationsKey));
    // Journal-only entries and those beyond the limit are included here, so that callers can
    // journal them before replacing the stored text.
    if (options.includeOverflow)
        return entries;
    QList<HueNotificationItem> visible;
    for (auto &entry : entries) {
        if (hueNotificationJournalOnly(entry))
            continue;
        visible.append(std::move(entry));
        if (visible.size() == kHueNotificationHistoryLimit)
            break;
    }
    return visible;
}

QString encodeHueNotifications(const QList<HueNotificationItem> &entries)
{
    QList<HueNotificationItem> sorted = entries;
    hueSortNewestFirst(sorted);
    QList<HueNotificationItem> kept;
    for (const auto &entry : std::as_const(sorted)) {
        if (hueNotificationJournalOnly(entry))
            continue;
        bool repeated = false;
        for (const auto &earlier : std::as_const(kept)) {
            // An entry with an id repeats only the same id; one without is compared by message and
            // time with others without. Only kept entries count: for one message at 0, 0.6 and 1.2
            // times the repeat distance, 1.2 is kept, 0.6 dropped and 0 kept.
            repeated = entry.id ? earlier.id == entry.id : (!earlier.id && repeats(earlier, entry));
            if (repeated)
                break;
        }
        if (repeated)
            continue;
        kept.append(entry);
        if (kept.size() == kHueNotificationHistoryLimit)
            break;
    }
    return hueEncodeNotificationArray(kept);
}

void saveHueNotifications(const QList<HueNotificationItem> &entries)
{
    // The journal gets the full list, including entries that the encoding below leaves out.
    rememberHueErrorJournal(entries);
    hueSetString(kHueNotificationsKey, encodeHueNotifications(entries));
    hueNotificationsRevision().increment();
}

void clearHueNotifications()
{
    rememberHueErrorJournal(readHueNotifications({.includeOverflow = true}));
    hueSetString(kHueNotificationsKey, QStringLiteral("[]"));
    hueNotificationsRevision().increment();
}

QCoro::Task<> normalizeHueNotificationHistory()
{
    const std::weak_ptr<int> alive = notificationState().alive;
    const std::optional<QString> remembered = zelvanePrefs().getString(kHueNotificationsKey);
    const QList<HueNotificationItem> history = readHueNotifications({.includeOverflow = true});
    const bool journaled = co_await rememberHueErrorJournal(history);
    // If journaling failed, the history stays as it was, since rewriting could drop entries the
    // journal does not hold.
    if (!journaled || alive.expired() || !zelvanePrefsOpen())
        co_return;
    const QString encoded = encodeHueNotifications(history);
    PreferenceStore &store = zelvanePrefs();
    // Nothing is written when the text is already in normal form, or when it changed during the
    // wait: the newer text wins over this older reading.
    if (std::optional<QString>(encoded) == remembered || store.getString(kHueNotificationsKey) != remembered)
        co_return;
    store.setString(kHueNotificationsKey, encoded);
    // The state may have gone during the flush too, so it is checked again before the revision is
    // touched.
    if (co_await store.flush() && !alive.expired())
        hueNotificationsRevision().increment();
}

QCoro::Task<> zelvaneStartNotifications()
{
    zelvaneInstallErrorJournalSink();
    co_await normalizeHueNotificationHistory();
}
