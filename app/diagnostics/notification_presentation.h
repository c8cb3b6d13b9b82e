#pragma once
// How a notification or journal entry is presented: the icon and colour of
// its level, and its date as the notification cards write it.
#include "base/date_time.h"

#include <QColor>
#include <QString>

// Warning triangle, error circle, check circle, else a bell (Material Icons).
char16_t notificationIcon(const QString &level);
// Orange, red, green, else light blue.
QColor notificationColor(const QString &level);

// "Aujourd’hui à 09:05" on today's calendar day, else "03.03.2026 à 18:30";
// the date is read in its own zone (local time for the history).
QString formatNotificationDate(const ZelvaneDateTime &date);

// A journal card's first line: the local date in ISO form with a space for
// the "T", " · " and the level in upper case.
QString hueJournalEntryHeading(const ZelvaneDateTime &date, const QString &level);
