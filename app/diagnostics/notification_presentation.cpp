/*
 * Turns an entry's level into an icon and a colour, and its date into the text shown to the user.
 * Levels are matched exactly, in lower case, and an unknown one falls through to the last return,
 * so a new level has to be added to both functions. The dates are built by cutting or editing the
 * ISO text.
 */
#include "diagnostics/notification_presentation.h"

namespace {
// Private use code points: they show as icons only in a font that defines them.
constexpr char16_t kWarningIcon = 0xe002;
constexpr char16_t kErrorIcon = 0xe000;
constexpr char16_t kCheckCircleIcon = 0xe86c;
constexpr char16_t kBellIcon = 0xe7f4;
} // namespace

char16_t notificationIcon(const QString &level)
{
    if (level == QStringLiteral("warning"))
        return kWarningIcon;
    if (level == QStringLiteral("error"))
        return kErrorIcon;
    if (level == QStringLiteral("success"))
        return kCheckCircleIcon;
    return kBellIcon;
}

QColor notificationColor(const QString &level)
{
    if (level == QStringLiteral("warning"))
        return QColor::fromRgba(0xFFFF9800);
    if (level == QStringLiteral("error"))
        return QColor::fromRgba(0xFFF44336);
    if (level == QStringLiteral("success"))
        return QColor::fromRgba(0xFF4CAF50);
    return QColor::fromRgba(0xFF03A9F4);
}

QString formatNotificationDate(const ZelvaneDateTime &date)
{
    // "YYYY-MM-DDTHH:MM:..." in the date's own zone; a year beyond four
    // digits carries a sign and more digits before the first hyphen.
    const QString iso = date.toIso();
    // Now is put in the date's own zone first, so for a UTC date "today" changes at midnight UTC.
    const QString today = ZelvaneDateTime{ZelvaneDateTime::nowLocal().micros, date.utc}.toIso();
    const qsizetype t = iso.indexOf(QLatin1Char('T'));
    const QString day = iso.left(t);
    const QString time = iso.mid(t + 1, 5);
    if (day == today.left(today.indexOf(QLatin1Char('T'))))
        return QStringLiteral("Aujourd’hui à ") + time;
    // Counting from the right copes with long years: "2026-03-03" gives 5 and the year "2026",
    // "+12026-03-03" gives 7 and "+12026", which then loses its sign.
    const qsizetype monthAt = day.size() - 5;
    QString year = day.left(monthAt - 1);
    if (year.startsWith(QLatin1Char('+')))
        year.remove(0, 1);
    return day.mid(monthAt + 3, 2) + QLatin1Char('.') + day.mid(monthAt, 2) + QLatin1Char('.') + year +
           QStringLiteral(" à ") + time;
}

QString hueJournalEntryHeading(const ZelvaneDateTime &date, const QString &level)
{
    QString iso = date.toLocal().toIso();
    iso.replace(QLatin1Char('T'), QLatin1Char(' '));
    return iso + QStringLiteral(" · ") + level.toUpper();
}
