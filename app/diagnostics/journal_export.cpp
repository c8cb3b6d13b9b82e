/*
 * Turns journal entries into the text that leaves the device. The export reads the held secrets
 * once and hands them to the line builder for each entry, while the support report reads them
 * itself to mask the remark before appending it.
 */
#include "diagnostics/journal_export.h"

#include "base/app_title.h"
#include "base/held_secrets.h"
#include "base/text_spaces.h"
#include "diagnostics/journal_masking.h"

#include <cstdlib>

namespace {
QString offsetText(int seconds)
{
    const int minutes = std::abs(seconds) / 60;
    // The sign is taken apart from the digits: -12600 seconds gives 210 minutes and "-03:30",
    // where signed division would leave a minus in both parts.
    return QString(seconds < 0 ? QLatin1Char('-') : QLatin1Char('+')) +
           QString::number(minutes / 60).rightJustified(2, QLatin1Char('0')) + QLatin1Char(':') +
           QString::number(minutes % 60).rightJustified(2, QLatin1Char('0'));
}
} // namespace

QString hueMaskLeavingText(const QString &text, const QStringList &secrets)
{
    return zelvaneMaskSecrets(hueSanitizeJournalMessage(text), secrets);
}

QString hueErrorJournalExportLine(const HueNotificationItem &entry, const QStringList &secrets)
{
    const ZelvaneDateTime local = entry.date.toLocal();
    return local.toIso() + offsetText(local.localOffsetSeconds()) + QStringLiteral(" [") + entry.level.toUpper() +
           QStringLiteral("] ") + hueMaskLeavingText(entry.message, secrets);
}

QString hueErrorJournalExport(const QList<HueNotificationItem> &entries)
{
    const QStringList secrets = zelvaneHeldSecrets();
    QString out = kZelvaneAppTitle + QStringLiteral(" — JOURNAL ERREURS\nAppareil : windows\n") +
                  QString::number(entries.size()) + QStringLiteral(" événement(s) · dates locales avec décalage UTC\n");
    // The header's last newline and the one before the first entry make the blank line between
    // them.
    for (const HueNotificationItem &entry : entries)
        out += QLatin1Char('\n') + hueErrorJournalExportLine(entry, secrets);
    return out;
}

QString hueSupportJournalReport(const QString &exportText, const QString &remark)
{
    // The export text is appended to as it stands: only the remark is masked here.
    return exportText + QStringLiteral("\n\nRemarque : ") + hueMaskLeavingText(zelvaneTrim(remark), zelvaneHeldSecrets());
}
