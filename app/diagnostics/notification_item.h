#pragma once
// One notification or journal entry, and its JSON form.
#include "base/date_time.h"

#include <QList>
#include <QString>
#include <nlohmann/json.hpp>
#include <optional>

struct HueNotificationItem {
    QString message;                        // never empty after trimming
    QString level = QStringLiteral("info"); // "info", "success", "warning", "error" (others act as "info")
    ZelvaneDateTime date;                   // local time in the history, UTC in the journal
    std::optional<QString> id;

    // {"id" (only when there is one), "message", "level", "date"}.
    nlohmann::ordered_json toJson() const;
    // Nothing for a value that is not an object or has no message; other
    // members read leniently (numbers and booleans become text, a missing or
    // unreadable date is now).
    static std::optional<HueNotificationItem> fromJson(const nlohmann::ordered_json &value);
};

// Newest first; entries of the same time keep their order.
void hueSortNewestFirst(QList<HueNotificationItem> &entries);
// A compact JSON array of the entries.
QString hueEncodeNotificationArray(const QList<HueNotificationItem> &entries);
// The entries of a stored JSON array, newest first; anything unreadable
// gives an empty list.
QList<HueNotificationItem> hueDecodeNotificationArray(const std::optional<QString> &text);
